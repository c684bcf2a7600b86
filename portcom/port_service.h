// The polling side of the port service: the port entries with their poll
// workers, the LST entries, and the handlers of the messages that drive
// polling (the status monitor's start, restart, send-now, raw-write and stop
// requests, every language monitor message, and the LST client's status,
// device ID and raw-write requests).
//
// The handlers run on the service's window thread; each port entry has one
// worker thread. The window thread pauses a port's worker before it uses the
// port or changes what the worker reads.
#pragma once

#include "portcom/poll_codes.h"
#include "portcom/port_channel.h"
#include "portcom/status_registry.h"

#include <platform/win32.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace trsm::portcom {

inline constexpr size_t kNameBytes = 257;       // names of up to 256 characters
inline constexpr size_t kPortNameBytes = 260;   // port names of up to 259 characters

// Interest bits of a port entry.
inline constexpr uint16_t kWatchedForMonitor = 0x1;
inline constexpr uint16_t kHeldByLangmon = 0x2;

// The service's own window message that asks it to close itself soon.
inline constexpr UINT kMsgSelfCloseRequest = 1029;

struct PortEntry {
  PortEntry* next = nullptr;
  char port[kPortNameBytes] = {};
  char printer[kNameBytes] = {};
  char printer_kept[kNameBytes] = {};
  char driver[kNameBytes] = {};
  char driver_kept[kNameBytes] = {};
  char langmon_slot[kNameBytes] = {};   // the port name whose COMtolm the holding language monitor reads; empty: the port
  char langmon_model[kNameBytes] = {};  // the model name the registry records while the language monitor drives the port
  int32_t job = 0;
  std::atomic<uint16_t> interest{0};

  // The worker.
  std::atomic<int32_t> running{0};
  int32_t paused = 0;  // window thread only
  HANDLE thread = nullptr;
  HANDLE run_event = nullptr;   // manual reset
  HANDLE exit_event = nullptr;  // manual reset
  HANDLE idle_event = nullptr;  // manual reset, set while no cycle runs
  HANDLE wake_event = nullptr;  // auto reset
  CRITICAL_SECTION cycle_lock{};
  CRITICAL_SECTION result_lock{};
  std::atomic<uint32_t> poll_interval_ms{2000};
  // How much sooner than the interval the worker's second cycle comes, so
  // that ports started together do not keep polling (and reporting) together.
  uint32_t first_wait_shortening_ms = 0;
  class PortService* service = nullptr;

  std::atomic<int32_t> last_code{0};  // 0: the last cycle gave a reply
  std::atomic<int32_t> send_next{0};  // send the next reply even when it has not changed
  PortChannel channel;
  uint8_t reply[kReplyBufferBytes] = {};  // the worker's read buffer
};

struct LstEntry {
  LstEntry* next = nullptr;
  char printer[kPortNameBytes] = {};
  PortChannel channel;
  char port[kNameBytes] = {};
  char driver[kNameBytes] = {};
  int32_t last_code = 0;
  int32_t closing = 0;  // set when the session ends: the entry answers no more
};

// Starts, pauses, resumes and stops a port's worker. Pause waits for a
// running cycle to end and keeps the port's cycle lock until Resume; Resume
// wakes the worker at once; Stop waits until the worker has written the
// closing command. All three do nothing while no worker runs, and pausing
// a paused worker does nothing.
void StartWorker(PortEntry& entry);
void PauseWorker(PortEntry& entry);
void ResumeWorker(PortEntry& entry);
void StopWorker(PortEntry& entry);

// Whether a slot has a reader: false only when nobody has created it (its
// creator has ended, or never started).
bool SlotHasReader(const std::string& name);

class PortService {
 public:
  // `window` receives 1029 when the last interest is gone; it may be null.
  explicit PortService(StatusRegistry& registry, HWND window = nullptr);
  ~PortService();
  PortService(const PortService&) = delete;
  PortService& operator=(const PortService&) = delete;

  StatusRegistry& registry() { return registry_; }

  // smtoCOM: types 1, 2, 3, 257 and 515 (others are ignored). `message` is
  // one message record as read from the slot.
  void OnMonitorMessage(std::span<const uint8_t> message);
  // lmtoCOM: every type.
  void OnLangmonMessage(std::span<const uint8_t> message);
  // LSTtoCOM 258: answers the status query; 0 when it must be asked again later.
  int QueryForLst(std::span<const uint8_t> message);
  // LSTtoCOM 260 and 261.
  void OnLstDeviceIdRequest(std::span<const uint8_t> message);
  void OnLstRawWrite(std::span<const uint8_t> message);

  // The language monitor's port of an LM command line: its entry, held by
  // the language monitor; with an alias, the port's registry keys go by it.
  void HoldForLangmon(const char* port, const char* alias);
  // LSTtoCOM 259: the LST client detaches; its printers get their closing
  // command and its registry records are marked no longer monitored.
  void DetachLstClient();
  // The end of the session: every worker stops (each writes its closing
  // command) and an attached LST client's entries answer no more.
  void EndSession();

  // Lets go of what clients that have ended still hold: a language monitor's
  // hold (as its 519 would), the status monitor's watched ports (as its 515
  // would) and an attached LST client (as its 259 would). A client has ended
  // when the slot it reads has no reader any more, for a slot goes with the
  // process that created it; `has_reader` answers that for a slot name.
  void ReleaseVanishedPeers(const std::function<bool(const std::string&)>& has_reader);

  // Whether an LST client is attached (LSTtoCOM 257 until 259).
  void SetLstAttached(bool attached) { lst_attached_ = attached; }
  bool lst_attached() const { return lst_attached_; }

  PortEntry* FindPort(const char* port);
  LstEntry* FindLst(const char* printer);
  size_t port_count() const;
  size_t lst_count() const;

  // What a worker does with its cycle's result: tell the status monitor and
  // publish it in the registry (poll_worker.cpp).
  void AfterCycle(PortEntry& entry, int32_t code, DWORD reply_length);
  // Whether an LST entry uses this port with this driver.
  bool LstUses(const char* port, const char* driver) const;
  // Where in its poll interval the next worker to start should poll: the
  // workers started one after the other get phases that stay spread over
  // the interval however many there are (steps of the golden ratio).
  uint32_t NextPollPhase(uint32_t interval_ms);

 private:
  PortEntry* FindOrCreatePort(const char* port);
  void DeletePort(PortEntry* entry);
  LstEntry* CreateLst(const char* printer);
  void DeleteLst(LstEntry* entry);
  void RequestSelfCloseWhenIdle();

  void StartMonitoring(const struct MessageParts& parts);
  void SendCurrentStatus(PortEntry& entry);
  void RawWrite(PortEntry* entry, const struct MessageParts& parts, bool for_list_client);
  void StopMonitoring(PortEntry& entry);
  void RefreshLstEntries(PortEntry& entry);
  void UpdateLangmonRegistry(PortEntry& entry);
  void ReleaseFromLangmon(PortEntry& entry);
  int AnswerFromPort(LstEntry& lst, PortEntry& entry, const struct MessageParts& parts);
  void SendLstOwnState(LstEntry& lst, const struct MessageParts& parts);
  int PollForLst(LstEntry& lst, PortEntry* entry, const struct MessageParts& parts);
  void UpdateLstRegistry(LstEntry& lst);
  void DropVanishedPrinters(LstEntry& keep);

  StatusRegistry& registry_;
  HWND window_;
  PortEntry* ports_ = nullptr;
  LstEntry* lst_entries_ = nullptr;
  bool lst_attached_ = false;
  uint32_t workers_started_ = 0;
};

}  // namespace trsm::portcom
