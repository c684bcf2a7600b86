// A machine root made whole in one step, and checked the same way, so that
// a new root never depends on files copied by hand.
#include "machine_root.h"

#include "spool_setup.h"

#include <cli/command_line.h>
#include <platform/machine.h>
#include <platform/port.h>
#include <platform/win32.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace trsm::machine {
namespace {

namespace fs = std::filesystem;
using trsm::cli::Failure;

// WriteBaseKeys creates these keys and CheckRoot looks for them. kStartupFolder is the text stored
// as the user's Startup shell folder.
constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers";
constexpr const char* kShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kStartupFolder = "C:\\WINDOWS\\Start Menu\\Programs\\StartUp";

// The sample: a PX-03 on the USB port that the printer simulator serves at
// <root>/usb1.sock; bidirectional (0x800), so monitor and list client ask it.
constexpr const char* kSamplePrinter = "Printer PX-03";
constexpr const char* kSamplePort = "TRUSBPRN01";
constexpr const char* kSampleDriver = "Ulvar PX-03 Printer";
constexpr DWORD kSampleAttributes = 0x800;

// A folder is taken as a system directory when it holds both statmon and portcom as regular files.
bool IsSystemDirectory(const fs::path& dir) {
  std::error_code error;
  return fs::is_regular_file(dir / "statmon", error) && fs::is_regular_file(dir / "portcom", error);
}

// Creates the key and any missing keys above it, then closes it at once; only the status is
// returned.
LONG CreateKey(HKEY root, const char* path) {
  HKEY key;
  LONG result = RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result;
}

// The size counts the terminating zero, so "abc" is stored as 4 bytes.
LONG SetText(HKEY root, const char* path, const char* name, const std::string& value) {
  HKEY key;
  LONG result = RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return result;
}

bool KeyExists(HKEY root, const char* path) {
  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A new, empty or earlier root; anything else is someone's folder.
void PrepareRootFolder(const fs::path& root) {
  // An existing, non-empty folder is accepted only if it already has windows/system, which marks
  // an earlier root. A path that does not exist passes straight on to folder creation.
  std::error_code error;
  const fs::file_status status = fs::status(root, error);
  if (status.type() != fs::file_type::not_found) {
    if (!fs::is_directory(status)) throw Failure(root.string() + ": is not a folder");
    if (!fs::is_empty(root, error) && !fs::is_directory(root / "windows" / "system", error))
      throw Failure(root.string() + ": is not empty and not a machine root; give a new or empty folder");
  }
  // create_directories reports no error for folders that already exist, so running init again on
  // an earlier root goes on to refresh it.
  for (const char* dir : {"windows/system", "windows/temp", "windows/Start Menu/Programs/StartUp"}) {
    fs::create_directories(root / dir, error);
    if (error) throw Failure((root / dir).string() + ": cannot be made: " + error.message());
  }
}

// Returns the number of files copied. When the source is the root's own system folder, nothing is
// copied and 0 is returned.
int CopySystemFiles(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (fs::equivalent(from, to, error)) return 0;
  int copied = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
    if (!entry.is_regular_file()) continue;  // follows links to built files
    const fs::path target = to / entry.path().filename();
    fs::remove(target, error);  // a link into a build must not be written through
    fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, error);
    if (error) throw Failure(target.string() + ": cannot be copied from " + entry.path().string() + ": " +
                             error.message());
    ++copied;
  }
  // An iterator that cannot open from leaves error set with nothing copied, and that case is
  // reported here.
  if (error) throw Failure(from.string() + ": cannot be read: " + error.message());
  return copied;
}

// Turns a registry status into a Failure that names what was being written and gives the numeric
// status.
void Require(LONG result, const std::string& what) {
  if (result != ERROR_SUCCESS) throw Failure(what + " cannot be written to the registry (error " +
                                             std::to_string(result) + ")");
}

// Creates the printers and port devices keys empty, and points the user's Startup shell folder at
// the Start Menu StartUp folder path.
void WriteBaseKeys() {
  Require(CreateKey(HKEY_LOCAL_MACHINE, kPrintersKey), kPrintersKey);
  Require(CreateKey(HKEY_LOCAL_MACHINE, trsm::platform::kPortDevicesKey), trsm::platform::kPortDevicesKey);
  Require(SetText(HKEY_CURRENT_USER, kShellFoldersKey, "Startup", kStartupFolder), kShellFoldersKey);
}

