// The LST client's requests: a one-shot status query (258), the printer's
// device ID (260) and raw bytes for the printer (261). Answers go to
// COMtoLST. A query is answered from the port's own worker when one polls
// the same printer, else by a poll cycle of the LST entry's own channel.
#include "portcom/poll_cycle.h"
#include "portcom/port_service_internal.h"

#include <mailslot/service_side.h>

namespace trsm::portcom {
namespace {

// Message type of the answer to a device ID request.
constexpr int16_t kDeviceIdAnswer = 2;
// A parallel port's reply wait after which a query answers "no reply".
constexpr DWORD kListReplyWaitMs = 7000;

bool SamePort(const char* a, const char* b) { return trsm::platform::EqualsIgnoreCase(a, b); }

// Both answer on COMtoLST, addressed with the request's driver and port.
bool Send(int32_t type, const MessageParts& parts) {
  return trsm::mailslot::SendToClient(static_cast<int16_t>(type), parts.driver, parts.port, true);
}

bool SendText(int32_t type, std::string_view text, const MessageParts& parts) {
  return trsm::mailslot::SendTextToClient(static_cast<int16_t>(type), text, parts.driver, parts.port, true);
}

// Codes after which a port entry's worker has given up on the printer, so
// that an LST query may poll the port itself.
bool WorkerGaveUp(int32_t code) {
  switch (code) {
    case 257: case 258: case 259: case 260: case 263: case 264: case 267: case 268: case 269: return true;
    default: return false;
  }
}

bool PrinterExists(const char* printer) {
  char path[320];
  // A printer name that fills or overflows the 320-byte path counts as a missing printer.
  const int written =
      std::snprintf(path, sizeof path, "System\\CurrentControlSet\\Control\\Print\\Printers\\%s", printer);
  if (written <= 0 || static_cast<size_t>(written) >= sizeof path) return false;
  HKEY key;
  // Only existence matters: the key is opened for reading and closed at once.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace

// Answers 1 when the request is done and 0 when it is to be asked again later; the LST entry,
// found by printer name, is first re-pointed, created or given a new table, and only then is the
// answer source chosen.
int PortService::QueryForLst(std::span<const uint8_t> message) {
  auto parts = TakeApart(message, /*with_request=*/true);
  if (!parts) return 1;
  const trsm::mailslot::MonitoringRequest& request = *parts->request;
  char printer[kPortNameBytes];
  CopyName(printer, request.printer_name);

  // A port that cannot be used is answered with its code at once, and the printer's LST entry
  // records that code in the registry before it is deleted.
  const int32_t usable = CheckPortUsable(request.flags, parts->port, printer, nullptr, 0, registry_);
  LstEntry* lst = FindLst(printer);
  if (usable != kCodeNone) {
    ignore_failure(Send(usable, *parts));
    if (lst) {
      lst->last_code = usable;
      UpdateLstRegistry(*lst);
      DeleteLst(lst);
    }
    return 1;
  }

  // Same printer but another port (compared without case) or driver: the old model is reported as
  // no longer monitored and the entry starts over on the new port.
  if (lst && (!SamePort(lst->port, parts->port) || std::strcmp(lst->driver, parts->driver) != 0)) {
    registry_.WriteModelState(kCodeNoLongerMonitored, lst->channel.expected_model, lst->driver, lst->channel,
                              lst->port);
    CopyName(lst->port, parts->port);
    CopyName(lst->driver, parts->driver);
    ClearValues(lst->channel.table);
    lst->last_code = 0;
    lst->channel.reply_complete = 0;
    lst->channel.registry_code = 0;
    lst->channel.parallel_wait_since = 0;
    // ClearValues kept the keys, so an unchanged request keeps the table.
    if (!SameRequest(request.command.data(), request.command.size(), lst->channel.table))
      lst->channel.table = BuildFieldTable(request.command.data(), request.command.size());
    // Another entry for the same port and driver already knows the values.
    for (LstEntry* other = lst_entries_; other; other = other->next) {
      if (other == lst || !SamePort(other->port, lst->port) || std::strcmp(other->driver, lst->driver) != 0) continue;
      char text[kStatusTextBytes];
      // The first sibling found hands over its values through its status text, which holds whole
      // fields only.
      const size_t length = BuildStatusText(other->channel.table, text);
      ParseReplyIntoTable(lst->channel.table, text, length);
      break;
    }
  } else if (!lst) {
    lst = CreateLst(printer);
    CopyName(lst->port, parts->port);
    CopyName(lst->driver, parts->driver);
    lst->channel.table = BuildFieldTable(request.command.data(), request.command.size());
    // Creating an entry also removes the entries of printers gone from the registry, never the new
    // one.
    DropVanishedPrinters(*lst);
  } else if (!SameRequest(request.command.data(), request.command.size(), lst->channel.table)) {
    lst->channel.table = BuildFieldTable(request.command.data(), request.command.size());
  }
  PortChannel& channel = lst->channel;
  TakeRequest(channel, request.command.data(), request.command.size(), request.flags, request.short_name.data(),
              request.short_name.size());
  const int32_t kind =
      registry_.IsPrintServerPort(parts->port) ? kKindPrintServer : ClassifyPort(parts->port, 0, registry_);
  AssignKind(channel, kind);
  channel.registry_classification = kind;
  // An entry that is closing gets no answer.
  if (lst->closing) return 1;

  PortEntry* entry = FindPort(parts->port);
  // The port's worker answers when it serves the same printer (or has not reported the port as not
  // bidirectional) with the same driver, or with any driver on an infrared port.
  if (entry && (std::strcmp(entry->printer, printer) == 0 || entry->last_code != kCodeNotBidirectional) &&
      (std::strcmp(entry->driver, parts->driver) == 0 || channel.registry_classification == kKindInfrared))
    return AnswerFromPort(*lst, *entry, *parts);
  // A port entry without a driver has no results to lend, so the LST entry's own values answer.
  if (entry && !entry->driver[0]) {
    SendLstOwnState(*lst, *parts);
    return 1;
  }
  // While the port's worker has not given up, the query is refused instead of polling the port
  // alongside it.
  if (entry && !WorkerGaveUp(entry->last_code)) {
    ignore_failure(Send(kCodeOtherModel, *parts));
    return 1;
  }
  return PollForLst(*lst, entry, *parts);
}

int PortService::AnswerFromPort(LstEntry& lst, PortEntry& entry, const MessageParts& parts) {
  int result = 1;
  EnterCriticalSection(&entry.cycle_lock);
  // The code and the rebuilt text are read under cycle_lock, so both come from the same finished
  // poll.
  const int32_t code = entry.last_code;
  if (code == kCodeParallelWaiting) {
    const DWORD since = entry.channel.parallel_wait_since;
    // Tick counts are unsigned, so the difference also holds across wrap-around; e.g. since 1000
    // and now 8500 give 7500 ms, past 7000, so "no reply". A since of 0 means the wait is not yet
    // timed and the request is repeated.
    if (since != 0 && GetTickCount() - since > kListReplyWaitMs) {
      ignore_failure(Send(kCodeNoReply, parts));
    } else {
      result = 0;  // not yet: the request is asked again later
    }
  } else if (code != 0) {
    ignore_failure(Send(code, parts));
  } else {
    char text[kStatusTextBytes];
    // An empty rebuilt text falls back to the LST entry's own state.
    if (RebuildText(entry.channel, text) > 0) {
      ignore_failure(SendText(kCodeReply, text, parts));
    } else {
      SendLstOwnState(lst, parts);
    }
  }
  LeaveCriticalSection(&entry.cycle_lock);
  // Only with a different driver is the code recorded on the LST entry and its registry keys; a
  // waiting code keeps the previous value.
  if (std::strcmp(entry.driver, parts.driver) != 0) {
    lst.last_code = code == kCodeParallelWaiting ? lst.last_code : code;
    UpdateLstRegistry(lst);
  }
  return result;
}

void PortService::SendLstOwnState(LstEntry& lst, const MessageParts& parts) {
  // A recorded failure code is sent instead of any stored values.
  if (lst.last_code != 0) {
    ignore_failure(Send(lst.last_code, parts));
    return;
  }
  char text[kStatusTextBytes];
  BuildStatusText(lst.channel.table, text);
  ignore_failure(SendText(kCodeReply, text, parts));
}

int PortService::PollForLst(LstEntry& lst, PortEntry* entry, const MessageParts& parts) {
  PortChannel& channel = lst.channel;
  // A port held by the language monitor is paused already, so only a watched port's running worker
  // is paused here, and it is resumed at the end.
  const bool pause = entry && (entry->interest & kWatchedForMonitor) && !(entry->interest & kHeldByLangmon);
  if (pause) PauseWorker(*entry);
  uint8_t reply[kReplyBufferBytes];
  DWORD length = 0;
  const int32_t code = PollOnce(channel, reply, &length, kModeListQuery, lst.port, lst.printer, registry_);
  int result = 1;
  if (code == kCodeReply || code == kCodeNoReplyData) {
    lst.last_code = 0;
    // The reply's first two bytes are skipped, so two bytes or fewer store nothing; every LST
    // entry on the same port and driver, this one included, receives the values.
    if (code == kCodeReply && length > 2) {
      for (LstEntry* other = lst_entries_; other; other = other->next) {
        if (!SamePort(other->port, lst.port) || std::strcmp(other->driver, lst.driver) != 0) continue;
        ParseReplyIntoTable(other->channel.table, reinterpret_cast<const char*>(reply) + 2, length - 2);
      }
    }
    if (channel.kind == kKindFirewire && code == kCodeNoReplyData) channel.reply_complete = 0;
    char text[kStatusTextBytes];
    BuildStatusText(channel.table, text);
    ignore_failure(SendText(kCodeReply, text, parts));
  } else if (code == kCodeParallelWaiting) {
    result = 0;
    if (lst.last_code != kCodeNoReply) lst.last_code = kCodeParallelWaiting;
  } else if (code == kCodeWait) {
    // Answers "no device ID" without recording a code on the entry.
    ignore_failure(Send(kCodeNoDeviceId, parts));
  } else {
    lst.last_code = code;
    ignore_failure(Send(code, parts));
  }
  UpdateLstRegistry(lst);
  if (pause) ResumeWorker(*entry);
  return result;
}

void PortService::UpdateLstRegistry(LstEntry& lst) {
  registry_.WritePortState(lst.port, lst.last_code, lst.channel.device_id, lst.channel);
  registry_.WriteModelState(lst.last_code, lst.channel.expected_model, lst.driver, lst.channel, lst.port);
}

void PortService::DropVanishedPrinters(LstEntry& keep) {
  for (LstEntry* lst = lst_entries_; lst;) {
    // The next link is read first because DeleteLst frees the current entry.
    LstEntry* next = lst->next;
    if (lst != &keep && !PrinterExists(lst->printer)) {
      registry_.WriteModelState(kCodeNoLongerMonitored, lst->channel.expected_model, lst->driver, lst->channel,
                                lst->port);
      DeleteLst(lst);
    }
    lst = next;
  }
}

void PortService::OnLstDeviceIdRequest(std::span<const uint8_t> message) {
  auto parts = TakeApart(message, false);
  if (!parts) return;
  PortEntry* entry = FindPort(parts->port);
  // A device ID the port entry already holds is sent without opening the port.
  if (entry && entry->channel.device_id[0]) {
    ignore_failure(SendText(kDeviceIdAnswer, entry->channel.device_id, *parts));
    return;
  }
  // A scratch channel serves only to get the operations for the port's kind; no port or LST entry
  // is created.
  PortChannel scratch;
  const int32_t kind =
      registry_.IsPrintServerPort(parts->port) ? kKindPrintServer : ClassifyPort(parts->port, 0, registry_);
  AssignKind(scratch, kind);
  if (!scratch.operations) {
    ignore_failure(Send(kCodeNoDeviceId, *parts));
    return;
  }
  // QuietPort gets a null entry when the port has none.
  QuietPort quiet(entry);
  HANDLE handle = INVALID_HANDLE_VALUE;
  const char* printer = entry ? entry->printer : "";
  const bool open = kind == kKindUsb ? scratch.operations->open(parts->port, &handle, printer) != FALSE
                                     : OpenWithRetry(scratch, parts->port, printer, &handle);
  if (!open) {
    ignore_failure(Send(kCodeOpenFailed, *parts));
    return;
  }
  DWORD length = 0;
  // One retry after 100 ms when the first read fails or returns nothing; one byte of the buffer is
  // kept for the NUL.
  bool read = scratch.operations->device_id(handle, scratch.device_id, kDeviceIdBytes - 1, &length) && length > 0;
  if (!read) {
    Sleep(100);
    read = scratch.operations->device_id(handle, scratch.device_id, kDeviceIdBytes - 1, &length) && length > 0;
  }
  scratch.operations->close(handle);
  if (!read) {
    ignore_failure(Send(kCodeNoDeviceId, *parts));
    return;
  }
  // The length is clamped so that the NUL lands inside the buffer.
  scratch.device_id[std::min<DWORD>(length, kDeviceIdBytes - 1)] = '\0';
  ignore_failure(SendText(kDeviceIdAnswer, scratch.device_id, *parts));
}

void PortService::OnLstRawWrite(std::span<const uint8_t> message) {
  auto parts = TakeApart(message, false);
  if (!parts) return;
  PortEntry* entry = FindPort(parts->port);
  // While the language monitor holds the port, raw writes are dropped without an answer.
  if (entry && (entry->interest & kHeldByLangmon)) return;
  RawWrite(entry, *parts, /*for_list_client=*/true);
}

}  // namespace trsm::portcom
