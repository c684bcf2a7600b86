// auxsvc: the package's start-up program, as the status monitor's start-up
// entry runs it. With "ExecSM;<entry name>;" it starts the status monitor
// once for every printer the monitor remembered under "KV Status"
// ("ResParams", "ResParams2", ...), handing each the value as its command
// line. It does so only while "ResTitle" names the same entry, so an entry
// left behind by another installation starts nothing.
//
// Exit code: 0 when every start worked (also when nothing was remembered),
// 1 for another command line or a stale entry, 2 when a start failed.
#include <catalogue/package_files.h>
#include <cli/command_line.h>

#include <platform/machine.h>
#include <platform/win32.h>
#include <platform/winmain.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace auxsvc {
namespace {

constexpr const char* kSettingsKey = "Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\KV Status";
constexpr const char* kFrameClass = "Ulvar TR Status Monitor WW Class";
constexpr const char* kFrameTitle = "Ulvar TR Status Monitor WW 540";
constexpr int kMostValues = 41;
constexpr DWORD kSettleMs = 5000;
constexpr DWORD kPollMs = 50;

// The command line belongs to the start-up entry; only a lone --help or
// --version is answered before it.
constexpr trsm::cli::Program kProgram{
    "auxsvc",
    "usage: auxsvc ExecSM;ENTRY;\n"
    "Starts the status monitor once for every printer it remembered, while the\n"
    "start-up entry ENTRY is the monitor's own.\n"
    "Exit status: 0 every start worked (also when nothing was remembered), 1 another\n"
    "command line or a stale entry, 2 a start failed; each failure is said on\n"
    "standard error.\n"
    "  --help, --version   alone: this text, the version\n"};

std::optional<std::string> ReadText(HKEY key, const std::string& name) {
  char text[1024] = {};
  DWORD size = sizeof(text) - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  return std::string(text);
}

// The entry name of "ExecSM;<name>;" (the command word in any case).
std::optional<std::string> EntryName(std::string_view tail) {
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  size_t first = tail.find(';');
  if (first == std::string_view::npos || !trsm::platform::EqualsIgnoreCase(tail.substr(0, first), "ExecSM"))
    return std::nullopt;
  std::string_view rest = tail.substr(first + 1);
  size_t second = rest.find(';');
  if (second == std::string_view::npos || second == 0) return std::nullopt;
  return std::string(rest.substr(0, second));
}

// The remembered command lines, in value order, while "ResTitle" is `entry`.
std::optional<std::vector<std::string>> RememberedPrinters(const std::string& entry) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::vector<std::string>> printers;
  std::optional<std::string> title = ReadText(key, "ResTitle");
  if (title && trsm::platform::EqualsIgnoreCase(*title, entry)) {
    printers.emplace();
    for (int k = 1; k <= kMostValues; ++k) {
      std::optional<std::string> text = ReadText(key, k == 1 ? "ResParams" : "ResParams" + std::to_string(k));
      if (!text) break;
      if (!text->empty()) printers->push_back(*text);
    }
  }
  RegCloseKey(key);
  return printers;
}

// The status monitor of this program's package row (the row that names this
// program as its start-up program), else the package's own.
std::string StatusMonitorFile() {
  char own_path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, own_path, sizeof(own_path));
  std::string_view own(own_path);
  own = own.substr(own.find_last_of('\\') + 1);
  for (const auto& row : trsm::catalogue::PackageRows())
    if (trsm::platform::EqualsIgnoreCase(row.file(trsm::catalogue::kAuxServiceFile), own))
      return std::string(row.file(trsm::catalogue::kStatusMonitorFile));
  return "statmon.exe";
}

std::string SystemDirectory() {
  char directory[MAX_PATH] = {};
  UINT length = GetSystemDirectoryA(directory, sizeof(directory));
  return length > 0 && length < sizeof(directory) ? std::string(directory) : std::string();
}

// Lets a first monitor create its window (or a later one hand its command
// line over and end) before the next start, so every printer reaches the
// one running monitor.
void WaitUntilSettled(HANDLE process) {
  for (DWORD waited = 0; waited < kSettleMs; waited += kPollMs) {
    if (WaitForSingleObject(process, kPollMs) == WAIT_OBJECT_0) return;
    if (FindWindowA(kFrameClass, kFrameTitle)) return;
  }
}

bool StartMonitor(const std::string& program, const std::string& printer) {
  std::string command = program + " " + printer;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process))
    return false;
  WaitUntilSettled(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace
}  // namespace auxsvc

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  using auxsvc::kProgram;
  const std::string tail = command_line ? command_line : "";
  if (auto answered = trsm::cli::AnswerHelpOrVersion(kProgram, tail)) return *answered;
  std::optional<std::string> entry = auxsvc::EntryName(tail);
  if (!entry) return trsm::cli::Report(kProgram.name, "the command line \"" + tail + "\" is not ExecSM;ENTRY;", 1);
  std::optional<std::vector<std::string>> printers = auxsvc::RememberedPrinters(*entry);
  if (!printers)
    return trsm::cli::Report(kProgram.name, "the start-up entry \"" + *entry + "\" is not the monitor's (stale)", 1);
  const std::string program = auxsvc::SystemDirectory() + "\\" + auxsvc::StatusMonitorFile();
  int result = 0;
  for (const std::string& printer : *printers)
    if (!auxsvc::StartMonitor(program, printer))
      result = trsm::cli::Report(kProgram.name, "cannot start " + program + " for \"" + printer + "\"", 2);
  return result;
}