// Maps TRUSBPRN01 to the socket path inside the root, then adds the printer with its driver and
// attributes through AddPrinter.
void WriteSamples(const fs::path& root) {
  Require(SetText(HKEY_LOCAL_MACHINE, trsm::platform::kPortDevicesKey, kSamplePort, (root / "usb1.sock").string()),
          "the sample port");
  Require(trsm::tools::AddPrinter({kSamplePrinter, kSamplePort, kSampleDriver, kSampleAttributes}),
          "the sample printer");
}

}  // namespace

// CheckRoot requires each of these in windows/system. InitRoot does not consult the list; it
// copies whatever the source holds.
const std::vector<std::string> kRequiredSystemFiles = {
    "statmon",      "portcom",       "auxsvc",        "lstclient",      "statcore.so", "monres.so",
    "statres.so",   "langmon.so",    "usbportmon.so", "fwportmon.so",   "trsm-selfcheck",
};

// Order matters. The sources are validated before the root is touched, and the folders and files
// are in place before the root is selected for the registry writes. Any step that fails throws, so
// the returned lines describe a finished init.
std::vector<std::string> InitRoot(const InitOptions& options) {
  const fs::path root = fs::absolute(options.root).lexically_normal();
  const fs::path sources = fs::absolute(options.system_sources).lexically_normal();
  if (!IsSystemDirectory(sources))
    throw Failure(sources.string() + ": is not a system directory to copy from (no statmon and portcom)");
  PrepareRootFolder(root);
  std::vector<std::string> said;
  const int copied = CopySystemFiles(sources, root / "windows" / "system");
  said.push_back("system directory: " + std::to_string(copied) + " programs and modules from " + sources.string());

  // Registry calls after this point act on this root's registry.db, which the next line's report
  // names.
  trsm::platform::SetMachineRoot(root.string());
  WriteBaseKeys();
  said.push_back("registry: " + (root / "registry.db").string() + " with its base keys");
  if (options.samples) {
    WriteSamples(root);
    said.push_back(std::string("sample printer: \"") + kSamplePrinter + "\" on " + kSamplePort + " (" + kSampleDriver +
                   "), served by printersim at " + (root / "usb1.sock").string());
  }
  return said;
}

// Returns one line when the root is not a folder and one when its folders are missing, because the
// later checks depend on them. Otherwise it returns four lines: folders, programs, versions and
// registry.
std::vector<CheckLine> CheckRoot(const std::string& root_text) {
  const fs::path root = fs::absolute(root_text).lexically_normal();
  std::vector<CheckLine> lines;
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    lines.push_back({"root", false, root.string() + " is not a folder"});
    return lines;
  }
  const fs::path system = root / "windows" / "system";
  const bool folders = fs::is_directory(system, error) && fs::is_directory(root / "windows" / "temp", error);
  lines.push_back({"folders", folders, folders ? system.string() : "windows/system or windows/temp is missing"});
  if (!folders) return lines;

  std::string missing;
  for (const std::string& file : kRequiredSystemFiles)
    if (!fs::is_regular_file(system / file, error)) missing += (missing.empty() ? "" : ", ") + file;
  lines.push_back({"programs", missing.empty(), missing.empty() ? "the monitor's programs and modules are there"
                                                                : "missing: " + missing});

  // Every file of the system directory must carry its version block.
  trsm::platform::SetMachineRoot(root.string());
  std::string unversioned;
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(system, error)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Each file is looked up by its module name under C:\WINDOWS\SYSTEM, and a size of 0 is taken
    // as no version block.
    const std::string name = trsm::platform::WindowsModuleFileName(entry.path().filename().string());
    DWORD handle = 0;
    if (GetFileVersionInfoSizeA(("C:\\WINDOWS\\SYSTEM\\" + name).c_str(), &handle) == 0)
      unversioned += (unversioned.empty() ? "" : ", ") + entry.path().filename().string();
  }
  lines.push_back({"versions", unversioned.empty(),
                   unversioned.empty() ? std::to_string(files) + " files, each with its version"
                                       : "without a version block: " + unversioned});

  std::error_code missing_db;
  const bool registry_file = fs::is_regular_file(root / "registry.db", missing_db);
  // && skips opening any key when registry.db is missing, so the detail can tell a missing file
  // from missing keys.
  const bool keys = registry_file && KeyExists(HKEY_LOCAL_MACHINE, kPrintersKey) &&
                    KeyExists(HKEY_LOCAL_MACHINE, trsm::platform::kPortDevicesKey) &&
                    KeyExists(HKEY_CURRENT_USER, kShellFoldersKey);
  lines.push_back({"registry", keys,
                   !registry_file ? (root / "registry.db").string() + " is missing"
                   : keys         ? (root / "registry.db").string() + " with its base keys"
                                  : "the base keys are missing or the registry cannot be read"});
  return lines;
}

}  // namespace trsm::machine
