// The status monitor's end of the channels: what it sends to the port
// service, the language monitor and the printer driver, and how it reads
// its two incoming slots (COMtosm and lmtosm).
//
// The per-port senders take the language monitor's name for the port: the
// caller looks its printer key up in its printer list and passes that
// entry's port (or, for types 769 and 770 and unknown keys, the key itself);
// a caller that finds no entry where the message needs one sends nothing.
// Every sender answers whether the message was written; a slot that does not
// exist drops the message.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace trsm::mailslot {

inline constexpr size_t kMonitorReadBytes = 1024;

// A message record to smtoCOM: string 1 the driver, string 2 the port,
// item 3 the monitoring request block (or nothing), built in a zeroed
// 524-byte buffer. A record that would not fit that buffer is not sent.
// (Starting the port service first, for type 1, is the caller's part.)
bool SendToPortService(int16_t type, std::string_view driver, std::string_view port,
                       std::span<const uint8_t> block);

// The 9-byte short message to <port>\smtolm.
bool SendToLangmon(int16_t type, std::string_view port);

// The data form to <port>\smtolm; not sent when it would exceed 524 bytes.
bool SendToLangmonWithData(int16_t type, std::span<const uint8_t> data, std::string_view port);

// The 4-byte driver message to <port>\smtodrv (opened sharing reads and writes).
bool SendToDriver(std::string_view port);

// The type a COMtosm record carries when the status monitor hands it to the
// analysis: 1 becomes 0x1000 (a status text); 257 and 258 become 0x10C when
// the model's row selects the alternative off-line code, else 0x101; 259
// becomes 0x101, 260 0x11F, 261 0x11E, 262 0x108, 263 0x115, 264 0x116,
// 269 0x117; 265 and 268 stay. Any other type (769 and 770 among them) is
// dropped: nothing.
std::optional<int16_t> AnalysisType(int16_t type, bool alternative_offline);

// Read the next message of COMtosm / lmtosm into `buffer` (zeroed here):
// 0 when none waits, else 1 with at most 1024 bytes of it.
int ReadStatusSlot(HANDLE com_to_sm, std::span<uint8_t, kMonitorReadBytes> buffer);
int ReadLangmonSlot(HANDLE lm_to_sm, std::span<uint8_t, kMonitorReadBytes> buffer);

}  // namespace trsm::mailslot
