// trsm-rc: compiles a resource script into a C++ source file that puts the
// module's resource block into its ".trsm_resources" section.
//
//   trsm-rc [--depfile FILE] -o OUTPUT.cpp SCRIPT
//
// Problems are reported as "script:line: message" with exit status 1; no
// output is left behind then, so the build stops and retries next time.
#include "block_source.h"
#include "picture_file.h"
#include "script_parser.h"

#include <platform/resource_templates.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace trsm::rc;
namespace fs = std::filesystem;

constexpr const char* kUsage = "usage: trsm-rc [--depfile FILE] -o OUTPUT.cpp SCRIPT\n";
constexpr uint16_t kCursorType = 12;

struct Options {
  std::string script;
  std::string output;
  std::string depfile;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if ((argument == "-o" || argument == "--depfile") && i + 1 < argc) {
      (argument == "-o" ? options.output : options.depfile) = argv[++i];
    } else if (!argument.empty() && argument[0] != '-' && options.script.empty()) {
      options.script = argument;
    } else {
      return false;
    }
  }
  return !options.script.empty() && !options.output.empty();
}

int Fail(const std::string& where, const std::string& message) {
  std::cerr << where << ": " << message << "\n";
  return 1;
}

int FailAt(const std::string& script, int line, const std::string& message) {
  return Fail(script + ":" + std::to_string(line), message);
}

// Writes beside the target, then renames, so a failed run leaves no half file.
bool WriteFile(const std::string& path, const std::string& contents) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file.write(contents.data(), static_cast<std::streamsize>(contents.size()))) return false;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  std::ifstream file(options.script, std::ios::binary);
  if (!file) return Fail(options.script, "cannot read the script");
  std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  std::string script_dir = fs::absolute(options.script).parent_path().string();
  ParseResult parsed = ParseScript(script, script_dir);
  if (parsed.error) return FailAt(options.script, parsed.error->line, parsed.error->message);

  std::vector<trsm::platform::ResourceBlockEntry> entries;
  std::vector<std::string> inputs{fs::absolute(options.script).lexically_normal().string()};
  for (ScriptResource& resource : parsed.resources) {
    if (!resource.picture_path.empty()) {
      PictureFile picture = ReadPictureFile(resource.picture_path);
      if (!picture.error.empty()) return FailAt(options.script, resource.line, picture.error);
      inputs.push_back(resource.picture_path);
      resource.data = resource.type == kCursorType
                          ? trsm::platform::EncodeCursorResource(resource.hotspot_x, resource.hotspot_y, picture.bytes)
                          : std::move(picture.bytes);
    }
    entries.push_back({resource.type, resource.id, std::move(resource.data)});
  }
  auto block = trsm::platform::EncodeResourceBlock(std::move(entries));
  if (!block) return Fail(options.script, "the resources do not fit into one block (4 GiB)");

  std::string script_name = fs::path(options.script).filename().string();
  if (!WriteFile(options.output, BlockSource(*block, script_name)))
    return Fail(options.output, "cannot write the output");
  if (!options.depfile.empty() && !WriteFile(options.depfile, DependencyRule(options.output, inputs)))
    return Fail(options.depfile, "cannot write the dependency file");
  return 0;
}
