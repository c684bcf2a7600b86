// Fuzz target for the registry text form that trsm-reg imports: any text is
// parsed or refused with a message; every value parsed prints as a line that
// parses back to the same name, type and bytes.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include "registry_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace trsm::tools;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckRoundTrip(const TextValue& value) {
  std::string error;
  auto keys = ParseRegistryText("[HKLM\\Fuzz]\n" + FormatValue(value) + "\n", error);
  Require(keys && keys->size() == 1 && keys->front().values.size() == 1);
  const TextValue& again = keys->front().values.front();
  Require(again.name == value.name && again.type == value.type && again.data == value.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto keys = ParseRegistryText(std::string(reinterpret_cast<const char*>(data), size), error);
  if (!keys) {
    Require(error.rfind("line ", 0) == 0);
    return 0;
  }
  for (const TextKey& key : *keys) {
    HKEY root;
    std::string rest, root_name;
    Require(SplitRootedPath(key.path, root, rest, root_name));
    for (const TextValue& value : key.values) {
      Require(value.name.find('\0') == std::string::npos);
      CheckRoundTrip(value);
    }
  }
  return 0;
}
