// The start-up entry as an XDG autostart desktop entry: same name (with the
// suffix desktops require), same target and arguments as the shortcut.
#include <settings/startup_entry.h>

#include <catalogue/package_files.h>

#include <platform/machine.h>
#include <platform/win32.h>

#include <cstdlib>

namespace trsm::statmon {
namespace {

// Room for a 260-character path plus its NUL.
constexpr DWORD kFolderValueBytes = 261;

std::optional<std::string> FolderValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char folder[kFolderValueBytes] = {};
  // One byte less than the buffer is offered, so the last zero byte stays even when the value
  // fills the rest.
  DWORD size = sizeof(folder) - 1;
  DWORD type = 0;
  LONG status = RegQueryValueExA(key, "Startup", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  // An empty value counts as missing, so GetStartupFolder falls back to the autostart folder.
  if (status != ERROR_SUCCESS || type != REG_SZ || folder[0] == '\0') return std::nullopt;
  std::string text(folder);
  if (text.starts_with('/')) return text;
  // The conversion can itself give nullopt, which also sends GetStartupFolder to the fallback.
  return platform::LinuxPathFromWindows(text);
}

std::optional<std::string> UserAutostartFolder() {
  // Only absolute values are used; a relative or empty variable moves on to the next choice.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return std::string(config) + "/autostart";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/.config/autostart";
  return std::nullopt;
}

std::string EntryPath(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name) + kDesktopEntrySuffix;
}

// Makes the folder and its missing parents, as a first autostart entry needs.
void MakeFolder(const std::string& folder) {
  // The search starts at 1 to skip the leading slash. For "/home/u/.config/autostart" the loop
  // creates "/home", "/home/u" and "/home/u/.config", and then the last line creates the whole
  // path. Failures, including folders that already exist, are ignored.
  for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
    CreateDirectoryA(platform::WindowsPathFromLinux(folder.substr(0, at)).c_str(), nullptr);
  CreateDirectoryA(platform::WindowsPathFromLinux(folder).c_str(), nullptr);
}

// One Exec argument in double quotes, with the characters that stay special
// inside them escaped, then '%' doubled and '\' doubled for the value string.
std::string ExecArgument(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Inside double quotes a desktop entry still treats these four characters as special.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  // Second pass over the quoted text. For a"b the first pass gives "a\"b", and this one doubles
  // the backslash, so the file holds "a\\"b".
  for (char c : quoted) {
    if (c == '%') value += '%';
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

bool WriteWholeFile(const std::string& linux_path, const std::string& text) {
  // CREATE_ALWAYS truncates an existing entry, so rewriting it leaves no old bytes.
  HANDLE file = CreateFileA(platform::WindowsPathFromLinux(linux_path).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(file);
  // A failed or short write removes the file, so no partial entry stays behind to be run.
  if (!ok) DeleteFileA(platform::WindowsPathFromLinux(linux_path).c_str());
  return ok;
}

}  // namespace

std::optional<std::string> GetStartupFolder() {
  if (auto folder = FolderValue()) return folder;
  return UserAutostartFolder();
}

std::string StartupArguments(std::string_view name) { return "ExecSM;" + std::string(name) + ";"; }

std::string DesktopEntryText(std::string_view target, std::string_view title, std::string_view arguments) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + std::string(title) + "\n";
  text += "Exec=" + ExecArgument(target) + " " + ExecArgument(arguments) + "\n";
  text += "Terminal=false\nNoDisplay=true\n";
  return text;
}

bool CreateStartupShortcut(std::string_view name, std::string_view aux_service_file) {
  std::optional<std::string> folder = GetStartupFolder();
  if (!folder || aux_service_file.empty()) return false;
  char system_dir[MAX_PATH] = {};
  UINT length = GetSystemDirectoryA(system_dir, sizeof(system_dir));
  // A length at or above the buffer size means the buffer was too small and nothing usable was
  // copied.
  if (length == 0 || length >= sizeof(system_dir)) return false;
  std::optional<std::string> system_path = platform::LinuxPathFromWindows(system_dir);
  if (!system_path) return false;
  const std::string target = *system_path + "/" + platform::LinuxModuleFileName(aux_service_file);
  std::string_view title = name;
  // Only the Name line loses ".lnk". EntryPath uses the full name, so kStartupTitle's file is "TR
  // Status Monitor 540.lnk.desktop", which DeleteStartupShortcut rebuilds the same way.
  if (title.ends_with(".lnk")) title.remove_suffix(4);
  MakeFolder(*folder);
  return WriteWholeFile(EntryPath(*folder, name), DesktopEntryText(target, title, StartupArguments(name)));
}

bool DeleteStartupShortcut(std::string_view name) {
  std::optional<std::string> folder = GetStartupFolder();
  if (!folder) return false;
  return DeleteFileA(platform::WindowsPathFromLinux(EntryPath(*folder, name)).c_str());
}

std::string OwnAuxServiceFile() {
  int row = catalogue::FindOwnPackageRow(catalogue::kOwnRowOfMonitor);
  // A negative row means no package row was found; the empty result makes CreateStartupShortcut
  // return false.
  if (row < 0) return {};
  return std::string(catalogue::PackageRows()[row].file(catalogue::kAuxServiceFile));
}

}  // namespace trsm::statmon
