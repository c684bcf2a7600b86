// Where trsm-render finds the sample database. An installed program must not
// depend on the build tree it came from, and a build-tree program must not
// depend on an installation: after the machine's, the database is looked for
// where each tree keeps it relative to the program.
#include "default_database.h"

#include <platform/machine.h>
#include <platform/module.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace trsm_render {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> OwnFolder() {
  char name[4096] = {};
  DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
  if (length == 0 || length >= sizeof name) return std::nullopt;
  std::optional<std::string> linux_path = trsm::platform::LinuxPathFromWindows(name);
  if (!linux_path) return std::nullopt;
  return fs::path(*linux_path).parent_path();
}

}  // namespace

std::string DefaultDatabase() {
  const fs::path in_machine = fs::path(trsm::platform::SystemDirectoryPath()) / TRSM_SAMPLE_DATABASE_NAME;
  std::vector<fs::path> candidates{in_machine};
  if (std::optional<fs::path> own = OwnFolder()) {
    candidates.push_back((*own / TRSM_INSTALLED_DATABASE_FROM_PROGRAM).lexically_normal());
    candidates.push_back((*own / TRSM_BUILT_DATABASE_FROM_PROGRAM).lexically_normal());
  }
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return in_machine.string();
}

}  // namespace trsm_render
