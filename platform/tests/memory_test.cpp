// Global memory: zero-filled blocks, lock counts and handles from addresses.
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemory, MovableBlocksCountLocksAndFindTheirHandle) {
  // GHND gives a movable, zero-filled block; the loop below checks every byte.
  HGLOBAL block = GlobalAlloc(GHND, 1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 1000u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  // A movable block's address differs from its handle, unlike the fixed block in the next test.
  EXPECT_NE(static_cast<void*>(bytes), block);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(bytes[i], 0) << i;
  std::memset(bytes, 0xAB, 1000);
  EXPECT_EQ(GlobalHandle(bytes), block);
  EXPECT_EQ(GlobalLock(block), bytes);  // blocks never move
  // Two locks so far, the first one and the one just above, so the lock count reads 2.
  EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(block));    // still locked once
  EXPECT_FALSE(GlobalUnlock(block));   // now unlocked
  // Reaching zero returns FALSE with ERROR_SUCCESS, which separates it from the real failure that
  // follows.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(GlobalUnlock(block));
  // Unlocking a block that is not locked fails with ERROR_NOT_LOCKED.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, FixedBlocksAreTheirOwnHandle) {
  HGLOBAL block = GlobalAlloc(GPTR, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalLock(block), block);
  EXPECT_EQ(GlobalHandle(block), block);
  EXPECT_EQ(GlobalSize(block), 64u);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, NullHandlesAndImpossibleSizesAreRefused) {
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_EQ(GlobalSize(nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalHandle(nullptr), nullptr);
  // A size of 2 to the power 50 cannot be allocated; the refusal sets ERROR_NOT_ENOUGH_MEMORY.
  EXPECT_EQ(GlobalAlloc(GHND, SIZE_T{1} << 50), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace
