// Fuzz target for the parameter database description language: any text is
// parsed and built, or refused with a ToolError. What builds is checked,
// dumped and built again; the dump must rebuild the same bytes.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include "description.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace trsm::paramdb_tool;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// An explicit layout names the file's length; beyond this the run only
// measures memory.
constexpr uint32_t kMaxFileBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Bytes file;
  try {
    Description description = ParseDescription(text, "fuzz");
    if (description.explicit_layout && description.size > kMaxFileBytes) return 0;
    file = BuildDatabase(description);
  } catch (const ToolError&) {
    return 0;
  }
  CheckDatabase(file);
  Bytes again = BuildDatabase(ParseDescription(PrintDescription(DumpDatabase(file)), "dump"));
  Require(again == file);
  return 0;
}
