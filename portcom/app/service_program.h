// The port service program: its single-instance rule, the hidden window with
// its messages and timers, the three incoming slots with their pending
// flags, the main loop, and the end of the session.
//
// Everything runs on the window thread; the poll workers of the port
// entries are the only other threads.
#pragma once

#include "portcom/app/command_line.h"
#include "portcom/port_service.h"
#include "portcom/printer_status_registry.h"

#include <mailslot/service_side.h>
#include <platform/win32.h>

#include <cstdint>
#include <optional>

namespace trsm::portcom {

inline constexpr const char* kServiceWindowClass = "Ulvar TR Status Monitor WW Class";
inline constexpr const char* kServiceWindowTitleFormat = "Ulvar TR Status COM WW %s";

// The window's messages: a message waits on smtoCOM, lmtoCOM, LSTtoCOM.
inline constexpr UINT kMsgMonitorMessageWaits = 1025;
inline constexpr UINT kMsgLangmonMessageWaits = 1026;
inline constexpr UINT kMsgListMessageWaits = 1027;
// Timers: the self-close delay and the repeat of an LST query not yet answered.
inline constexpr UINT_PTR kSelfCloseTimer = 80;
inline constexpr UINT kSelfCloseDelayMs = 1000;
inline constexpr UINT_PTR kListRepeatTimer = 81;
inline constexpr UINT kListRepeatDelayMs = 1500;
// How often the service looks whether its clients are still there (their
// slots still read), so that a client that ended without its last message
// leaves nothing held for ever.
inline constexpr UINT_PTR kPeerCheckTimer = 82;
inline constexpr UINT kPeerCheckIntervalMs = 2000;

class PortServiceProgram {
 public:
  explicit PortServiceProgram(const CommandLine& command_line);
  ~PortServiceProgram();
  PortServiceProgram(const PortServiceProgram&) = delete;
  PortServiceProgram& operator=(const PortServiceProgram&) = delete;

  // Start-up, the main loop and the clean-up after it; answers the exit code.
  int Run(HINSTANCE instance);

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  bool AnotherInstanceRuns() const;
  bool RegisterWindowClass(HINSTANCE instance) const;
  // The start answer on the client's channel: 769 ready, or for the
  // language monitor 770 when this instance cannot serve it.
  void Answer(bool started) const;
  void MainLoop();
  void PollSlots();
  // Reads one message of a slot whose window message came; false when none
  // waits any more.
  bool ReadSlot(int index);

  void OnMonitorMessage();
  void OnLangmonMessage();
  void OnListMessage();
  void RepeatListQuery();
  void OnSelfCloseTimer();
  void CheckPeers();
  void OnSessionEnd();
  bool NothingLeft() const;

  CommandLine command_line_;
  char title_[64] = {};
  PrinterStatusRegistry registry_;
  std::optional<PortService> service_;
  trsm::mailslot::ServiceSlots slots_;
  int32_t pending_[trsm::mailslot::kServiceSlotCount] = {};
  HWND window_ = nullptr;
  int exit_code_ = 0;
  uint8_t message_[trsm::mailslot::kServiceReadBytes] = {};
  // The LST request that timer 81 repeats.
  uint8_t saved_list_request_[trsm::mailslot::kServiceReadBytes] = {};
};

}  // namespace trsm::portcom
