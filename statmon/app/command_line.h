// The status monitor's command line: "port", or "port;driver;printer" with
// an optional fourth word ("icon": start minimised), as the language
// monitor, the start-up shortcut and a second instance give it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace trsm::statmon {

// Start modes, kept for the whole run.
inline constexpr int kModeNone = -1;     // do not run
inline constexpr int kModePort = 0;      // only a port was named
inline constexpr int kModePrinter = 1;   // a printer was named

inline constexpr size_t kFieldBytes = 256;  // each field keeps at most 255 characters
inline constexpr const char* kIconWord = "icon";

struct CommandLineFields {
  std::string port;
  std::string driver;
  std::string printer;
  std::string word;
};

struct ParsedCommandLine {
  int mode = kModeNone;
  int field_count = 0;
  CommandLineFields fields;
  std::string answer_port;  // mode 0: the command line itself, the port to answer on
  bool icon = false;        // four fields whose last is "icon"
};

// The language monitor's name for a port (the port alias mapping): answers
// the replacement, or the port itself when there is none.
using PortTranslator = std::function<std::string(const std::string& port)>;
// Whether a driver is a display name of the model catalogue.
using DriverKnown = std::function<bool(const std::string& driver)>;

// Leading blanks skipped, split on ";" into at most four fields (a trailing
// ";" adds none). One field: mode 0. More: the port is translated; two
// fields: mode -1; three: mode 1 for a catalogue driver, else -1; four:
// mode 1. Empty: mode -1.
ParsedCommandLine ParseCommandLine(std::string_view text, const PortTranslator& translate, const DriverKnown& known);

// The translator and catalogue check of the running machine.
std::string TranslatePortEntry(const std::string& port);
bool IsCatalogueDriver(const std::string& driver);

}  // namespace trsm::statmon
