// portcom: the port service. Started by the status monitor (SM), the
// language monitor (LM;<port>) or the LST client (LST); ends by itself one
// second after its last client interest is gone.
#include "portcom/app/command_line.h"
#include "portcom/app/service_program.h"
#include "portcom/printer_status_registry.h"

#include <cli/command_line.h>
#include <platform/winmain.h>

namespace {

// The command line belongs to the service's clients; only a lone --help or
// --version is answered here.
constexpr trsm::cli::Program kProgram{
    "portcom",
    "usage: portcom SM | LM;PORT | LST\n"
    "The port service: polls the printers' ports for the status monitor (SM), the\n"
    "language monitor (LM;PORT) or the list client (LST), and ends by itself when\n"
    "no client is left. It runs on the machine root (TRSM_ROOT, see trsm-machine);\n"
    "a start that cannot go on says why on standard error.\n"
    "  --help, --version   alone: this text, the version\n"};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR command_line, int /*show*/) {
  if (auto answered = trsm::cli::AnswerHelpOrVersion(kProgram, command_line ? command_line : "")) return *answered;
  try {
    const auto parsed = trsm::portcom::ParseCommandLine(command_line, trsm::portcom::LookUpPortAlias);
    if (!parsed)
      return trsm::cli::Report(kProgram.name,
                               std::string("the command line \"") + (command_line ? command_line : "") +
                                   "\" is none of SM, LM;PORT, LST (see --help)",
                               0);
    trsm::portcom::PortServiceProgram program(*parsed);
    return program.Run(instance);
  } catch (const std::exception& error) {
    return trsm::cli::Report(kProgram.name, error.what(), trsm::cli::kExitFailure);
  }
}
