// trsm-machine: makes and checks machine roots.
//
//   trsm-machine init [--samples] [--from SYSTEM-DIR] [ROOT]
//   trsm-machine check [ROOT]
// ROOT defaults to the user's root ($XDG_DATA_HOME/trsm).
#include "machine_root.h"

#include <cli/command_line.h>
#include <platform/machine.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using trsm::cli::Failure;
using trsm::cli::UsageError;

// The help text lists exit statuses 0, 1 and 2. Check returns 0 or 1 itself, and the name heads
// the message Report prints for a failed check.
constexpr trsm::cli::Program kProgram{
    "trsm-machine",
    "usage: trsm-machine init [--samples] [--from SYSTEM-DIR] [ROOT]\n"
    "       trsm-machine check [ROOT]\n"
    "Makes a machine root ready to use, or checks one. A machine root holds the\n"
    "system directory (windows/system) with every program and module, the\n"
    "registry (registry.db) and the machine's other state.\n"
    "  init       make ROOT (new, empty, or an earlier root, which is refreshed):\n"
    "             copy the programs and modules, write the registry's base keys\n"
    "  --samples  also the sample printer \"Printer PX-03\" on TRUSBPRN01, whose\n"
    "             printer simulator socket is ROOT/usb1.sock\n"
    "  --from DIR copy from this system directory (default: the one this program\n"
    "             was installed or built with)\n"
    "  check      check ROOT's folders, programs, versions and registry\n"
    "ROOT defaults to $XDG_DATA_HOME/trsm (~/.local/share/trsm). Programs use the\n"
    "root in TRSM_ROOT, else the root they are installed in, else that default.\n"
    "Exit status: 0 done (check: every check passed), 1 a failure or a failed\n"
    "check, 2 a bad command line.\n"};

// The running program is found through the /proc/self/exe link. An unreadable link gives an empty
// string, and the candidates are then built from an empty path.
std::string OwnDirectory() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.parent_path().string();
}

// Where programs and modules come from: the system directory this program
// sits in, the installed one beside it, or the build's.
std::string DefaultSystemSources() {
  const fs::path own = OwnDirectory();
  // The installed system directory is joined onto this program's own directory; the build's is
  // used as given.
  std::vector<fs::path> candidates = {own / TRSM_MACHINE_INSTALLED_SYSTEM_DIR, TRSM_MACHINE_BUILD_SYSTEM_DIR};
  // A program running from a root's windows/system folder tries that folder first, so one root can
  // seed another.
  if (own.filename() == "system" && own.parent_path().filename() == "windows")
    candidates.insert(candidates.begin(), own);
  std::error_code error;
  // A directory counts only if it holds both statmon and portcom, and the first that does is used.
  // Passing error makes an unreadable path count as a miss instead of throwing.
  for (const fs::path& dir : candidates)
    if (fs::is_regular_file(dir / "statmon", error) && fs::is_regular_file(dir / "portcom", error))
      return dir.lexically_normal().string();
  throw Failure("no system directory to copy from next to " + own.string() + " or in " +
                TRSM_MACHINE_BUILD_SYSTEM_DIR + "; give one with --from");
}

// Takes at most one positional root. With none, it uses the user's root, and an empty user root is
// reported as a missing HOME.
std::string RootArgument(const std::vector<std::string>& positional) {
  if (positional.size() > 1) throw UsageError("one root at a time");
  if (!positional.empty()) return positional[0];
  std::string user = trsm::platform::UserMachineRoot();
  if (user.empty()) throw Failure("no default root without HOME; name the root");
  return user;
}

// Options and the root may come in any order. --from takes the next argument whatever it looks
// like, and a lone "-" counts as an unknown option.
int Init(const std::vector<std::string>& args) {
  trsm::machine::InitOptions options;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--samples") {
      options.samples = true;
    } else if (args[i] == "--from") {
      if (i + 1 >= args.size()) throw UsageError("--from needs a system directory");
      options.system_sources = args[++i];
    } else if (args[i].starts_with("-")) {
      throw UsageError("unknown option " + args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  options.root = RootArgument(positional);
  // Default sources are searched only when --from is absent, so an explicit --from works even if
  // no default system directory exists.
  if (options.system_sources.empty()) options.system_sources = DefaultSystemSources();
  // Each line InitRoot returns is printed indented, and the root is then printed in absolute,
  // normalised form.
  for (const std::string& line : trsm::machine::InitRoot(options)) std::printf("  %s\n", line.c_str());
  std::printf("machine root ready: %s\n", fs::absolute(options.root).lexically_normal().c_str());
  return 0;
}

// check takes no options. Any argument starting with "-" is rejected before the root is chosen.
int Check(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (arg.starts_with("-")) throw UsageError("unknown option " + arg);
  const std::string root = RootArgument(args);
  std::printf("machine root: %s\n", fs::absolute(root).lexically_normal().c_str());
  bool all = true;
  // Every line is printed even after one fails, so one run shows all the problems. all stays false
  // once any line has failed.
  for (const trsm::machine::CheckLine& line : trsm::machine::CheckRoot(root)) {
    std::printf("  %-9s %-4s %s\n", line.what.c_str(), line.passed ? "ok" : "FAIL", line.detail.c_str());
    all = all && line.passed;
  }
  if (!all)
    return trsm::cli::Report(kProgram.name,
                             root + ": is not a complete machine root (trsm-machine init repairs it)", 1);
  std::printf("the root is complete\n");
  return 0;
}

// argv[1] names the command, and everything after it is passed to that command unchanged.
int Run(int argc, char** argv) {
  if (argc < 2) throw UsageError("wants a command: init or check");
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "init") return Init(args);
  if (command == "check") return Check(args);
  throw UsageError("unknown command " + command);
}

}  // namespace

// The work runs inside a lambda handed to RunMain together with kProgram.
int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Run(argc, argv); });
}
