// The command line of the port service.
#include "portcom/app/command_line.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace trsm::portcom {
namespace {

// Whether `text` starts with the token, followed by ";" or the end; moves
// past the token and its ";".
bool TakeToken(std::string_view& text, std::string_view token) {
  // A text shorter than the token gives a shorter substr, so it fails the match here.
  if (text.substr(0, token.size()) != token) return false;
  // A longer text must go on with ";" straight after the token, so "SMX" is refused and not taken
  // as SM.
  if (text.size() > token.size() && text[token.size()] != ';') return false;
  // The min covers a token that ends the text: for "LST" alone, size 3 and token+1 is 4, so only 3
  // characters go.
  text.remove_prefix(std::min(text.size(), token.size() + 1));
  return true;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(const char* text,
                                            bool (*look_up_alias)(const char* name, char* port, size_t port_size)) {
  // A null text parses as empty, which matches no token and gives nothing.
  std::string_view rest = text ? text : "";
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);

  CommandLine line;
  if (TakeToken(rest, "SM")) {
    line.mode = kForMonitor;
    return line;
  }
  if (TakeToken(rest, "LST")) {
    line.mode = kForList;
    return line;
  }
  if (!TakeToken(rest, "LM")) return std::nullopt;
  // When no ";" follows, find gives npos and substr takes the rest of the text.
  const std::string_view name = rest.substr(0, rest.find(';'));
  if (name.empty() || name.size() > kLongestLangmonName) return std::nullopt;
  line.mode = kForLangmon;
  // Zero-filled with one byte to spare, so even a 256-character name stays terminated.
  char given[kLongestLangmonName + 1] = {};
  std::memcpy(given, name.data(), name.size());
  if (look_up_alias && look_up_alias(given, line.port, sizeof line.port)) {
    std::memcpy(line.alias, given, sizeof line.alias);
  } else {
    static_assert(sizeof line.port > kLongestLangmonName);
    // The +1 copies the terminating zero that the zero-filled `given` supplies.
    std::memcpy(line.port, given, name.size() + 1);
  }
  return line;
}

}  // namespace trsm::portcom
