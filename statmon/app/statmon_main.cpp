// statmon: the status monitor program.
#include "statmon_internal.h"

#include <cli/command_line.h>
#include <platform/winmain.h>

namespace {

// The command line itself belongs to the language monitor, the start-up
// entry and the user; only a lone --help or --version is answered here.
constexpr trsm::cli::Program kProgram{
    "statmon",
    "usage: statmon PORT\n"
    "       statmon PORT;DRIVER;PRINTER[;WORD]\n"
    "The status monitor. Started with a port alone by the language monitor (it\n"
    "answers on the port's channel), or with a printer's port, driver and name\n"
    "(from the start-up entry or a user) to show that printer's status.\n"
    "It runs on the machine root (TRSM_ROOT, see trsm-machine) and ends with exit\n"
    "status 0; a start that cannot go on says why on standard error.\n"
    "  --help, --version   alone: this text, the version\n"};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  if (auto answered = trsm::cli::AnswerHelpOrVersion(kProgram, command_line ? command_line : "")) return *answered;
  char module_file[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module_file, sizeof module_file);
  std::string program_file(module_file);
  program_file = program_file.substr(program_file.find_last_of('\\') + 1);
  try {
    return trsm::statmon::RunStatusMonitor(instance, program_file, command_line ? command_line : "");
  } catch (const std::exception& error) {
    return trsm::cli::Report(kProgram.name, error.what(), trsm::cli::kExitFailure);
  }
}
