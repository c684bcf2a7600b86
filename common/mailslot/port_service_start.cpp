// The start handshake between the status monitor and the port service.
#include <catalogue/package_files.h>
#include <mailslot/message_record.h>
#include <mailslot/port_service_start.h>
#include <mailslot/slot_transport.h>

#include <array>

namespace trsm::mailslot {
namespace {

std::string SystemDirectory() {
  char directory[MAX_PATH] = {};
  GetSystemDirectoryA(directory, sizeof directory);
  return directory;
}

// The box is shown by one monitor at a time: whoever finds the mutex
// already there stays silent.
void ShowGuardedWarning(const ServiceWarningBox& box) {
  // Asking for initial ownership makes only the creator hold the mutex while its box is up; a
  // caller that merely opens the existing name gets ERROR_ALREADY_EXISTS and no ownership, so it
  // closes its handle without showing anything.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, kDoubleExecuteMutex);
  if (!mutex) return;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return;
  }
  // MessageBoxA blocks until the box is dismissed, and the mutex stays held for that whole time.
  MessageBoxA(box.owner, box.text.c_str(), box.caption.c_str(), MB_OK | MB_ICONWARNING);
  // The mutex is released and closed after the box, so a later failure, once no handle to the name
  // remains, can show the box again.
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

bool StartServiceProcess(const std::string& program_file) {
  // The command names the program by its full path in the system directory and passes " SM;" as
  // its argument. CreateProcessA may write into the command line, so it gets the string's writable
  // buffer rather than a literal.
  std::string command = SystemDirectory() + "\\" + program_file + " SM;";
  STARTUPINFOA startup{};
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process))
    return false;
  // Both handles are closed at once: the started process keeps running and is never waited on
  // here.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void SetPollWord(const PortServiceLink& link, LONG value) {
  // The poll word is optional; InterlockedExchange writes it as one whole value for any other
  // thread reading it.
  if (link.com_poll_word) InterlockedExchange(link.com_poll_word, value);
}

}  // namespace

int StartPortService(const PortServiceLink& link) {
  // A window of the service's class and title means it already runs, so nothing is started and the
  // caller does not wait for a ready message.
  if (FindWindowA(kPortServiceClass, kPortServiceTitle)) return kServiceRunning;
  // Only a program found in the system directory is started, which matches the path that
  // StartServiceProcess builds.
  if (!catalogue::InstalledInSystemDirectory(link.program_file)) {
    ShowGuardedWarning(link.box);
    return kServiceCannotStart;
  }
  return StartServiceProcess(link.program_file) ? kServiceStarted : kServiceCannotStart;
}

int WaitPortServiceReady(PortServiceLink& link) {
  // The poll word reads kPollPosted for the whole wait and is set back to kPollArmed on every path
  // out of the loop.
  SetPollWord(link, kPollPosted);
  // If no message arrives within kReadyPolls polls, the result stays 1 and service_failed is left
  // as it was.
  int result = 1;
  std::array<uint8_t, kMonitorReadBytes> buffer{};
  for (int poll = 0; poll < kReadyPolls; ++poll) {
    // The first message read decides the outcome. Only a record that decodes with type
    // kServiceReady counts as ready; any other message sets service_failed and gives 0.
    if (ReadStatusSlot(link.com_to_sm, buffer)) {
      auto record = DecodeRecord(buffer);
      const bool ready = record && record->type == kServiceReady;
      link.service_failed = !ready;
      result = ready ? 1 : 0;
      break;
    }
    Sleep(kReadyPollIntervalMs);
  }
  SetPollWord(link, kPollArmed);
  return result;
}

bool EnsurePortService(PortServiceLink& link) {
  int started = StartPortService(link);
  if (started == kServiceCannotStart) return false;
  // The wait's result is dropped, so this still returns true when the service answered with
  // something other than ready; that outcome is left in link.service_failed.
  if (started == kServiceStarted) WaitPortServiceReady(link);
  return true;
}

bool SendStartMonitoring(PortServiceLink& link, std::string_view driver, std::string_view port,
                         std::span<const uint8_t> block) {
  constexpr int16_t kStartMonitoring = 1;
  if (!EnsurePortService(link)) return false;
  bool sent = SendToPortService(kStartMonitoring, driver, port, block);
  // A failed send is retried once after checking the service again, which starts it anew if its
  // window is gone.
  if (!sent && EnsurePortService(link)) sent = SendToPortService(kStartMonitoring, driver, port, block);
  // The watch timer is set whenever a timer window exists, whether or not the send succeeded.
  if (link.timer_window) SetTimer(link.timer_window, kServiceWatchTimer, kServiceWatchIntervalMs, nullptr);
  return sent;
}

}  // namespace trsm::mailslot
