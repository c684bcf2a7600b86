// printersim: printers of the catalogue on Unix sockets, for trying out and
// testing the port service without a printer.
#include "simulator.h"

#include <cli/command_line.h>

#include <platform/error.h>
#include <platform/port.h>
#include <platform/registry.h>

#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using trsm::printersim::PortSpec;

// The help text; its command list describes the lines that Simulator::RunCommand takes from the
// control socket and from scenario steps.
constexpr const char* kHelp = R"(printersim - printers on Unix sockets, for the port service to talk to.

usage: printersim --port NAME=SOCKET[,model=MODEL][,inks=4|6] [--port ...]
                  [--control SOCKET] [--scenario FILE] [--log FILE|-] [--register]

  --port NAME=SOCKET,...  a simulated port: the port name the printer is known
                          by (TRUSBPRN01, LPT1:, UVKV1394_001), the socket it
                          listens on, its model's short name (PX-03) and its
                          inks (4: K C M Y; 6: and LC LM)
  --control SOCKET        take commands on this socket, one a line; each is
                          answered "ok" or "error: ..."
  --scenario FILE         play the timed commands of FILE from the start
  --log FILE|-            log every byte exchanged and every event
  --register              map each port name to its socket in the registry of
                          the machine root ($TRSM_ROOT), so the port service
                          finds the printer there
  --help, --version       this text, the version

Exit status: 0 ended by "quit" or a signal, 1 a file or socket that cannot be
used, 2 a bad command line.

Commands (control lines and scenario steps; "@NAME" first picks one port,
otherwise every printer takes the command):
  print PAGES [MS]        a job of PAGES pages, MS milliseconds each (2000)
  idle                    no job
  cancel                  cancel the job (cancelling lasts 1.5 s)
  paper-out, paper-loaded, jam, jam-cleared, cover-open, cover-closed
  ink COLOUR LEVEL        COLOUR black cyan magenta yellow light-cyan
                          light-magenta (or K C M Y LC LM), LEVEL 0-100;
  ink-low COLOUR, ink-out COLOUR, refill [COLOUR]
  cartridge-out black|colour, cartridge-in black|colour
  busy, ready, offline, online, power on|off
  field KEY VALUE|-       answer KEY with VALUE (- forgets it)
  id-field KEY VALUE|none|-  the same for the device ID (none leaves it out)
  chunk-bytes N           reply chunks carry at most N bytes (64)
  fault KIND [COUNT|always] [MS]   misbehave COUNT times (always: until
                          "fault none" or "fault KIND off"); KIND no-reply,
                          cut-short, garbage, bad-chunk-length, slow-chunks
                          (MS apart, 300), vanish (hang up mid-reply and stay
                          away MS, 2000), refuse-writes, no-device-id
  reset                   a fresh printer
  status                  the device ID and every status field
  quit                    end the simulator

Scenario lines are "TIME COMMAND": 5s, 2.5s, 1500ms from the start, or +2s
after the line before; "#" starts a comment.
)";

// Pairs the program name with its help text for trsm::cli::RunMain.
constexpr trsm::cli::Program kProgram{"printersim", kHelp};

using trsm::cli::Failure;
using trsm::cli::UsageError;

// Reads the whole file into `text`. Answers false only when the file cannot be opened, and `text`
// is then left as it was.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream file(path);
  if (!file) return false;
  std::stringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

// Points the port name at the socket in the machine's registry.
bool Register(const PortSpec& spec) {
  // A relative socket path only means something from this process's working directory, so the
  // registry is given the absolute path.
  std::error_code error;
  std::string path = std::filesystem::absolute(spec.socket_path, error).string();
  // When the path cannot be made absolute, no key is opened and the answer is false.
  HKEY key;
  if (error || RegCreateKeyExA(HKEY_LOCAL_MACHINE, trsm::platform::kPortDevicesKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                               nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The size counts the terminating NUL, which REG_SZ data carries.
  LONG result = RegSetValueExA(key, spec.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                               static_cast<DWORD>(path.size() + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// Parses the options, reads the scenario, starts the simulator and waits for "quit" or a signal.
// It throws UsageError for a bad command line and Failure for a file, socket or registry step that
// cannot be done.
int Run(int argc, char** argv) {
  trsm::printersim::SimulatorOptions options;
  std::string scenario_path;
  bool register_ports = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // Takes the argument after the option and moves `i` past it, or answers null when the option
    // is the last argument.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (argument != "--port" && argument != "--control" && argument != "--scenario" && argument != "--log" &&
        argument != "--register")
      throw UsageError("unknown option " + argument);
    // --register takes no value; the empty string keeps the null check below from rejecting it.
    const char* next = argument == "--register" ? "" : value();
    if (!next) throw UsageError(argument + " needs a value");
    std::string error;
    if (argument == "--port") {
      auto spec = trsm::printersim::ParsePortSpec(next, error);
      if (!spec) throw UsageError(error);
      // Each --port adds one printer. Names given twice are only caught by Simulator::Start.
      options.ports.push_back(*spec);
    } else if (argument == "--control") {
      options.control_path = next;
    } else if (argument == "--scenario") {
      scenario_path = next;
    } else if (argument == "--log") {
      options.log_path = next;
    } else if (argument == "--register") {
      register_ports = true;
    }
  }
  // At least one port is required.
  if (options.ports.empty()) throw UsageError("no --port given");

  std::vector<trsm::printersim::ScenarioStep> steps;
  if (!scenario_path.empty()) {
    std::string text;
    std::string error;
    trsm::cli::RequireInputFile(scenario_path);
    if (!ReadFile(scenario_path, text)) throw Failure(scenario_path + ": cannot be read");
    auto parsed = trsm::printersim::ParseScenario(text, error);
    if (!parsed) throw Failure(scenario_path + ": " + error);
    steps = std::move(*parsed);
  }

  // Signals end the simulator through the same path as "quit".
  sigset_t stop_signals;
  // The signals are blocked before the simulator starts its thread, so that thread inherits the
  // mask. SIGINT and SIGTERM then stay pending for sigtimedwait below instead of ending the
  // process at once, and Stop still runs and removes the sockets.
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  trsm::printersim::Simulator simulator(options);
  std::string error;
  if (!simulator.Start(error)) throw Failure(error);
  // Registration comes after Start, so each socket already exists when the registry points at it.
  if (register_ports)
    for (const PortSpec& spec : options.ports)
      if (!Register(spec)) throw Failure("cannot register " + spec.name + " in the registry");
  // Play times the steps from the moment of this call, so a "0s" step runs right after the sockets
  // are up.
  simulator.Play(steps);

  // With a 200 ms tick, a "quit" is noticed within 200 ms. sigtimedwait answers the signal number
  // when one arrives and -1 when the tick runs out.
  const timespec tick{0, 200 * 1000 * 1000};
  while (!simulator.QuitRequested()) {
    if (sigtimedwait(&stop_signals, nullptr, &tick) > 0) break;
  }
  simulator.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Run(argc, argv); });
}
