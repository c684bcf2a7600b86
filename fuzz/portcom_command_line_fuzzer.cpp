// Fuzz target for the port service's command line. The first input byte
// picks whether the language monitor's name is an alias and how long the
// port it stands for is; the rest is the command line. A parsed port and
// alias are always terminated inside their fields.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include "portcom/app/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace trsm::portcom;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The alias table's answer: a port of the chosen length, cut to fit as the
// real look-up does.
size_t g_alias_port_length = 0;
bool LookUpAlias(const char* name, char* port, size_t port_size) {
  Require(std::strlen(name) <= kLongestLangmonName);
  if (g_alias_port_length == 0) return false;
  size_t length = std::min(g_alias_port_length, port_size - 1);
  std::memset(port, 'L', length);
  port[length] = 0;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  g_alias_port_length = size_t(data[0]) * 2;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto line = ParseCommandLine(text.c_str(), LookUpAlias);
  if (!line) return 0;
  Require(std::memchr(line->port, 0, sizeof line->port) != nullptr);
  Require(std::memchr(line->alias, 0, sizeof line->alias) != nullptr);
  if (line->mode == kForLangmon) Require(line->port[0] != 0);
  else Require(line->port[0] == 0 && line->alias[0] == 0);
  return 0;
}
