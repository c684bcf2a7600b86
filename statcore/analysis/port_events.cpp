// Class 0x0100: port and job events. Each sets the port's monitor state,
// is applied to the displayed or saved status, and may end the port's job.
#include <analysis/status_analysis.h>
#include <catalogue/model_catalogue.h>

namespace trsm::statcore {

int StatusAnalyzer::PortEvent(int sub_code) {
  const int index = FindPortEntry(port_);
  const catalogue::ModelRow* row = catalogue::FindModel(driver_);
  if (index < 0 || !row) return 0;
  if (row->keep_reply == 1 &&
      (sub_code == 1 || sub_code == 12 || sub_code == 21 || sub_code == 30 || sub_code == 31))
    entries_[index].replay_a_valid = 0;
  switch (sub_code) {
    case 2:
      SetMonitorState(25, port_);
      entries_[index].port_error = -1;
      entries_[index].saved_port_error = -1;
      break;
    case 3:
      SetMonitorState(29, port_);
      break;
    case 5:
      SetMonitorState(28, port_);
      break;
    case 6:
      SetMonitorState(21, port_);
      break;
    case 7:
      SetMonitorState(24, port_);
      break;
    case 8: {
      // The monitor answers with an analysis of its own; nothing of the
      // current pair is used after this message.
      const ReplyFields& fields = live_.reply.fields;
      if ((DocStatusHas(fields, 0) || DocStatusHas(fields, kUnknownItem)) &&
          (DscHas(fields, 0) || DscHas(fields, kUnknownItem)) && (DbsIs(fields, 0) || DbsIs(fields, kUnknownItem)))
        SendPair(SCM_PORT_OFFLINE, 0);
      return 1;
    }
    case 4: {
      // A page start that ends a job's wait: a port error of that job is
      // set aside, and the page start waits until the error has cleared.
      SetMonitorState(26, port_);
      const int snapshot = FindSnapshot(port_);
      if (snapshots_[snapshot < 0 ? 0 : snapshot].saved.awaiting_pages) {
        entries_[index].saved_port_error = entries_[index].port_error;
        entries_[index].port_error = 0;
        if (!ErrorPendingCheck()) {
          HoldPageStart();
          return 1;
        }
        if (PortJobEntry* entry = EntryOf(port_)) entry->error_pending = 0;
      }
      break;
    }
    case 16:
      SetMonitorState(22, port_);
      if (entries_[index].saved_port_error != -1 && !ErrorPendingCheck()) {
        HoldPageStart();
        return 1;
      }
      if (PortJobEntry* entry = EntryOf(port_)) entry->error_pending = 0;
      break;
    default:
      break;
  }
  RouteEvent(sub_code);
  const int entry = FindPortEntry(port_);
  switch (sub_code) {
    case 1:
    case 12:
      if (entry < 0) return 1;
      if (entries_[entry].job_state == 2) {
        SendPort(SCM_LANGMON_EVENT, 0x108);
        entries_[entry].job_state = 0;
        SetMonitorState(36, port_);
      } else if (entries_[entry].job_state == 1) {
        PortDone();
      }
      return 1;
    case 4:
      if (entry >= 0) PageStarted();
      return 1;
    case 9:
      if (entry >= 0 && entries_[entry].job_state == 1) PortDone();
      return 1;
    case 16:
      if (entry >= 0 && entries_[entry].error_pending == 0 && entries_[entry].replay_b_valid == 0) {
        SendPort(SCM_LANGMON_EVENT, 0x104);
        SetMonitorState(23, port_);
      }
      return 1;
    case 2: case 3: case 5: case 6: case 7: case 21: case 30: case 31: case 32: case 34: case 35:
      return 1;
    default:
      return 0;
  }
}

// The printer prints: the port shows as active, the window comes forward
// once, and the language monitor hears of it unless an error is pending.
void StatusAnalyzer::PageStarted() {
  PortJobEntry* entry = EntryOf(port_);
  entry->port_error = 0;
  if (entry->new_port == 1) {
    if (auto_switch_ == 1) SendPort(SCM_PORT_ACTIVE, 1);
    if ((entry = EntryOf(port_))) entry->new_port = 0;
  }
  if (auto_switch_ == 1 && PopupAllowed(port_) == 1) {
    SendPort(SCM_SHOW_WINDOW, 1);
    SetPopupAllowed(port_, 0);
    SendPort(SCM_CANCEL_LOCK, 0);
  }
  if (!(entry = EntryOf(port_))) return;
  if (entry->error_pending == 0 || auto_switch_ == 0) {
    SendPort(SCM_LANGMON_EVENT, 0x104);
    SetMonitorState(27, port_);
  }
}

}  // namespace trsm::statcore
