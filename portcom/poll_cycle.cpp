// The poll cycle: check, open, device ID, write the request, read the reply,
// close, and the rules that turn what happened into one result code.
#include "portcom/poll_cycle.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace trsm::portcom {
namespace {

constexpr DWORD kMissingPrinterGraceMs = 6000;
constexpr DWORD kLastGoodDeviceIdMs = 5000;
constexpr DWORD kParallelReplyWaitMs = 4000;
constexpr DWORD kBidirectionalAttribute = 0x800;
constexpr DWORD kReadPauseMs = 700;
constexpr int kFirewireOpenRetries = 3;

bool StartsWith(const char* name, size_t length, std::string_view prefix) {
  return length >= prefix.size() && trsm::platform::EqualsIgnoreCase(std::string_view(name, prefix.size()), prefix);
}

bool Digits(const char* text, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// "LPTx:" or "COMx:" with any x.
bool IsFiveCharacterPort(const char* name, size_t length, std::string_view prefix) {
  return length == 5 && StartsWith(name, length, prefix) && name[4] == ':';
}

// A tick count for "set now": 0 means not set, so the rare tick 0 becomes 1.
DWORD NowTick() {
  DWORD now = GetTickCount();
  return now ? now : 1;
}

bool Contains(const uint8_t* data, size_t length, std::string_view needle) {
  if (length < needle.size()) return false;
  for (size_t i = 0; i + needle.size() <= length; ++i)
    if (std::memcmp(data + i, needle.data(), needle.size()) == 0) return true;
  return false;
}

// How much of the field table an IEEE 1394 read after a failed write
// carries: 1 all keys, 0 when DOC, DWS, DBS or DSC is missing, 2 when only
// other keys are missing.
int Acknowledge(const PortChannel& channel, const uint8_t* data, size_t length) {
  ResultLock lock(channel);
  if (!channel.table) return 2;
  int result = 1;
  for (size_t i = 0; i < channel.table.key_count(); ++i) {
    const char* key = channel.table.entries()[i].key;
    char field[5] = {key[0], key[1], key[2], ':', '\0'};
    if (Contains(data, length, field)) continue;
    std::string_view name(key, 3);
    if (name == "DOC" || name == "DWS" || name == "DBS" || name == "DSC") return 0;
    result = 2;
  }
  return result;
}

void ForgetReply(PortChannel& channel) {
  channel.reply_complete = 0;
  ResultLock lock(channel);
  ClearValues(channel.table);
}

// The device ID and what it says; 0 when the cycle may go on.
int32_t CheckDeviceId(PortChannel& channel, HANDLE handle) {
  const uint32_t flags = channel.model_flags;
  if (!ReadDeviceId(handle, channel.device_info, channel)) {
    if (channel.kind == kKindParallel && (flags & kFlagOfflineWithoutId) && channel.last_good_device_id != 0) {
      if (GetTickCount() - channel.last_good_device_id < kLastGoodDeviceIdMs) return kCodeWait;
      channel.last_good_device_id = 0;
    }
    return kCodeNoDeviceId;
  }
  channel.last_good_device_id = NowTick();
  const DeviceIdInfo& info = channel.device_info;
  if (!((info.raster_level || info.haps) && info.bscc)) return kCodeNoDeviceId;
  if (!(flags & kFlagAnyModel) && std::strcmp(info.model, channel.expected_model) != 0) return kCodeOtherModel;
  if (info.device_mode == 1) return kCodeBusy;
  if (info.device_mode == 32 && (flags & kFlagNeedsState)) return kCodeModeNotMonitorable;
  return kCodeNone;
}


// What one pass through the port leaves for the result rules.
struct Pass {
  int32_t code = kCodeNone;
  bool written = false;          // the request went out
  DWORD write_time = 0;
  DWORD pre_reply_length = 0;    // flag 0x8: what a read before the request brought
  int acknowledge = -1;          // IEEE 1394: how complete a read after a failed write was
  bool closing_written = false;  // a closing cycle that wrote its command
};

// Writes the request (after the pre-read with flag 0x8) and reads the reply;
// the pass's code is then 1, 2457, or 262 when the write failed.
void Exchange(PortChannel& channel, HANDLE handle, int mode, uint8_t* reply, DWORD* reply_length,
              uint8_t* pre_reply, Pass& pass) {
  const PortOperations& operations = *channel.operations;
  const uint32_t flags = channel.model_flags;
  ReplyKeys keys;
  {
    ResultLock lock(channel);
    CopyKeys(channel.table, keys);
  }
  const bool write_request =
      channel.reply_complete == 0 && (channel.kind != kKindParallel || channel.parallel_wait_since == 0);
  if (write_request) {
    if (flags & kFlagPreRead) {
      DWORD length = 0;
      if (operations.read(handle, pre_reply, kReplyReadBytes, &length, flags, &keys) && length > 0)
        pass.pre_reply_length = length;
    }
    const int write_mode =
        mode == kModeListQuery || channel.kind == kKindFirewire ? kWriteOneAttempt : kWriteThreeAttempts;
    DWORD count = 0;
    if (!operations.write(handle, channel.request, channel.request_length, &count, write_mode, &channel.abort)) {
      if (channel.kind == kKindFirewire && pass.pre_reply_length == 0) {
        DWORD length = 0;
        if (operations.read(handle, reply, kReplyReadBytes, &length, flags, &keys) && length > 0) {
          pass.acknowledge = Acknowledge(channel, reply, length);
          *reply_length = length;
        }
      }
      pass.code = kCodeNoReply;
      return;
    }
    pass.written = true;
    pass.write_time = NowTick();
  }
  pass.code = kCodeNoReplyData;
  const int attempts =
      channel.reply_complete == 0 && (channel.kind == kKindUsb || channel.kind == kKindFirewire) ? 3 : 1;
  for (int attempt = 0; attempt < attempts && channel.abort == 0; ++attempt) {
    DWORD length = 0;
    if (!operations.read(handle, reply, kReplyReadBytes, &length, flags, &keys)) break;
    if (length > 0) {
      pass.code = kCodeReply;
      *reply_length = length;
      return;
    }
    if (attempt + 1 < attempts) Sleep(kReadPauseMs);
  }
}

// Open, device ID, then the closing command or the exchange, and close.
Pass RunPass(PortChannel& channel, int mode, const char* port_name, const char* printer_name,
             StatusRegistry& registry, uint8_t* reply, DWORD* reply_length, uint8_t* pre_reply) {
  const PortOperations& operations = *channel.operations;
  Pass pass;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool open = operations.open(port_name, &handle, printer_name);
  if (!open && (channel.kind == kKindParallel || (mode == kModeListQuery && channel.kind == kKindFirewire)))
    open = OpenWithRetry(channel, port_name, printer_name, &handle);
  if (!open) {
    // The drivers allow one opener: a port that another program holds is
    // there and busy, not broken.
    pass.code = GetLastError() == ERROR_SHARING_VIOLATION ? kCodeBusy : kCodeOpenFailed;
    return pass;
  }
  if (mode != kModeClosing) {
    trsm::platform::RegistryBatch batch;  // its reads share one snapshot
    registry.EnsurePortKey(port_name, channel);
  }
  pass.code = CheckDeviceId(channel, handle);
  if (pass.code == kCodeNone && mode == kModeClosing) {
    const ClosingCommand& command = (channel.model_flags & kFlagPreRead) ? kClosingCommandDf : kClosingCommandNl;
    DWORD count = 0;
    pass.closing_written = operations.write(handle, command.data(), static_cast<DWORD>(command.size()), &count,
                                            kWriteOneAttempt, &channel.abort) != FALSE;
    if (!pass.closing_written) pass.code = kCodeOpenFailed;
    if (pass.closing_written && channel.kind == kKindFirewire) operations.end_transfer(handle);
  } else if (pass.code == kCodeNone) {
    Exchange(channel, handle, mode, reply, reply_length, pre_reply, pass);
  }
  if (pass.written && channel.kind == kKindFirewire) operations.end_transfer(handle);
  operations.close(handle);
  return pass;
}

// The rules that turn what a pass brought into the cycle's code.
int32_t ResultOf(PortChannel& channel, const Pass& pass, int mode, uint8_t* reply, DWORD* reply_length,
                 const uint8_t* pre_reply) {
  int32_t code = pass.code;
  const bool pre_replied = pass.pre_reply_length > 0;
  if ((code == kCodeNoReply || code == kCodeNoReplyData) && pre_replied) {
    std::memcpy(reply, pre_reply, pass.pre_reply_length);  // what came before the request is the reply
    *reply_length = pass.pre_reply_length;
    code = kCodeReply;
  } else if (code == kCodeNoReply && (pass.acknowledge == 1 || pass.acknowledge == 2)) {
    if (pass.acknowledge == 1) channel.reply_complete = 1;
    code = kCodeReply;
  } else if (code == kCodeReply) {
    const bool has_heads = *reply_length > 2 && Contains(reply + 2, *reply_length - 2, "CHD:");
    if (!(channel.reply_complete == 0 && (channel.model_flags & kFlagPreRead) && !has_heads))
      channel.reply_complete = 1;
  } else if (code == kCodeNoReplyData) {
    if (channel.reply_complete == 1) {
      // nothing new from a printer that has answered before
    } else if (channel.kind == kKindParallel) {
      const DWORD since = channel.parallel_wait_since;
      if (since == 0) {
        channel.parallel_wait_since = pass.write_time ? pass.write_time : NowTick();
        code = kCodeParallelWaiting;
      } else if (GetTickCount() - since > kParallelReplyWaitMs) {
        channel.parallel_wait_since = 0;
        code = kCodeNoReply;
      } else {
        code = kCodeParallelWaiting;
      }
    } else {
      code = kCodeNoReply;
    }
  } else if (code == kCodeWait || code == kCodeBusy || code == kCodeParallelWaiting) {
    // kept as they are
  } else if (code == kCodeOpenFailed && channel.kind == kKindFirewire && mode == kModeWorker &&
             channel.open_failure_count < kFirewireOpenRetries) {
    ++channel.open_failure_count;
    code = kCodeFirewireRetry;
  } else {
    ForgetReply(channel);
  }
  if (code == kCodeReply) reply[*reply_length] = '\0';
  return code;
}

// Codes that depend on the kind, and the waits and counters a code ends.
// True when an IEEE 1394 port has been silent too often: the cycle then
// goes round again at once with the request.
bool Adjust(PortChannel& channel, int32_t& code, int mode) {
  if (code == kCodeNoDeviceId && channel.kind == kKindUsb && (channel.model_flags & kFlagOfflineWithoutId))
    code = kCodeUsbOffline;
  if (code != kCodeParallelWaiting) channel.parallel_wait_since = 0;
  if (code != kCodeFirewireRetry) channel.open_failure_count = 0;
  if (code != kCodeNoReplyData || channel.kind != kKindFirewire || mode != kModeWorker) {
    channel.no_reply_count = 0;
    return false;
  }
  if (channel.no_reply_count < 2) {
    ++channel.no_reply_count;
    return false;
  }
  channel.no_reply_count = 0;
  channel.reply_complete = 0;
  return true;
}

}  // namespace

void AssignKind(PortChannel& channel, int32_t kind) {
  // Every path that opens a port takes its operations from here, so an IEEE
  // 1394 port finds its monitor loaded (a failed load is not tried again).
  if (kind == kKindFirewire) LoadFirewireMonitor();
  channel.kind = kind;
  channel.operations = OperationsForKind(kind);
}

void TakeRequest(PortChannel& channel, const uint8_t* command, size_t command_length, uint32_t model_flags,
                 const char* expected_model, size_t expected_model_length) {
  const size_t length = std::min(command_length, sizeof channel.request);
  std::memcpy(channel.request, command, length);
  channel.request_length = static_cast<uint16_t>(length);
  channel.model_flags = model_flags;
  const size_t model = std::min(expected_model_length, sizeof channel.expected_model - 1);
  std::memcpy(channel.expected_model, expected_model, model);
  channel.expected_model[model] = '\0';
}

int32_t ClassifyPort(const char* port_name, int32_t hint, StatusRegistry& registry) {
  if (!port_name) return kKindUnknown;
  const size_t length = std::strlen(port_name);
  if (IsFiveCharacterPort(port_name, length, "LPT")) {
    if (hint == kKindParallel) return kKindParallel;
    if (registry.IsInfraredPort(port_name)) return kKindInfrared;
    return hint == kKindInfrared ? kKindUnknown : kKindParallel;
  }
  if (IsFiveCharacterPort(port_name, length, "COM"))
    return registry.IsInfraredPort(port_name) ? kKindInfrared : kKindUnknown;
  if (length > 9 && StartsWith(port_name, length, "TRUSBPRN") && Digits(port_name + 8, 2)) return kKindUsb;
  if (length > 7 && StartsWith(port_name, length, "LPT-USB")) return kKindParallelOverUsb;
  if (length > 11 && StartsWith(port_name, length, "UVKV1394_") && Digits(port_name + 9, 3) &&
      std::memcmp(port_name + 9, "000", 3) != 0)
    return kKindFirewire;
  return kKindUnknown;
}

int32_t CheckPortUsable(uint32_t model_flags, const char* port_name, const char* printer_name,
                        DWORD* missing_since, int32_t hint, StatusRegistry& registry) {
  int32_t kind;
  if (hint == kKindPrintServer) {
    kind = kKindPrintServer;
  } else if (hint == kKindParallel || hint == kKindInfrared || hint == kKindUsb || hint == kKindFirewire ||
             hint == kKindParallelOverUsb) {
    kind = ClassifyPort(port_name, hint, registry);
  } else {
    kind = registry.IsPrintServerPort(port_name) ? kKindPrintServer : ClassifyPort(port_name, 0, registry);
  }
  if (kind == kKindUnknown || kind == kKindParallelOverUsb)
    return kind == kKindParallelOverUsb && (model_flags & kFlagParallelOverUsbCode) ? kCodeParallelOverUsb
                                                                                     : kCodeCannotMonitor;
  if (kind == kKindInfrared) return (model_flags & kFlagInfraredCode) ? kCodeSerialOrInfrared : kCodeCannotMonitor;
  if ((kind == kKindUsb && !(model_flags & kFlagUsbAllowed)) ||
      (kind == kKindFirewire && !(model_flags & kFlagFirewireAllowed)) || kind == kKindPrintServer)
    return kCodeCannotMonitor;

  char path[320];
  HKEY key = nullptr;
  const int written = std::snprintf(path, sizeof path, "System\\CurrentControlSet\\Control\\Print\\Printers\\%s",
                                    printer_name ? printer_name : "");
  const bool opened = written > 0 && static_cast<size_t>(written) < sizeof path && printer_name && *printer_name &&
                      RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (opened) {
    DWORD attributes = 0;
    DWORD size = sizeof attributes;
    const LONG read = RegQueryValueExA(key, "Attributes", nullptr, nullptr, reinterpret_cast<LPBYTE>(&attributes),
                                       &size);
    RegCloseKey(key);
    if (missing_since) *missing_since = 0;
    return read == ERROR_SUCCESS && size == sizeof attributes && (attributes & kBidirectionalAttribute)
               ? kCodeNone
               : kCodeNotBidirectional;
  }
  if (!missing_since) return kCodeNoDeviceId;
  if (*missing_since == 0) {
    *missing_since = NowTick();
    return kCodeWait;
  }
  return GetTickCount() - *missing_since > kMissingPrinterGraceMs ? kCodeNoDeviceId : kCodeWait;
}

int ReadDeviceId(HANDLE handle, DeviceIdInfo& info, PortChannel& channel) {
  const PortOperations* operations = channel.operations;
  if (!operations) return 0;
  int found = 0;
  for (int round = 0; round < 2; ++round) {
    DWORD length = 0;
    BOOL ok = operations->device_id(handle, channel.device_id, kDeviceIdBytes - 1, &length);
    if (!ok || length == 0) {
      Sleep(100);
      length = 0;
      ok = operations->device_id(handle, channel.device_id, kDeviceIdBytes - 1, &length);
    }
    if (!ok || length == 0) return 0;
    length = std::min<DWORD>(length, kDeviceIdBytes - 1);
    channel.device_id[length] = '\0';
    found = ParseDeviceId(channel.device_id, length, info);
    const bool needs_state = channel.model_flags & kFlagNeedsState;
    if ((found & kFoundModel) && (!needs_state || (found & kFoundState))) return 1;
  }
  return (found & kFoundModel) ? 1 : 0;
}

bool OpenWithRetry(PortChannel& channel, const char* port_name, const char* printer_name, HANDLE* handle) {
  const DWORD limit = channel.kind == kKindFirewire ? 6000 : 1000;
  const DWORD start = GetTickCount();
  for (int tries = 1;; ++tries) {
    if (channel.operations->open(port_name, handle, printer_name)) return true;
    const DWORD error = GetLastError();
    Sleep(100);
    if (tries >= 2 && GetTickCount() - start >= limit) {
      SetLastError(error);  // why the last open failed
      return false;
    }
  }
}

int32_t PollOnce(PortChannel& channel, uint8_t* reply, DWORD* reply_length, int mode, const char* port_name,
                 const char* printer_name, StatusRegistry& registry) {
  *reply_length = 0;
  uint8_t pre_reply[kReplyBufferBytes];
  int32_t usable;
  {
    trsm::platform::RegistryBatch batch;  // its reads share one snapshot
    usable = CheckPortUsable(channel.model_flags, port_name, printer_name,
                           &channel.printer_missing_since, channel.kind, registry);
  }
  for (;;) {
    Pass pass;
    if (usable != kCodeNone) {
      pass.code = usable;
    } else if (!channel.operations) {
      pass.code = kCodeCannotMonitor;  // a kind without operations is never polled
    } else {
      pass = RunPass(channel, mode, port_name, printer_name, registry, reply, reply_length, pre_reply);
      if (pass.closing_written) return kCodeNone;
    }
    int32_t code = ResultOf(channel, pass, mode, reply, reply_length, pre_reply);
    if (!Adjust(channel, code, mode)) return code;
    *reply_length = 0;  // a silent IEEE 1394 port: round again at once, from the open
  }
}

}  // namespace trsm::portcom
