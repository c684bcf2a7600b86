// The machine root and the mapping of Windows-style paths into it.
#include <platform/machine.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace trsm::platform {
namespace {

namespace fs = std::filesystem;

struct RootState {
  std::mutex mutex;
  // MachineRoot fills this once, and SetMachineRoot may replace it later.
  std::string root;  // empty until first asked
};

RootState& State() {
  static RootState* state = new RootState;
  return *state;
}

// Absolute and lexically normal; symbolic links are kept, so a module linked
// into the system directory is still reported from there.
std::string Normalise(const std::string& path) {
  std::error_code error;
  // The path is made absolute against the current folder; if that fails, it is used as given.
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  // lexically_normal folds "." and ".." without following links and may leave a trailing
  // separator; the loop strips it but keeps a lone "/", so "/a/b/" becomes "/a/b".
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// A program installed in <root>/windows/system belongs to that root.
std::string RootOfInstalledProgram() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  fs::path dir = exe.parent_path();
  // The check ignores case, so /opt/m/WINDOWS/System/prog gives the root /opt/m.
  if (EqualsIgnoreCase(dir.filename().string(), "system") &&
      EqualsIgnoreCase(dir.parent_path().filename().string(), "windows")) {
    return dir.parent_path().parent_path().string();
  }
  return {};
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Without a usable root a program cannot do anything right, and making a
// root where none was meant scatters machines over the disk; so it says
// why in one line and ends. Called before any root is cached.
[[noreturn]] void EndWithoutRoot(const std::string& why) {
  // stdout is flushed first so earlier output comes before the reason; _exit then skips atexit
  // handlers and static destructors.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
  std::fflush(stderr);
  ::_exit(1);
}

// TRSM_ROOT first, then the root a program is installed in, then the
// user's data folder; never the current folder. An explicit or default
// root that does not exist is an error: a typo must not start a new root.
std::string DefaultRoot() {
  // An empty TRSM_ROOT counts as unset.
  if (const char* env = std::getenv("TRSM_ROOT"); env && *env) {
    std::string root = Normalise(env);
    if (!IsDirectory(root))
      EndWithoutRoot("TRSM_ROOT=" + std::string(env) + " is not a machine root (no such folder; make one with " +
                     "trsm-machine init " + root + ")");
    return root;
  }
  // No existence check is needed here, since the running program's own path lies inside this root.
  if (std::string installed = RootOfInstalledProgram(); !installed.empty()) return Normalise(installed);
  std::string user = UserMachineRoot();
  // Empty means neither XDG_DATA_HOME nor HOME held an absolute path.
  if (user.empty()) EndWithoutRoot("no machine root: set TRSM_ROOT, or HOME for the default one");
  if (!IsDirectory(user))
    EndWithoutRoot("no machine root at " + user + " (make one with trsm-machine init, or set TRSM_ROOT)");
  return user;
}

bool Exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling link still counts as present and is not swapped for
  // a case-insensitive match.
  return ::lstat(path.c_str(), &info) == 0;
}

// Finds `name` in `dir` ignoring case; answers the spelling on disk.
std::optional<std::string> FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* stream = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (!stream) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(stream)) {
    // The first case-insensitive match in readdir order wins when several names differ only by
    // case.
    if (EqualsIgnoreCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(stream);
  return found;
}

// Both separators split, and empty parts are dropped: "\a//b\" gives {"a", "b"}.
std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// Parts are applied one by one: "." is skipped and ".." drops the last component. Each part is
// kept as spelled if it exists, else replaced by its on-disk spelling; if neither is found, that
// part and every later one are appended as given, because nothing below a missing folder can be
// listed. With /r holding "windows", the parts {"Windows", "x"} give /r/windows/x.
std::string AppendResolved(std::string base, const std::vector<std::string>& parts) {
  bool base_exists = true;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      auto slash = base.find_last_of('/');
      // A slash at index 0 means base was one level under "/", so ".." yields "/", and ".." at "/"
      // stays there.
      base = slash == 0 || slash == std::string::npos ? "/" : base.substr(0, slash);
      continue;
    }
    std::string name = part;
    // Avoids a doubled slash when base is "/".
    std::string candidate = (base == "/" ? "" : base) + "/" + name;
    if (base_exists && !Exists(candidate)) {
      if (auto found = FindIgnoringCase(base, name)) {
        candidate = (base == "/" ? "" : base) + "/" + *found;
      } else {
        base_exists = false;
      }
    }
    base = candidate;
  }
  return base;
}

std::string ReplaceSlashes(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out)
    if (c == from) c = to;
  return out;
}

}  // namespace

// Only ASCII letters fold; bytes from 0x80 up must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string UserMachineRoot() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    return Normalise(std::string(data) + "/trsm");
  // HOME must be absolute too, or no default root is given.
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return Normalise(std::string(home) + "/.local/share/trsm");
  return {};
}

