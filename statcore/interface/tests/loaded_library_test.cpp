// The real statcore.so, loaded by name from a machine's system directory by
// a host that stands where the status monitor stands.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class LoadedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.Install(TRSM_BUILT_MODULE("statcore"), "statcore.so");
    machine.Install(TRSM_BUILT_MODULE("monres"), "monres.so");
  }

  // Runs the host under `name` (a copy: the library finds its package row by
  // the program's own file name) and answers its log.
  std::string RunHost(const std::string& name, const std::string& script) {
    const std::string host = machine.system_dir() + "/" + name;
    fs::copy_file(TRSM_BUILT_PROGRAM("recording_host"), host, fs::copy_options::overwrite_existing);
    const std::string script_path = machine.root() + "/script.txt";
    const std::string log_path = machine.root() + "/log.txt";
    std::ofstream(script_path) << script;
    const std::string command = "'" + host + "' '" + script_path + "' '" + log_path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream log(log_path);
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
  }

  trsm::testing::ScopedMachine machine;
};

TEST_F(LoadedLibraryTest, ScriptedPortTurnsIntoTheMonitorsMessages) {
  const std::string log = RunHost("statmon",
                                  "0201|Ulvar PX-03 Printer|LPT1:\n"
                                  "0306|Ulvar PX-03 Printer|LPT1:|text:Office\n"
                                  "0305|Ulvar PX-03 Printer|LPT1:|u32:0x10000\n"
                                  "02F0|Ulvar PX-03 Printer|LPT1:\n"
                                  "0207|Unknown Printer|LPT1:\n"
                                  "0206|Unknown Printer|LPT1:\n");
  EXPECT_EQ(log,
            "1026 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1045 1 [LPT1:] [] []\n"
            "1063 0 [LPT1:] [] []\n"
            "1078 0 [LPT1:] [] [LPT1:]\n"
            "1028 0 [LPT1:] [] [Office]\n"
            "1045 1 [LPT1:] [] []\n"
            "1031 2 [LPT1:] [] []\n"
            "1044 1 [LPT1:] [] []\n"
            "1046 0 [LPT1:] [] []\n"
            "1077 17 [LPT1:] [] []\n"
            "1059 0 [LPT1:] [Unknown Printer] []\n");
}

// A job on the displayed printer from the port's opening to its removal:
// the records the language monitor and the port service send, and every
// message the monitor gets for them.
TEST_F(LoadedLibraryTest, ScriptedJobOnTheDisplayedPrinter) {
  machine.Install(TRSM_BUILT_MODULE("statres"), "statres.so");  // loaded when the printer is displayed
  const std::string log = RunHost("statmon",
                                  "0201|Ulvar PX-03 Printer|LPT1:\n"
                                  "0204|Ulvar PX-03 Printer|LPT1:\n"
                                  "0102|Ulvar PX-03 Printer|LPT1:\n"
                                  "1000|Ulvar PX-03 Printer|LPT1:|reply:PID:0101;DJS:PR;DBS:NO;DOC:1500,00,NO;\n"
                                  "0104|Ulvar PX-03 Printer|LPT1:\n"
                                  "0103|Ulvar PX-03 Printer|LPT1:\n"
                                  "0202|Ulvar PX-03 Printer|LPT1:\n"
                                  "1000|Ulvar PX-03 Printer|LPT1:|"
                                  "reply:PID:0000;DJS:NO;DBS:NO;DOC:1500,00,NO;DSC:NO;\n");
  EXPECT_EQ(log,
            // port opened
            "1026 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1045 1 [LPT1:] [] []\n"
            "1063 0 [LPT1:] [] []\n"
            "1078 0 [LPT1:] [] [LPT1:]\n"
            // job start: the status request, the printer displayed, never analysed
            "1040 request:49 [LPT1:] [] []\n"
            "1027 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1074 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1037 -32768 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1076 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1079 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1075 3 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1036 0/8 [LPT1:] [] []\n"
            "1035 0 [LPT1:] [] []\n"
            "1032 35 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1033 35 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1041 263 [LPT1:] [] []\n"
            // job event 2
            "1044 1 [LPT1:] [] []\n"
            "1051 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            // the printer prints page 1
            "1070 1 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1074 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1076 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1079 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1032 4 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1033 4 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1037 -32768 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1075 3 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1036 0/8 [LPT1:] [] []\n"
            // page start
            "1041 258 [LPT1:] [] []\n"
            "1044 0 [LPT1:] [] []\n"
            "1045 1 [LPT1:] [] []\n"
            "1031 1 [LPT1:] [] []\n"
            "1044 0 [LPT1:] [] []\n"
            "1041 260 [LPT1:] [] []\n"
            // job event 3, then the job's data are complete
            "1044 1 [LPT1:] [] []\n"
            "1061 0 [LPT1:] [] []\n"
            // the printer is idle: the job is over and the port goes
            "1070 1 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1074 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1076 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1079 0 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1032 5 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1033 5 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1037 -32768 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1075 3 [LPT1:] [Ulvar PX-03 Printer] []\n"
            "1036 0/8 [LPT1:] [] []\n"
            "1035 0 [LPT1:] [] []\n"
            "1046 0 [LPT1:] [] []\n"
            "1034 0 [LPT1:] [] []\n"
            "1035 0 [LPT1:] [] []\n"
            "1041 1025 [LPT1:] [] []\n"
            "1043 0 [LPT1:] [] []\n"
            "1038 0 [] [] []\n");
}

// The exports the monitor calls on its own: a serial port's job ends when
// the monitor sees it close, other ports are left alone.
TEST_F(LoadedLibraryTest, ComCloseCheckEndsOnlyASerialPortsJob) {
  const std::string log = RunHost("statmon",
                                  "0201|Ulvar PX-03 Printer|COM1:\n"
                                  "0204|Ulvar PX-03 Printer|COM1:\n"
                                  "1000|Ulvar PX-03 Printer|COM1:|reply:PID:0101;DJS:PR;DBS:NO;DOC:1500,00,NO;\n"
                                  "0202|Ulvar PX-03 Printer|COM1:\n"
                                  "call|ComCloseCheck|LPT1:\n"
                                  "call|ComCloseCheck|COM1:\n"
                                  "call|GetJobID|COM1:\n");
  const std::string tail =
      "1061 0 [COM1:] [] []\n"
      "= 0\n"
      "1041 1025 [COM1:] [] []\n"
      "1043 0 [COM1:] [] []\n"
      "1038 0 [] [] []\n"
      "= 1\n"
      "= 0\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
}

TEST_F(LoadedLibraryTest, HostOutsideThePackageCannotLoadIt) {
  EXPECT_EQ(RunHost("otherhost", "0201|Ulvar PX-03 Printer|LPT1:\n"), "load-failed\n");
}

TEST_F(LoadedLibraryTest, LoadFailsWithoutTheUserInterfaceLibrary) {
  fs::remove(machine.system_dir() + "/monres.so");
  EXPECT_EQ(RunHost("statmon", ""), "load-failed\n");
}

}  // namespace
