// trsm-selfcheck: exercises the platform services of the current machine
// root and prints what it found, one line per service. Exit code 0 when every
// check passed.
#include <cli/command_line.h>
#include <platform/win32.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The exit statuses named here are the 0 and 1 that Run returns, plus 2 for a UsageError that Run
// throws.
constexpr trsm::cli::Program kProgram{
    "trsm-selfcheck",
    "usage: trsm-selfcheck\n"
    "Exercises the platform services of the machine root (TRSM_ROOT, see trsm-machine)\n"
    "and prints what it found, one line per service.\n"
    "Exit status: 0 every check passed, 1 a check failed, 2 a bad command line.\n"};

// passed sets the ok/FAIL column and, through Run, the exit status; detail follows on the same
// line and may hold further lines.
struct Check {
  const char* service;
  bool passed;
  std::string detail;
};

// Passes only when the machine root's system directory exists on the host; the two Windows-side
// directory strings are shown either way.
Check CheckDirectories() {
  char windows[MAX_PATH], system[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof windows);
  GetSystemDirectoryA(system, sizeof system);
  bool present = std::filesystem::is_directory(trsm::platform::SystemDirectoryPath());
  return {"directories", present, std::string(windows) + ", " + system + (present ? "" : " (missing)")};
}

// Round-trips a DWORD through a scratch HKLM key and deletes the key again. Only the read-back
// decides the result; the count of Printers subkeys is just reported, and stays 0 when that key
// cannot be opened.
Check CheckRegistry() {
  HKEY key;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ulvar\\SelfCheck", 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return {"registry", false, "cannot open: error " + std::to_string(result)};
  // The tick count changes between runs, so a value left over from an earlier run is unlikely to
  // pass the compare.
  DWORD written = GetTickCount(), read = 0, size = sizeof read;
  RegSetValueExA(key, "LastRun", 0, REG_DWORD, reinterpret_cast<BYTE*>(&written), sizeof written);
  result = RegQueryValueExA(key, "LastRun", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Ulvar\\SelfCheck");
  DWORD printers = 0;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Printers", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &printers, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
  }
  bool ok = result == ERROR_SUCCESS && read == written;
  return {"registry", ok, trsm::platform::MachineRoot() + "/registry.db, " + std::to_string(printers) + " printer(s)"};
}

// Sends "ping" from a client handle to the mailslot's own server handle; the 1000 ms read timeout
// bounds the wait when nothing arrives.
Check CheckMailslot() {
  const char* name = "\\\\.\\mailslot\\TRSM9X\\WW\\540\\selfcheck";
  HANDLE slot = CreateMailslotA(name, 0, 1000, nullptr);
  if (slot == INVALID_HANDLE_VALUE) return {"mailslots", false, "cannot create: error " + std::to_string(GetLastError())};
  HANDLE writer = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD done = 0;
  bool wrote = writer != INVALID_HANDLE_VALUE && WriteFile(writer, "ping", 4, &done, nullptr);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  char buffer[8] = {};
  // The compare uses the byte count ReadFile reported, so the zero-filled rest of the buffer does
  // not matter.
  bool read = wrote && ReadFile(slot, buffer, sizeof buffer, &done, nullptr) && std::string(buffer, done) == "ping";
  CloseHandle(slot);
  return {"mailslots", read, read ? "a message went round" : "the message did not arrive"};
}

Check CheckAtoms() {
  // Each step runs only after the previous one succeeded; GlobalDeleteAtom answers 0 on success,
  // hence the compare with 0.
  ATOM atom = GlobalAddAtomA("trsm self-check");
  char text[64] = {};
  bool ok = atom && GlobalGetAtomNameA(atom, text, sizeof text) && std::string(text) == "trsm self-check" &&
            GlobalDeleteAtom(atom) == 0;
  return {"atoms", ok, ok ? "added, read and deleted" : "failed"};
}

Check CheckMutex() {
  // The mutex is created already owned. When the name exists already, the handle is only opened
  // and ERROR_ALREADY_EXISTS fails the check, so ReleaseMutex is skipped.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "TR self-check");
  bool ok = mutex && GetLastError() != ERROR_ALREADY_EXISTS && ReleaseMutex(mutex);
  if (mutex) CloseHandle(mutex);
  return {"named mutexes", ok, ok ? "created, owned and released" : "failed"};
}

// Lists what is installed in the system directory, with version strings.
Check CheckModules() {
  // Each host file is mapped to its Windows module name, and its version is read through the
  // Windows path; the check passes when at least one regular file is listed.
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overload turns a missing directory into an empty loop instead of an exception,
  // and that fails the check.
  for (const auto& entry : std::filesystem::directory_iterator(trsm::platform::SystemDirectoryPath(), error)) {
    if (!entry.is_regular_file()) continue;
    std::string windows_name = trsm::platform::WindowsModuleFileName(entry.path().filename().string());
    std::string path = "C:\\WINDOWS\\SYSTEM\\" + windows_name;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    std::string version = "no version";
    std::vector<char> block(size);
    char* text = nullptr;
    UINT length = 0;
    // size is 0 without a version resource; a module whose FileVersion is not in this one string
    // table also keeps "no version".
    if (size && GetFileVersionInfoA(path.c_str(), handle, size, block.data()) &&
        VerQueryValueA(block.data(), "\\StringFileInfo\\040904e4\\FileVersion", reinterpret_cast<LPVOID*>(&text),
                       &length)) {
      version = text;
    }
    names.push_back(windows_name + " " + version);
  }
  std::string detail = std::to_string(names.size()) + " installed";
  for (const auto& name : names) detail += "\n      " + name;
  return {"modules", !names.empty(), detail};
}

int Run(int argc) {
  if (argc > 1) throw trsm::cli::UsageError("takes no arguments");
  std::printf("machine root: %s\n", trsm::platform::MachineRoot().c_str());
  // All six checks run, in this order, whatever an earlier one found.
  std::vector<Check> checks = {CheckDirectories(), CheckRegistry(), CheckMailslot(),
                               CheckAtoms(),       CheckMutex(),    CheckModules()};
  bool all = true;
  for (const auto& check : checks) {
    // The service is padded to 14 columns and the status to 4, then the detail follows.
    std::printf("  %-14s %-4s %s\n", check.service, check.passed ? "ok" : "FAIL", check.detail.c_str());
    all = all && check.passed;
  }
  std::printf(all ? "all platform services work\n" : "some platform services failed\n");
  return all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Run(argc); });
}
