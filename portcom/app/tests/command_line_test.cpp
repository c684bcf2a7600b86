// The command lines the port service accepts, and those that end it at once.
#include "portcom/app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace trsm::portcom {
namespace {

// The alias table of the tests: KVP0001 stands for TRUSBPRN01.
bool LookUp(const char* name, char* port, size_t port_size) {
  // Any other name answers false, and the LPT1: cases expect such a name to stay the port itself
  // with an empty alias.
  if (std::strcmp(name, "KVP0001") != 0) return false;
  std::snprintf(port, port_size, "TRUSBPRN01");
  return true;
}

TEST(PortServiceCommandLine, AcceptsTheThreeClients) {
  struct Case {
    const char* text;
    ClientMode mode;
    const char* port;
    const char* alias;
  };
  // The cases show that a leading blank is skipped, the closing semicolon is optional, anything
  // after a second semicolon is ignored, and a resolved alias fills both fields.
  const Case cases[] = {
      {"SM;", kForMonitor, "", ""},
      {"SM", kForMonitor, "", ""},
      {"   SM;", kForMonitor, "", ""},
      {"LST", kForList, "", ""},
      {"LST;", kForList, "", ""},
      {"LM;LPT1:", kForLangmon, "LPT1:", ""},
      {"LM;LPT1:;more", kForLangmon, "LPT1:", ""},
      {"LM;KVP0001", kForLangmon, "TRUSBPRN01", "KVP0001"},
  };
  for (const Case& c : cases) {
    const auto line = ParseCommandLine(c.text, LookUp);
    // ASSERT ends the test here, so the dereferences below never touch an empty result.
    ASSERT_TRUE(line) << c.text;
    EXPECT_EQ(line->mode, c.mode) << c.text;
    EXPECT_STREQ(line->port, c.port) << c.text;
    EXPECT_STREQ(line->alias, c.alias) << c.text;
  }
}

TEST(PortServiceCommandLine, RejectsEverythingElse) {
  // A name of 257 characters is refused while 256 passes, which pins the limit exactly.
  const std::string long_name = "LM;" + std::string(257, 'P');
  // These show that mode names are case-sensitive and must be followed by a semicolon or the end
  // of the line, and that LM needs a non-empty port right after its semicolon.
  for (const char* text : {"", "LM", "LM;", "LM;;LPT1:", "SMX", "SM:", "LSTX;", "sm;", "XX;SM", "LMLPT1:",
                           long_name.c_str()}) {
    EXPECT_FALSE(ParseCommandLine(text, LookUp)) << text;
  }
  const std::string longest = "LM;" + std::string(256, 'P');
  EXPECT_TRUE(ParseCommandLine(longest.c_str(), LookUp));
}

}  // namespace
}  // namespace trsm::portcom
