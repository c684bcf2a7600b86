// trsm-langmon: plays the language monitor against statmon in the machine
// root named by TRSM_ROOT.
//
//   trsm-langmon <port> <command>...        commands as arguments
//   trsm-langmon <port> -f <script file>    commands from a file
// The commands are those of langmon_script.h. Every command is read before
// the first one runs, so a misspelt command or an absurd wait starts nothing.
#include "langmon_script.h"

#include <cli/command_line.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

using trsm::cli::Failure;
using trsm::cli::UsageError;

// The help text states the exit statuses: UsageError for bad arguments (2), Failure and failed
// scripts (1).
constexpr trsm::cli::Program kProgram{
    "trsm-langmon",
    "usage: trsm-langmon PORT COMMAND...\n"
    "       trsm-langmon PORT -f SCRIPT\n"
    "Plays the language monitor against statmon in the machine root (TRSM_ROOT).\n"
    "Commands, fields separated by '|':\n"
    "  start|COMMAND-LINE        start statmon as the language monitor does\n"
    "  expect|TYPE[|MS]          wait for that short message on smtolm (10000 ms)\n"
    "  listen|MS                 print whatever arrives for that long\n"
    "  job|TYPE|DRIVER|PORT[|TEXT]  send a record on lmtosm\n"
    "  close                     ask statmon's window to close\n"
    "  wait-exit[|MS]            wait for the started statmon to end (10000 ms)\n"
    "  sleep|MS                  wait\n"
    "  service|NAME              start the port service for a job and wait for its answer\n"
    "  com|TYPE|DRIVER|PORT[|TEXT]  send a record on lmtoCOM\n"
    "  com-expect|TYPE[|MS]      wait for that message on COMtolm (10000 ms)\n"
    "  print|PORT|FILE           write the file's bytes to the port\n"
    "Waits are 0 to 3600000 ms; types are decimal or 0x hexadecimal.\n"
    "Exit status: 0 every command succeeded, 1 one failed or the script file cannot\n"
    "be used, 2 a bad command line (also a bad command among the arguments).\n"};

// An hour: longer waits are typing mistakes, not plans.
constexpr long long kMostWaitMs = 3600 * 1000;

// getline keeps empty fields between bars but adds none for a trailing bar, so "a||b" gives
// {"a","","b"} and "a|" gives {"a"}. An empty command gives no fields.
std::vector<std::string> Fields(const std::string& command) {
  std::vector<std::string> fields;
  std::stringstream stream(command);
  for (std::string field; std::getline(stream, field, '|');) fields.push_back(field);
  return fields;
}

// Base 0 takes decimal, 0x hexadecimal and leading-0 octal. The end check rejects trailing text
// such as "10ms", and errno rejects values past long long.
bool InRange(const std::string& text, long long low, long long high) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  return *end == '\0' && errno == 0 && value >= low && value <= high;
}

// Why `command` cannot run, or empty when it can.
std::string Problem(const std::string& command) {
  // Empty lines and lines starting with '#' pass the check; they stay in the command list handed
  // to RunScript.
  if (command.empty() || command[0] == '#') return {};
  const std::vector<std::string> fields = Fields(command);
  const std::string verb = fields.empty() ? std::string() : fields[0];
  // A missing field reads as empty, which InRange always rejects.
  auto field = [&](size_t index) { return index < fields.size() ? fields[index] : std::string(); };
  auto wait = [&](size_t index, bool needed) -> std::string {
    // An optional wait may be left out entirely, but one that is present and empty fails:
    // "wait-exit||" splits into {"wait-exit",""} and is refused.
    if (!needed && index >= fields.size()) return {};
    if (InRange(field(index), 0, kMostWaitMs)) return {};
    return "'" + command + "': the wait must be 0 to " + std::to_string(kMostWaitMs) + " ms";
  };
  auto type = [&] {
    // -32768 to 65535 accepts a type written either as signed or as unsigned 16-bit.
    return InRange(field(1), -32768, 65535) ? std::string() : "'" + command + "': a bad message type";
  };
  if (verb == "start" || verb == "close") return {};
  if (verb == "expect") {
    std::string problem = type();
    return problem.empty() ? wait(2, false) : problem;
  }
  if (verb == "listen" || verb == "sleep") return wait(1, true);
  if (verb == "wait-exit") return wait(1, false);
  // TEXT is optional and fields past the fourth are not checked. Only the type is validated as a
  // number.
  if (verb == "job") return fields.size() < 4 ? "'" + command + "': job needs a type, driver and port" : type();
  // The port service side of a job.
  if (verb == "service") return fields.size() < 2 ? "'" + command + "': service needs a name" : std::string();
  if (verb == "com") return fields.size() < 4 ? "'" + command + "': com needs a type, driver and port" : type();
  if (verb == "com-expect") {
    std::string problem = type();
    return problem.empty() ? wait(2, false) : problem;
  }
  if (verb == "print") return fields.size() < 3 ? "'" + command + "': print needs a port and a file" : std::string();
  // Verbs are compared exactly, so case or spacing differences land here.
  return "unknown command '" + command + "'";
}

int Run(int argc, char** argv) {
  if (argc < 3) throw UsageError("wants a port and commands, or a port and -f SCRIPT");
  std::vector<std::string> commands;
  // -f is recognized only right after the port; anywhere else it is read as a command and refused.
  if (std::string(argv[2]) == "-f") {
    if (argc != 4) throw UsageError("-f wants one script file");
    // 16 << 20 is 16 MiB, the size limit given to ReadInputFile.
    std::stringstream script(trsm::cli::ReadInputFile(argv[3], 16 << 20));
    int number = 0;
    for (std::string line; std::getline(script, line);) {
      ++number;
      // A bad line in a script file is a Failure naming file and line, while a bad argument is a
      // UsageError, matching the statuses in the help text.
      if (std::string problem = Problem(line); !problem.empty())
        throw Failure(std::string(argv[3]) + ":" + std::to_string(number) + ": " + problem);
      commands.push_back(line);
    }
  } else {
    // Every argument after the port is one command.
    commands.assign(argv + 2, argv + argc);
    for (const std::string& command : commands)
      if (std::string problem = Problem(command); !problem.empty()) throw UsageError(problem);
  }
  // The session is created only after every command has passed Problem, so a bad command starts
  // nothing.
  trsm::langmon::LangmonSession session(argv[1]);
  if (!session.valid()) throw Failure(std::string("cannot own the smtolm channel of ") + argv[1]);
  std::ostringstream errors;
  // Failures are collected in `errors` and reported once, with status 1, after the script stops.
  const bool done = trsm::langmon::RunScript(session, commands, std::cout, errors);
  if (!done) return trsm::cli::Report(kProgram.name, errors.str(), 1);
  return 0;
}

}  // namespace

// RunMain is handed the program's text and a callback into Run.
int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Run(argc, argv); });
}
