// Global memory blocks. A block is a header followed by its bytes; the
// bytes start right after the header, 16-byte aligned. A movable block's
// handle is the header's address plus 8, so it can never be mistaken for a
// data address; a fixed block's handle is its data address, as on Windows.
#include <platform/error.h>
#include <platform/memory.h>

#include "core/last_error.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace trsm::platform {
namespace {

constexpr uint32_t kMagic = 0x474d454d;  // "GMEM"
constexpr uint32_t kFreedMagic = 0x64656164;

struct alignas(16) BlockHeader {  // 32 bytes: keeps the data 16-byte aligned
  uint32_t magic;
  UINT flags;
  SIZE_T size;
  std::atomic<int> locks;
};

BlockHeader* HeaderOfData(LPCVOID data) {
  if (!data || reinterpret_cast<uintptr_t>(data) % alignof(BlockHeader) != 0) return nullptr;
  auto* header = reinterpret_cast<BlockHeader*>(static_cast<char*>(const_cast<void*>(data)) - sizeof(BlockHeader));
  return header->magic == kMagic ? header : nullptr;
}

static_assert(sizeof(BlockHeader) % 16 == 0);

void* DataOf(BlockHeader* header) { return reinterpret_cast<char*>(header) + sizeof(BlockHeader); }

constexpr uintptr_t kMovableTag = 8;

BlockHeader* HeaderOfHandle(HGLOBAL handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  if (!value) return nullptr;
  if (value % alignof(BlockHeader) == kMovableTag) {
    auto* header = reinterpret_cast<BlockHeader*>(value - kMovableTag);
    return header->magic == kMagic && (header->flags & GMEM_MOVEABLE) ? header : nullptr;
  }
  BlockHeader* fixed = HeaderOfData(handle);
  return fixed && !(fixed->flags & GMEM_MOVEABLE) ? fixed : nullptr;
}

HGLOBAL HandleOf(BlockHeader* header) {
  if (header->flags & GMEM_MOVEABLE) return reinterpret_cast<HGLOBAL>(reinterpret_cast<uintptr_t>(header) + kMovableTag);
  return DataOf(header);
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

// Every block is zero-filled whether or not GMEM_ZEROINIT is asked for.
extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > (SIZE_T{1} << 40)) return FailWith(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{});
  void* memory = std::calloc(1, sizeof(BlockHeader) + bytes);
  if (!memory) return FailWith(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{});
  auto* header = new (memory) BlockHeader{kMagic, flags & (GMEM_MOVEABLE | GMEM_ZEROINIT), bytes, {0}};
  return HandleOf(header);
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL memory) {
  BlockHeader* header = HeaderOfHandle(memory);
  if (!header) return FailWith(ERROR_INVALID_HANDLE, LPVOID{});
  if (header->flags & GMEM_MOVEABLE) header->locks.fetch_add(1);
  return DataOf(header);
}

// Answers TRUE while the block stays locked, FALSE once it is unlocked (with
// ERROR_NOT_LOCKED when it was not locked at all).
extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL memory) {
  BlockHeader* header = HeaderOfHandle(memory);
  if (!header) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  if (!(header->flags & GMEM_MOVEABLE)) return FALSE;
  int count = header->locks.load();
  while (count > 0 && !header->locks.compare_exchange_weak(count, count - 1)) {
  }
  if (count <= 0) return FailWith(ERROR_NOT_LOCKED, FALSE);
  SetLastError(ERROR_SUCCESS);
  return count - 1 > 0 ? TRUE : FALSE;
}

extern "C" HGLOBAL WINAPI GlobalHandle(LPCVOID memory) {
  BlockHeader* header = HeaderOfData(memory);
  if (!header) return FailWith(ERROR_INVALID_HANDLE, HGLOBAL{});
  return HandleOf(header);
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL memory) {
  BlockHeader* header = HeaderOfHandle(memory);
  if (!header) return FailWith(ERROR_INVALID_HANDLE, SIZE_T{0});
  return header->size;
}

extern "C" UINT WINAPI GlobalFlags(HGLOBAL memory) {
  BlockHeader* header = HeaderOfHandle(memory);
  if (!header) return FailWith(ERROR_INVALID_HANDLE, GMEM_INVALID_HANDLE);
  return static_cast<UINT>(header->locks.load()) & GMEM_LOCKCOUNT;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
  BlockHeader* header = HeaderOfHandle(memory);
  if (!header) return FailWith(ERROR_INVALID_HANDLE, memory);
  header->magic = kFreedMagic;
  header->~BlockHeader();
  std::free(header);
  return nullptr;
}
