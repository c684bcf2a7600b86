// The status analysis: every message record the status monitor receives is
// handed here, kept per port in fixed tables, and answered with window
// messages to the monitor.
//
// The whole state is one object; the library keeps a single instance, tests
// make their own. Nothing is allocated while a record is analysed: every
// table and buffer has the fixed size below.
#pragma once

#include <analysis/model_library.h>
#include <analysis/window_messages.h>
#include <classification/classification.h>
#include <dialogs/dialog_seam.h>
#include <reply/reply_parser.h>

#include <cstddef>
#include <cstdint>

namespace trsm::catalogue {
struct ModelRow;
}

namespace trsm::statcore {

constexpr int kPortTableSize = 25;
constexpr size_t kRecordBytes = 524;
constexpr size_t kPortNameBytes = 256;
constexpr size_t kEntryDriverBytes = 32;
constexpr size_t kQueueNameBytes = 320;
constexpr size_t kDisplayedDriverBytes = 50;

// Codes of message 0x0305 that the analysis knows; any other is kept as
// kOtherPortError.
constexpr int32_t kOtherPortError = 0x50000;
bool IsKnownPortError(int32_t code);

// The three recovery flags of a context, by the DBS values that set them:
// A by 3, C by 4, B by 2.
constexpr int kRecoveryA = 0;
constexpr int kRecoveryC = 1;
constexpr int kRecoveryB = 2;

// {port, driver}: what lParam points to for the messages that take a pair.
struct PortPair {
  const char* port;
  const char* driver;
};

// {data pointer, length} of SCM_SEND_REQUEST.
struct DataBlock {
  const uint8_t* data;
  uint32_t length;
};

// The analysed status of one printer; live for the displayed printer,
// saved per port otherwise.
struct AnalysisContext {
  ReplyState reply;
  ClassificationState classification;
  int32_t displayed_status = 0;  // 0 never analysed, -1 model without status table
  int32_t recovery_flags[3] = {};
  int32_t job_running = 0;
  int32_t awaiting_pages = 0;
  uint32_t option_mask = 0;
  uint16_t option_words[2] = {};
  uint16_t lever_word = 0;
  uint8_t media_byte = 0;
  uint8_t dialog_flags[3] = {};
  int32_t dialog_word = 0;
  uint16_t dialog_code = 0;
  int8_t cancel_trigger = -1;  // -1 unknown, 0 armed, 1 fired
  JobCounts counts;
  int32_t popup_allowed = 1;
};

struct PortJobEntry {
  uint32_t activation_stamp = 0;  // 0 = free
  uint32_t job_id = 0;
  char port[kPortNameBytes] = {};
  char driver[kEntryDriverBytes] = {};
  char queue[kQueueNameBytes] = {};
  uint32_t job_size = 0;
  int32_t progress = -1;
  uint32_t spooling = 0;
  uint32_t no_progress = 0;
  double bytes_sent = 0.0;
  uint32_t error_pending = 0;
  uint32_t job_state = 0;  // 0 idle, 1 data complete, 2 next job started, 3 error pending
  int32_t port_error = 0;
  int32_t saved_port_error = 0;
  uint32_t new_port = 0;
  uint32_t stat_mode = 0;  // 0 activated for a job, 1 for display
  uint8_t replay_a[kRecordBytes] = {};
  uint16_t replay_a_valid = 0;
  uint8_t replay_b[kRecordBytes] = {};
  uint16_t replay_b_valid = 0;
  uint32_t no_wait = 0;
};

struct PrinterSnapshot {
  char key[kPortNameBytes] = {};  // empty = free
  AnalysisContext saved;
  uint16_t monitor_state = 0;
  uint32_t printer_ready = 0;
};

class StatusAnalyzer {
 public:
  explicit StatusAnalyzer(MessageSink& sink) : sink_(&sink) {}

