// Starting programs of the machine: the command line arrives as one string.
#include "peer_process.h"

#include <gtest/gtest.h>

namespace {

using trsm::testing::Peer;
using trsm::testing::ScopedMachine;

std::string ReadTail() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "PeerTest", 0, KEY_READ, &key)) return "<none>";
  char text[1024];
  DWORD size = sizeof text;
  LONG result = RegQueryValueExA(key, "Tail", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? text : "<none>";
}

TEST(Processes, TheCommandLineTailArrivesAsOneString) {
  ScopedMachine machine;
  // The tails include spaces, an empty last field and no separator at all; each must arrive
  // unchanged.
  const char* tails[] = {"echo-tail;LPT1:;Ulvar PX-03 Printer;My Printer;icon", "echo-tail;SM;", "echo-tail"};
  for (const char* tail : tails) {
    Peer peer(machine, tail);
    ASSERT_EQ(peer.ExitCode(), 0u) << tail;
    EXPECT_EQ(ReadTail(), tail);
  }
}

TEST(Processes, ExitCodesAndMissingPrograms) {
  ScopedMachine machine;
  Peer peer(machine, "exit;37");
  EXPECT_EQ(peer.ExitCode(), 37u);

  PROCESS_INFORMATION info{};
  // A program not installed in this machine fails with ERROR_FILE_NOT_FOUND.
  char command[] = "C:\\WINDOWS\\SYSTEM\\portcom.exe SM;";
  EXPECT_FALSE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Processes, TheProgramsPathIsItsWindowsName) {
  ScopedMachine machine;
  // Installed directly so that CreateProcessA can start it by its Windows path.
  machine.Install(TRSM_BUILT_PROGRAM("platform_peer"), "platform_peer");
  PROCESS_INFORMATION info{};
  // A quoted path in other case, with ".EXE" added, still names the installed program. The spaces
  // after the quote are not part of the tail, as the expected "echo-tail;quoted" shows.
  char command[] = "\"C:\\windows\\system\\PLATFORM_PEER.EXE\"   echo-tail;quoted";
  ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadTail(), "echo-tail;quoted");
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

}  // namespace
