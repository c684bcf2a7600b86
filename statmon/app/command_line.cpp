// Parsing the status monitor's command line.
#include "command_line.h"

#include <catalogue/model_catalogue.h>
#include <catalogue/printer_discovery.h>

#include <vector>

namespace trsm::statmon {
namespace {

// Splitting stops once four fields are taken, so any text after a fourth ";" is dropped along with
// it.
constexpr size_t kMaxFields = 4;

// Cuts a field to kFieldBytes - 1 characters, 255, so a 300-character port keeps only its first
// 255.
std::string Field(std::string_view text) { return std::string(text.substr(0, kFieldBytes - 1)); }

std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> fields;
  // An empty middle field is kept: "COM1;;prn" gives three fields, the second empty. A trailing
  // ";" empties the text, so the loop ends without adding a field.
  while (!text.empty() && fields.size() < kMaxFields) {
    size_t end = text.find(';');
    fields.push_back(Field(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return fields;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::string_view text, const PortTranslator& translate, const DriverKnown& known) {
  ParsedCommandLine parsed;
  size_t start = text.find_first_not_of(' ');
  // Empty or all-blank text leaves mode kModeNone and a field count of 0.
  if (start == std::string_view::npos) return parsed;
  text.remove_prefix(start);

  std::vector<std::string> fields = SplitFields(text);
  parsed.field_count = static_cast<int>(fields.size());
  // Pads the missing fields with empty strings so the four indexed reads below stay in range.
  fields.resize(kMaxFields);
  parsed.fields = {fields[0], fields[1], fields[2], fields[3]};
  if (parsed.field_count == 1) {
    parsed.mode = kModePort;
    // The whole text is kept, not the field: "COM1;" has one field, "COM1", but its answer port is
    // "COM1;".
    parsed.answer_port = Field(text);
    return parsed;
  }
  // Only commands with two or more fields get the port translation.
  parsed.fields.port = Field(translate(parsed.fields.port));
  switch (parsed.field_count) {
    case 3: parsed.mode = known(parsed.fields.driver) ? kModePrinter : kModeNone; break;
    case 4:
      parsed.mode = kModePrinter;
      // The fourth field must equal kIconWord exactly, with the same case and no blanks.
      parsed.icon = parsed.fields.word == kIconWord;
      break;
    default: parsed.mode = kModeNone; break;
  }
  return parsed;
}

std::string TranslatePortEntry(const std::string& port) {
  std::string out;
  catalogue::TranslatePort(port, out);
  return out;
}

bool IsCatalogueDriver(const std::string& driver) { return catalogue::FindModel(driver) != nullptr; }

}  // namespace trsm::statmon