  void SetSink(MessageSink& sink) { sink_ = &sink; }
  // Where the event dialogs run; none until set.
  void SetDialogs(DialogSeam& dialogs) { dialogs_ = &dialogs; }
  // Where the ink names of statuses 60 and 61 come from, and the language
  // offset added to their ids.
  void SetStrings(const StringSource* strings, uint32_t language_offset) {
    strings_ = strings;
    language_offset_ = language_offset;
  }
  // What registering the monitor's window clears: the displayed printer,
  // the option mask, the dialog code, the live context and every port entry.
  void ResetForNewWindow();
  void SetWarningMask(uint32_t mask) { warning_mask_ = mask; }

  // One message record of at least kRecordBytes bytes. Answers 1 when the
  // record was handled, 0 when it was dropped or failed.
  int Analyse(const uint8_t* record);

  // The exports that work on one port.
  uint32_t JobId(const char* port) const;
  int32_t SetStatMode(const char* port, int32_t mode);
  void SetPrinterName(const char* port, const char* name);
  int32_t SetExeStatus(const char* port, int32_t code);
  void ClosePort(const char* port);
  // The lever word of the pair's port; answers 1 when the pair is displayed
  // (the live value changes too), else 0.
  int SetLeverWord(uint32_t value, const PortPair& pair);
  // Analyses the port's kept reply again when one is kept; else answers the
  // kept flag (of entry 0 for a port without entry).
  int ReplayKeptReply(const char* port);
  // Makes the pair the displayed printer (an empty reply routed for it).
  int DisplayPair(const PortPair& pair);
  // A job on a serial port whose end the monitor noticed itself. Answers 1
  // when the port's job is done.
  int CloseCheck(const char* port);
  // The monitor ends the port's job.
  void EndJob(const char* port);

  int FindPortEntry(const char* port) const;
  int FindSnapshot(const char* port) const;
  const PortJobEntry& entry(int index) const { return entries_[index]; }
  const PrinterSnapshot& snapshot(int index) const { return snapshots_[index]; }
  uint16_t active_ports() const { return active_ports_; }
  int snapshot_count() const { return snapshot_count_; }
  const AnalysisContext& live() const { return live_; }
  const char* displayed_port() const { return displayed_port_; }
  uint16_t MonitorState(const char* port) const;
  // The displayed printer's model resource library, when one is loaded.
  HMODULE model_library() const { return model_library_.handle(); }
  void ReleaseModelLibrary() { model_library_.Free(); }

 private:
  // Record dispatch.
  int AnalyseRecord(const uint8_t* record);
  void KeepReply();
  int SetUpRequest(int sub_code);
  int JobStarts();
  int JobDataComplete();
  int PortEvent(int sub_code);
  int JobInformation(int sub_code, const uint8_t* item, size_t item_bytes);

  // Port job table and snapshots.
  int ActivatePort(const char* port, const char* driver);
  void DropPort(const char* port);
  int RegisterSnapshot(const char* port, const char* driver, bool from_activation);
  void SetMonitorState(uint16_t code, const char* port);
  AnalysisContext* SnapshotContextOf(const char* port);
  bool IsDisplayed(const char* port, const char* driver) const;

  // Status replies (status_replies.cpp) and the checks whether a job or a
  // pending port error is over (job_end_checks.cpp).
  int StatusReply(const uint8_t* item, size_t item_bytes);
  int RouteReply(uint8_t* reply, int length);
  int ProcessReply(uint8_t* reply, int length);
  void UpdateCancelTrigger(int32_t status, uint16_t cancel_mode);
  bool PrinterFinished(int index, int32_t code, bool saved_error);
  bool IdleTest(int index);
  bool RecoveryTest(int index, int32_t code, bool saved_error);
  void JobEndCheck();
  bool ErrorPendingCheck();
  void HoldPageStart();
  void PageStarted();
  PortJobEntry* EntryOf(const char* port);
  int32_t PopupAllowed(const char* port) const;
  void SetPopupAllowed(const char* port, int32_t value);

