// The end of the session reaches the program as one call of its handler.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>

namespace {

TEST(Session, TerminationSignalsCallTheHandlerOnce) {
  std::atomic<int> calls{0};
  trsm::platform::SetSessionEndHandler([&] { ++calls; });
  EXPECT_FALSE(trsm::platform::SessionEnding());
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(trsm::testing::WaitUntil([&] { return calls == 1; }));
  EXPECT_TRUE(trsm::platform::SessionEnding());
  ::raise(SIGINT);
  Sleep(50);
  EXPECT_EQ(calls, 1);
  trsm::platform::SetSessionEndHandler(nullptr);
}

}  // namespace
