// trsm-langmon run as the demo runs it, against a real statmon: a script
// that starts statmon with a port, waits for its ready answer, sends a job
// record and closes it; and scripts that fail.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using trsm::testing::ScopedMachine;

class LangmonTool {
 public:
  explicit LangmonTool(const ScopedMachine& machine) : machine_(machine) {
    machine.Install(TRSM_BUILT_PROGRAM("statmon"), "statmon");
    machine.Install(TRSM_BUILT_MODULE("monres"), "monres.so");
    machine.Install(TRSM_BUILT_MODULE("statres"), "statres.so");
    machine.Install(TRSM_BUILT_MODULE("statmon_recording_statcore"), "statcore.so");
  }

  // Runs the tool with these arguments (each quoted for the shell); answers
  // its exit code, with its standard output in `output`.
  int Run(const std::string& arguments, std::string& output) const {
    const std::string out_file = machine_.root() + "/langmon.out";
    const std::string command = "TRSM_ROOT='" + machine_.root() + "' '" + TRSM_BUILT_PROGRAM("trsm-langmon") + "' " +
                                arguments + " > '" + out_file + "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream file(out_file);
    std::stringstream text;
    text << file.rdbuf();
    output = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  const ScopedMachine& machine_;
};

TEST(LangmonTool, PlaysAPortStartAJobRecordAndTheClose) {
  ScopedMachine machine;
  LangmonTool tool(machine);
  std::string output;
  EXPECT_EQ(tool.Run("LPT1: 'start|LPT1:' 'expect|769' 'job|0x0207|Ulvar PX-03 Printer|LPT1:|done' close wait-exit",
                     output),
            0)
      << output;
  EXPECT_EQ(output, "smtolm 769\nstatmon ended 0\n");
}

TEST(LangmonTool, AScriptStopsAtTheFirstFailingCommand) {
  ScopedMachine machine;
  LangmonTool tool(machine);
  const std::string script = machine.root() + "/script.txt";
  std::ofstream(script) << "# statmon answers 769, not 770\nstart|LPT1:\n\nexpect|770|1500\nclose\n";
  std::string output;
  EXPECT_EQ(tool.Run("LPT1: -f '" + script + "'", output), 1);
  EXPECT_NE(output.find("smtolm 769"), std::string::npos) << output;
  EXPECT_NE(output.find("no 770 on LPT1:"), std::string::npos) << output;
  // The close never ran: statmon still has its window.
  EXPECT_NE(FindWindowA("Status Monitor WW Display Class", nullptr), nullptr);
  std::string ignored;
  EXPECT_EQ(tool.Run("LPT2: close", ignored), 0);

  EXPECT_EQ(tool.Run("LPT1: 'frobnicate|1'", output), 2);
  EXPECT_NE(output.find("unknown command"), std::string::npos) << output;
  EXPECT_EQ(tool.Run("LPT1:", output), 2);
}

}  // namespace
