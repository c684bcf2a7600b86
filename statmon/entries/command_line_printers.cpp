// Command-line printers and closing finished entries.
#include <entries/command_line_printers.h>

#include <catalogue/model_catalogue.h>
#include <catalogue/printer_discovery.h>
#include <mailslot/request_block.h>

#include <cstring>
#include <vector>

namespace trsm::statmon {
namespace {

// Event numbers combined with catalogue::kEventClass in SelectCommandLinePrinter: 35 when the
// package versions differ, 1 when the port service failed.
constexpr int kVersionMismatchEvent = 35;
constexpr int kPortUnreachableEvent = 1;

bool Same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Each name is copied as a whole array, then its last byte is forced to NUL. A name that filled
// its array is cut by one character instead of left unterminated.
catalogue::PrinterEntryNames EntryNames(const RequestNames& names) {
  catalogue::PrinterEntryNames entry;
  std::memcpy(entry.port, names.port, sizeof(entry.port));
  std::memcpy(entry.driver, names.driver, sizeof(entry.driver));
  std::memcpy(entry.printer, names.printer, sizeof(entry.printer));
  entry.port[sizeof(entry.port) - 1] = entry.driver[sizeof(entry.driver) - 1] =
      entry.printer[sizeof(entry.printer) - 1] = '\0';
  return entry;
}

// The record type is split into its low byte and its 0xFF00 bits, the latter passed unshifted.
void PassRecord(EntryActions& actions, const RequestNames& names, int type, bool with_pair) {
  auto record = catalogue::MakeStatusRecord(EntryNames(names), type & 0xFF, type & 0xFF00);
  if (with_pair)
    actions.StatusAnalysis(record, names.port, names.driver);
  else
    actions.StatusAnalysis(record, nullptr, nullptr);  // the analysis reads only the record
}

// Order matters here: the selection record goes to the analysis first, then the current display
// port is set, unless a followed job keeps the display. Only then are the cancel lock and the
// printer name sent to the window.
void ShowPrinter(EntryState& state, EntryActions& actions, const RequestNames& names) {
  PassRecord(actions, names, catalogue::kSelectionRecord, true);
  if (!state.select_without_display) actions.CurDispPort(names.port, names.driver);
  actions.SendDisplayMessage(kScmCancelLockMessage, 1, reinterpret_cast<LPARAM>(names.port));
  actions.SendDisplayMessage(kScmPrinterNameMessage, reinterpret_cast<WPARAM>(names.printer),
                             reinterpret_cast<LPARAM>(names.port));
  PrinterEntry* displayed = state.entries.displayed();
  if (displayed && Same(displayed->key, names.port)) actions.SetPanelLock(state.panel_lock);
  if (state.start_minimised) {
    actions.MinimiseWithCaption();
  } else if (!actions.DisplayVisible()) {
    actions.ShowForReason(kShowReasonSelected);
    // Read again because showing the window may change which entry is displayed.
    displayed = state.entries.displayed();
    if (displayed && displayed->printer_name[0] != '\0') actions.SetTitle(displayed->printer_name, displayed->key);
  }
}

// Start monitoring, or restart it when it runs. `skip_on_mismatch`: a driver
// whose package versions differ gets no request.
void RequestStep(EntryActions& actions, PrinterEntry& entry, bool skip_on_mismatch) {
  RequestRecord& request = entry.request;
  if (skip_on_mismatch && request.driver_version_mismatch) return;
  if (request.monitoring_started) {
    SendMonitoringRequest(actions, request, kRestartMonitoring);
  } else {
    SendMonitoringRequest(actions, request, kStartMonitoring);
    request.monitoring_started = true;
  }
}

// The display may move to the new printer when the list is empty, or when the displayed entry's
// job view has ended. While that entry still follows a job, the new printer is selected without
// taking the display.
void AddPrinter(EntryState& state, EntryActions& actions, const RequestNames& names) {
  if (state.entries.empty()) {
    state.select_without_display = false;
  } else if (PrinterEntry* displayed = state.entries.displayed()) {
    // A printer that follows a job keeps the display.
    state.select_without_display = !displayed->request.job_view_ended;
  }
  SelectCommandLinePrinter(state, actions, names);
  // The entry may exist only after the selection. Monitoring starts only when the driver's package
  // versions agree.
  PrinterEntry* added = state.entries.Find(names.port);
  if (added) {
    if (!added->request.driver_version_mismatch) {
      SendMonitoringRequest(actions, added->request, kStartMonitoring);
      added->request.monitoring_started = true;
    } else {
      added->request.monitoring_started = false;
    }
  }
  // Cleared also when no entry came, so later selections are displayed again.
  state.select_without_display = false;
}

// Three cases. A changed driver resets the statuses and the model resources. A changed printer
// name renames the entry. Otherwise the entry is only brought to the display, and only when the
// displayed entry's job view has ended.
void SelectAgainWithoutJob(EntryState& state, EntryActions& actions, PrinterEntry& entry, const RequestNames& names) {
  if (!Same(entry.driver, names.driver)) {
    // A driver change is ignored while the status comes from the port service component.
    if (entry.request.status_from_portcom) return;
    entry.main_status.code = 0;
    entry.detail_status.code = 0;
    // Released here, not only forgotten: displaying the entry loads the new driver's.
    if (entry.model_resources && entry.model_resources != kFailedLibrary) actions.FreeModelResources(entry);
    entry.model_resources = nullptr;
    SelectCommandLinePrinter(state, actions, names);
    RequestStep(actions, entry, true);
    return;
  }
  if (!Same(entry.printer_name, names.printer)) {
    if (!state.entries.IsDisplayed(entry)) {
      // Warnings are reset only on an entry that is not displayed.
      entry.warning_bits = kNoWarningsYet;
      entry.single_warnings[0] = entry.single_warnings[1] = 0;
    }
    entry.request.names = names;
    // The record lives in the entry, so the posted text outlives the post.
    actions.PostDisplayMessage(kScmPrinterNameMessage, reinterpret_cast<WPARAM>(entry.request.names.printer),
                               reinterpret_cast<LPARAM>(entry.request.names.port));
    SelectCommandLinePrinter(state, actions, names);
    RequestStep(actions, entry, true);
    return;
  }
  PrinterEntry* displayed = state.entries.displayed();
  if (!state.entries.IsDisplayed(entry) && displayed && displayed->request.job_view_ended)
    DisplayByMenu(state, actions, names.port);
}

// Here the entry is compared with its stored request names, not the new ones. A driver change
// replaces the whole name record, while a name change copies only the printer text.
void SelectWhileJobFollowed(EntryState& state, EntryActions& actions, PrinterEntry& entry, const RequestNames& names) {
  RequestRecord& request = entry.request;
  if (!Same(entry.driver, request.names.driver)) {
    request.names = names;
    RequestStep(actions, entry, false);
  } else if (!Same(entry.printer_name, request.names.printer)) {
    SetText(request.names.printer, names.printer);
    RequestStep(actions, entry, false);
  } else if (!request.opened_by_langmon) {
    SendMonitoringRequest(actions, request, kStartMonitoring);
    request.monitoring_started = true;
  }
  request.opened_by_langmon = true;
  if (!state.entries.IsDisplayed(entry)) DisplayByMenu(state, actions, entry.key);
}

}  // namespace

// Current-status requests carry no block. Any other type needs a catalogue row with a request
// command. An unknown driver, a row without a request, or a failed size or encoding sends nothing,
// without an error.
void SendMonitoringRequest(EntryActions& actions, const RequestRecord& record, int16_t type) {
  const RequestNames& names = record.names;
  if (type == kSendCurrentStatus) {
    actions.SendToPortService(type, names.driver, names.port, {});
    return;
  }
  const catalogue::ModelRow* row = catalogue::FindModel(names.driver);
  if (!row || !row->request) return;
  mailslot::MonitoringRequest request;
  request.flags = row->flags;
  request.printer_name = names.printer;
  request.short_name = row->short_name;
  request.command = row->request->bytes();
  auto bytes = mailslot::RequestBlockBytes(request);
  if (!bytes) return;
  std::vector<uint8_t> block(*bytes);
  if (!mailslot::EncodeRequestBlock(request, block)) return;
  actions.SendToPortService(type, names.driver, names.port, block);
}

void StopMonitoring(EntryActions& actions, const RequestRecord& record) {
  actions.SendToPortService(kStopMonitoring, record.names.driver, record.names.port, {});
}

// A service result of -2 abandons the selection, and 1 means it was just started and must become
// ready first. A package check result of 0 counts as a version mismatch, which stops any running
// monitoring of an existing entry.
void SelectCommandLinePrinter(EntryState& state, EntryActions& actions, const RequestNames& names) {
  const int service = actions.StartPortService();
  if (service == -2) return;
  if (service == 1) actions.WaitPortServiceReady();
  state.driver_version_mismatch = actions.CheckPackageVersions(names.driver) == 0;
  state.start_mode = 1;
  state.panel_lock = 1;
  if (PrinterEntry* entry = state.entries.Find(names.port)) {
    entry->request.driver_version_mismatch = state.driver_version_mismatch;
    if (state.driver_version_mismatch) {
      StopMonitoring(actions, entry->request);
      entry->request.monitoring_started = false;
    }
  }
  ShowPrinter(state, actions, names);
  actions.UpdateDisplay();
  // At most one event record follows, and the mismatch takes precedence over a failed service.
  if (state.driver_version_mismatch) {
    PassRecord(actions, names, catalogue::kEventClass | kVersionMismatchEvent, false);
    actions.UpdateDisplay();
  } else if (actions.ServiceFailed()) {
    PassRecord(actions, names, catalogue::kEventClass | kPortUnreachableEvent, false);
    actions.UpdateDisplay();
  }
  // Looked up again, since AddPrinter expects the entry to exist after this call even though it
  // was absent at the first lookup.
  PrinterEntry* entry = state.entries.Find(names.port);
  if (!entry) return;
  entry->request.names = names;
  SetText(entry->key, names.port);
  SetText(entry->driver, names.driver);
  SetText(entry->printer_name, names.printer);
  entry->request.opened_by_langmon = true;
  // Marking the job view as ended makes CloseFinishedEntries treat this entry as finished.
  entry->request.job_view_ended = true;
  entry->request.status_from_portcom = false;
  entry->request.driver_version_mismatch = state.driver_version_mismatch;
  SaveOpenedPrinters(state);
}

void AddOrSelectPrinter(EntryState& state, EntryActions& actions, RequestNames names) {
  // The port is normalised first so every lookup uses the normalised key. `names` is taken by
  // value, so only the copy is changed.
  SetText(names.port, catalogue::NormalisePortName(names.port));
  PrinterEntry* entry = state.entries.Find(names.port);
  if (!entry) {
    AddPrinter(state, actions, names);
  } else if (entry->request.job_view_ended) {
    SelectAgainWithoutJob(state, actions, *entry, names);
  } else {
    SelectWhileJobFollowed(state, actions, *entry, names);
  }
}

void DisplayByMenu(EntryState& state, EntryActions& actions, std::string_view port) {
  PrinterEntry* entry = state.entries.Find(port);
  if (!entry) return;
  actions.SendDisplayMessage(WM_COMMAND, entry->menu_id, kMenuDisplayOnly);
}

// Two passes so that no entry is erased while the list is iterated. Finished entries are recorded
// for start-up before removal. When the displayed entry closes, the display passes to the last
// kept entry in list order. The result is 1 when no entries remain, otherwise 0.
int CloseFinishedEntries(EntryState& state, EntryActions& actions) {
  bool displayed_closed = false;
  PrinterEntry* last_kept = nullptr;
  std::vector<PrinterEntry*> finished;
  for (const auto& entry : state.entries) {
    if (entry->request.opened_by_langmon && entry->request.job_view_ended)
      finished.push_back(entry.get());
    else
      last_kept = entry.get();
  }
  for (PrinterEntry* entry : finished) {
    StopMonitoring(actions, entry->request);
    displayed_closed = displayed_closed || state.entries.IsDisplayed(*entry);
    actions.StatPortClose(entry->key);
    state.startup.Record(entry->request.names);
    actions.RemoveMenuItem(*entry);
    // Copied because RemoveEntry erases the entry whose key buffer a view would otherwise point
    // into.
    const std::string key = entry->key;
    RemoveEntry(state, actions, key);
  }
  if (!state.entries.empty() && displayed_closed && last_kept) {
    state.entries.set_displayed(last_kept);
    actions.CurDispPort(last_kept->key, last_kept->driver);
  }
  return state.entries.empty() ? 1 : 0;
}

void RemoveEntry(EntryState& state, EntryActions& actions, std::string_view port) {
  PrinterEntry* entry = state.entries.Find(port);
  if (!entry) return;
  // kFailedLibrary marks resources that are not to be freed again.
  if (entry->model_resources && entry->model_resources != kFailedLibrary) {
    actions.FreeModelResources(*entry);
    entry->model_resources = kFailedLibrary;
  }
  actions.ReleaseOptionPlugin();
  state.entries.Erase(port);
}

// Settings are saved first, then every entry opened by the language monitor whose job view has
// ended is recorded before the start-up parameters are written.
void SaveOpenedPrinters(EntryState& state) {
  SaveSettings(state.settings);
  for (const auto& entry : state.entries)
    if (entry->request.opened_by_langmon && entry->request.job_view_ended) state.startup.Record(entry->request.names);
  state.startup.SaveStartupParameters({state.start_mode, state.aux_service_file}, state.settings);
}

}  // namespace trsm::statmon
