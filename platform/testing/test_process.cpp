// Second processes for tests.
#include <platform_testing/test_process.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace trsm::testing {

TestProcess::TestProcess(const ScopedMachine& machine, const std::string& built_program, const std::string& linux_name,
                         const std::string& command_tail) {
  // The program is installed only when no file of that name is in the system folder yet. Starting
  // it twice therefore reuses the link instead of failing Install's expectation.
  if (!std::filesystem::exists(machine.system_dir() + "/" + linux_name)) machine.Install(built_program, linux_name);
  // The program is named by its Windows file name, e.g. "portcom" becomes
  // C:\WINDOWS\SYSTEM\portcom.exe, followed by the tail. data() is passed because CreateProcessA
  // takes a writable command line.
  std::string command = "C:\\WINDOWS\\SYSTEM\\" + platform::WindowsModuleFileName(linux_name) + " " + command_tail;
  started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                            nullptr, &info_) != FALSE;
  EXPECT_TRUE(started_) << "cannot start " << linux_name << ": error " << GetLastError();
}

TestProcess::~TestProcess() {
  if (!started_) return;
  // A process still running is killed before its handles are closed.
  if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) Kill();
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

DWORD TestProcess::ExitCode(DWORD timeout_ms) {
  // STILL_ACTIVE stands both for a process that never started and for one that did not end within
  // timeout_ms.
  if (!started_ || WaitForSingleObject(info_.hProcess, timeout_ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

void TestProcess::Kill() {
  // Exit code 9 marks the kill. The wait of up to 5000 ms lets the process end before the caller
  // goes on.
  TerminateProcess(info_.hProcess, 9);
  WaitForSingleObject(info_.hProcess, 5000);
}

}  // namespace trsm::testing
