// auxsvc started the way the start-up entry starts it: one status monitor per
// remembered printer, in value order, and nothing for a stale entry.
#include <settings/startup_entry.h>
#include <settings/startup_printers.h>

#include <platform/machine.h>
#include <platform_testing/test_process.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using trsm::statmon::kSettingsKey;

// Creates the settings key if it is absent and writes one string value; the size counts the
// terminating zero. A failed ASSERT_EQ here ends only this helper, not the calling test.
void SetText(const char* name, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kSettingsKey, &key), ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

std::vector<std::string> ProbeLog(const trsm::testing::ScopedMachine& machine) {
  std::ifstream in(machine.root() + "/probe.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class AuxServiceTest : public ::testing::Test {
 protected:
  // Installing the probe under the monitor's name means each monitor auxsvc starts only logs what
  // it was given.
  void SetUp() override { machine_.Install(TRSM_BUILT_PROGRAM("auxsvc_probe"), "statmon"); }
  // A start failure is recorded as a failed expectation, but the exit code is still returned so
  // the caller's own check runs.
  DWORD Run(const std::string& tail) {
    trsm::testing::TestProcess process(machine_, TRSM_BUILT_PROGRAM("auxsvc"), "auxsvc", tail);
    EXPECT_TRUE(process.started());
    return process.ExitCode();
  }
  trsm::testing::ScopedMachine machine_;
};

// ResParams3 is missing, so auxsvc stops reading there and never reaches ResParams4; the log holds
// exactly the first two lines, in value order.
TEST_F(AuxServiceTest, StartsTheMonitorForEveryRememberedPrinterInOrder) {
  SetText("ResTitle", "TR Status Monitor 540.lnk");
  SetText("ResParams", "LPT1:;Ulvar PX-03 Printer;Office printer;");
  SetText("ResParams2", "TRUSBPRN01;Ulvar PX-05;Desk;");
  SetText("ResParams4", "TRUSBPRN09;Ulvar PX-05;Not consecutive;");
  EXPECT_EQ(Run("ExecSM;TR Status Monitor 540.lnk;"), 0u);
  std::vector<std::string> expected = {"LPT1:;Ulvar PX-03 Printer;Office printer;", "TRUSBPRN01;Ulvar PX-05;Desk;"};
  EXPECT_EQ(ProbeLog(machine_), expected);
}

// Four runs are checked in turn: no ResTitle, a ResTitle naming another entry, a wrong command
// word and an empty tail. Each exits 1, and the probe log stays empty across all four.
TEST_F(AuxServiceTest, StartsNothingForAStaleEntryOrAnotherCommand) {
  SetText("ResParams", "LPT1:;Ulvar PX-03 Printer;Office;");
  EXPECT_EQ(Run("ExecSM;TR Status Monitor 540.lnk;"), 1u);  // no ResTitle
  SetText("ResTitle", "Another.lnk");
  EXPECT_EQ(Run("ExecSM;TR Status Monitor 540.lnk;"), 1u);
  SetText("ResTitle", "TR Status Monitor 540.lnk");
  EXPECT_EQ(Run("ExecXY;TR Status Monitor 540.lnk;"), 1u);
  EXPECT_EQ(Run(""), 1u);
  EXPECT_TRUE(ProbeLog(machine_).empty());
}

// The start-up entry's Exec line, split into its quoted arguments.
std::vector<std::string> ExecArguments(const std::string& entry) {
  // The 6 skips "\nExec=". When Exec is the last line, find returns npos and substr clamps the
  // length to the end of the text.
  size_t at = entry.find("\nExec=");
  std::string line = entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
  // Undo the value-string escapes, then split the double-quoted arguments.
  std::string value;
  // A backslash with a following character keeps only that character, so `\\` becomes `\` and `\"`
  // becomes `"`; a lone trailing backslash is kept.
  for (size_t i = 0; i < line.size(); ++i) value += (line[i] == '\\' && i + 1 < line.size()) ? line[++i] : line[i];
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  // Only text inside double quotes is kept, and each closing quote ends one argument, so `"a b"
  // "c"` gives {"a b", "c"}. Inside quotes a backslash escapes the next character, which is a
  // second level of unescaping.
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '"') {
      if (quoted) arguments.push_back(current), current.clear();
      quoted = !quoted;
    } else if (quoted) {
      if (c == '\\' && i + 1 < value.size()) c = value[++i];
      current += c;
    }
  }
  return arguments;
}

// Points the Startup shell folder at C:\Startup, records one printer and saves the start-up
// parameters. It then reads the written entry file, checks its Exec arguments and runs that
// command as a session would, expecting the probe to receive the recorded printer.
TEST_F(AuxServiceTest, TheStartupEntryWrittenByTheMonitorStartsItsPrinters) {
  machine_.Install(TRSM_BUILT_PROGRAM("auxsvc"), "auxsvc");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, trsm::statmon::kShellFoldersKey, &key), ERROR_SUCCESS);
  const char folder[] = "C:\\Startup";
  // sizeof(folder) includes the terminating zero, which REG_SZ data carries.
  RegSetValueExA(key, "Startup", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof(folder));
  RegCloseKey(key);

  trsm::statmon::StartupPrinters printers;
  trsm::statmon::RequestNames names;
  std::strcpy(names.port, "TRUSBPRN03");
  std::strcpy(names.driver, "Ulvar PX-05");
  std::strcpy(names.printer, "Kitchen printer");
  printers.Record(names);
  trsm::statmon::SettingsBlock settings;
  settings.start_up = 1;
  printers.SaveStartupParameters({1, "auxsvc.exe"}, settings);

  // C:\Startup set above appears under the machine root as Startup.
  std::ifstream in(machine_.root() + "/Startup/TR Status Monitor 540.lnk.desktop");
  std::stringstream entry;
  entry << in.rdbuf();
  std::vector<std::string> arguments = ExecArguments(entry.str());
  ASSERT_EQ(arguments.size(), 2u) << entry.str();
  EXPECT_EQ(arguments[0], machine_.system_dir() + "/auxsvc");
  EXPECT_EQ(arguments[1], "ExecSM;TR Status Monitor 540.lnk;");

  // Exec's program is a Linux path, converted back to a Windows path for CreateProcessA; the tail
  // follows one blank, as in auxsvc's own StartMonitor.
  std::string command = trsm::platform::WindowsPathFromLinux(arguments[0]) + " " + arguments[1];
  STARTUPINFOA startup{};
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  // Preset to 99 so that a failed GetExitCodeProcess cannot pass as exit code 0.
  DWORD exit_code = 99;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(exit_code, 0u);
  // The remembered line is port, driver and printer name, each followed by a semicolon.
  std::vector<std::string> expected = {"TRUSBPRN03;Ulvar PX-05;Kitchen printer;"};
  EXPECT_EQ(ProbeLog(machine_), expected);
}

}  // namespace
