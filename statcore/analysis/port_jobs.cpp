// The port job table and the per-port snapshots: fixed tables of 25 ports,
// keyed by exact port name, scanned linearly.
#include <analysis/status_analysis.h>

#include <cstring>

namespace trsm::statcore {
namespace {

// Copies text into a fixed field, cut to fit and always terminated.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
  size_t length = text ? strnlen(text, N - 1) : 0;
  std::memcpy(field, text ? text : "", length);
  std::memset(field + length, 0, N - length);
}

void ClearEntry(PortJobEntry& entry) { entry = PortJobEntry{}; }

}  // namespace

bool IsKnownPortError(int32_t code) {
  return code == 0x10000 || code == 0x10001 || code == 0x20001 || code == 0x20004 || code == 0x2000C;
}

int StatusAnalyzer::FindPortEntry(const char* port) const {
  if (!port) return -1;
  for (int i = 0; i < kPortTableSize; ++i)
    if (entries_[i].activation_stamp != 0 && std::strcmp(entries_[i].port, port) == 0) return i;
  return -1;
}

int StatusAnalyzer::FindSnapshot(const char* port) const {
  if (!port || port[0] == '\0') return -1;
  for (int i = 0; i < kPortTableSize; ++i)
    if (std::strcmp(snapshots_[i].key, port) == 0) return i;
  return -1;
}

AnalysisContext* StatusAnalyzer::SnapshotContextOf(const char* port) {
  int index = FindSnapshot(port);
  return index < 0 ? nullptr : &snapshots_[index].saved;
}

bool StatusAnalyzer::IsDisplayed(const char* port, const char* driver) const {
  if (!port || !driver || displayed_port_[0] == '\0') return false;
  return std::strcmp(port, displayed_port_) == 0 &&
         std::strncmp(driver, displayed_driver_, kDisplayedDriverBytes - 1) == 0;
}

// A port that is active again takes a new stamp, so that the oldest active
// port is the one displayed when the displayed port goes away.
int StatusAnalyzer::ActivatePort(const char* port, const char* driver) {
  int index = FindPortEntry(port);
  if (index < 0) {
    for (int i = 0; i < kPortTableSize && index < 0; ++i)
      if (entries_[i].activation_stamp == 0) index = i;
    if (index < 0) return -1;
    PortJobEntry& entry = entries_[index];
    ClearEntry(entry);
    CopyField(entry.port, port);
    CopyField(entry.driver, driver);
    entry.new_port = 1;
    ++active_ports_;
  }
  entries_[index].activation_stamp = ++activation_counter_;
  RegisterSnapshot(port, driver, true);
  return index;
}

void StatusAnalyzer::DropPort(const char* port) {
  // The name may point into the entry that is about to be cleared.
  char name[kPortNameBytes];
  CopyField(name, port);
  int index = FindPortEntry(name);
  if (index >= 0) {
    ClearEntry(entries_[index]);
    if (active_ports_ > 0) --active_ports_;
  }
  int snapshot = FindSnapshot(name);
  if (snapshot >= 0) {
    snapshots_[snapshot].key[0] = '\0';
    if (snapshot_count_ > 0) --snapshot_count_;
  }
  Send(SCM_LANGMON_EVENT, 0x401, name);
  SetMonitorState(31, name);
}

int StatusAnalyzer::RegisterSnapshot(const char* port, const char* driver, bool from_activation) {
  int index = FindSnapshot(port);
  if (index >= 0) {
    if (snapshot_count_ < kPortTableSize && std::strcmp(port, displayed_port_) == 0 &&
        std::strncmp(driver, displayed_driver_, kDisplayedDriverBytes - 1) != 0)
      snapshots_[index].saved.reply.fields = ReplyFields{};
    return index;
  }
  if (snapshot_count_ >= kPortTableSize) return -1;
  for (int i = 0; i < kPortTableSize; ++i) {
    if (snapshots_[i].key[0] != '\0') continue;
    snapshots_[i] = PrinterSnapshot{};
    CopyField(snapshots_[i].key, port);
    if (from_activation) snapshots_[i].saved.popup_allowed = 1;
    ++snapshot_count_;
    return i;
  }
  return -1;
}

// Codes the analysis sets say more once the port's job or error is known.
void StatusAnalyzer::SetMonitorState(uint16_t code, const char* port) {
  int snapshot = FindSnapshot(port);
  int index = FindPortEntry(port);
  if (snapshot < 0) return;
  if (index >= 0) {
    const PortJobEntry& entry = entries_[index];
    if (entry.job_state == 1 && code >= 17 && code <= 19) code = static_cast<uint16_t>(code + 15);
    if (entry.port_error != 0 && code >= 37 && code <= 39) code = static_cast<uint16_t>(code + 3);
  }
  snapshots_[snapshot].monitor_state = code;
}

uint16_t StatusAnalyzer::MonitorState(const char* port) const {
  int snapshot = FindSnapshot(port);
  return snapshot < 0 ? 0 : snapshots_[snapshot].monitor_state;
}

void StatusAnalyzer::ResetForNewWindow() {
  displayed_port_[0] = '\0';
  displayed_driver_[0] = '\0';
  int32_t popup_allowed = live_.popup_allowed;
  live_ = AnalysisContext{};
  live_.popup_allowed = popup_allowed;
  live_.reply.fields.cil = 2;
  live_.reply.fields.dws[0] = static_cast<int16_t>(0x8000);
  for (auto& entry : entries_) {
    entry.progress = -1;
    entry.bytes_sent = 0.0;
    entry.job_state = 0;
  }
}

uint32_t StatusAnalyzer::JobId(const char* port) const {
  int index = FindPortEntry(port);
  return index < 0 ? 0 : entries_[index].job_id;
}

int32_t StatusAnalyzer::SetStatMode(const char* port, int32_t mode) {
  int index = FindPortEntry(port);
  if (index < 0) return -1;
  entries_[index].stat_mode = static_cast<uint32_t>(mode);
  return mode;
}

void StatusAnalyzer::SetPrinterName(const char* port, const char* name) {
  int index = FindPortEntry(port);
  if (index >= 0) CopyField(entries_[index].queue, name);
}

// The monitor's own codes are stored as given, without the substitution.
int32_t StatusAnalyzer::SetExeStatus(const char* port, int32_t code) {
  int snapshot = FindSnapshot(port);
  if (snapshot < 0) return -1;
  snapshots_[snapshot].monitor_state = static_cast<uint16_t>(code & 0xFFFF);
  return 0;
}

void StatusAnalyzer::ClosePort(const char* port) {
  if (FindPortEntry(port) >= 0) DropPort(port);
}

int StatusAnalyzer::SetLeverWord(uint32_t value, const PortPair& pair) {
  const uint16_t word = static_cast<uint16_t>(value & 0xFFFF);
  int snapshot = FindSnapshot(pair.port);
  if (snapshot >= 0) snapshots_[snapshot].saved.lever_word = word;
  if (!IsDisplayed(pair.port, pair.driver)) return 0;
  live_.lever_word = word;
  return 1;
}

int StatusAnalyzer::ReplayKeptReply(const char* port) {
  int index = FindPortEntry(port);
  const PortJobEntry& entry = entries_[index < 0 ? 0 : index];
  if (entry.replay_a_valid != 1) return entry.replay_a_valid;
  // The analysis copies the record before it reads it, so the kept copy may
  // be overwritten meanwhile.
  return Analyse(entry.replay_a);
}

}  // namespace trsm::statcore
