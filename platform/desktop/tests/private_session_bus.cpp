// Starts and stops the test's own dbus-daemon.
#include <desktop_testing/private_session_bus.h>

#include <gio/gio.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

// Passed to posix_spawn so that the daemon inherits the test's environment.
extern char** environ;

namespace trsm::testing {
namespace {

// How long WaitForSocket waits for the daemon to create its socket before giving up.
constexpr auto kStartLimit = std::chrono::seconds(10);

// Only the test reaches this bus: it listens on nothing but the socket
// in the test's own folder, and only its own user may authenticate.
std::string BusConfig(const std::string& socket_path) {
  // The listen element names the only address the daemon opens. address() hands out that same
  // path.
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" + socket_path + "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

std::string FindProgram(const char* name) {
  // g_find_program_in_path returns a new string or NULL. An empty result is how Start tells that
  // the daemon is missing.
  char* found = g_find_program_in_path(name);
  std::string path = found ? found : "";
  g_free(found);
  return path;
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() { Start(); }

void PrivateSessionBus::Start() {
  const std::string daemon = FindProgram("dbus-daemon");
  if (daemon.empty()) {
    // kCannotRun makes the fixture skip instead of fail.
    state_ = State::kCannotRun;
    problem_ = "dbus-daemon is not installed (scripts/bootstrap installs it)";
    return;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "trsm-bus-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern then names the new folder. On failure, state_
  // stays kFailed.
  if (!mkdtemp(pattern.data())) {
    problem_ = "no temporary folder for the bus";
    return;
  }
  folder_ = pattern;
  socket_path_ = folder_ + "/bus";
  const std::string config_path = folder_ + "/bus.conf";
  std::ofstream(config_path) << BusConfig(socket_path_);
  const std::string log_path = folder_ + "/dbus-daemon.log";

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Both stdout and stderr go to the log, whose first line WaitForSocket reports if the daemon
  // exits early.
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  std::string config_argument = "--config-file=" + config_path;
  // --nofork keeps the daemon in the spawned process, so pid_ is the process that the destructor
  // signals and reaps.
  char* argv[] = {const_cast<char*>(daemon.c_str()), config_argument.data(), const_cast<char*>("--nofork"),
                  const_cast<char*>("--nopidfile"), nullptr};
  const int spawned = posix_spawn(&pid_, daemon.c_str(), &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    pid_ = -1;
    state_ = State::kCannotRun;
    problem_ = "dbus-daemon cannot be started";
    return;
  }
  // On a timeout, state_ stays kFailed but pid_ is kept, so the destructor still stops the daemon.
  if (!WaitForSocket()) return;
  state_ = State::kRunning;
}

bool PrivateSessionBus::WaitForSocket() {
  const auto end = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    // WNOHANG checks without blocking. A daemon that has already exited is reaped here and pid_ is
    // cleared, so the destructor does not signal it again.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      state_ = State::kCannotRun;
      std::ifstream log(folder_ + "/dbus-daemon.log");
      std::string first_line;
      std::getline(log, first_line);
      problem_ = "dbus-daemon ended at start: " + first_line;
      return false;
    }
    struct stat info {};
    // Only an entry of socket type counts; a missing path or a plain file keeps the loop polling.
    if (stat(socket_path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return true;
    // Polling every 20 ms against a 10 s limit gives about 500 checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  problem_ = "dbus-daemon made no socket in " + socket_path_;
  return false;
}

PrivateSessionBus::~PrivateSessionBus() {
  if (pid_ > 0) {
    // SIGTERM followed by a blocking waitpid reaps the daemon before its folder is removed.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  // The error_code overload turns a failed removal into an ignored code instead of an exception
  // thrown from a destructor.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace trsm::testing
