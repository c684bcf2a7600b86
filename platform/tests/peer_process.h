// Starting the peer program of the platform tests in the test's machine.
#pragma once

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>
#include <platform_testing/test_process.h>

#include <gtest/gtest.h>

#include <string>

namespace trsm::testing {

// The platform's peer program (peer/platform_peer.cpp) with a command tail.
class Peer : public TestProcess {
 public:
  Peer(const ScopedMachine& machine, const std::string& command_tail)
      : TestProcess(machine, TRSM_BUILT_PROGRAM("platform_peer"), "platform_peer", command_tail) {}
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
