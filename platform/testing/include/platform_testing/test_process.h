// A second process for tests: a built program installed into the test's
// machine and started there with CreateProcessA, as the system starts its
// own programs. Killed on destruction if it still runs.
#pragma once

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <string>

namespace trsm::testing {

class TestProcess {
 public:
  // Installs `built_program` into the machine's system directory as
  // `linux_name` (once) and starts it with `command_tail`.
  TestProcess(const ScopedMachine& machine, const std::string& built_program, const std::string& linux_name,
              const std::string& command_tail);
  ~TestProcess();
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  bool started() const { return started_; }
  DWORD process_id() const { return info_.dwProcessId; }
  // Waits for the process to end and answers its exit code (STILL_ACTIVE on time-out).
  DWORD ExitCode(DWORD timeout_ms = 20000);
  void Kill();

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

}  // namespace trsm::testing
