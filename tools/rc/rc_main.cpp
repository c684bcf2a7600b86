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

#include <cli/command_line.h>
#include <platform/resource_templates.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace trsm::rc;
namespace fs = std::filesystem;

// Runs the compiler from end to end. Options are parsed, then the script is read and parsed, with
// picture paths resolved from the script's own directory. Each picture is read and checked, and
// its bytes become the resource data; cursors are wrapped with their hotspot. All resources are
// packed into one block, which is turned into C++ source and written, followed by the optional
// dependency rule naming the script and every picture. Any problem returns 1 before anything is
// written.
constexpr trsm::cli::Program kProgram{"trsm-rc",
                                      "usage: trsm-rc [--depfile FILE] -o OUTPUT.cpp SCRIPT\n"
                                      "Compiles a resource script into a C++ source file that puts the resource\n"
                                      "block into the module's resource section.\n"
                                      "  -o OUTPUT.cpp     the source file to write\n"
                                      "  --depfile FILE    also write the dependencies (script and pictures)\n"
                                      "Exit status: 0 done, 1 a problem in the script or its files (reported as\n"
                                      "SCRIPT:LINE: message), 2 a bad command line.\n"};
// Must equal the cursor type the parser assigns, since only resources of this type get the hotspot
// encoding.
constexpr uint16_t kCursorType = 12;

struct Options {
  std::string script;
  std::string output;
  std::string depfile;
};

// Arguments may come in any order. A later -o or --depfile replaces an earlier one, and a bare "-"
// counts as an unknown option.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "-o" || argument == "--depfile") {
      if (i + 1 >= argc) throw trsm::cli::UsageError(argument + " needs a file");
      (argument == "-o" ? options.output : options.depfile) = argv[++i];
    } else if (!argument.empty() && argument[0] == '-') {
      throw trsm::cli::UsageError("unknown option " + argument);
    } else if (options.script.empty()) {
      options.script = argument;
    } else {
      throw trsm::cli::UsageError("one script at a time, not also " + argument);
    }
  }
  if (options.script.empty() || options.output.empty()) throw trsm::cli::UsageError("wants -o OUTPUT.cpp and a script");
  return options;
}

// Returns exit status 1, so callers can return its result directly.
int Fail(const std::string& where, const std::string& message) {
  std::cerr << where << ": " << message << "\n";
  return 1;
}

int FailAt(const std::string& script, int line, const std::string& message) {
  return Fail(script + ":" + std::to_string(line), message);
}

int Compile(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::string script = trsm::cli::ReadInputFile(options.script);

  // Picture names in the script are relative to the script file, not to the working directory.
  std::string script_dir = fs::absolute(options.script).parent_path().string();
  ParseResult parsed = ParseScript(script, script_dir);
  if (parsed.error) return FailAt(options.script, parsed.error->line, parsed.error->message);

  std::vector<trsm::platform::ResourceBlockEntry> entries;
  // The script is the first dependency. Pictures follow in script order and repeat when several
  // resources name the same file.
  std::vector<std::string> inputs{fs::absolute(options.script).lexically_normal().string()};
  for (ScriptResource& resource : parsed.resources) {
    if (!resource.picture_path.empty()) {
      PictureFile picture = ReadPictureFile(resource.picture_path);
      if (!picture.error.empty()) return FailAt(options.script, resource.line, picture.error);
      inputs.push_back(resource.picture_path);
      // Bitmaps and icons keep the PNG bytes unchanged; only cursors are wrapped with their
      // hotspot.
      resource.data = resource.type == kCursorType
                          ? trsm::platform::EncodeCursorResource(resource.hotspot_x, resource.hotspot_y, picture.bytes)
                          : std::move(picture.bytes);
    }
    // Strings, menus and dialogs already hold the data the parser encoded. Entries are passed on
    // in script order.
    entries.push_back({resource.type, resource.id, std::move(resource.data)});
  }
  auto block = trsm::platform::EncodeResourceBlock(std::move(entries));
  // A null result means the block is too large; the message names the script but no line.
  if (!block) return Fail(options.script, "the resources do not fit into one block (4 GiB)");

  std::string script_name = fs::path(options.script).filename().string();
  // Each file is written whole or not at all, so a failed run leaves no half file.
  trsm::cli::WriteOutputFile(options.output, BlockSource(*block, script_name));
  // The rule names the output file as its target and the script plus pictures as its inputs, as
  // the test checks.
  if (!options.depfile.empty()) trsm::cli::WriteOutputFile(options.depfile, DependencyRule(options.output, inputs));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Compile's return value becomes the exit status of a normal run. A UsageError from option
  // parsing ends with status 2, as the test expects.
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Compile(argc, argv); });
}
