// The list client stand-in run from a shell against a real port service and
// the printer simulator: what it prints, what reaches the printer, and that
// the service it started goes again once it detached.
#include "polling_fixture.h"

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

using namespace trsm::portcom::testing;
using trsm::testing::WaitUntil;

// exit_code stays -1 when popen fails or the program does not end through exit.
struct ProgramRun {
  std::string output;
  int exit_code = -1;
};

// True while the port service's window, found by class and title, exists; the first test uses it
// to see the started service end.
bool ServiceRuns() { return FindWindowA("Ulvar TR Status Monitor WW Class", "Ulvar TR Status COM WW 540") != nullptr; }

class LstClientTest : public PollingTest {
 protected:
  // Installs both programs into the machine's system directory and gives kPrinter a spooler entry
  // on TRUSBPRN01, so ResolveTarget can fill in the port and driver itself.
  void SetUp() override {
    PollingTest::SetUp();
    machine_.Install(TRSM_BUILT_PROGRAM("portcom"), "portcom");
    machine_.Install(TRSM_BUILT_PROGRAM("lstclient"), "lstclient");
    SetPrinterEntry(kPrinter, "TRUSBPRN01", kDriver);
  }

  // Writes the Port and Printer Driver values under the spooler's key for the printer. The sizes
  // include the terminating NUL. An ASSERT failure here ends only this helper.
  void SetPrinterEntry(const std::string& printer, const std::string& port, const std::string& driver) {
    HKEY key;
    const std::string path = "System\\CurrentControlSet\\Control\\Print\\Printers\\" + printer;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                   static_cast<DWORD>(port.size() + 1));
    RegSetValueExA(key, "Printer Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(driver.c_str()),
                   static_cast<DWORD>(driver.size() + 1));
    RegCloseKey(key);
  }

  ProgramRun Run(const std::string& arguments) const {
    // Single quotes keep a system directory that contains spaces as one word, and 2>&1 adds the
    // program's error reports to the captured output; arguments reach the shell as given, so the
    // tests quote printer names.
    const std::string command = "'" + machine_.system_dir() + "/lstclient' " + arguments + " 2>&1";
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char line[1200];
    while (std::fgets(line, sizeof line, pipe)) run.output += line;
    const int status = ::pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
};

TEST_F(LstClientTest, AsksForStatusAndDeviceIdWritesRawBytesAndDetaches) {
  // "1b40" is two bytes, and the simulator's log shows them as "1b 40".
  const ProgramRun run = Run("--raw 1b40 'Printer PX-03'");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("printer: Printer PX-03 on TRUSBPRN01 (Ulvar PX-03 Printer, model PX-03)"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("status: PID:0000;CHD:BK,CL;"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("device ID: MFG:Ulvar;MDL:PX-03;"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("raw: 2 bytes sent"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("detached"), std::string::npos) << run.output;
  // The service and the simulator log after the client has exited, so the test polls instead of
  // checking once.
  EXPECT_TRUE(WaitUntil([&] { return CountInLog("TRUSBPRN01 > 1b 40 |.@|") == 1; })) << Log();
  // The service it started closes the printer's reports and ends once it has detached.
  EXPECT_TRUE(WaitUntil([&] { return CountInLog("TRUSBPRN01 closing command") == 1; }));
  EXPECT_TRUE(WaitUntil([] { return !ServiceRuns(); }));
}

TEST_F(LstClientTest, ReportsCodesAndSetUpErrors) {
  // With the printer off the service answers with a code instead of a status text; the longer wait
  // gives that answer time to arrive.
  Printer("@TRUSBPRN01 power off");
  const ProgramRun off = Run("--wait-ms 15000 'Printer PX-03'");
  EXPECT_EQ(off.exit_code, 3) << off.output;
  EXPECT_NE(off.output.find("status: code 259"), std::string::npos) << off.output;

  const ProgramRun unknown = Run("'No Such Printer'");
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.output.find("no printer named \"No Such Printer\""), std::string::npos) << unknown.output;
  const ProgramRun other_driver = Run("--port LPT1: --driver 'Some Other Driver' 'Printer PX-03'");
  EXPECT_EQ(other_driver.exit_code, 1);
  EXPECT_NE(other_driver.output.find("no model of the catalogue"), std::string::npos) << other_driver.output;
  // An empty command line and an odd-length hex string are usage errors (2), while --help ends
  // with 0.
  EXPECT_EQ(Run("").exit_code, 2);
  EXPECT_EQ(Run("--raw 1b4 'Printer PX-03'").exit_code, 2);
  EXPECT_EQ(Run("--help").exit_code, 0);
}

}  // namespace
