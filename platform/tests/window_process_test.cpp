// Windows seen across processes: finding another process's window, handing
// it a command line through a global atom and message 1057, the end of the
// session arriving as messages, and registrations that die with a process.
#include "peer_process.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using trsm::testing::Peer;
using trsm::testing::ScopedMachine;

// The peer creates its window with this class and title; FindWindowA needs both to pick out this
// one window.
constexpr const char* kFrameClass = "Ulvar TR Status Monitor WW Class";
constexpr const char* kFrameTitle = "Ulvar TR Status Monitor WW 540";

std::string PeerValue(const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "PeerTest", 0, KEY_READ, &key)) return "<none>";
  char text[600];
  DWORD size = sizeof text;
  LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? text : "<none>";
}

TEST(WindowsAcrossProcesses, ASecondInstanceHandsItsCommandLineOver) {
  ScopedMachine machine;
  // The peer's argument is the role, the class and the title, separated by semicolons.
  Peer first(machine, std::string("window-host;") + kFrameClass + ";" + kFrameTitle);
  ASSERT_TRUE(trsm::testing::WaitUntil(trsm::testing::PeerReady));
  // Same class but a different title finds nothing.
  EXPECT_EQ(FindWindowA(kFrameClass, "Ulvar TR Status COM WW 540"), nullptr) << "the title tells them apart";
  HWND frame = FindWindowA(kFrameClass, kFrameTitle);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(IsWindow(frame));

  const char* line = "LPT1:;Ulvar PX-03 Printer;My Printer";
  ATOM atom = GlobalAddAtomA(line);
  ASSERT_NE(atom, 0);
  // wParam carries the atom, so the receiver reads the command line through it rather than through
  // a pointer.
  ASSERT_TRUE(PostMessageA(frame, 1057, atom, 0));
  // The handover ends the first instance: it must exit with 0 after storing the line under Handed.
  EXPECT_EQ(first.ExitCode(), 0u);
  EXPECT_EQ(PeerValue("Handed"), line);
  EXPECT_EQ(GlobalFindAtomA(line), 0) << "the receiver deleted the atom";
  EXPECT_EQ(FindWindowA(kFrameClass, kFrameTitle), nullptr);
  // The handle no longer names a window, so posting to it fails.
  EXPECT_FALSE(PostMessageA(frame, 1057, 0, 0));
}

TEST(WindowsAcrossProcesses, AWindowOfAKilledProcessIsNoLongerFound) {
  ScopedMachine machine;
  Peer service(machine, std::string("window-host;") + kFrameClass + ";Ulvar TR Status COM WW 540");
  ASSERT_TRUE(trsm::testing::WaitUntil(trsm::testing::PeerReady));
  ASSERT_NE(FindWindowA(kFrameClass, "Ulvar TR Status COM WW 540"), nullptr);
  // Even when the peer is killed without a chance to clean up, its window must disappear.
  service.Kill();
  EXPECT_EQ(FindWindowA(kFrameClass, "Ulvar TR Status COM WW 540"), nullptr);
}

TEST(WindowsAcrossProcesses, TheEndOfTheSessionReachesTopLevelWindows) {
  ScopedMachine machine;
  Peer host(machine, std::string("window-host;Session Class;session"));
  ASSERT_TRUE(trsm::testing::WaitUntil(trsm::testing::PeerReady));
  DWORD pid = 0;
  GetWindowThreadProcessId(FindWindowA("Session Class", "session"), &pid);
  ASSERT_NE(pid, 0u);
  // SIGTERM to the window's process must reach its top-level window as the end-of-session query
  // and end, which the peer records as Query and End.
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
  EXPECT_EQ(host.ExitCode(), 0u);
  EXPECT_EQ(PeerValue("Query"), "1");
  EXPECT_EQ(PeerValue("End"), "1");
}

}  // namespace
