// Whether the printer has finished: after the job's data are complete (the
// job-end check), and while a port error that came with the end of a job
// is waited out (the error-pending check). Both read the port's saved
// status, which the last reply or event left there.
#include <analysis/status_analysis.h>
#include <catalogue/model_catalogue.h>

#include <cstring>

namespace trsm::statcore {
namespace {

constexpr int16_t kDocStatusDs = 2;  // the first DOC status item: the printer is done
constexpr int16_t kPidIdle = 0x200;

int16_t FirstDocStatus(const ReplyFields& fields) { return fields.doc[2]; }

template <size_t N>
void CopyName(char (&out)[N], const char* text) {
  size_t length = strnlen(text, N - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

PortJobEntry* StatusAnalyzer::EntryOf(const char* port) {
  const int index = FindPortEntry(port);
  return index < 0 ? nullptr : &entries_[index];
}

// Popup allowed lives in the printer's context: the live one while the
// printer is displayed, its snapshot always.
// Pop-up permission is each printer's own: the live context holds the
// displayed printer's, a snapshot every other's. Reading the live value for
// another port would let the displayed printer's dismissed pop-up silence
// another printer's error.
int32_t StatusAnalyzer::PopupAllowed(const char* port) const {
  if (displayed_port_[0] != '\0' && std::strcmp(port, displayed_port_) == 0) return live_.popup_allowed;
  const int snapshot = FindSnapshot(port);
  return snapshot < 0 ? 0 : snapshots_[snapshot].saved.popup_allowed;
}

void StatusAnalyzer::SetPopupAllowed(const char* port, int32_t value) {
  const int snapshot = FindSnapshot(port);
  if (snapshot >= 0) snapshots_[snapshot].saved.popup_allowed = value;
  if (displayed_port_[0] != '\0' && std::strcmp(port, displayed_port_) == 0) live_.popup_allowed = value;
}

bool StatusAnalyzer::PrinterFinished(int index, int32_t code, bool saved_error) {
  if (IsKnownPortError(code)) return RecoveryTest(index, code, saved_error);
  if (code == 0) return IdleTest(index);
  return true;
}

// Idle: a cancelled job, a job that needs no waiting, or a printer that
// reports nothing left to do; progress and pages are then reset.
bool StatusAnalyzer::IdleTest(int index) {
  const int snapshot = FindSnapshot(entries_[index].port);
  if (snapshot < 0) return false;
  const AnalysisContext& saved = snapshots_[snapshot].saved;
  const ReplyFields& fields = saved.reply.fields;
  if (saved.cancel_trigger == 1 || entries_[index].no_wait == 1) return true;
  const int16_t first_status = FirstDocStatus(fields);
  const bool done = classifier_.features().idleOnDocDs == 1 && first_status == kDocStatusDs;
  const bool idle = (fields.pid == kPidIdle || fields.pid == 0) && (first_status == 0 || first_status == -1) &&
                    fields.dsc[0] == 0;
  if (!done && !idle) return false;
  SendPort(SCM_PROGRESS_MODE, 0);
  SendPort(SCM_PROGRESS, 0);
  SendPort(SCM_PAGES, 0);
  return true;
}

// Recovery from a known port error: the error counts as cleared once the
// printer has gone through the state the error needs (a recovery flag) and
// is idle again. The error-pending check (saved_error) only reads the flags.
bool StatusAnalyzer::RecoveryTest(int index, int32_t code, bool saved_error) {
  const PortJobEntry& entry = entries_[index];
  const int snapshot = FindSnapshot(entry.port);
  if (snapshot < 0) return false;
  AnalysisContext& saved = snapshots_[snapshot].saved;
  const ReplyFields& fields = saved.reply.fields;
  const FeatureRow& features = classifier_.features();
  int32_t* flags = saved.recovery_flags;
  auto clear_flags = [&] {
    for (int i = 0; i < 3; ++i) flags[i] = 0;
  };
  if (!saved_error && saved.cancel_trigger == 1) return true;
  if (entry.no_wait == 1) return true;
  const bool head_error = code == 0x10000 || code == 0x10001;
  if (!saved_error) {
    const bool arm = (features.recoverOnDws1300 == 1 && head_error &&
                      (DwsHas(fields, 0x1300) || DwsHas(fields, 0x1301))) ||
                     DwsHas(fields, 0x1900);
    if (arm) {
      for (int i = 0; i < 3; ++i) flags[i] = 1;
      // Only the displayed printer's live status is this port's: arming the
      // live flags for another port would let the displayed printer count
      // as recovered from an error it never went through.
      if (std::strcmp(entry.port, displayed_port_) == 0)
        for (int32_t& flag : live_.recovery_flags) flag = 1;
    }
  }
  if (features.idleOnDocDs == 1 && FirstDocStatus(fields) == kDocStatusDs) {
    clear_flags();
    return true;
  }
  const uint16_t head = saved.classification.head_summary;
  auto recovered = [&](int flag) {
    const bool idle = fields.dbs == 0 && FirstDocStatus(fields) == 0 && fields.dsc[0] == 0;
    const bool done = fields.dbs == 5 && features.idleOnDocDs == 1;
    if (flags[flag] != 1 || !(idle || done)) return false;
    clear_flags();
    return true;
  };
  if (head_error) {
    if (!saved_error && (head & 0x1) != 0) flags[kRecoveryB] = 1;
    return recovered(kRecoveryB);
  }
  if (code == 0x20001 || code == 0x20004 || code == 0x2000C) {
    const catalogue::ModelRow* row = catalogue::FindModel(entry.driver);
    if (!saved_error && row && row->second_error_check == 0) {
      clear_flags();
      return true;
    }
    if (!saved_error && features.recoverOnHead == 1 && (head & 0x1) != 0) flags[kRecoveryC] = 1;
    return recovered(kRecoveryC);
  }
  return true;
}

// The job's data are complete: when the printer has finished, the port is
// done, or the next job, which already started, goes on.
void StatusAnalyzer::JobEndCheck() {
  char port[kPortNameBytes];
  CopyName(port, port_);
  const int index = FindPortEntry(port);
  if (index < 0) return;
  const int32_t code = entries_[index].port_error;
  if (!PrinterFinished(index, code, false)) return;
  if (IsKnownPortError(code)) Send(SCM_DRIVER_NOTIFY, 0, port);
  PortJobEntry* entry = EntryOf(port);
  if (!entry) return;
  if (entry->job_state == 2) {
    Send(SCM_LANGMON_EVENT, 0x108, port);
    if ((entry = EntryOf(port))) entry->job_state = 0;
    SetMonitorState(36, port);
    return;
  }
  PortDone();
}

// The port error set aside at the end of a job: once it has cleared, the
// record that ended the job is analysed after all. Answers whether it has.
bool StatusAnalyzer::ErrorPendingCheck() {
  char port[kPortNameBytes];
  CopyName(port, port_);
  const int index = FindPortEntry(port);
  if (index < 0) return false;
  const int32_t code = entries_[index].saved_port_error;
  if (!PrinterFinished(index, code, true)) return false;
  if (IsKnownPortError(code)) Send(SCM_DRIVER_NOTIFY, 0, port);
  PortJobEntry* entry = EntryOf(port);
  if (!entry) return true;
  if (entry->job_state == 3) entry->job_state = 0;
  if (entry->replay_b_valid == 1) {
    // The kept record is taken before it is analysed, so that its analysis
    // cannot replay it again.
    uint8_t record[kRecordBytes];
    std::memcpy(record, entry->replay_b, sizeof record);
    entry->replay_b_valid = 0;
    Analyse(record);
  }
  Send(SCM_LANGMON_EVENT, 0x102, port);
  if (!(entry = EntryOf(port))) return true;
  entry->error_pending = 0;
  SetMonitorState(38, port);
  entry->saved_port_error = -1;
  return true;
}

// A page start (or lever event) that came while a port error is still to be
// waited out: the language monitor holds the job and the record is kept.
void StatusAnalyzer::HoldPageStart() {
  SendPort(SCM_LANGMON_EVENT, 0x101);
  PortJobEntry* entry = EntryOf(port_);
  if (!entry) return;
  entry->job_state = 3;
  entry->error_pending = 1;
  SetMonitorState(37, port_);
  std::memcpy(entry->replay_b, record_, kRecordBytes);
  entry->replay_b_valid = 1;
}

}  // namespace trsm::statcore