  // Class 0x0300 helpers.
  int ReadQueueSettings(PortJobEntry& entry);
  void ProgressUpdate(PortJobEntry& entry, uint32_t bytes);
  void PortError(PortJobEntry& entry, int32_t value);
  void NoProgress(PortJobEntry& entry);

  // Routing, events and the displayed printer (routing.cpp, job_events.cpp, port_done.cpp).
  int RouteEvent(int code);
  int DisplayCurrentPair();
  void ShowNeverAnalysed();
  void ResendDisplayed(const catalogue::ModelRow& row);
  void ApplyEvent(int code);
  void SendStatus(int32_t code);
  void ClearLiveReply();
  void SendIndicators();
  void PortDone();
  void SwitchDisplayed();
  void ResetDisplay();
  void SaveContext(const char* port);
  void LoadContext(const char* port);
  void RunEventDialogs(int code);
  void SetCurrentPair(const char* port, const char* driver);

  // Keeps the record being analysed and the current pair across a nested
  // analysis: the monitor may call back while it handles a message, and
  // the outer analysis goes on with its own record afterwards.
  class CurrentRecordScope {
   public:
    explicit CurrentRecordScope(StatusAnalyzer& owner);
    ~CurrentRecordScope();
    CurrentRecordScope(const CurrentRecordScope&) = delete;
    CurrentRecordScope& operator=(const CurrentRecordScope&) = delete;

   private:
    StatusAnalyzer& owner_;
    uint8_t record_[kRecordBytes];
    char port_[kPortNameBytes];
    char driver_[kPortNameBytes];
    char recorded_port_[kPortNameBytes];
  };

  // Classification's indicator messages go out with the current pair, or
  // with the port for the cartridge kinds and the page count.
  class IndicatorForwarder : public IndicatorSink {
   public:
    explicit IndicatorForwarder(StatusAnalyzer& owner) : owner_(owner) {}
    void Send(uint32_t message, uintptr_t wparam) override {
      if (message == SCM_CARTRIDGE || message == SCM_PAGES)
        owner_.SendPort(message, wparam);
      else
        owner_.SendPair(message, wparam);
    }

   private:
    StatusAnalyzer& owner_;
  };

  intptr_t Send(uint32_t message, uintptr_t wparam, const void* lparam) {
    return sink_->Send(message, wparam, reinterpret_cast<intptr_t>(lparam));
  }
  intptr_t SendPair(uint32_t message, uintptr_t wparam) { return Send(message, wparam, &pair_); }
  intptr_t SendPort(uint32_t message, uintptr_t wparam) { return Send(message, wparam, port_); }

  MessageSink* sink_;
  NoDialogs no_dialogs_;
  DialogSeam* dialogs_ = &no_dialogs_;
  const StringSource* strings_ = nullptr;
  uint32_t language_offset_ = 0;
  ModelLibrary model_library_;
  int analysis_depth_ = 0;
  char ink_text_[kInkTextBytes] = {};
  PortJobEntry entries_[kPortTableSize];
  PrinterSnapshot snapshots_[kPortTableSize];
  int snapshot_count_ = 0;
  uint16_t active_ports_ = 0;
  uint32_t activation_counter_ = 0;
  AnalysisContext live_;
  char displayed_port_[kPortNameBytes] = {};
  char displayed_driver_[kDisplayedDriverBytes] = {};
  uint16_t auto_switch_ = 1;
  uint32_t progress_off_ = 0;
  uint32_t warning_mask_ = 0;

  // The record being analysed and the current pair pointing into it.
  uint8_t record_[kRecordBytes] = {};
  char port_[kPortNameBytes] = {};
  char driver_[kPortNameBytes] = {};
  char recorded_port_[kPortNameBytes] = {};  // the record's own name after a translation
  PortPair pair_{port_, driver_};

  StatusClassifier classifier_;
  IndicatorForwarder indicators_{*this};
  uint32_t page_flag_ = 0;  // 1 from a page start to the next job start or job end
};

}  // namespace trsm::statcore
