// Fuzz target for the status monitor's command line. The first input byte
// picks how long a translated port comes back and whether the driver is a
// catalogue one; the rest is the command line. Every field keeps at most
// 255 characters, and the start mode follows from the field count.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include "command_line.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace trsm::statmon;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t translated_length = size_t(data[0] & 0x7F) * 4;  // up to 508: longer than a field
  const bool driver_known = data[0] & 0x80;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto translate = [&](const std::string& port) { return port.empty() ? port : std::string(translated_length, 'P'); };
  auto known = [&](const std::string&) { return driver_known; };

  ParsedCommandLine parsed = ParseCommandLine(text, translate, known);
  const CommandLineFields& f = parsed.fields;
  for (const std::string* field : {&f.port, &f.driver, &f.printer, &f.word, static_cast<const std::string*>(&parsed.answer_port)})
    Require(field->size() < kFieldBytes);
  Require(parsed.field_count >= 0 && parsed.field_count <= 4);
  switch (parsed.field_count) {
    case 0: Require(parsed.mode == kModeNone); break;
    case 1: Require(parsed.mode == kModePort); break;
    case 2: Require(parsed.mode == kModeNone); break;
    case 3: Require(parsed.mode == (driver_known ? kModePrinter : kModeNone)); break;
    case 4: Require(parsed.mode == kModePrinter && parsed.icon == (f.word == kIconWord)); break;
  }
  if (parsed.field_count != 4) Require(!parsed.icon);
  return 0;
}
