// The status monitor's requests on smtoCOM: start (1) and restart (2)
// monitoring a printer, send the current status now (3), write raw bytes to
// the printer (257), and stop monitoring (515).
#include "portcom/poll_cycle.h"
#include "portcom/port_service_internal.h"

#include <mailslot/service_side.h>

namespace trsm::portcom {
namespace {

// Message types sent by the status monitor; only types 1 and 2 are taken apart with a monitoring
// request block (see with_request), which StartMonitoring dereferences.
constexpr int16_t kStartMonitoring = 1;
constexpr int16_t kRestartMonitoring = 2;
constexpr int16_t kSendCurrentStatus = 3;
constexpr int16_t kWriteRawBytes = 257;
constexpr int16_t kStopMonitoring = 515;
// Requests asking for less, such as 0 or 40 ms, are raised to this.
constexpr uint32_t kShortestPollIntervalMs = 100;

// Replaces a table unless the command asks for the same keys.
void RenewTable(FieldTable& table, std::span<const uint8_t> command) {
  // When the keys match, the existing table stays, so the values it already holds are kept.
  if (!SameRequest(command.data(), command.size(), table)) table = BuildFieldTable(command.data(), command.size());
}

}  // namespace

void PortService::OnMonitorMessage(std::span<const uint8_t> message) {
  auto record = trsm::mailslot::DecodeRecord(message);
  if (!record) return;
  const bool with_request = record->type == kStartMonitoring || record->type == kRestartMonitoring;
  auto parts = TakeApart(message, with_request);
  if (!parts) return;
  switch (parts->type) {
    case kRestartMonitoring:
      // On a restart of a port that is already watched, the list client's matching entries first
      // get this port's current reply text.
      if (PortEntry* entry = FindPort(parts->port); entry && (entry->interest & kWatchedForMonitor) && lst_attached_)
        RefreshLstEntries(*entry);
      StartMonitoring(*parts);
      break;
    case kStartMonitoring: StartMonitoring(*parts); break;
    case kSendCurrentStatus:
      if (PortEntry* entry = FindPort(parts->port)) SendCurrentStatus(*entry);
      break;
    case kWriteRawBytes: {
      PortEntry* entry = FindPort(parts->port);
      // Raw bytes are dropped while the language monitor holds the port, while no worker runs, or
      // while the kind is unknown.
      if (entry && !(entry->interest & kHeldByLangmon) && entry->running && entry->channel.kind != kKindUnknown)
        RawWrite(entry, *parts, /*for_list_client=*/false);
      break;
    }
    case kStopMonitoring:
      if (PortEntry* entry = FindPort(parts->port)) StopMonitoring(*entry);
      break;
    default: break;
  }
}

void PortService::StartMonitoring(const MessageParts& parts) {
  const trsm::mailslot::MonitoringRequest& request = *parts.request;
  PortEntry& entry = *FindOrCreatePort(parts.port);
  // The first watch of a USB port name enumerates USB ports first; a failed enumeration does not
  // stop monitoring from starting.
  if (!(entry.interest & kWatchedForMonitor) && IsUsbPortName(entry.port)) ignore_failure(EnumerateUsbPorts());
  QuietPort quiet(&entry);
  entry.interest |= kWatchedForMonitor;
  // While held, the printer and driver names and the table go to the kept and parked fields, so
  // printer, driver, last_code and table stay as they are.
  const bool held = entry.interest & kHeldByLangmon;
  PortChannel& channel = entry.channel;

  // A changed driver makes the registry mark the old model as no longer monitored, unless a list
  // client entry still uses this port with the old driver.
  if (entry.driver[0] && std::strcmp(entry.driver, parts.driver) != 0 && !LstUses(entry.port, entry.driver))
    registry_.WriteModelState(kCodeNoLongerMonitored, channel.expected_model, entry.driver, channel, entry.port);
  if (held) {
    CopyName(entry.printer_kept, request.printer_name);
    CopyName(entry.driver_kept, parts.driver);
  } else {
    CopyName(entry.printer, request.printer_name);
    CopyName(entry.driver, parts.driver);
    entry.last_code = 0;
  }
  // An interval of 0 would have the worker poll without a pause.
  entry.poll_interval_ms = std::max(request.poll_interval_ms, kShortestPollIntervalMs);

  // Print server ports are checked first; otherwise, for example, "TRUSBPRN01" (10 characters,
  // prefix, two digits) classifies as kKindUsb.
  const int32_t kind =
      registry_.IsPrintServerPort(entry.port) ? kKindPrintServer : ClassifyPort(entry.port, 0, registry_);
  AssignKind(channel, kind);
  channel.registry_classification = kind;
  // An alias is looked up only for print server ports or names longer than 8 characters ("LPT1:"
  // has 5), and only when none is set yet and the port is not held.
  if ((kind == kKindPrintServer || std::strlen(entry.port) > 8) && !held && !channel.alias[0]) {
    if (registry_.GetPortAlias(entry.port, channel.alias, sizeof channel.alias)) channel.use_alias = 1;
  }
  channel.printer_missing_since = 0;
  TakeRequest(channel, request.command.data(), request.command.size(), request.flags, request.short_name.data(),
              request.short_name.size());
  {
    ResultLock lock(channel);
    RenewTable(held ? channel.parked_table : channel.table, request.command);
  }
  channel.reply_complete = 0;

  // When the list client already polls this printer on the same port, its complete reply is parsed
  // into this table and sent at once. Otherwise its parallel wait start and last code are carried
  // over.
  LstEntry* lst = FindLst(entry.printer);
  if (lst && !held && trsm::platform::EqualsIgnoreCase(lst->port, entry.port)) {
    char text[kStatusTextBytes];
    const size_t length = lst->channel.reply_complete ? RebuildText(lst->channel, text) : 0;
    if (length > 0) {
      {
        ResultLock lock(channel);
        ParseReplyIntoTable(channel.table, text, length);
      }
      ignore_failure(trsm::mailslot::SendTextToClient(kCodeReply, text, entry.driver, entry.port, false));
      channel.reply_complete = 1;
    } else {
      channel.parallel_wait_since = lst->channel.parallel_wait_since.load();
      entry.last_code = lst->last_code;
    }
  }
  registry_.RecordModel(channel.expected_model, entry.driver);
  StartWorker(entry);
}

void PortService::SendCurrentStatus(PortEntry& entry) {
  char text[kStatusTextBytes];
  ResultLock lock(entry.channel);
  const size_t length = BuildStatusText(entry.channel.table, text);
  // The status is sent at once only for a complete reply with no pending code and non-empty text;
  // otherwise send_next records the request.
  if (entry.channel.reply_complete == 1 && entry.last_code == 0 && length > 0) {
    ignore_failure(trsm::mailslot::SendTextToClient(kCodeReply, text, entry.driver, entry.port, false));
  } else {
    entry.send_next = 1;
  }
}

void PortService::RawWrite(PortEntry* entry, const MessageParts& parts, bool for_list_client) {
  uint8_t bytes[trsm::mailslot::kMaxMessageBytes];
  // Items longer than kMaxMessageBytes are cut to that length.
  const size_t length = std::min(parts.item.size(), sizeof bytes);
  std::memcpy(bytes, parts.item.data(), length);

  PortChannel scratch;  // for a port without an entry
  PortChannel& channel = entry ? entry->channel : scratch;
  // A port with no entry is classified the same way as in StartMonitoring, so scratch gets the
  // operations for its kind.
  if (!entry) {
    const int32_t kind =
        registry_.IsPrintServerPort(parts.port) ? kKindPrintServer : ClassifyPort(parts.port, 0, registry_);
    AssignKind(scratch, kind);
  }
  // The status monitor's write always pauses the worker; the list client's
  // only when the port is watched for the status monitor.
  const bool pause = entry && (!for_list_client || (entry->interest & kWatchedForMonitor));
  if (pause) PauseWorker(*entry);
  const PortOperations* operations = channel.operations;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (operations && operations->open(parts.port, &handle, entry ? entry->printer : "")) {
    char id[kDeviceIdBytes];
    DWORD id_length = 0;
    // The device ID is tried twice, 100 ms apart; the bytes are written only when a non-empty ID
    // comes back.
    bool present = operations->device_id(handle, id, kDeviceIdBytes - 1, &id_length) && id_length > 0;
    if (!present) {
      Sleep(100);
      present = operations->device_id(handle, id, kDeviceIdBytes - 1, &id_length) && id_length > 0;
    }
    if (present) {
      DWORD written = 0;
      ignore_failure(operations->write(handle, bytes, static_cast<DWORD>(length), &written, kWriteOneAttempt,
                                       nullptr));
      // The optional end_transfer is called only when the operations table provides it.
      if (operations->end_transfer) operations->end_transfer(handle);
    }
    operations->close(handle);
  }
  // A status monitor write always resumes a paused worker. A list client write resumes it only
  // while some interest in the port remains.
  if (pause && (!for_list_client || entry->interest != 0)) ResumeWorker(*entry);
}

void PortService::StopMonitoring(PortEntry& entry) {
  entry.interest &= static_cast<uint16_t>(~kWatchedForMonitor);
  if (lst_attached_) RefreshLstEntries(entry);
  // The worker keeps running while the language monitor or the list client still holds an
  // interest.
  if (entry.interest != 0) return;
  StopWorker(entry);
  // The model is marked as no longer monitored only when no list entry uses this port and driver.
  // The port itself is marked only when no list entry uses the port at all.
  if (!LstUses(entry.port, entry.driver)) {
    registry_.WriteModelState(kCodeNoLongerMonitored, entry.channel.expected_model, entry.driver, entry.channel,
                              entry.port);
    bool port_in_use = false;
    for (const LstEntry* lst = lst_entries_; lst; lst = lst->next)
      port_in_use = port_in_use || trsm::platform::EqualsIgnoreCase(lst->port, entry.port);
    if (!port_in_use)
      registry_.WritePortState(entry.port, kCodeNoLongerMonitored, entry.channel.device_id, entry.channel);
  }
  // The entry is deleted here, so it must not be touched after this line.
  DeletePort(&entry);
  RequestSelfCloseWhenIdle();
}

void PortService::RefreshLstEntries(PortEntry& entry) {
  char text[kStatusTextBytes];
  // The text is rebuilt once and parsed into every list entry whose port matches
  // case-insensitively and whose driver matches exactly.
  const size_t length = RebuildText(entry.channel, text);
  for (LstEntry* lst = lst_entries_; lst; lst = lst->next) {
    if (!trsm::platform::EqualsIgnoreCase(lst->port, entry.port) || std::strcmp(lst->driver, entry.driver) != 0)
      continue;
    ParseReplyIntoTable(lst->channel.table, text, length);
  }
}

}  // namespace trsm::portcom
