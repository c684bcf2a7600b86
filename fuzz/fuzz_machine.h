// A throwaway machine root for fuzz targets that reach the platform
// (files, the registry): made once per run, removed at exit.
#pragma once

#include <platform/machine.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

namespace trsm::fuzz {

class ScratchMachine {
 public:
  ScratchMachine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trsm-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/windows/system");
    platform::SetMachineRoot(root_);
  }
  ~ScratchMachine() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchMachine(const ScratchMachine&) = delete;
  ScratchMachine& operator=(const ScratchMachine&) = delete;

  // Replaces a file under the root (a Linux path relative to it).
  void Store(const std::string& relative, std::span<const uint8_t> bytes) const {
    std::filesystem::path path = std::filesystem::path(root_) / relative;
    std::filesystem::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace trsm::fuzz
