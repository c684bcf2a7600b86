// Temporary machine roots for tests.
#include <platform_testing/machine_fixture.h>

#include <platform/machine.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace trsm::testing {

namespace fs = std::filesystem;

ScopedMachine::ScopedMachine() {
  // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable buffer. Each
  // fixture gets a folder of its own, which lets tests run side by side.
  std::string pattern = (fs::temp_directory_path() / "trsm-machine-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  // On failure root_ stays empty, so the destructor does nothing and the machine root is never
  // pointed at a missing folder.
  if (!made) {
    ADD_FAILURE() << "cannot make a temporary machine root";
    return;
  }
  root_ = made;
  // These are the folders that C:\WINDOWS\SYSTEM and C:\WINDOWS\TEMP map to. The tests expect both
  // to exist before any call.
  fs::create_directories(root_ + "/windows/system");
  fs::create_directories(root_ + "/windows/temp");
  platform::SetMachineRoot(root_);
}

ScopedMachine::~ScopedMachine() {
  if (root_.empty()) return;
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root_, error);
}

std::string ScopedMachine::Install(const std::string& built_file, const std::string& linux_name) const {
  std::error_code error;
  // The built file is linked, not copied. If a link of that name already exists, the call fails
  // and the expectation reports it.
  fs::create_symlink(built_file, system_dir() + "/" + linux_name, error);
  EXPECT_FALSE(error) << "cannot install " << built_file << ": " << error.message();
  // The result is in Windows spelling. For example, system_dir()/resource_probe.so becomes
  // C:\WINDOWS\SYSTEM\resource_probe.dll.
  return platform::WindowsModuleFileName(platform::WindowsPathFromLinux(system_dir() + "/" + linux_name));
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // The condition gets one last check after the deadline, so a condition that turns true during
    // the final sleep still counts.
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace trsm::testing
