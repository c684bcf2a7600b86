// Class 0x0200: a port opened for a job or chosen for display, and the
// requests that need no job bookkeeping.
#include <analysis/status_analysis.h>
#include <catalogue/model_catalogue.h>
#include <catalogue/printer_discovery.h>
#include <catalogue/status_requests.h>

#include <cstring>
#include <string>

namespace trsm::statcore {

int StatusAnalyzer::SetUpRequest(int sub_code) {
  switch (sub_code) {
    case 0x01: {
      // The language monitor may know the port under another name; the
      // translated name is the key from here on.
      std::string translated;
      bool has_translation = catalogue::TranslatePort(port_, translated) == 1;
      std::memcpy(recorded_port_, port_, sizeof port_);
      if (has_translation) {
        size_t length = translated.size() < sizeof port_ - 1 ? translated.size() : sizeof port_ - 1;
        std::memcpy(port_, translated.data(), length);
        port_[length] = '\0';
      }
      int index = ActivatePort(port_, driver_);
      if (index < 0) return 0;
      int snapshot = FindSnapshot(port_);
      if (snapshot >= 0) {
        snapshots_[snapshot].saved.classification.rule_status = 0;
        snapshots_[snapshot].saved.displayed_status = 0;
        snapshots_[snapshot].printer_ready = 0;
      }
      entries_[index].replay_a_valid = 0;
      entries_[index].no_wait = 0;
      SendPair(SCM_ADD_PRINTER, 0);
      SendPort(SCM_PORT_ACTIVE, 1);
      SendPort(SCM_PORT_OPENED, 0);
      live_.option_words[1] = 0;
      SetMonitorState(17, port_);
      Send(SCM_LANGMON_PORT, reinterpret_cast<uintptr_t>(port_), has_translation ? recorded_port_ : port_);
      return 1;
    }
    case 0x02:
      return JobDataComplete();
    case 0x03:
      if (FindPortEntry(port_) < 0) return 0;
      PortDone();
      return 1;
    case 0x04:
      return JobStarts();
    case 0x05:
      SendPort(SCM_LANGMON_0205, 0);
      return 1;
    case 0x06:
      SendPair(SCM_EVENT_0206, 0);
      return 1;
    case 0x07:
      SendPair(SCM_EVENT_0207, 0);
      return 1;
    case 0x40: {
      int index = ActivatePort(port_, driver_);
      if (index < 0) return 0;
      int snapshot = FindSnapshot(port_);
      if (snapshot >= 0) {
        snapshots_[snapshot].saved.classification.rule_status = 0;
        snapshots_[snapshot].saved.displayed_status = 0;
      }
      SendPair(SCM_ADD_PRINTER, 0);
      SendPort(SCM_PORT_ACTIVE, 1);
      Send(SCM_LANGMON_PORT, reinterpret_cast<uintptr_t>(port_), port_);
      // The monitor's handler may have called back; find the entry again.
      index = FindPortEntry(port_);
      if (index >= 0) {
        entries_[index].stat_mode = 1;
        entries_[index].replay_a_valid = 0;
      }
      SetMonitorState(1, port_);
      return 1;
    }
    case 0xF0: {
      int snapshot = FindSnapshot(port_);
      if (snapshot < 0) return 0;
      SendPort(SCM_MONITOR_STATE, snapshots_[snapshot].monitor_state);
      return 1;
    }
    default:
      return 0;
  }
}

// The job's data are all with the printer: the port is done at once when
// the printer has already finished.
int StatusAnalyzer::JobDataComplete() {
  int index = FindPortEntry(port_);
  if (index < 0) return 0;
  SetMonitorState(30, port_);
  entries_[index].job_state = 1;
  SendPort(SCM_JOB_STARTED, 0);
  if ((index = FindPortEntry(port_)) < 0) return 1;
  const int32_t code = entries_[index].port_error;
  if (!PrinterFinished(index, code, false)) return 1;
  if (IsKnownPortError(code)) SendPort(SCM_DRIVER_NOTIFY, 0);
  PortDone();
  if (PortJobEntry* entry = EntryOf(port_)) entry->port_error = 0;
  return 1;
}

// A job starts: ask for the printer's status, display it when it is the
// only printer (or none is displayed), and tell the language monitor whether
// the printer is still busy with the last job.
int StatusAnalyzer::JobStarts() {
  if (FindPortEntry(port_) < 0) return 0;
  const catalogue::ModelRow* row = catalogue::FindModel(driver_);
  SetMonitorState(18, port_);
  if (row && row->request) {
    const DataBlock request{row->request->command, row->request->count};
    SendPort(SCM_SEND_REQUEST, reinterpret_cast<uintptr_t>(&request));
  }
  SetMonitorState(19, port_);
  if ((active_ports_ == 1 || displayed_port_[0] == '\0') && auto_switch_ == 1) DisplayCurrentPair();
  const int index = FindPortEntry(port_);
  if (index < 0) return 1;
  if (entries_[index].job_state == 0) {
    SendPort(SCM_LANGMON_EVENT, 0x107);
    SetMonitorState(20, port_);
  } else if (entries_[index].job_state == 1) {
    SendPort(SCM_LANGMON_EVENT, 0x106);
    entries_[index].job_state = 2;
    SetMonitorState(35, port_);
  }
  return 1;
}

}  // namespace trsm::statcore
