// Starting and stopping a private Xvfb.
#include <platform_testing/xvfb_server.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

extern char** environ;

namespace trsm::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kStartLimitMs = 15000;

// An unset PATH falls back to /usr/bin:/bin. An empty entry means the current folder, so "/a::/b"
// tries /a/Xvfb, ./Xvfb and /b/Xvfb in that order. The first executable found wins.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A field is a two-byte big-endian length followed by the bytes. For example, the 18-byte
// "MIT-MAGIC-COOKIE-1" is written as 0x00 0x12 and then the text.
void PutField(std::string& out, std::string_view field) {
  out.push_back(static_cast<char>(field.size() >> 8));
  out.push_back(static_cast<char>(field.size() & 0xFF));
  out.append(field);
}

// One authority entry that any display number of any local address accepts
// (family "wild"), holding a fresh random cookie; the server and its clients
// read the same file.
bool WriteAuthority(const std::string& path) {
  unsigned char cookie[16];
  // A short read of random bytes counts as failure, so no entry is written with a partial cookie.
  if (::getrandom(cookie, sizeof cookie, 0) != static_cast<ssize_t>(sizeof cookie)) return false;
  std::string entry;
  entry.push_back(static_cast<char>(0xFF));
  entry.push_back(static_cast<char>(0xFF));
  PutField(entry, "");
  PutField(entry, "");
  PutField(entry, "MIT-MAGIC-COOKIE-1");
  PutField(entry, std::string_view(reinterpret_cast<const char*>(cookie), sizeof cookie));
  // O_EXCL refuses a file that already exists, and mode 0600 leaves the cookie readable only by
  // its owner.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  ::close(fd);
  return written;
}

// Reads the display number Xvfb writes once it accepts connections.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  // The 15-second limit applies to each wait for a byte, not to the whole read. A timeout, a read
  // error or end of file without a newline all give an empty string.
  pollfd wait{fd, POLLIN, 0};
  while (::poll(&wait, 1, kStartLimitMs) > 0) {
    char c;
    ssize_t got = ::read(fd, &c, 1);
    if (got <= 0) break;
    if (c == '\n') return number;
    number.push_back(c);
  }
  return {};
}

}  // namespace

// Uses the same PATH lookup as the constructor, so Installed() is true exactly when the
// constructor gets past its first check.
bool XvfbServer::Installed() { return !FindOnPath("Xvfb").empty(); }

XvfbServer::XvfbServer() {
  const std::string program = FindOnPath("Xvfb");
  if (program.empty()) {
    failure_ = "Xvfb is not installed (scripts/bootstrap installs it)";
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "trsm-xvfb-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    failure_ = "cannot make a folder for Xvfb";
    return;
  }
  folder_ = pattern;
  authority_file_ = folder_ + "/authority";
  if (!WriteAuthority(authority_file_)) {
    failure_ = "cannot write the X authority file";
    return;
  }
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    failure_ = "cannot make a pipe for Xvfb";
    return;
  }
  // The write end goes to Xvfb as descriptor 3.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 makes a copy without close-on-exec, so Xvfb keeps descriptor 3 while both close-on-exec
  // pipe ends vanish at exec.
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  // The log opens on descriptor 1, and the next action copies it to 2, so both stdout and stderr
  // of Xvfb land in xvfb.log.
  posix_spawn_file_actions_addopen(&actions, 1, (folder_ + "/xvfb.log").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // -displayfd lets Xvfb pick a free display and report its number on descriptor 3. -nolisten tcp
  // limits clients to local sockets.
  std::vector<std::string> arguments = {program, "-displayfd", "3", "-nolisten", "tcp", "-auth", authority_file_,
                                        "-screen", "0", "1024x768x24", "-nocursor"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  if (spawned != 0) {
    pid_ = -1;
    ::close(ready[0]);
    failure_ = "cannot start Xvfb";
    return;
  }
  std::string number = ReadDisplayNumber(ready[0]);
  ::close(ready[0]);
  if (number.empty()) {
    failure_ = "Xvfb did not start; see " + folder_ + "/xvfb.log";
    return;
  }
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  // SIGTERM stops the server, and waitpid reaps it so no zombie is left behind.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  if (!folder_.empty() && running()) {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
}

// If the server is not running, DISPLAY is set to the empty string. Only processes started after
// this call see the new values.
void XvfbServer::UseForThisProcess() const {
  ::setenv("DISPLAY", display_.c_str(), 1);
  ::setenv("XAUTHORITY", authority_file_.c_str(), 1);
}

}  // namespace trsm::testing
