// Fuzz target for the resource data a module carries: the input is read as a
// resource block and every record in it as a dialog, a menu and a cursor,
// and the whole input as each of them too. Whatever decodes must encode to
// bytes that decode to the same template.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include <platform/resource_templates.h>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace trsm::platform;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void ReadTemplates(const uint8_t* data, size_t size) {
  if (auto dialog = DecodeDialogTemplate(data, size)) {
    auto bytes = EncodeDialogTemplate(*dialog);
    Require(bytes.has_value());
    auto again = DecodeDialogTemplate(bytes->data(), bytes->size());
    Require(again && *again == *dialog);
  }
  if (auto menu = DecodeMenuTemplate(data, size)) {
    auto bytes = EncodeMenuTemplate(*menu);
    Require(bytes.has_value());
    auto again = DecodeMenuTemplate(bytes->data(), bytes->size());
    Require(again && *again == *menu);
  }
  if (auto cursor = DecodeCursorResource(data, size)) {
    const uint8_t* png = cursor->png.data();
    Require(cursor->png.empty() || (png >= data && png + cursor->png.size() <= data + size));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto records = DecodeResourceBlock(data, size)) {
    for (const ResourceBlockRecord& record : *records) {
      Require(uint64_t(record.offset) + record.size <= size);
      ReadTemplates(data + record.offset, record.size);
    }
  }
  ReadTemplates(data, size);
  return 0;
}
