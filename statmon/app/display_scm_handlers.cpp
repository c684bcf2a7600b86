// The analysis library's reports to the display window. Each names its
// printer by port (lParam a port name, or a {port, driver} pair); a report
// for a port without an entry is ignored unless it says otherwise. Pointers
// in the parameters are valid only during the call, so everything is copied.
#include "statmon_internal.h"

#include <catalogue/model_catalogue.h>
#include <catalogue/printer_discovery.h>
#include <mailslot/monitor_side.h>
#include <panel/panel_values.h>
#include <panel/status_texts.h>

#include <cstring>
#include <string>

namespace trsm::statmon {
namespace {

// Owned copies of the port and driver read from lParam; a null pair or a null name inside it
// becomes an empty string.
struct Pair {
  std::string port;
  std::string driver;
};

// {data pointer, length} of the messages that hand bytes to the language monitor.
struct DataBlock {
  const uint8_t* data;
  // A nonzero length with null data is dropped by SendData; a zero length may come with null data.
  uint32_t length;
};

// Layout of the report a cartridge message points to. It is copied with memcpy, so its size and
// field order must match what the sender writes.
struct CartridgeReport {
  // Any nonzero value selects slot 1, zero selects slot 0.
  int32_t slot_flag;
  // Only the low 16 bits are compared and stored.
  int32_t kind;
};

// Report numbers routed by OnAnalysisMessage; for each one, TakesPair decides whether lParam is
// read as a pair or as a port name.
constexpr UINT kScmPortComment = 1029;
constexpr UINT kScmShowWindow = 1031;
constexpr UINT kScmStatus = 1032;
constexpr UINT kScmStatusDetail = 1033;
constexpr UINT kScmProgress = 1034;
constexpr UINT kScmPages = 1035;
constexpr UINT kScmCartridge = 1036;
constexpr UINT kScmWarnings = 1037;
constexpr UINT kScmNoPorts = 1038;
constexpr UINT kScmSendLangmonData = 1039;
constexpr UINT kScmSendRequest = 1040;
constexpr UINT kScmLangmonEvent = 1041;
constexpr UINT kScmDriverNotify = 1042;
constexpr UINT kScmCancelLock = 1044;
constexpr UINT kScmPortActive = 1045;
constexpr UINT kScmProgressMode = 1046;
constexpr UINT kScmDialogOption = 1047;
constexpr UINT kScmCil = 1049;
constexpr UINT kScmDscCode = 1050;
constexpr UINT kScmJobCounted = 1051;
constexpr UINT kScmInkText = 1052;
constexpr UINT kScmLangmon0205 = 1053;
constexpr UINT kScmEvent0206 = 1058;
constexpr UINT kScmEvent0207 = 1059;
constexpr UINT kScmPortOffline = 1060;
constexpr UINT kScmJobStarted = 1061;
constexpr UINT kScmPortOpened = 1063;
constexpr UINT kScmDocPresent = 1070;
constexpr UINT kScmEvent030B = 1071;
constexpr UINT kScmCancelRequest = 1073;
constexpr UINT kScmDocBits = 1074;
constexpr UINT kScmLever = 1075;
constexpr UINT kScmInkLevels = 1076;
constexpr UINT kScmMonitorState = 1077;
constexpr UINT kScmCartridgeSet = 1079;

// Message types sent to the language monitor over the mail slot, chosen per report in
// OnPortMessage.
constexpr int16_t kLangmonData = 259;
constexpr int16_t kLangmonRequest = 513;
constexpr int16_t kLangmon0205Answer = 514;
constexpr int16_t kLangmonMonitorState = 752;
// Upper bound on the ink text read from a report: strnlen stops at this many bytes, so a text
// without a terminator is cut there.
constexpr size_t kInkTextCopyBytes = 256;
// Sub-codes for the offline status record built in OnPortOffline; a model row with alt_offline ==
// 1 gets the second one.
constexpr int kOfflineSubCode = 0x01;
constexpr int kAltOfflineSubCode = 0x0C;

// Returns an empty pair for a null lParam, so callers only need to test empty().
Pair ReadPair(LPARAM lparam) {
  const auto* pair = reinterpret_cast<const PortPair*>(lparam);
  if (!pair) return {};
  return {pair->port ? pair->port : "", pair->driver ? pair->driver : ""};
}

// Null yields an empty string; otherwise the text is copied up to its terminator.
std::string ReadText(uintptr_t value) {
  const char* text = reinterpret_cast<const char*>(value);
  return text ? std::string(text) : std::string();
}

// Copies the whole descriptor byte for byte. On a null pointer it returns false and leaves out
// untouched.
bool ReadDescriptor(WPARAM wparam, statcore::StatusDescriptor& out) {
  if (!wparam) return false;
  std::memcpy(&out, reinterpret_cast<const void*>(wparam), sizeof out);
  return true;
}

// Status codes whose shown text depends on the entry's ink text, so OnStatus also compares
// ink_text with ink_text_shown for them.
bool InkTextCode(uint32_t code) {
  return code == 60 || code == 61 || code == 41 || code == 42 || code == 43 || code == 94;
}

// Only warning and error alerts show the window; any other icon value does not.
bool PopsUp(uint32_t alert) { return alert == kAlertWarning || alert == kAlertError; }

// An alert shows the window and is also told to the desktop.
void PopUpForAlert(MonitorState& state, const PrinterEntry& entry, uint32_t alert) {
  ShowWindowForReason(state, kShowReasonSelected);
  NotifyAlert(state, entry, alert);
}

// Looks the row up by the entry's driver name; the result is null when the catalogue has no row,
// and every caller tests for that.
const catalogue::ModelRow* RowOf(const PrinterEntry& entry) { return catalogue::FindModel(entry.driver); }

// Re-lays the panel on models whose ink warnings change its layout, else
// rebuilds the status text; then repaints.
void RefreshWarnings(MonitorState& state, const PrinterEntry& entry) {
  const catalogue::ModelRow* row = RowOf(entry);
  if (row && row->ink_warning == 1)
    LayoutPanel(state);
  else
    ShowStatusText(state);
  // Erases and repaints the whole client area.
  InvalidateRect(state.display, nullptr, TRUE);
}

void OnAddPrinter(MonitorState& state, const Pair& pair) {
  // A pending delayed close is cancelled first, even when the pair has no port.
  KillTimer(state.display, kCloseTimer);
  if (pair.port.empty()) return;
  PrinterEntry* entry = state.entries.entries.Find(pair.port);
  if (!entry) {
    // A new port gets an entry and nothing else here; the rest of this handler applies only to
    // ports already known.
    state.entries.entries.Append(pair.port, pair.driver);
    // After a no-ports report, a removal that OnRemovePrinter deferred (the last entry is never
    // removed) is carried out now that another port exists; it is skipped when the deferred port
    // is the one being added.
    if (state.no_ports && !state.pending_removal.empty() && state.pending_removal != pair.port) {
      // The name is copied so that the pointer handed to the synchronous send does not point into
      // pending_removal, which the removal path may assign.
      const std::string pending = state.pending_removal;
      SendMessageA(state.display, kScmRemovePrinter, 0, reinterpret_cast<LPARAM>(pending.c_str()));
    }
    state.no_ports = false;
    state.pending_removal.clear();
    return;
  }
  const bool displayed = IsDisplayed(state, *entry);
  if (entry->request.opened_by_langmon && displayed) SetPanelLockFromEntry(state, *entry);
  // When the displayed entry's driver changed, its model resources are swapped: the old ones are
  // freed and the new driver's are loaded.
  if (displayed && pair.driver != entry->driver) {
    state.actions.FreeModelResources(*entry);
    HMODULE library = catalogue::LoadModelResources(pair.driver);
    // A failed load is marked with kFailedLibrary rather than null, and the handler stops before
    // the names and warning bits are touched.
    entry->model_resources = library ? library : kFailedLibrary;
    if (!library) return;
  }
  // SelectAfterJob raises select_without_display while it reselects a printer that is not
  // displayed; in that case the names are left as they are.
  if (!state.entries.select_without_display) {
    // After a job view has ended, the analysis library is told which port is shown; otherwise the
    // entry's key and driver texts take the pair's values.
    if (entry->request.job_view_ended) {
      state.statcore.CurDispPort({pair.port.c_str(), pair.driver.c_str()});
    } else {
      SetText(entry->key, pair.port);
      SetText(entry->driver, pair.driver);
    }
  }
  // The bits are reset so that the next warnings report counts as a change in OnWarnings.
  entry->warning_bits = 0;
}

void OnSelectPrinter(MonitorState& state, const Pair& pair) {
  PrinterEntry* entry = state.entries.entries.Find(pair.port);
  if (!entry) return;
  if (pair.driver != entry->driver) SetText(entry->driver, pair.driver);
  // The panel returns to tab 0 when switching to a printer that the language monitor did not open.
  if (!entry->request.opened_by_langmon && !IsDisplayed(state, *entry)) SelectPanelTab(state, 0);
  DisplayPrinter(state, *entry);
  PrinterEntry* displayed = state.entries.entries.displayed();
  if (!displayed) return;
  // The window pops up if the newly displayed printer's main status is a warning or error, or its
  // detail is a warning. An error in either makes the alert an error; for example, a main warning
  // with a detail error pops up as an error.
  const bool alert = PopsUp(displayed->main_status.icon) || displayed->detail_status.icon == kAlertWarning;
  if (alert && PopupAllowed(displayed->main_status.code, state.entries.settings)) {
    const bool error = displayed->main_status.icon == kAlertError || displayed->detail_status.icon == kAlertError;
    PopUpForAlert(state, *displayed, error ? kAlertError : kAlertWarning);
  }
  SetTitleWhenShown(state, *displayed);
}

// The name goes to the entry, to its request record and to the analysis library.
void OnPrinterName(MonitorState& state, PrinterEntry& entry, const std::string& name) {
  SetText(entry.printer_name, name);
  SetText(entry.request.names.printer, name);
  state.statcore.SetPrinterName(entry.key, name.c_str());
  // If a job was announced (see OnEvent030B) and monitoring has not started, it starts now that
  // the name is known; monitoring_started keeps it from being requested twice.
  if (entry.job_announced) {
    SetText(entry.request.names.printer, name);
    if (!entry.request.monitoring_started) {
      SendMonitoringRequest(state.actions, entry.request, kStartMonitoring);
      entry.request.monitoring_started = true;
    }
  }
  if (IsDisplayed(state, entry)) SetTitleWhenShown(state, entry);
}

void OnStatus(MonitorState& state, PrinterEntry& entry, WPARAM wparam) {
  statcore::StatusDescriptor status{};
  if (!ReadDescriptor(wparam, status)) return;
  // Any differing byte makes the report a change. For ink-text codes, an equal descriptor still
  // counts as a change when the ink text differs from what was shown. For code 364, it counts when
  // the ink level bits differ from those shown, and those bits are then marked as shown.
  bool changed = std::memcmp(&status, &entry.main_status, sizeof status) != 0;
  if (!changed && InkTextCode(status.code)) changed = std::strcmp(entry.ink_text, entry.ink_text_shown) != 0;
  if (!changed && status.code == 364 && entry.ink_level_bits != entry.ink_level_bits_shown) {
    changed = true;
    entry.ink_level_bits_shown = entry.ink_level_bits;
  }
  if (!changed) return;
  // The descriptor is stored even when the entry is not displayed; only showing it and popping up
  // wait until it is displayed.
  entry.main_status = status;
  if (!IsDisplayed(state, entry)) return;
  ShowStatusDetail(state);
  // The ink text is marked as shown only after ShowStatusDetail has run for the displayed printer.
  if (InkTextCode(status.code)) std::memcpy(entry.ink_text_shown, entry.ink_text, sizeof entry.ink_text_shown);
  // The popup needs a warning or error icon, a setting that allows popups for this code, and an
  // enabled window.
  if (PopsUp(status.icon) && PopupAllowed(status.code, state.entries.settings) && IsWindowEnabled(state.display))
    PopUpForAlert(state, entry, status.icon);
}

void OnStatusDetail(MonitorState& state, PrinterEntry& entry, WPARAM wparam) {
  statcore::StatusDescriptor detail{};
  // A detail with title_id 0 is dropped entirely, and the stored detail stays as it was.
  if (!ReadDescriptor(wparam, detail) || detail.title_id == 0) return;
  const bool code_changed = detail.code != entry.detail_status.code;
  // A new code marks the detail as not yet shown and, for the displayed printer, restarts guidance
  // at page 0 with the new detail's page count.
  if (code_changed) entry.detail_shown = false;
  entry.detail_status = detail;
  if (code_changed && IsDisplayed(state, entry)) state.panel.guidance = {0, GuidancePageCount(detail)};
  // The full detail is shown only when the code changed while tab 1 is selected, or every time for
  // code 305; any other report just updates the status icon.
  if (!((code_changed && SelectedPanelTab(state) == 1) || detail.code == 305)) {
    UpdateStatusIcon(state);
    return;
  }
  if (!IsDisplayed(state, entry)) return;
  ShowStatusDetail(state);
  // Unlike OnStatus, this popup does not consult PopupAllowed.
  if (PopsUp(detail.icon) && IsWindowEnabled(state.display)) PopUpForAlert(state, entry, detail.icon);
}

void OnCartridge(MonitorState& state, PrinterEntry& entry, WPARAM wparam) {
  if (!wparam) return;
  CartridgeReport report{};
  std::memcpy(&report, reinterpret_cast<const void*>(wparam), sizeof report);
  const int slot = report.slot_flag ? 1 : 0;
  const auto kind = static_cast<uint16_t>(report.kind);
  // The printer picture is reset on every cartridge report, even one that repeats the stored kind.
  ResetPrinterPicture(state);
  if (kind == entry.cartridge_kind[slot]) return;
  entry.cartridge_kind[slot] = kind;
  if (!IsDisplayed(state, entry)) return;
  const catalogue::ModelRow* row = RowOf(entry);
  // Models with cartridge_display == 1 use one control for both slots; other models show slot 0 on
  // the left and slot 1 on the right.
  const int control = row && row->cartridge_display == 1 ? kCtlCartridgeOne : (slot ? kCtlCartridgeRight : kCtlCartridgeLeft);
  ShowCartridge(state, kind, control);
  InvalidateRect(state.display, nullptr, TRUE);
}

void OnWarnings(MonitorState& state, PrinterEntry& entry, WPARAM wparam) {
  // The bits arrive by value in wparam, truncated to 32 bits.
  const auto bits = static_cast<int32_t>(static_cast<intptr_t>(wparam));
  const catalogue::ModelRow* row = RowOf(entry);
  // Without a catalogue row, a default PanelModel is used.
  const PanelModel model = row ? PanelModel::FromRow(*row) : PanelModel{};
  // ApplyWarnings runs before the change test, so it also sees reports that repeat the stored
  // bits.
  ApplyWarnings(entry, bits, model, ModuleStrings(state.monres));
  if (bits == entry.warning_bits) return;
  entry.warning_bits = bits;
  if (IsDisplayed(state, entry)) RefreshWarnings(state, entry);
}

void SendData(MonitorState& state, const std::string& port, int16_t type, WPARAM wparam) {
  const auto* block = reinterpret_cast<const DataBlock*>(wparam);
  // A null block, or a nonzero length with null data, is dropped; a zero length with null data is
  // sent as an empty block.
  if (!block || (!block->data && block->length)) return;
  // The bytes are passed on during the call, while the sender's pointer is still valid. The port
  // is the entry's language-monitor port when it has one.
  mailslot::SendToLangmonWithData(type, {block->data, block->length}, LangmonPortOf(state, port));
}

void OnRemovePrinter(MonitorState& state, const std::string& port) {
  PrinterEntry* entry = state.entries.entries.Find(port);
  // Entries opened by the language monitor are never removed here.
  if (!entry || entry->request.opened_by_langmon) return;
  // The last remaining entry stays. Its port is remembered, and OnAddPrinter removes it once
  // another port is added after a no-ports report.
  if (state.entries.entries.size() == 1) {
    state.pending_removal = port;
    return;
  }
  // The next entry, or the previous one when this is the last, is displayed instead.
  PrinterEntry* neighbour = nullptr;
  PrinterEntry* previous = nullptr;
  // The loop tracks the entry before the current one. With entries A, B and C, removing C displays
  // B, and removing A displays B.
  for (auto it = state.entries.entries.begin(); it != state.entries.entries.end(); ++it) {
    if (it->get() != entry) {
      previous = it->get();
      continue;
    }
    auto next = std::next(it);
    neighbour = next != state.entries.entries.end() ? next->get() : previous;
    break;
  }
  // Whether the entry is displayed is read before removal, because the entry is gone afterwards.
  const bool was_displayed = IsDisplayed(state, *entry);
  RemovePrinterMenuItem(state, *entry);
  RemoveEntry(state.entries, state.actions, port);
  if (was_displayed) state.entries.entries.set_displayed(neighbour);
}

void OnPortActive(MonitorState& state, PrinterEntry& entry, WPARAM active) {
  // A menu item is added only when none exists (menu_id 0); active values other than 0 and 1 do
  // nothing.
  if (active == 1 && entry.menu_id == 0) {
    AddPrinterMenuItem(state, entry);
    PrinterEntry* displayed = state.entries.entries.displayed();
    if (displayed && displayed->request.job_view_ended)
      SendMessageA(state.display, WM_COMMAND, entry.menu_id, kMenuDisplayOnly);
    if (IsDisplayed(state, entry)) CheckMenuItem(state.menu, entry.menu_id, MF_BYCOMMAND | MF_CHECKED);
  } else if (active == 0 && entry.menu_id != 0) {
    RemovePrinterMenuItem(state, entry);
  }
}

// Keeps the analysis library's dialog handle, then closes the about and cancel dialogs.
void OnDialogOpen(MonitorState& state, LPARAM dialog) {
  state.statcore_dialog = reinterpret_cast<HWND>(dialog);
  CloseAboutDialog(state);
  CloseCancelDialog(state);
  state.statcore_dialog_open = true;
}

void OnCil(MonitorState& state, PrinterEntry& entry, WPARAM wparam) {
  if (!IsDisplayed(state, entry)) return;
  // Reports for a printer that is not displayed are dropped without being stored, so cil_state
  // only holds values received while it was displayed.
  const auto cil = static_cast<int32_t>(wparam);
  if (cil == entry.cil_state) return;
  entry.cil_state = cil;
  UpdateMenuStates(state);
  LayoutPanel(state);
  const catalogue::ModelRow* row = RowOf(entry);
  if (row && row->ink_warning == 1) InvalidateRect(state.display, nullptr, TRUE);
}

// Selects the entry again once its job is over, as the command line did.
void SelectAfterJob(MonitorState& state, PrinterEntry& entry) {
  // The flag is raised only for the span of SelectCommandLinePrinter, and only when the entry is
  // not displayed; OnAddPrinter reads it.
  state.entries.select_without_display = !IsDisplayed(state, entry);
  // The names and key are copied because the selection may replace the entry; it is looked up
  // again by key afterwards.
  const RequestNames names = entry.request.names;
  const std::string key = entry.key;
  SelectCommandLinePrinter(state.entries, state.actions, names);
  state.entries.select_without_display = false;
  PrinterEntry* again = state.entries.entries.Find(key);
  if (!again) return;
  const bool renamed = again->request.name_changed;
  // A renamed printer restarts monitoring; otherwise only the current status is requested.
  SendMonitoringRequest(state.actions, again->request, renamed ? kRestartMonitoring : kSendCurrentStatus);
  again->request.name_changed = false;
  if (PrinterEntry* displayed = state.entries.entries.displayed()) SetPanelLockFromEntry(state, *displayed);
  // Both job flags are cleared so that the next job's start and end are tracked afresh.
  again->request.job_started_seen = false;
  again->request.job_ended_seen = false;
}

void OnJobEnded(MonitorState& state, PrinterEntry& entry) {
  entry.request.job_ended_seen = true;
  // Only ports opened by the language monitor go further.
  if (!entry.request.opened_by_langmon) return;
  // If a close was requested during the job, the window closes now instead of reselecting the
  // printer.
  if (state.close_requested) {
    entry.request.job_view_ended = true;
    state.close_after_job = true;
    PostMessageA(state.display, WM_CLOSE, 0, 0);
    return;
  }
  // Without a job start seen or an earlier end of the job view, nothing more happens; when the end
  // arrives before the start, OnJobStarted completes it.
  if (!entry.request.job_started_seen && !entry.request.job_view_ended) return;
  state.statcore.JobEnd(entry.key);
  entry.request.job_view_ended = true;
  SelectAfterJob(state, entry);
}

void OnPortOffline(MonitorState& state, PrinterEntry& entry) {
  const catalogue::ModelRow* row = RowOf(entry);
  catalogue::PrinterEntryNames names;
  // The request record's names are copied into the catalogue's name type to build an offline
  // status record, which is passed to the analysis library's status analysis under the port and
  // driver.
  std::memcpy(names.port, entry.request.names.port, sizeof names.port);
  std::memcpy(names.driver, entry.request.names.driver, sizeof names.driver);
  std::memcpy(names.printer, entry.request.names.printer, sizeof names.printer);
  const int sub_code = row && row->alt_offline == 1 ? kAltOfflineSubCode : kOfflineSubCode;
  auto record = catalogue::MakeStatusRecord(names, sub_code, catalogue::kEventClass);
  state.statcore.StatusAnalysis(record.data(), {names.port, names.driver});
}

void OnJobStarted(MonitorState& state, PrinterEntry& entry) {
  entry.request.job_started_seen = true;
  // An end already seen before this start means the job is over. The end is reported, the entry's
  // key is saved and the delayed close timer starts with close_after_job false.
  if (entry.request.opened_by_langmon && entry.request.job_ended_seen) {
    entry.request.job_view_ended = true;
    state.close_after_job = false;
    state.saved_entry = entry.key;
    state.statcore.JobEnd(entry.key);
    SetTimer(state.display, kCloseTimer, kCloseMs, nullptr);
  }
  entry.job_announced = false;
}

void OnPortOpened(MonitorState& state, PrinterEntry& entry) {
  // Every port opening resets the panel lock and the job view. Language-monitor ports also cancel
  // a delayed close, clear both job flags and set stat mode 1.
  state.entries.panel_lock = 0;
  entry.request.job_view_ended = false;
  if (entry.request.opened_by_langmon) {
    KillTimer(state.display, kCloseTimer);
    state.close_after_job = false;
    entry.request.job_started_seen = false;
    entry.request.job_ended_seen = false;
    state.statcore.SetStatMode(entry.key, 1);
  }
  entry.job_announced = false;
  entry.job_held = false;
}

void OnEvent030B(MonitorState& state, PrinterEntry& entry) {
  RequestRecord& request = entry.request;
  // For an entry the language monitor has not yet opened, the request names are filled from the
  // entry. Monitoring starts now if a printer name is known; otherwise OnPrinterName starts it,
  // because job_announced is set below.
  if (!request.opened_by_langmon) {
    SetText(request.names.port, entry.key);
    SetText(request.names.driver, entry.driver);
    SetText(request.names.printer, entry.printer_name);
    if (entry.printer_name[0] != '\0') {
      SendMonitoringRequest(state.actions, request, kStartMonitoring);
      request.monitoring_started = true;
    }
  }
  entry.job_announced = true;
  request.opened_by_langmon = true;
  state.statcore.SetStatMode(entry.key, 1);
  // The page count control is disabled.
  EnablePanelControl(state, kCtlPageCount, false);
}

void OnLever(MonitorState& state, PrinterEntry& entry, WPARAM position) {
  const catalogue::ModelRow* row = RowOf(entry);
  // The text id depends on the lever position and on the model's lever kind, which is 0 without a
  // row.
  const UINT id = LeverTextId(static_cast<int>(position), row ? row->lever_kind : 0);
  if (id == entry.lever_text_id) return;
  entry.lever_text_id = id;
  // The text is shown only on tab 0 for the displayed printer; otherwise only the id is stored.
  if (SelectedPanelTab(state) == 0 && IsDisplayed(state, entry))
    SetPanelText(state, kCtlLeverText, state.MonresString(id));
}

// Handles reports whose lParam is a port name. Removal, sending data, the monitor state and the
// 0205 answer are handled before the entry lookup.
LRESULT OnPortMessage(MonitorState& state, UINT message, WPARAM wparam, const std::string& port) {
  if (message == kScmRemovePrinter) {
    OnRemovePrinter(state, port);
    return 0;
  }
  // kScmSendRequest sends its data and then continues to the switch below, which needs an entry;
  // kScmSendLangmonData ends here.
  if (message == kScmSendLangmonData || message == kScmSendRequest) {
    SendData(state, port, message == kScmSendLangmonData ? kLangmonData : kLangmonRequest, wparam);
    if (message == kScmSendLangmonData) return 0;
  }
  if (message == kScmMonitorState) {
    const auto code = static_cast<uint32_t>(wparam);
    // The code is sent as four bytes, least significant first: 0x11223344 becomes 44 33 22 11.
    uint8_t bytes[4] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code >> 16),
                        static_cast<uint8_t>(code >> 24)};
    mailslot::SendToLangmonWithData(kLangmonMonitorState, bytes, LangmonPortOf(state, port));
    return 0;
  }
  if (message == kScmLangmon0205) {
    // The settings' word is sent as two bytes, low byte first.
    const auto word = static_cast<uint32_t>(state.entries.settings.langmon_word);
    uint8_t bytes[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    mailslot::SendToLangmonWithData(kLangmon0205Answer, bytes, LangmonPortOf(state, port));
    return 0;
  }
  // From here, reports for an unknown port are ignored.
  PrinterEntry* entry = state.entries.entries.Find(port);
  if (!entry) return 0;
  const bool displayed = IsDisplayed(state, *entry);
  switch (message) {
    case kScmPrinterName: OnPrinterName(state, *entry, ReadText(wparam)); break;
    case kScmPortComment:
      SetText(entry->port_comment, ReadText(wparam));
      if (displayed) ShowPortComment(state, entry->port_comment);
      break;
    case kScmShowWindow:
      if (!displayed) break;
      ShowCancelState(state, entry->cancel_lock);
      if (IsWindowEnabled(state.display)) {
        // wparam is the reason passed to ShowWindowForReason.
        ShowWindowForReason(state, static_cast<int>(wparam));
        ShowProgressMode(state, entry->progress_mode);
      }
      break;
    case kScmProgress:
      // A progress value equal to the stored one is ignored.
      if (static_cast<int32_t>(wparam) == entry->progress) break;
      entry->progress = static_cast<int32_t>(wparam);
      if (!displayed) break;
      if (entry->progress_mode == 1) ShowProgressMode(state, 1);
      ShowProgress(state, entry->progress);
      break;
    case kScmPages:
      entry->page_count = static_cast<int32_t>(wparam);
      if (displayed) ShowPages(state, entry->page_count);
      break;
    case kScmCartridge: OnCartridge(state, *entry, wparam); break;
    case kScmSendRequest:
      entry->request.job_view_ended = false;
      SetPanelLockFromEntry(state, *entry);
      break;
    case kScmLangmonEvent: {
      const int type = static_cast<int>(wparam);
      // PassLangmonEvent decides from the type and from whether the job is held.
      if (PassLangmonEvent(type, entry->job_held))
        mailslot::SendToLangmon(static_cast<int16_t>(type), LangmonPortOf(state, port));
      break;
    }
    case kScmDriverNotify: mailslot::SendToDriver(LangmonPortOf(state, port)); break;
    case kScmCancelLock:
      entry->cancel_lock = static_cast<int32_t>(wparam);
      if (displayed) ShowCancelState(state, entry->cancel_lock);
      break;
    case kScmPortActive: OnPortActive(state, *entry, wparam); break;
    case kScmProgressMode:
      entry->progress_mode = static_cast<int32_t>(wparam);
      // The mode is always stored, but shown only while the window is visible; kScmShowWindow
      // shows it later.
      if (displayed && IsWindowVisible(state.display)) ShowProgressMode(state, entry->progress_mode);
      break;
    case kScmJobStarted: OnJobStarted(state, *entry); break;
    case kScmPortOpened: OnPortOpened(state, *entry); break;
    default: break;
  }
  return 0;
}

// Handles reports whose lParam is a {port, driver} pair; add and select run before the entry
// lookup.
LRESULT OnPairMessage(MonitorState& state, UINT message, WPARAM wparam, const Pair& pair) {
  if (message == kScmAddPrinter) {
    OnAddPrinter(state, pair);
    return 0;
  }
  if (message == kScmSelectPrinter) {
    OnSelectPrinter(state, pair);
    return 0;
  }
  PrinterEntry* entry = state.entries.entries.Find(pair.port);
  if (!entry) return 0;
  const bool displayed = IsDisplayed(state, *entry);
  switch (message) {
    case kScmStatus: OnStatus(state, *entry, wparam); break;
    case kScmStatusDetail: OnStatusDetail(state, *entry, wparam); break;
    case kScmWarnings: OnWarnings(state, *entry, wparam); break;
    case kScmCil: OnCil(state, *entry, wparam); break;
    case kScmDscCode: entry->dsc_code = static_cast<int32_t>(wparam); break;
    case kScmJobCounted:
      entry->job_counted = static_cast<int32_t>(wparam);
      // While a job is announced, the count shown is 1, whatever value was reported.
      if (displayed) ShowJobCounted(state, entry->job_announced ? 1 : entry->job_counted);
      break;
    case kScmInkText:
      if (wparam) {
        const char* text = reinterpret_cast<const char*>(wparam);
        // At most kInkTextCopyBytes bytes are read. A null pointer leaves the old text in place.
        SetText(entry->ink_text, std::string_view(text, strnlen(text, kInkTextCopyBytes)));
      }
      break;
    // Accepted and ignored.
    case kScmEvent0206: break;
    case kScmEvent0207: OnJobEnded(state, *entry); break;
    case kScmPortOffline: OnPortOffline(state, *entry); break;
    case kScmDocPresent:
      // Document presence is stored only for the displayed printer.
      if (!displayed || static_cast<uint16_t>(wparam) == entry->doc_present) break;
      entry->doc_present = static_cast<uint16_t>(wparam);
      LayoutPanel(state);
      break;
    case kScmEvent030B: OnEvent030B(state, *entry); break;
    // The pair's driver is passed, not the entry's.
    case kScmCancelRequest: AnswerCancelRequest(state, *entry, pair.driver); break;
    case kScmDocBits:
      if (static_cast<int32_t>(wparam) == entry->doc_bits) break;
      entry->doc_bits = static_cast<int32_t>(wparam);
      if (displayed) RefreshWarnings(state, *entry);
      break;
    case kScmLever: OnLever(state, *entry, wparam); break;
    case kScmInkLevels: {
      if (static_cast<int32_t>(wparam) == entry->ink_level_bits) break;
      entry->ink_level_bits = static_cast<int32_t>(wparam);
      const catalogue::ModelRow* row = RowOf(*entry);
      // Only models with ink_level_display == 1 redraw here; other models just store the bits,
      // which OnStatus compares for code 364.
      if (displayed && row && row->ink_level_display == 1) {
        ShowStatusText(state);
        InvalidateRect(state.display, nullptr, TRUE);
      }
      break;
    }
    case kScmCartridgeSet:
      // Only the low 16 bits of wparam are compared and stored.
      if (static_cast<uint16_t>(wparam) == entry->cartridge_set_bits) break;
      entry->cartridge_set_bits = static_cast<uint16_t>(wparam);
      if (displayed) {
        ShowStatusText(state);
        InvalidateRect(state.display, nullptr, TRUE);
      }
      break;
    default: break;
  }
  return 0;
}

// Must list exactly the reports whose lParam is a pair; any other report in the range is read as a
// port name.
bool TakesPair(UINT message) {
  switch (message) {
    case kScmAddPrinter: case kScmSelectPrinter: case kScmStatus: case kScmStatusDetail: case kScmWarnings:
    case kScmCil: case kScmDscCode: case kScmJobCounted: case kScmInkText: case kScmEvent0206: case kScmEvent0207:
    case kScmPortOffline: case kScmDocPresent: case kScmEvent030B: case kScmCancelRequest: case kScmDocBits:
    case kScmLever: case kScmInkLevels: case kScmCartridgeSet:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Handles every report in the analysis range. Reports that need no printer are handled first; the
// rest go to pair or port handling as TakesPair decides.
LRESULT OnAnalysisMessage(MonitorState& state, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kScmNoPorts:
      // The delayed close timer starts, and no_ports lets OnAddPrinter carry out a deferred
      // removal.
      SetTimer(state.display, kCloseTimer, kCloseMs, nullptr);
      state.no_ports = true;
      return 0;
    case kScmDialogOption:
      // Cancels the displayed printer's job, if any printer is displayed.
      if (PrinterEntry* displayed = state.entries.entries.displayed()) CancelPrinterJob(state, displayed->key);
      return 0;
    case kScmDialogOpen: OnDialogOpen(state, lparam); return 0;
    case kScmDialogClosed:
      state.statcore_dialog_open = false;
      state.statcore_dialog = nullptr;
      return 0;
    case kScmLangmonPort:
      // wparam names the port and lParam the language-monitor port to use for it; until this is
      // set, LangmonPortOf falls back to the key.
      if (PrinterEntry* entry = state.entries.entries.Find(ReadText(wparam)))
        SetText(entry->langmon_port, ReadText(static_cast<uintptr_t>(lparam)));
      return 0;
    default: break;
  }
  if (TakesPair(message)) return OnPairMessage(state, message, wparam, ReadPair(lparam));
  return OnPortMessage(state, message, wparam, ReadText(static_cast<uintptr_t>(lparam)));
}

}  // namespace trsm::statmon
