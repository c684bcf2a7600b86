// The status monitor's start handshake with the port service: start the
// service when its window is not there, wait for its ready answer on
// COMtosm, and the start-monitoring request (type 1) that makes sure the
// service runs before it is written and retries once after restarting it.
#pragma once

#include <mailslot/monitor_side.h>

#include <platform/win32.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trsm::mailslot {

// The port service's window, by which the monitor sees that it runs.
inline constexpr const char* kPortServiceClass = "Ulvar TR Status Monitor WW Class";
inline constexpr const char* kPortServiceTitle = "Ulvar TR Status COM WW 540";
// Held while the "cannot start" box is up, so that a second monitor shows none.
inline constexpr const char* kDoubleExecuteMutex = "TR StatusMonitor Double Execute";

inline constexpr int16_t kServiceReady = 769;
inline constexpr int16_t kServiceRefused = 770;

// StartPortService results.
inline constexpr int kServiceRunning = -1;
inline constexpr int kServiceCannotStart = -2;
inline constexpr int kServiceStarted = 1;

// Polling state words of the monitor's slot threads.
inline constexpr LONG kPollArmed = 0;
inline constexpr LONG kPollPosted = 1;
inline constexpr LONG kPollStop = 2;

inline constexpr int kReadyPolls = 30;
inline constexpr DWORD kReadyPollIntervalMs = 100;
inline constexpr UINT_PTR kServiceWatchTimer = 4;
inline constexpr UINT kServiceWatchIntervalMs = 3000;

// The warning box shown when the service program is not installed.
struct ServiceWarningBox {
  HWND owner = nullptr;
  std::string caption;
  std::string text;
};

// What the monitor's handshake works with: the service's program file (from
// the monitor's package row), the COMtosm slot with its polling state word,
// the service-failed flag, the window that gets timer 4 and the box.
struct PortServiceLink {
  std::string program_file;
  HANDLE com_to_sm = INVALID_HANDLE_VALUE;
  LONG volatile* com_poll_word = nullptr;
  bool service_failed = false;
  HWND timer_window = nullptr;
  ServiceWarningBox box;
};

// -1 when the service's window exists; else the program is looked for in
// the system directory: not installed there, the warning box (guarded by
// the double-execute mutex: when another process holds it no box is shown)
// and -2; otherwise "<system directory>\<program> SM;" is started: 1, or -2
// when it cannot be started.
int StartPortService(const PortServiceLink& link);

// Holds the COMtosm polling thread (state word 1) and reads COMtosm up to 30
// times, 100 ms apart: 769 is ready (1, service-failed cleared), any other
// record refused (0, service-failed set); 30 empty reads answer 1 and leave
// the flag. The polling thread is armed again before returning.
int WaitPortServiceReady(PortServiceLink& link);

// StartPortService, and WaitPortServiceReady when it just started the service.
// False when the service cannot be started.
bool EnsurePortService(PortServiceLink& link);

// The start-monitoring request: the service is made sure of first (nothing
// is sent when it cannot be started); a failed write is retried once after
// starting the service again; then timer 4 watches for the service's answer.
bool SendStartMonitoring(PortServiceLink& link, std::string_view driver, std::string_view port,
                         std::span<const uint8_t> block);

}  // namespace trsm::mailslot
