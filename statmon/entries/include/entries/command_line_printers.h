// The printers a command line names, and closing the entries whose job is
// over: making sure of the port service, the driver version check, the
// selection through the analysis library, the monitoring requests, and the
// printers remembered for start-up.
#pragma once

#include <entries/entry_actions.h>
#include <entries/printer_entry.h>
#include <settings/settings_block.h>
#include <settings/startup_printers.h>

#include <string>

namespace trsm::statmon {

inline constexpr int16_t kStartMonitoring = 1;
inline constexpr int16_t kRestartMonitoring = 2;
inline constexpr int16_t kSendCurrentStatus = 3;
inline constexpr int16_t kStopMonitoring = 515;

// The program-wide values this logic works with, owned by the display window.
struct EntryState {
  PrinterList entries;
  SettingsBlock settings;
  StartupPrinters startup;
  std::string aux_service_file;  // the start-up program of the own package row
  int start_mode = 0;
  int panel_lock = 0;  // handed to SetPanelLock when the displayed printer is shown again
  bool select_without_display = false;
  bool driver_version_mismatch = false;
  bool start_minimised = false;
};

// Types 1 and 2 carry the monitoring request block of the record's driver
// (nothing is sent for a driver the catalogue lacks); type 3 none.
void SendMonitoringRequest(EntryActions& actions, const RequestRecord& record, int16_t type);
void StopMonitoring(EntryActions& actions, const RequestRecord& record);

void SelectCommandLinePrinter(EntryState& state, EntryActions& actions, const RequestNames& names);
void AddOrSelectPrinter(EntryState& state, EntryActions& actions, RequestNames names);
void DisplayByMenu(EntryState& state, EntryActions& actions, std::string_view port);

// Closes every entry opened by the language monitor whose job view has
// ended; answers 1 when no entry remains.
int CloseFinishedEntries(EntryState& state, EntryActions& actions);
void RemoveEntry(EntryState& state, EntryActions& actions, std::string_view port);

// Saves the settings, remembers every finished command-line entry and
// writes the start-up values.
void SaveOpenedPrinters(EntryState& state);

}  // namespace trsm::statmon