std::string MachineRoot() {
  RootState& state = State();
  std::lock_guard lock(state.mutex);
  // Resolved once under the lock; DefaultRoot may end the process here, and later calls get the
  // cached value.
  if (state.root.empty()) state.root = DefaultRoot();
  return state.root;
}

void SetMachineRoot(const std::string& linux_path) {
  std::string root = Normalise(linux_path);
  ::setenv("TRSM_ROOT", root.c_str(), 1);
  RootState& state = State();
  std::lock_guard lock(state.mutex);
  state.root = root;
}

std::string WindowsDirectoryPath() { return MachineRoot() + "/windows"; }
std::string SystemDirectoryPath() { return MachineRoot() + "/windows/system"; }

std::optional<std::string> LinuxPathFromWindows(std::string_view windows_path) {
  // Two leading separators of either kind mark a UNC or device name.
  if (windows_path.size() >= 2 && (windows_path[0] == '\\' || windows_path[0] == '/') &&
      (windows_path[1] == '\\' || windows_path[1] == '/')) {
    return std::nullopt;  // network and device names are not files
  }
  std::string base;
  std::string_view rest = windows_path;
  if (windows_path.size() >= 2 && windows_path[1] == ':') {
    // Setting bit 0x20 lowercases an ASCII letter: 'C' (0x43) becomes 'c' (0x63).
    char drive = static_cast<char>(windows_path[0] | 0x20);
    if (drive == 'c') {
      base = MachineRoot();
    } else if (drive == 'z') {
      base = "/";
    } else {
      return std::nullopt;
    }
    // A drive-relative "C:foo" is taken from the machine root, since only the two drive characters
    // are dropped.
    rest = windows_path.substr(2);
  } else if (!windows_path.empty() && windows_path[0] == '/') {
    base = "/";  // a Linux absolute path is taken as it is
  } else if (!windows_path.empty() && windows_path[0] == '\\') {
    // A single leading backslash is rooted at the machine root, as on the current drive.
    base = MachineRoot();
  } else {
    // A relative name resolves against the process's current folder.
    std::error_code error;
    base = fs::current_path(error).string();
    if (error) return std::nullopt;
  }
  return AppendResolved(base, SplitComponents(rest));
}

std::string WindowsPathFromLinux(std::string_view linux_path) {
  std::string path = Normalise(std::string(linux_path));
  const std::string root = MachineRoot();
  const std::string system = root + "/windows/system";
  const std::string windows = root + "/windows";
  // The character after the prefix must be '/', so /m/windowsx is not taken as under /m/windows.
  auto under = [&](const std::string& dir) {
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           path[dir.size()] == '/');
  };
  // The system folder is tested first because it lies inside the windows folder:
  // /m/windows/system/a.dll gives C:\WINDOWS\SYSTEM\a.dll.
  if (under(system)) return "C:\\WINDOWS\\SYSTEM" + ReplaceSlashes(path.substr(system.size()), '/', '\\');
  if (under(windows)) return "C:\\WINDOWS" + ReplaceSlashes(path.substr(windows.size()), '/', '\\');
  if (under(root)) {
    std::string tail = ReplaceSlashes(path.substr(root.size()), '/', '\\');
    // The root itself maps to "C:\".
    return "C:" + (tail.empty() ? std::string("\\") : tail);
  }
  // Paths outside the root go to Z:, which LinuxPathFromWindows maps back to "/": /tmp/x gives
  // Z:\tmp\x.
  return "Z:" + ReplaceSlashes(path, '/', '\\');
}

namespace {
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}
}  // namespace

std::string LinuxModuleFileName(std::string_view windows_file_name) {
  // The suffix test ignores case: "A.DLL" becomes "A.so" and "tool.exe" becomes "tool"; other
  // names pass through unchanged.
  if (EndsWithIgnoreCase(windows_file_name, ".dll"))
    return std::string(windows_file_name.substr(0, windows_file_name.size() - 4)) + ".so";
  if (EndsWithIgnoreCase(windows_file_name, ".exe"))
    return std::string(windows_file_name.substr(0, windows_file_name.size() - 4));
  return std::string(windows_file_name);
}

std::string WindowsModuleFileName(std::string_view linux_file_name) {
  auto slash = linux_file_name.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? linux_file_name : linux_file_name.substr(slash + 1);
  std::string_view dir = slash == std::string_view::npos ? std::string_view() : linux_file_name.substr(0, slash + 1);
  if (EndsWithIgnoreCase(base, ".so")) return std::string(dir) + std::string(base.substr(0, base.size() - 3)) + ".dll";
  // Only a base name with no dot at all gains ".exe"; names with other extensions come back
  // unchanged.
  if (base.find('.') == std::string_view::npos) return std::string(dir) + std::string(base) + ".exe";
  return std::string(linux_file_name);
}

}  // namespace trsm::platform
