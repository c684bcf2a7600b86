// A port whose job is over: drop it, tell the monitor, and display the
// longest-active remaining port when the displayed one went away.
#include <analysis/status_analysis.h>

#include <cstdio>
#include <cstring>

namespace trsm::statcore {

void StatusAnalyzer::ResetDisplay() {
  auto_switch_ = 1;
  live_.popup_allowed = 1;
  progress_off_ = 0;
  displayed_port_[0] = '\0';
  displayed_driver_[0] = '\0';
}

void StatusAnalyzer::PortDone() {
  const int index = FindPortEntry(port_);
  if (index < 0) return;
  // Messages below may lead to nested analyses that overwrite the pair.
  char port[kPortNameBytes];
  std::memcpy(port, port_, sizeof port);
  const bool was_displayed = std::strcmp(port, displayed_port_) == 0;
  const uint32_t stat_mode = entries_[index].stat_mode;
  DropPort(port);
  if (stat_mode == 0) {
    Send(SCM_REMOVE_PRINTER, 0, port);
    if (active_ports_ == 0) {
      Send(SCM_NO_PORTS, 0, nullptr);
      if (was_displayed) ResetDisplay();
    } else if (auto_switch_ == 1) {
      Send(SCM_PORT_ACTIVE, 0, port);
      SwitchDisplayed();
    }
    return;
  }
  Send(SCM_NO_PORTS, 0, nullptr);
  if (was_displayed) ResetDisplay();
}

// The first active entry, replaced by any later one activated earlier whose
// port error is none, the job-start mark or a known code.
void StatusAnalyzer::SwitchDisplayed() {
  int candidate = -1;
  for (int i = 0; i < kPortTableSize && candidate < 0; ++i)
    if (entries_[i].activation_stamp != 0) candidate = i;
  if (candidate < 0) {
    Send(SCM_SHOW_WINDOW, 4, entries_[0].port);
    return;
  }
  const uint32_t reference = entries_[candidate].activation_stamp;
  for (int i = candidate + 1; i < kPortTableSize; ++i) {
    const PortJobEntry& entry = entries_[i];
    if (entry.activation_stamp == 0 || entry.activation_stamp >= reference) continue;
    if (entry.port_error == -1 || entry.port_error == 0 || IsKnownPortError(entry.port_error)) candidate = i;
  }
  if (entries_[candidate].error_pending == 1) {
    SendPort(SCM_LANGMON_EVENT, 0x102);
    SetMonitorState(38, port_);
  }
  auto_switch_ = 1;
  std::memcpy(port_, entries_[candidate].port, sizeof port_);
  std::memset(driver_, 0, sizeof driver_);
  std::memcpy(driver_, entries_[candidate].driver, sizeof entries_[candidate].driver);
  DisplayCurrentPair();
}

// A job on a serial port whose end the monitor noticed itself.
int StatusAnalyzer::CloseCheck(const char* port) {
  if (!port || std::strncmp(port, "COM", 3) != 0) return 0;
  const int index = FindPortEntry(port);
  if (index < 0 || entries_[index].job_state == 0) return 0;
  CurrentRecordScope scope(*this);
  char name[kPortNameBytes];
  std::snprintf(name, sizeof name, "%s", port);
  const int32_t code = entries_[index].port_error;
  if (IsKnownPortError(code)) Send(SCM_DRIVER_NOTIFY, 0, name);
  PortJobEntry* entry = EntryOf(name);
  if (!entry) return 0;
  if (entry->job_state == 2) {
    Send(SCM_LANGMON_EVENT, 0x108, name);
    if ((entry = EntryOf(name))) entry->job_state = 0;
    SetMonitorState(36, name);
    SetPopupAllowed(name, 1);
    return 0;
  }
  if (IsKnownPortError(code)) return 0;
  SetCurrentPair(name, driver_);
  PortDone();
  return 1;
}

void StatusAnalyzer::EndJob(const char* port) {
  const int index = FindPortEntry(port);
  if (index < 0) return;
  CurrentRecordScope scope(*this);
  char name[kPortNameBytes];
  std::snprintf(name, sizeof name, "%s", port);
  if (IsKnownPortError(entries_[index].port_error)) Send(SCM_DRIVER_NOTIFY, 0, name);
  PortJobEntry* entry = EntryOf(name);
  if (!entry) return;
  if (entry->job_state == 2) {
    Send(SCM_LANGMON_EVENT, 0x108, name);
    if ((entry = EntryOf(name))) entry->job_state = 0;
    SetMonitorState(36, name);
    return;
  }
  SetCurrentPair(name, driver_);
  PortDone();
  if ((entry = EntryOf(name))) entry->job_state = 0;
}

}  // namespace trsm::statcore
