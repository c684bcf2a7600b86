// The display window's timers: the printer picture's blink, the delayed
// close, the port service watch, the printer data refresh and the utility
// button's rest.
#include "statmon_internal.h"

#include <catalogue/printer_discovery.h>
#include <panel/panel_values.h>

#include <cstring>

namespace trsm::statmon {
namespace {

void OnBlink(MonitorState& state) {
  const PrinterEntry* displayed = state.entries.entries.displayed();
  if (!displayed || !BlinkingCode(displayed->main_status.code)) return;
  state.panel.blink_phase = !state.panel.blink_phase;
  if (SelectedPanelTab(state) == 0) ResetPrinterPicture(state);
}

void OnDelayedClose(MonitorState& state) {
  CloseAboutDialog(state);
  PostMessageA(state.display, WM_SYSCOMMAND, SC_CLOSE, 0);
  state.close_after_job = true;
}

// The displayed printer's queue may have been renamed meanwhile.
void OnRefresh(MonitorState& state) {
  PrinterEntry* displayed = state.entries.entries.displayed();
  if (!displayed) return;
  catalogue::PrinterEntryNames names;
  std::memcpy(names.port, displayed->request.names.port, sizeof names.port);
  std::memcpy(names.driver, displayed->request.names.driver, sizeof names.driver);
  std::memcpy(names.printer, displayed->printer_name, sizeof names.printer);
  names.printer[sizeof names.printer - 1] = '\0';
  catalogue::FindPrinterForEntry(names, [&](const catalogue::PrinterEntryNames& renamed) {
    SetText(displayed->printer_name, renamed.printer);
    SetText(displayed->request.names.printer, renamed.printer);
    displayed->request.name_changed = true;
    state.statcore.SetPrinterName(displayed->key, renamed.printer);
    SetTitleWhenShown(state, *displayed);
    // The window and the port service follow the new name too, so that the
    // service publishes the printer's status under it. The posted text lives
    // in the entry's request record.
    PostMessageA(state.display, kScmPrinterName, reinterpret_cast<WPARAM>(displayed->request.names.printer),
                 reinterpret_cast<LPARAM>(displayed->request.names.port));
    SendMonitoringRequest(state.actions, displayed->request, kRestartMonitoring);
  });
}

void OnServiceWatch(MonitorState& state) {
  if (mailslot::StartPortService(state.service) == mailslot::kServiceStarted) {
    mailslot::WaitPortServiceReady(state.service);
    if (PrinterEntry* displayed = state.entries.entries.displayed())
      SendMonitoringRequest(state.actions, displayed->request, kStartMonitoring);
  }
  KillTimer(state.display, mailslot::kServiceWatchTimer);
}

void OnUtilityRest(MonitorState& state) {
  KillTimer(state.display, kUtilityTimer);
  state.utility_busy = false;
  EnablePanelControl(state, kCtlUtility, true);
}

}  // namespace

void OnTimer(MonitorState& state, UINT_PTR id) {
  switch (id) {
    case kBlinkTimer: OnBlink(state); break;
    case kCloseTimer: OnDelayedClose(state); break;
    case mailslot::kServiceWatchTimer: OnServiceWatch(state); break;
    case kRefreshTimer: OnRefresh(state); break;
    case kUtilityTimer: OnUtilityRest(state); break;
    default: break;
  }
}

}  // namespace trsm::statmon
