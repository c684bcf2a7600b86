// When the display window shows itself, hides or ends the program: showing
// for a reason, the close rules (a window closed while the language monitor
// follows a job only hides), the answers to power events, and cancelling
// the displayed printer's job through the spooler.
#include "statmon_internal.h"

#include <panel/panel_values.h>

#include <string>

namespace trsm::statmon {
namespace {

constexpr WPARAM kQuerySuspend = 0;
constexpr int16_t kLangmonCancelAsked = 265;
constexpr int16_t kLangmonCancelDone = 267;
constexpr int16_t kStateCancelAsked = 43;
constexpr int16_t kStateJobHeldCancel = 39;
constexpr int16_t kStateCancelDone = 45;
constexpr DWORD kAttributeWait = 0x2;  // the printer's queue lets the job finish spooling first
constexpr DWORD kCancelWaitMs = 2000;
constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers\\";

void SetTopmost(HWND window, bool topmost) {
  SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The end of the program: the panel goes, the settings are saved, the window is destroyed.
void EndProgram(MonitorState& state) {
  KillTimer(state.display, kBlinkTimer);
  SaveSettings(state.entries.settings);
  DestroyWindow(state.display);
}

void HideWindow(MonitorState& state) {
  if (!state.statcore_dialog_open) ShowWindow(state.display, SW_HIDE);
}

void CloseByUser(MonitorState& state) {
  if (CloseFinishedEntries(state.entries, state.actions) == 1) {
    EndProgram(state);
    return;
  }
  HideWindow(state);
  state.close_requested = true;
  if (PrinterEntry* displayed = state.entries.entries.displayed()) state.statcore.ComCloseCheck(displayed->key);
}

void CloseAfterLangmonJob(MonitorState& state, PrinterEntry& entry) {
  if (state.close_requested) {
    if (CloseFinishedEntries(state.entries, state.actions) == 1) {
      state.close_requested = false;
      EndProgram(state);
      return;
    }
    SetTimer(state.display, kBlinkTimer, kBlinkMs, nullptr);
    HideWindow(state);
    return;
  }
  RequestRecord& request = entry.request;
  if (request.driver_version_mismatch || (request.job_started_seen && request.job_ended_seen)) {
    request.job_view_ended = true;
    state.entries.select_without_display = !IsDisplayed(state, entry);
    const RequestNames names = request.names;
    const std::string key = entry.key;
    SelectCommandLinePrinter(state.entries, state.actions, names);
    state.entries.select_without_display = false;
    if (PrinterEntry* again = state.entries.entries.Find(key)) {
      SendMonitoringRequest(state.actions, again->request, kSendCurrentStatus);
      again->request.job_started_seen = false;
      again->request.job_ended_seen = false;
    }
    if (PrinterEntry* displayed = state.entries.entries.displayed()) SetPanelLockFromEntry(state, *displayed);
  }
  SetTimer(state.display, kBlinkTimer, kBlinkMs, nullptr);
}

// The printer's "Attributes" value; 0 when it cannot be read. A name that
// would reach below its own key counts as unreadable.
DWORD PrinterAttributes(const std::string& printer) {
  if (printer.empty() || printer.find('\\') != std::string::npos) return 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kPrintersKey + printer).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return 0;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  LONG read = RegQueryValueExA(key, "Attributes", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

void TellCancel(MonitorState& state, const std::string& key, int16_t langmon_type, int16_t monitor_state) {
  mailslot::SendToLangmon(langmon_type, LangmonPortOf(state, key));
  state.statcore.SetEXEStatus(key.c_str(), monitor_state);
}

}  // namespace

void ShowWindowForReason(MonitorState& state, int reason) {
  HWND window = state.display;
  SetTopmost(window, true);
  const WindowShowing showing = ShowingForReason(reason, state.entries.settings, state.entries.start_mode,
                                                 IsWindowVisible(window) != FALSE, IsIconic(window) != FALSE);
  using Action = WindowShowing::Action;
  switch (showing.action) {
    case Action::kShowNormal: ShowWindow(window, SW_SHOWNORMAL); break;
    case Action::kShowMinimised: ShowWindow(window, SW_SHOWMINNOACTIVE); break;
    case Action::kHide: HideWindow(state); break;
    case Action::kNone: break;
  }
  if (showing.action == Action::kShowNormal || showing.action == Action::kShowMinimised) ShowPanel(state);
  if (showing.set_title)
    if (PrinterEntry* displayed = state.entries.entries.displayed()) SetTitleWhenShown(state, *displayed);
  if (!showing.stay_topmost) SetTopmost(window, false);
}

void SetTitleWhenShown(MonitorState& state, const PrinterEntry& entry) {
  if (entry.printer_name[0] == '\0') return;
  if (!IsWindowVisible(state.display) || IsIconic(state.display)) return;
  state.actions.SetTitle(entry.printer_name, entry.key);
}

void OnClose(MonitorState& state) {
  PrinterEntry* entry = nullptr;
  if (!state.saved_entry.empty()) {
    entry = state.entries.entries.Find(state.saved_entry);
    state.saved_entry.clear();
  } else {
    entry = state.entries.entries.displayed();
  }
  // With no printer at all nothing would ever end the program: it ends now.
  if (state.entries.entries.empty()) {
    EndProgram(state);
    return;
  }
  // Printers but none displayed: a user's close is still answered, else the
  // window could not be closed at all.
  if (!entry && !state.close_after_job) {
    CloseByUser(state);
    return;
  }
  if (!entry) return;
  if (!state.close_after_job) {
    CloseByUser(state);
    return;
  }
  KillTimer(state.display, kCloseTimer);
  KillTimer(state.display, kBlinkTimer);
  state.close_after_job = false;
  if (entry->request.opened_by_langmon) {
    CloseAfterLangmonJob(state, *entry);
    return;
  }
  RemovePrinterMenuItem(state, *entry);
  const std::string key = entry->key;
  RemoveEntry(state.entries, state.actions, key);
  EndProgram(state);
}

LRESULT OnPowerBroadcast(MonitorState& state, WPARAM event) {
  if (event == kQuerySuspend) {
    if (AnswerSuspendQuery(state.entries.entries.displayed()) == SuspendAnswer::kDeny) return kDenySuspend;
    PostMessageA(state.display, WM_CLOSE, 0, 0);
  }
  SaveSettings(state.entries.settings);
  return 1;
}

void CancelPrinterJob(MonitorState& state, std::string_view key) {
  PrinterEntry* entry = state.entries.entries.Find(key);
  if (!entry) return;
  if (IsDisplayed(state, *entry)) {
    entry->cancel_lock = 1;
    ShowCancelState(state, 1);
  }
  HANDLE printer = nullptr;
  if (!OpenPrinterA(entry->printer_name, &printer, nullptr)) return;
  if (DWORD job = state.statcore.GetJobID(entry->key)) SetJobA(printer, job, 0, nullptr, JOB_CONTROL_CANCEL);
  ClosePrinter(printer);
}

namespace {

// A printer whose queue waits hears the answer before its job is cancelled;
// any other after.
void CancelAndTell(MonitorState& state, const std::string& key, const std::string& printer, int16_t langmon_type,
                   int16_t monitor_state) {
  if (PrinterAttributes(printer) & kAttributeWait) {
    TellCancel(state, key, langmon_type, monitor_state);
    Sleep(kCancelWaitMs);
    CancelPrinterJob(state, key);
  } else {
    CancelPrinterJob(state, key);
    TellCancel(state, key, langmon_type, monitor_state);
  }
}

}  // namespace

void ConfirmCancel(MonitorState& state, const PrinterEntry& entry) {
  CancelAndTell(state, entry.key, entry.printer_name, kLangmonCancelDone, kStateCancelDone);
}

void AnswerCancelRequest(MonitorState& state, PrinterEntry& entry, const std::string& printer) {
  const std::string key = entry.key;
  const bool held = entry.job_held;
  if (!held) TellCancel(state, key, kLangmonCancelAsked, kStateCancelAsked);
  const auto type = static_cast<int16_t>(held ? kLangmonJobHeldCancel : kLangmonCancelDone);
  const int16_t code = held ? kStateJobHeldCancel : kStateCancelDone;
  CancelAndTell(state, key, printer, type, code);
}

}  // namespace trsm::statmon
