// The port service's command line: which client started it, and for the
// language monitor, the port it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace trsm::portcom {

enum ClientMode : int32_t {
  kForMonitor = 0,  // SM: started by the status monitor
  kForLangmon = 1,  // LM;<name>: started by the language monitor for a port
  kForList = 2,     // LST: started by the LST client
};

inline constexpr size_t kLongestLangmonName = 256;

struct CommandLine {
  ClientMode mode = kForMonitor;
  // LM only: the port (the name as given, or the port its alias stands for)
  // and the alias (the name as given when it was one, else empty).
  char port[260] = {};
  char alias[kLongestLangmonName + 1] = {};
};

// Parses the text after the program name: leading blanks, then SM, LM;<name>
// or LST, each followed by ";" or the end. A name runs up to the next ";" or
// the end and is at most 256 characters. Nothing for any other text: the
// service then ends at once. `look_up_alias` answers the port an LM name
// stands for (the PortEntry table) or false.
std::optional<CommandLine> ParseCommandLine(const char* text,
                                            bool (*look_up_alias)(const char* name, char* port, size_t port_size));

}  // namespace trsm::portcom
