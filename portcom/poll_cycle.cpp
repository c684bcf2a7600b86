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

// Step 4: the device ID and what it says; 0 when the cycle may go on.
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

}  // namespace

void AssignKind(PortChannel& channel, int32_t kind) {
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
    Sleep(100);
    if (tries >= 2 && GetTickCount() - start >= limit) return false;
  }
}

int32_t PollOnce(PortChannel& channel, uint8_t* reply, DWORD* reply_length, int mode, const char* port_name,
                 const char* printer_name, StatusRegistry& registry) {
  *reply_length = 0;
  const uint32_t flags = channel.model_flags;
  const PortOperations* operations = channel.operations;
  uint8_t pre_reply[kReplyBufferBytes];
  DWORD pre_reply_length = 0;
  int acknowledge = -1;
  DWORD write_time = 0;

  int32_t code = CheckPortUsable(flags, port_name, printer_name, &channel.printer_missing_since, channel.kind,
                                 registry);
  if (code != kCodeNone || !operations) {
    if (code == kCodeNone) code = kCodeCannotMonitor;  // a kind without operations is never polled
  } else {
    for (;;) {
      HANDLE handle = INVALID_HANDLE_VALUE;
      bool written = false;
      pre_reply_length = 0;
      acknowledge = -1;
      // Steps 2 to 7, once; a IEEE 1394 port that keeps silent runs them again.
      bool open = operations->open(port_name, &handle, printer_name);
      if (!open && (channel.kind == kKindParallel || (mode == kModeListQuery && channel.kind == kKindFirewire)))
        open = OpenWithRetry(channel, port_name, printer_name, &handle);
      if (!open) {
        code = kCodeOpenFailed;
      } else {
        if (mode != kModeClosing) registry.EnsurePortKey(port_name, channel);
        code = CheckDeviceId(channel, handle);
      }
      if (open && code == kCodeNone && mode == kModeClosing) {
        const ClosingCommand& command = (flags & kFlagPreRead) ? kClosingCommandDf : kClosingCommandNl;
        DWORD count = 0;
        if (!operations->write(handle, command.data(), static_cast<DWORD>(command.size()), &count,
                               kWriteOneAttempt, &channel.abort)) {
          code = kCodeOpenFailed;
        } else {
          if (channel.kind == kKindFirewire) operations->end_transfer(handle);
          operations->close(handle);
          return kCodeNone;
        }
      } else if (open && code == kCodeNone) {
        const bool write_request = channel.reply_complete == 0 &&
                                   (channel.kind != kKindParallel || channel.parallel_wait_since == 0);
        bool write_failed = false;
        if (write_request) {
          if (flags & kFlagPreRead) {
            DWORD length = 0;
            if (operations->read(handle, pre_reply, kReplyReadBytes, &length, flags) && length > 0)
              pre_reply_length = length;
          }
          const int write_mode =
              mode == kModeListQuery || channel.kind == kKindFirewire ? kWriteOneAttempt : kWriteThreeAttempts;
          DWORD count = 0;
          if (!operations->write(handle, channel.request, channel.request_length, &count, write_mode,
                                 &channel.abort)) {
            write_failed = true;
            if (channel.kind == kKindFirewire && pre_reply_length == 0) {
              DWORD length = 0;
              if (operations->read(handle, reply, kReplyReadBytes, &length, flags) && length > 0) {
                acknowledge = Acknowledge(channel, reply, length);
                *reply_length = length;
              }
            }
            code = kCodeNoReply;
          } else {
            written = true;
            write_time = NowTick();
          }
        }
        if (!write_failed) {
          code = kCodeNoReplyData;
          const int attempts =
              channel.reply_complete == 0 && (channel.kind == kKindUsb || channel.kind == kKindFirewire) ? 3 : 1;
          for (int attempt = 0; attempt < attempts && channel.abort == 0; ++attempt) {
            DWORD length = 0;
            if (!operations->read(handle, reply, kReplyReadBytes, &length, flags)) break;
            if (length > 0) {
              code = kCodeReply;
              *reply_length = length;
              break;
            }
            if (attempt + 1 < attempts) Sleep(kReadPauseMs);
          }
        }
      }
      // Step 7: close.
      if (written && channel.kind == kKindFirewire) operations->end_transfer(handle);
      if (open) operations->close(handle);

      // Step 8: the result rules.
      bool final_rules = true;
      if (code == kCodeNoReply && pre_reply_length > 0) {
        std::memcpy(reply, pre_reply, pre_reply_length);
        *reply_length = pre_reply_length;
        code = kCodeReply;
        final_rules = false;
      } else if (code == kCodeNoReply && (acknowledge == 1 || acknowledge == 2)) {
        if (acknowledge == 1) channel.reply_complete = 1;
        code = kCodeReply;
        final_rules = false;
      }
      if (final_rules) {
        if (code == kCodeReply) {
          const bool has_heads = *reply_length > 2 && Contains(reply + 2, *reply_length - 2, "CHD:");
          if (!(channel.reply_complete == 0 && (flags & kFlagPreRead) && !has_heads)) channel.reply_complete = 1;
        } else if (code == kCodeNoReplyData) {
          if (pre_reply_length > 0) {
            std::memcpy(reply, pre_reply, pre_reply_length);
            *reply_length = pre_reply_length;
            code = kCodeReply;
          } else if (channel.reply_complete == 1) {
            // nothing new from a printer that has already answered
          } else if (channel.kind == kKindParallel) {
            const DWORD since = channel.parallel_wait_since;
            if (since == 0) {
              channel.parallel_wait_since = write_time ? write_time : NowTick();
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
          if (code == kCodeOpenFailed && channel.kind == kKindFirewire && mode == kModeWorker)
            channel.open_failure_count = 0;
          ForgetReply(channel);
        }
      }
      if (code == kCodeReply) reply[*reply_length] = '\0';

      // Step 9: final adjustments.
      if (code == kCodeNoDeviceId && channel.kind == kKindUsb && (flags & kFlagOfflineWithoutId))
        code = kCodeUsbOffline;
      if (code != kCodeParallelWaiting) channel.parallel_wait_since = 0;
      if (code != kCodeFirewireRetry) channel.open_failure_count = 0;
      if (code == kCodeNoReplyData && channel.kind == kKindFirewire && mode == kModeWorker) {
        if (channel.no_reply_count >= 2) {
          channel.no_reply_count = 0;
          channel.reply_complete = 0;
          continue;  // at once, from the open
        }
        ++channel.no_reply_count;
      } else {
        channel.no_reply_count = 0;
      }
      return code;
    }
  }
  // Not usable: step 8 and 9 for a cycle that opened nothing.
  if (code != kCodeWait && code != kCodeBusy && code != kCodeParallelWaiting) ForgetReply(channel);
  if (code == kCodeNoDeviceId && channel.kind == kKindUsb && (flags & kFlagOfflineWithoutId)) code = kCodeUsbOffline;
  channel.parallel_wait_since = 0;
  channel.open_failure_count = 0;
  channel.no_reply_count = 0;
  return code;
}

}  // namespace trsm::portcom
