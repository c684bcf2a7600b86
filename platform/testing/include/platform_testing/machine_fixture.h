// A fresh machine for each test, and helpers to put built programs into it.
#pragma once

#include <platform/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace trsm::testing {

// Makes a temporary machine root (with its Windows and system directories),
// switches the process to it, and removes it again.
class ScopedMachine {
 public:
  ScopedMachine();
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

  const std::string& root() const { return root_; }
  std::string system_dir() const { return root_ + "/windows/system"; }

  // Links a built file into the system directory under its Linux name
  // (pass "statcore.so" or "statmon"); answers the Windows path of the copy.
  std::string Install(const std::string& built_file, const std::string& linux_name) const;

 private:
  std::string root_;
};

// Polls `condition` until it holds or `limit` passes; answers the last result.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

}  // namespace trsm::testing

// Paths of build outputs; TRSM_BUILD_BIN and TRSM_BUILD_LIB come from the
// test target's compile definitions.
#define TRSM_BUILT_PROGRAM(name) (std::string(TRSM_BUILD_BIN) + "/" + (name))
#define TRSM_BUILT_MODULE(name) (std::string(TRSM_BUILD_LIB) + "/" + (name) + ".so")
