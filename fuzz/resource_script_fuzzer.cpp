// Fuzz target for the resource compiler's script parser: any script is
// parsed to resources or refused with a line and a message. Every menu and
// dialog it encodes must decode again, and the whole set must make a block.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include "script_parser.h"

#include <platform/resource_templates.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace trsm;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr WORD kMenuType = 4;
constexpr WORD kDialogType = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rc::ParseResult result = rc::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size), "/nonexistent");
  if (result.error) {
    Require(result.error->line >= 1 && !result.error->message.empty());
    return 0;
  }
  std::vector<platform::ResourceBlockEntry> entries;
  for (const rc::ScriptResource& resource : result.resources) {
    if (resource.type == kMenuType) Require(platform::DecodeMenuTemplate(resource.data.data(), resource.data.size()).has_value());
    if (resource.type == kDialogType)
      Require(platform::DecodeDialogTemplate(resource.data.data(), resource.data.size()).has_value());
    entries.push_back({resource.type, resource.id, resource.data});
  }
  auto block = platform::EncodeResourceBlock(std::move(entries));
  Require(block.has_value());
  auto records = platform::DecodeResourceBlock(block->data(), block->size());
  Require(records && records->size() == result.resources.size());
  return 0;
}
