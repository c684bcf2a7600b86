// The registry text form: a round trip through export and import, the
// escapes, and texts that must be refused whole.
#include "registry_text.h"

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace trsm::tools;
using trsm::testing::ScopedMachine;

// Written exactly as ExportKey produces it. The last two values use hex(type) because a REG_SZ
// without its zero and a 2-byte REG_DWORD fit neither the text nor the dword form.
constexpr const char* kSample =
    "; a comment\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\KV Status]\n"
    "\"AlwaysTop\"=dword:00000001\n"
    "\"ResTitle\"=\"LPT1:;Ulvar \\\"PX-03\\\" Printer;C:\\\\x\\x09end\"\n"
    "@=\"default\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\PrinterStatus\\LPT1\\PX-03]\n"
    "\"UpdateTime\"=hex:00,11,22,33,44,55,66,77\n"
    "\"Unterminated\"=hex(1):41,42\n"
    "\"Short\"=hex(4):01,02\n"
    "\n";

// Imports kSample, checks the stored bytes of the escaped string, then exports both keys and
// expects the original text back.
TEST(RegistryText, ExportOfAnImportGivesTheSameText) {
  ScopedMachine machine;
  std::string error;
  auto keys = ParseRegistryText(kSample, error);
  ASSERT_TRUE(keys) << error;
  ASSERT_EQ(ImportKeys(*keys, error), ERROR_SUCCESS) << error;

  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\KV Status", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char text[64];
  DWORD size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "ResTitle", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  // 36 characters plus the zero: \\x in the sample decodes to a backslash and x, and \x09 decodes
  // to a tab.
  EXPECT_EQ(std::string(text, size), std::string("LPT1:;Ulvar \"PX-03\" Printer;C:\\x\tend", 37));  // with its terminator
  RegCloseKey(key);

  std::string out;
  ASSERT_EQ(ExportKey(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\KV Status", out), ERROR_SUCCESS);
  std::string second;
  ASSERT_EQ(ExportKey(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE",
                      "Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\PrinterStatus\\LPT1\\PX-03", second),
            ERROR_SUCCESS);
  // The comment line is added back because export does not keep comments; the compare also needs
  // the values to come back in the order they were set.
  EXPECT_EQ("; a comment\n" + out + second, kSample);
}

TEST(RegistryText, MalformedTextsAreRefusedWithTheirLine) {
  // Each text must be refused, and only a prefix of the error is compared. dword:123456789 has
  // nine digits, one over the limit; 0g is not hex; "open never closes its quote; \q is no escape.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"\"A\"=dword:1\n", "line 1: a value before any key"},
      {"[HKEY_NOWHERE\\X]\n", "line 1: unknown root"},
      {"[HKLM\\X\n", "line 1: a key line must end"},
      {"[HKLM\\X]\nA=dword:1\n", "line 2: a value name must be quoted"},
      {"[HKLM\\X]\n\"A\"dword:1\n", "line 2: '=' expected"},
      {"[HKLM\\X]\n\"A\"=dword:123456789\n", "line 2: data not understood"},
      {"[HKLM\\X]\n\"A\"=hex:0g\n", "line 2: data not understood"},
      {"[HKLM\\X]\n\"A\"=\"open\n", "line 2: data not understood"},
      {"[HKLM\\X]\n\"A\"=\"bad \\q escape\"\n", "line 2: data not understood"},
      // An escaped zero would cut the name short and set another value.
      {"[HKLM\\X]\n\"Keep\\x00Other\"=dword:1\n", "line 2: a value name cannot hold a zero"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseRegistryText(c.text, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

// Runs the built trsm-reg through the shell with its output discarded and checks the exit status:
// 0 done, 1 not found, 2 a bad command line.
TEST(RegistryTool, SetsQueriesAndRefusesBadInput) {
  ScopedMachine machine;
  const std::string tool = TRSM_BUILT_PROGRAM("trsm-reg");
  auto run = [&](const std::string& arguments) {
    return WEXITSTATUS(std::system((tool + " " + arguments + " > /dev/null 2>&1").c_str()));
  };
  EXPECT_EQ(run("set 'HKLM\\Software\\Ulvar\\KV Status' StartUp dword 0x1"), 0);
  // strtoull stops at the first letter of "twelve", so set refuses it with status 2.
  EXPECT_EQ(run("set 'HKLM\\Software\\Ulvar\\KV Status' StartUp dword twelve"), 2);
  EXPECT_EQ(run("set 'HKXX\\Software' A sz b"), 2);
  EXPECT_EQ(run("query 'HKLM\\Software\\Ulvar\\KV Status' StartUp"), 0);
  EXPECT_EQ(run("query 'HKLM\\Software\\Ulvar\\KV Status' Missing"), 1);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ulvar\\KV Status", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key, "StartUp", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  RegCloseKey(key);
  // The delete of a key that still holds the KV Status subkey is expected to succeed, and the key
  // to be gone afterwards.
  EXPECT_EQ(run("delete 'HKLM\\Software\\Ulvar'"), 0);
  EXPECT_EQ(run("query 'HKLM\\Software\\Ulvar'"), 1);
}

}  // namespace
