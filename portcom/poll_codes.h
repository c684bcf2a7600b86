// The numbers of status polling: port kinds, the model flags that change
// how a port is polled, and the result codes of a poll cycle.
#pragma once

#include <cstdint>

namespace trsm::portcom {

// What kind of port a name is (ClassifyPort).
enum PortKind : int32_t {
  kKindParallelOverUsb = -1,  // a parallel-over-USB port name
  kKindUnknown = 0,
  kKindParallel = 1,
  kKindInfrared = 2,
  kKindUsb = 3,
  kKindFirewire = 5,
  kKindPrintServer = 6,       // a port of a network print server monitor
};

// Model flags of the monitoring request block that polling reads.
enum ModelFlag : uint32_t {
  kFlagNeedsState = 0x00000004,          // the device ID must carry STA; STA 32 reports 261
  kFlagPreRead = 0x00000008,             // read before writing; a reply is complete only with "CHD:"; closing "SSR=DF;"
  kFlagOfflineWithoutId = 0x00000080,    // parallel: 2456 within 5000 ms of a good ID; USB: 259 becomes 268
  kFlagUsbAllowed = 0x00080000,
  kFlagParallelOverUsbCode = 0x00100000, // a parallel-over-USB name reports 264 instead of 257
  kFlagInfraredCode = 0x00400000,        // infrared ports report 269 instead of 257
  kFlagUsbReadTwice = 0x00800000,        // USB: an empty or failed read is tried once more at once
  kFlagFirewireAllowed = 0x02000000,
  kFlagAnyModel = 0x80000000,            // do not compare the device ID's model
};

// Result codes of a poll cycle; those from 257 on travel to the status
// monitor as message types.
enum PollCode : int32_t {
  kCodeNone = 0,
  kCodeReply = 1,
  kCodeCannotMonitor = 257,
  kCodeOpenFailed = 258,
  kCodeNoDeviceId = 259,
  kCodeOtherModel = 260,
  kCodeModeNotMonitorable = 261,
  kCodeNoReply = 262,
  kCodeNotBidirectional = 263,
  kCodeParallelOverUsb = 264,
  kCodeBusy = 265,
  kCodeUsbOffline = 268,
  kCodeSerialOrInfrared = 269,
  kCodeParallelWaiting = 2454,  // parallel: request written, no reply yet, still within the grace time
  kCodeFirewireRetry = 2455,    // IEEE 1394: an open failure being retried
  kCodeWait = 2456,             // printer entry missing or device ID briefly unavailable
  kCodeNoReplyData = 2457,      // no reply data this time
};

// Registry codes beyond the poll codes: no longer monitored, and connected
// through the language monitor.
inline constexpr int32_t kCodeNoLongerMonitored = 1025;
inline constexpr int32_t kCodeThroughLangmon = 1026;

}  // namespace trsm::portcom
