// The printer a command line names: the port service is made sure of, the
// driver's package versions are checked, the analysis selects (and so
// creates) the printer by a selection record, the window shows it, and the
// port service is asked to start or restart monitoring it.
#include "statmon_internal.h"

#include <catalogue/model_catalogue.h>
#include <catalogue/package_files.h>
#include <catalogue/printer_discovery.h>
#include <mailslot/monitor_side.h>
#include <mailslot/request_block.h>

#include <vector>

namespace trsm::statmon {
namespace {

constexpr int16_t kStartMonitoring = 1;
constexpr int16_t kRestartMonitoring = 2;
constexpr int16_t kStopMonitoring = 515;
constexpr int kVersionMismatchEvent = 35;
constexpr int kPortUnreachableEvent = 1;

// Each name is cut to kPrinterTextBytes - 1 characters to fit the catalogue's fixed arrays.
catalogue::PrinterEntryNames EntryNames(const CommandLineFields& names) {
  catalogue::PrinterEntryNames entry;
  auto copy = [](char* out, const std::string& text) { text.copy(out, catalogue::kPrinterTextBytes - 1); };
  copy(entry.port, names.port);
  copy(entry.driver, names.driver);
  copy(entry.printer, names.printer);
  return entry;
}

// Builds a catalogue status record from the three names and hands it to the analysis, with the
// port and driver as the pair it belongs to.
void PassRecord(MonitorState& state, const CommandLineFields& names, int sub_code, int cls) {
  auto record = catalogue::MakeStatusRecord(EntryNames(names), sub_code, cls);
  state.statcore.StatusAnalysis(record.data(), {names.port.c_str(), names.driver.c_str()});
}

void ShowPrinter(MonitorState& state, const CommandLineFields& names) {
  // The selection record's low byte is passed as the sub code and its high byte as the class.
  PassRecord(state, names, catalogue::kSelectionRecord & 0xFF, catalogue::kSelectionRecord & 0xFF00);
  const PortPair pair{names.port.c_str(), names.driver.c_str()};
  // When select_without_display is set, the analysis is not told to display this port and
  // displayed_port keeps the printer shown before.
  if (!state.select_without_display) {
    state.statcore.CurDispPort(pair);
    state.displayed_port = names.port;
  }
  // Looked up after the selection record is passed, so the name reaches a printer that record has
  // just added. The name is kept locally and also given to the analysis.
  if (KnownPrinter* printer = state.printers.Find(names.port)) {
    printer->printer = names.printer;
    state.statcore.SetPrinterName(names.port.c_str(), names.printer.c_str());
  }
  // A minimised start takes the fixed caption. Otherwise a hidden window is shown and titled from
  // whichever printer displayed_port names, and a visible window is left as it is.
  if (state.start_minimised) {
    ShowWindow(state.display, SW_MINIMIZE);
    SetWindowTextA(state.display, state.MonresString(kCaptionString).c_str());
  } else if (!IsWindowVisible(state.display)) {
    ShowWindow(state.display, SW_SHOWNORMAL);
    if (KnownPrinter* displayed = state.printers.Find(state.displayed_port)) SetDisplayTitle(state, *displayed);
  }
}

void StopMonitoring(const KnownPrinter& printer) {
  mailslot::SendToPortService(kStopMonitoring, printer.driver, printer.port, {});
}

// Start, or restart when monitoring already runs; nothing for a driver whose
// package does not match.
void RequestStep(MonitorState& state, KnownPrinter& printer, bool look_at_mismatch) {
  // With look_at_mismatch set, a printer whose package versions did not match gets no request.
  if (look_at_mismatch && printer.driver_version_mismatch) return;
  if (printer.monitoring_started) {
    SendMonitoringRequest(state, printer, kRestartMonitoring);
    return;
  }
  // Only a start that was actually sent sets monitoring_started. A restart leaves the flag as it
  // was.
  printer.monitoring_started = SendMonitoringRequest(state, printer, kStartMonitoring);
}

}  // namespace

// Returns false when the driver is not in the catalogue, its row has no request, or the block
// cannot be sized or encoded. A start goes through the port service state, and any other type is
// sent plainly.
bool SendMonitoringRequest(MonitorState& state, const KnownPrinter& printer, int16_t type) {
  const catalogue::ModelRow* row = catalogue::FindModel(printer.driver);
  if (!row || !row->request) return false;
  mailslot::MonitoringRequest request;
  request.flags = row->flags;
  request.printer_name = printer.printer;
  request.short_name = row->short_name;
  request.command = row->request->bytes();
  auto bytes = mailslot::RequestBlockBytes(request);
  if (!bytes) return false;
  // The buffer gets exactly the size RequestBlockBytes reports before it is encoded.
  std::vector<uint8_t> block(*bytes);
  if (!mailslot::EncodeRequestBlock(request, block)) return false;
  if (type == kStartMonitoring)
    return mailslot::SendStartMonitoring(state.service, printer.driver, printer.port, block);
  return mailslot::SendToPortService(type, printer.driver, printer.port, block);
}

void SelectCommandLinePrinter(MonitorState& state, const CommandLineFields& names) {
  // If the port service cannot be made ready, the printer is neither shown nor updated.
  if (!mailslot::EnsurePortService(state.service)) return;
  // A result of 0 from CheckPackageVersions counts as a mismatch. The state keeps the latest
  // check, and the printer's own flag is set from it below.
  state.driver_version_mismatch = catalogue::CheckPackageVersions(names.driver) == 0;
  state.mode = kModePrinter;
  if (KnownPrinter* printer = state.printers.Find(names.port)) {
    printer->driver_version_mismatch = state.driver_version_mismatch;
    // On a mismatch, monitoring is stopped and the flag cleared, so a later request counts as a
    // new start, not a restart.
    if (state.driver_version_mismatch) {
      StopMonitoring(*printer);
      printer->monitoring_started = false;
    }
  }
  ShowPrinter(state, names);
  // A mismatch event wins over a service failure, so only one of the two event records is passed,
  // after the printer is shown.
  if (state.driver_version_mismatch)
    PassRecord(state, names, kVersionMismatchEvent, catalogue::kEventClass);
  else if (state.service.service_failed)
    PassRecord(state, names, kPortUnreachableEvent, catalogue::kEventClass);

  // Looked up again because the selection above may have just created the printer. Its names and
  // flags are then overwritten from the command line.
  KnownPrinter* printer = state.printers.Find(names.port);
  if (!printer) return;
  printer->driver = names.driver;
  printer->printer = names.printer;
  printer->opened_by_langmon = true;
  printer->status_from_service = false;
  printer->driver_version_mismatch = state.driver_version_mismatch;
}

void AddOrSelectPrinter(MonitorState& state, CommandLineFields names) {
  // The port is normalised first, so differently written names of one port find the same entry.
  names.port = catalogue::NormalisePortName(names.port);
  KnownPrinter* printer = state.printers.Find(names.port);
  // A new printer is always displayed, and monitoring starts unless its package versions did not
  // match.
  if (!printer) {
    state.select_without_display = false;
    SelectCommandLinePrinter(state, names);
    if (KnownPrinter* added = state.printers.Find(names.port)) {
      added->monitoring_started =
          !added->driver_version_mismatch && SendMonitoringRequest(state, *added, kStartMonitoring);
    }
    return;
  }
  // A different driver is taken only when the printer's status does not come from the port
  // service.
  if (printer->driver != names.driver) {
    if (printer->status_from_service) return;
    SelectCommandLinePrinter(state, names);
    RequestStep(state, *printer, true);
    return;
  }
  // If the driver and printer name both match, nothing is done.
  if (printer->printer != names.printer) {
    SelectCommandLinePrinter(state, names);
    RequestStep(state, *printer, true);
  }
}

void AnswerLangmon(MonitorState& state, int16_t type, const std::string& key) {
  // The service-ready and service-refused answers go to the key as given. Every other type goes to
  // the language monitor port that the printers list maps the key to.
  const bool own_name = type == mailslot::kServiceReady || type == mailslot::kServiceRefused;
  mailslot::SendToLangmon(type, own_name ? key : state.printers.LangmonPort(key));
}

}  // namespace trsm::statmon
