// Starting the peer program of the platform tests in the test's machine.
#pragma once

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace trsm::testing {

class Peer {
 public:
  // Installs the peer into `machine` (once) and starts it with `command_tail`.
  Peer(const ScopedMachine& machine, const std::string& command_tail) {
    std::string program = machine.system_dir() + "/platform_peer";
    if (::access(program.c_str(), F_OK) != 0) machine.Install(TRSM_BUILT_PROGRAM("platform_peer"), "platform_peer");
    std::string command = "C:\\WINDOWS\\SYSTEM\\platform_peer.exe " + command_tail;
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                              nullptr, nullptr, &info_) != FALSE;
    EXPECT_TRUE(started_) << "cannot start the peer: error " << GetLastError();
  }
  ~Peer() {
    if (!started_) return;
    DWORD code = 0;
    if (GetExitCodeProcess(info_.hProcess, &code) && code == STILL_ACTIVE) {
      TerminateProcess(info_.hProcess, 1);
      WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Waits for the peer to end and answers its exit code (STILL_ACTIVE on time-out).
  DWORD ExitCode(DWORD timeout_ms = 20000) {
    if (!started_ || WaitForSingleObject(info_.hProcess, timeout_ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

  void Kill() {
    TerminateProcess(info_.hProcess, 9);
    WaitForSingleObject(info_.hProcess, 5000);
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// True once a peer has set HKLM\PeerTest "Ready".
inline bool PeerReady() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "PeerTest", 0, KEY_READ, &key)) return false;
  char text[8];
  DWORD size = sizeof text;
  LONG result = RegQueryValueExA(key, "Ready", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

}  // namespace trsm::testing
