// The shell's viewers. SHInvokePrinterCommandA: the viewer a setting names
// is started with the printer name as its whole tail; without a setting, a
// printer or the open action, the call fails. WinHelpA: the help viewer gets
// the help file's Linux path, found by bare name in the system or Windows
// directory or by its Windows path; without the file or a viewer, nothing opens.
#include <platform/win32.h>
#include <platform/shell.h>
#include <platform/help.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <fstream>

#include <string>

namespace {

using trsm::testing::ScopedMachine;
using trsm::testing::WaitUntil;

// ASSERT_EQ inside a void helper only returns from the helper, and the test then goes on without
// that value.
void SetText(const std::string& path, const char* name, const std::string& text) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

// Writes the three values ReadPrinter needs before it counts a subkey as a printer; the key name
// is the printer name itself.
void AddPrinter(const std::string& name) {
  const std::string path = "System\\CurrentControlSet\\Control\\Print\\Printers\\" + name;
  SetText(path, "Name", name);
  SetText(path, "Port", "LPT1:");
  SetText(path, "Printer Driver", "Ulvar PX-03 Printer");
}

// Reads what the probe viewer recorded; an empty string when the key is missing. Passing one byte
// less than the buffer keeps a terminator at the end even if the value fills the rest.
std::string Opened() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "ShellTest", 0, KEY_READ, &key)) return {};
  char text[512] = {};
  DWORD size = sizeof text - 1;
  RegQueryValueExA(key, "Opened", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return text;
}

TEST(ShellPrinterCommand, RunsTheViewerWithThePrinterNameAsItsTail) {
  ScopedMachine machine;
  // Quotes, an ampersand and a semicolon in the name check that the name reaches the viewer's tail
  // unchanged, with nothing treating it as shell syntax.
  const std::string printer = "Office \"PX-03\" & more; x";
  AddPrinter(printer);
  machine.Install(TRSM_BUILT_PROGRAM("queue_viewer_probe"), "queue_viewer_probe");
  SetText("Software\\TRSM\\Shell", "PrinterQueueViewer", "C:\\WINDOWS\\SYSTEM\\queue_viewer_probe.exe");

  ASSERT_TRUE(SHInvokePrinterCommandA(nullptr, PRINTACTION_OPEN, printer.c_str(), nullptr, FALSE));
  // The viewer runs on its own, so the test polls until the probe has written its tail.
  EXPECT_TRUE(WaitUntil([&] { return Opened() == printer; })) << Opened();
}

TEST(ShellPrinterCommand, FailsWithoutViewerPrinterOrOpenAction) {
  ScopedMachine machine;
  AddPrinter("Office");
  struct Case {
    const char* what;
    UINT action;
    const char* printer;
    DWORD error;
  };
  // No viewer setting is written yet. The cases rely on the order of checks: the unknown printer
  // fails on the printer lookup and the properties action fails on the action check, both before
  // any viewer is read.
  const Case before_setting[] = {
      {"no viewer set", PRINTACTION_OPEN, "Office", ERROR_FILE_NOT_FOUND},
      {"unknown printer", PRINTACTION_OPEN, "Upstairs", ERROR_INVALID_PRINTER_NAME},
      {"properties", PRINTACTION_PROPERTIES, "Office", ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : before_setting) {
    EXPECT_FALSE(SHInvokePrinterCommandA(nullptr, c.action, c.printer, nullptr, FALSE)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // With a setting that names no installed program, the failure comes from StartViewer.
  SetText("Software\\TRSM\\Shell", "PrinterQueueViewer", "C:\\WINDOWS\\SYSTEM\\no_such_viewer.exe");
  EXPECT_FALSE(SHInvokePrinterCommandA(nullptr, PRINTACTION_OPEN, "Office", nullptr, FALSE));
}

void WriteFile(const std::string& path) { std::ofstream(path) << "help\n"; }

TEST(ShellHelp, OpensTheHelpFileWithTheViewerWhereverTheNameLeadsTo) {
  ScopedMachine machine;
  machine.Install(TRSM_BUILT_PROGRAM("queue_viewer_probe"), "queue_viewer_probe");
  SetText("Software\\TRSM\\Shell", "HelpViewer", "C:\\WINDOWS\\SYSTEM\\queue_viewer_probe.exe");
  WriteFile(machine.system_dir() + "/monhelp.hlp");
  WriteFile(machine.root() + "/windows/guide.hlp");
  WriteFile(machine.root() + "/manual & notes.hlp");
  struct Case {
    const char* name;
    UINT command;
    std::string opened;
  };
  // The upper-case bare name expects the lower-case file in the system directory, the second bare
  // name is found only in the Windows directory, and the drive path keeps its spaces and ampersand
  // in the Linux path the viewer gets.
  const Case cases[] = {
      {"MONHELP.HLP", HELP_FINDER, machine.system_dir() + "/monhelp.hlp"},
      {"guide.hlp", HELP_CONTEXT, machine.root() + "/windows/guide.hlp"},
      {"C:\\manual & notes.hlp", HELP_CONTENTS, machine.root() + "/manual & notes.hlp"},
  };
  for (const Case& c : cases) {
    // Clearing the recorded tail first keeps an earlier case's result from satisfying this case's
    // wait.
    SetText("ShellTest", "Opened", "");
    ASSERT_TRUE(WinHelpA(nullptr, c.name, c.command, 42)) << c.name;
    EXPECT_TRUE(WaitUntil([&] { return Opened() == c.opened; })) << c.name << ": " << Opened();
  }
}

TEST(ShellHelp, OpensNothingWithoutTheFileOrAViewer) {
  ScopedMachine machine;
  WriteFile(machine.system_dir() + "/monhelp.hlp");
  struct Case {
    const char* what;
    const char* file;
    UINT command;
    DWORD error;
  };
  // No HelpViewer setting is ever written here, so the first case reaches the viewer lookup; the
  // directory fails the regular-file check; the last command is none of the three that open a
  // file.
  const Case cases[] = {
      {"no viewer set", "monhelp.hlp", HELP_FINDER, ERROR_NO_ASSOCIATION},
      {"missing file", "drvhelp.hlp", HELP_CONTEXT, ERROR_FILE_NOT_FOUND},
      {"missing path", "C:\\HELP\\monhelp.hlp", HELP_FINDER, ERROR_FILE_NOT_FOUND},
      {"a directory", "C:\\WINDOWS", HELP_FINDER, ERROR_FILE_NOT_FOUND},
      {"no name", "", HELP_FINDER, ERROR_INVALID_PARAMETER},
      {"other command", "monhelp.hlp", 0x0105, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(WinHelpA(nullptr, c.file, c.command, 0)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // HELP_QUIT succeeds before any argument is checked, even with a null file.
  EXPECT_TRUE(WinHelpA(nullptr, nullptr, HELP_QUIT, 0));
}

}  // namespace
