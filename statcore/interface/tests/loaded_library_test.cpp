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

TEST_F(LoadedLibraryTest, HostOutsideThePackageCannotLoadIt) {
  EXPECT_EQ(RunHost("otherhost", "0201|Ulvar PX-03 Printer|LPT1:\n"), "load-failed\n");
}

TEST_F(LoadedLibraryTest, LoadFailsWithoutTheUserInterfaceLibrary) {
  fs::remove(machine.system_dir() + "/monres.so");
  EXPECT_EQ(RunHost("statmon", ""), "load-failed\n");
}

}  // namespace
