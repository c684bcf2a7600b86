// Class 0x0300: the job id, the printer's queue name, byte counts turned
// into progress, port errors and the option words of a port.
#include <analysis/status_analysis.h>

#include <platform/win32.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

namespace trsm::statcore {
namespace {

// GetJobA fills level-2 job info into a buffer of this size; if the job needs more, the call fails
// and ProgressUpdate returns without a change.
constexpr size_t kJobInfoBytes = 1024;

uint32_t ReadUInt32(const uint8_t* item, size_t item_bytes) {
  // Items shorter than 4 bytes read as 0; the bytes are taken little-endian.
  if (!item || item_bytes < 4) return 0;
  return static_cast<uint32_t>(item[0] | (item[1] << 8) | (item[2] << 16) | (static_cast<uint32_t>(item[3]) << 24));
}

// Closes a registry key when the scope ends.
class KeyCloser {
 public:
  explicit KeyCloser(HKEY key) : key_(key) {}
  ~KeyCloser() { RegCloseKey(key_); }
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;

 private:
  HKEY key_;
};

}  // namespace

void StatusAnalyzer::NoProgress(PortJobEntry& entry) {
  entry.no_progress = 1;
  entry.progress = 0;
  entry.bytes_sent = 0.0;
  // With auto switch on, progress is also turned off for the whole display, not just this entry.
  if (auto_switch_ == 1) progress_off_ = 1;
  SendPort(SCM_PROGRESS_MODE, 0);
  SendPort(SCM_PROGRESS, 0);
}

// Queued printing (an EMF data type, or the queued attribute) hands the
// printer the job only after spooling, so byte counts cannot be progress.
int StatusAnalyzer::ReadQueueSettings(PortJobEntry& entry) {
  char path[80 + kQueueNameBytes];
  std::snprintf(path, sizeof path, "System\\CurrentControlSet\\control\\print\\Printers\\%s", entry.queue);
  HKEY key = nullptr;
  // Returns 0 when the key or either value cannot be read, leaving the entry's progress state as
  // it was.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  KeyCloser closer(key);
  char datatype[4] = {};
  // Four bytes hold "EMF" and its terminator; a longer data type does not fit, the query fails and
  // 0 is returned.
  DWORD datatype_bytes = sizeof datatype;
  DWORD attributes = 0;
  DWORD attributes_bytes = sizeof attributes;
  if (RegQueryValueExA(key, "Datatype", nullptr, nullptr, reinterpret_cast<BYTE*>(datatype), &datatype_bytes) !=
      ERROR_SUCCESS)
    return 0;
  if (RegQueryValueExA(key, "Attributes", nullptr, nullptr, reinterpret_cast<BYTE*>(&attributes),
                       &attributes_bytes) != ERROR_SUCCESS)
    return 0;
  // A registry string need not be terminated, so the last byte is forced to NUL.
  datatype[sizeof datatype - 1] = '\0';
  if (std::strcmp(datatype, "EMF") == 0 || (attributes & 0x1) != 0) {
    NoProgress(entry);
  } else {
    entry.no_progress = 0;
    if (auto_switch_ == 1) progress_off_ = 0;
  }
  // 1 means both values were read, whichever branch was taken.
  return 1;
}

void StatusAnalyzer::ProgressUpdate(PortJobEntry& entry, uint32_t bytes) {
  HANDLE printer = nullptr;
  if (!OpenPrinterA(entry.queue, &printer, nullptr)) return;
  alignas(JOB_INFO_2A) BYTE buffer[kJobInfoBytes] = {};
  DWORD needed = 0;
  BOOL read = GetJobA(printer, entry.job_id, 2, buffer, sizeof buffer, &needed);
  // The printer handle is closed before the result is used; only Size and Status are read from the
  // copied struct.
  ClosePrinter(printer);
  if (!read) return;
  JOB_INFO_2A job;
  std::memcpy(&job, buffer, sizeof job);
  entry.job_size = job.Size;
  if (entry.job_size == 0) {
    NoProgress(entry);
    return;
  }
  entry.spooling = (job.Status & JOB_STATUS_SPOOLING) != 0 ? 1 : 0;
  entry.bytes_sent = bytes;
  // More bytes than the spooler's size would give more than 100 (and past
  // the 32-bit range); a job is at most done.
  int32_t percent = static_cast<int32_t>(std::min(entry.bytes_sent * 100.0 / entry.job_size, 100.0));
  // While the job is still spooling, the share is halved: 600 of 1000 bytes gives 60, shown as 30.
  if (entry.spooling) percent /= 2;
  // Progress never goes down; after a job id it is -1, so a first percent of 0 is still stored.
  if (percent > entry.progress) entry.progress = percent;
  SendPort(SCM_PROGRESS_MODE, 1);
  // The progress value itself is sent only once it is above 0.
  if (entry.progress != 0) SendPort(SCM_PROGRESS, static_cast<uintptr_t>(entry.progress));
}

void StatusAnalyzer::PortError(PortJobEntry& entry, int32_t value) {
  entry.saved_port_error = entry.port_error;
  // Unknown values are stored as kOtherPortError; the previous error is kept in saved_port_error
  // first.
  const int32_t code = IsKnownPortError(value) ? value : kOtherPortError;
  entry.port_error = code;
  const bool known = code != kOtherPortError;
  // A new port is announced as active once, on a known error or when stat_mode is 0.
  if (entry.new_port == 1 && (known || entry.stat_mode == 0)) {
    SendPort(SCM_PORT_ACTIVE, 1);
    entry.new_port = 0;
  }
  if (auto_switch_ == 1) {
    if (known) {
      if (PopupAllowed(port_) == 1) {
        SendPort(SCM_SHOW_WINDOW, 2);
        SetPopupAllowed(port_, 0);
      }
      SendPort(SCM_CANCEL_LOCK, 1);
    } else {
      // An unknown error, with no popup allowed and more than one active port, returns here and
      // leaves the entry's progress as it was.
      if (PopupAllowed(port_) != 1 && active_ports_ > 1) return;
      SendPort(SCM_CANCEL_LOCK, 1);
    }
    progress_off_ = 1;
    SendPort(SCM_PROGRESS_MODE, 0);
  }
  entry.no_progress = 1;
  entry.progress = 0;
  entry.bytes_sent = 0.0;
}

int StatusAnalyzer::JobInformation(int sub_code, const uint8_t* item, size_t item_bytes) {
  const int index = FindPortEntry(port_);
  if (index < 0) return 0;
  PortJobEntry& entry = entries_[index];
  const uint32_t value = ReadUInt32(item, item_bytes);
  // Values that go to the port's snapshot context are also written to the live context when this
  // port and driver pair is the displayed one.
  const bool displayed = IsDisplayed(port_, driver_);
  AnalysisContext* context = SnapshotContextOf(port_);
  switch (sub_code) {
    case 0x01:
      entry.job_id = value;
      // -1 lets the first computed percent, even 0, count as an increase.
      entry.progress = -1;
      entry.bytes_sent = 0.0;
      return ReadQueueSettings(entry);
    case 0x02: {
      // The item need not hold a terminator; the monitor gets a terminated copy.
      std::string comment;
      for (size_t i = 0; item && i < item_bytes && item[i] != 0; ++i) comment.push_back(static_cast<char>(item[i]));
      SendPort(SCM_PORT_COMMENT, reinterpret_cast<uintptr_t>(comment.c_str()));
      return 1;
    }
    case 0x03:
      if (!context) return 0;
      context->option_mask = value;
      if (displayed) live_.option_mask = value;
      return 1;
    case 0x04:
      // Byte counts are ignored while progress is off, the port has an error or the queue gives no
      // progress; the item still counts as handled.
      if (progress_off_ == 1 || entry.port_error != 0 || entry.no_progress == 1) return 1;
      ProgressUpdate(entry, value);
      return 1;
    case 0x05:
      PortError(entry, static_cast<int32_t>(value));
      return 1;
    case 0x06: {
      char name[kQueueNameBytes] = {};
      // The name is cut to one byte less than the buffer and zero-filled before it is copied into
      // the entry.
      for (size_t i = 0; item && i < item_bytes && i < sizeof name - 1 && item[i] != 0; ++i)
        name[i] = static_cast<char>(item[i]);
      std::memcpy(entry.queue, name, sizeof name);
      // The monitor may call back (SetPrinterName); the text sent is our own copy.
      SendPort(SCM_PRINTER_NAME, reinterpret_cast<uintptr_t>(name));
      return 1;
    }
    case 0x07:
      RouteEvent(20);
      return 1;
    case 0x08:
      if (context) {
        // The low half goes to word 0 and the high half to word 1: 0x00020001 gives 1 and 2.
        context->option_words[0] = static_cast<uint16_t>(value & 0xFFFF);
        context->option_words[1] = static_cast<uint16_t>(value >> 16);
      }
      if (displayed) {
        live_.option_words[0] = static_cast<uint16_t>(value & 0xFFFF);
        live_.option_words[1] = static_cast<uint16_t>(value >> 16);
      }
      return 1;
    case 0x09: {
      const uint8_t b = item && item_bytes > 0 ? item[0] : 0;
      // A media value is kept only when the high nibble is 0x5: 0x53 gives 3, while 0x63 gives 0.
      const uint8_t media = ((b & 0xC0) == 0x40 && (b & 0x30) == 0x10) ? static_cast<uint8_t>(b & 0x0F) : 0;
      if (context) context->media_byte = media;
      if (displayed) live_.media_byte = media;
      return 1;
    }
    case 0x0A:
      if (context) context->lever_word = static_cast<uint16_t>(value & 0xFFFF);
      if (displayed) live_.lever_word = static_cast<uint16_t>(value & 0xFFFF);
      return 1;
    case 0x0B:
      entry.no_wait = 1;
      SendPair(SCM_EVENT_030B, 0);
      return 1;
    case 0x0C: {
      int snapshot = FindSnapshot(port_);
      snapshots_[snapshot < 0 ? 0 : snapshot].printer_ready = 1;
      return 1;
    }
    default:
      // Unknown sub-codes return 0.
      return 0;
  }
}

}  // namespace trsm::statcore
