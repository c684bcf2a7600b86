// The monitoring request block: item 3 of the status monitor's start and
// restart requests and of the list client's status query. It tells the port
// service how to poll one printer. Little-endian:
//
//   offset 0             uint16  block length: 25 + La + Lb + Lc (one more than the bytes after the fixed part)
//   offset 2             uint16  0
//   offset 4             uint32  poll interval in milliseconds
//   offset 8             uint32  the model's port and protocol flags
//   offset 12            uint32  0
//   offset 16            uint16  La, length of the printer name
//   offset 18            uint16  Lb, length of the model short name
//   offset 20            uint16  Lc, length of the status request command
//   offset 22            La + 1  printer name with its NUL
//   offset 23 + La       Lb + 1  model short name with its NUL
//   offset 24 + La + Lb  Lc      the status request command, written to the printer as it is
//
// The block takes 24 + La + Lb + Lc bytes, so the record that carries it has
// L3 = block length - 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace trsm::mailslot {

inline constexpr size_t kRequestFixedBytes = 22;
// The status monitor always asks for this interval.
inline constexpr uint32_t kMonitorPollIntervalMs = 2000;

struct MonitoringRequest {
  uint32_t poll_interval_ms = kMonitorPollIntervalMs;
  uint32_t flags = 0;
  std::string_view printer_name;
  std::string_view short_name;
  std::span<const uint8_t> command;
};

// Bytes the block takes, or nothing when a name holds a NUL or the block
// length would not fit its 16-bit field.
std::optional<size_t> RequestBlockBytes(const MonitoringRequest& request);

// Writes the block to the start of `out`; answers its bytes, or nothing
// (and `out` untouched) when RequestBlockBytes refuses it or `out` is too small.
std::optional<size_t> EncodeRequestBlock(const MonitoringRequest& request, std::span<uint8_t> out);

// Reads a block without reading past `block`. Refused: a block shorter than
// the fixed part, lengths that point beyond it, and names whose NUL is not
// where their length says. The length word is not relied on.
std::optional<MonitoringRequest> DecodeRequestBlock(std::span<const uint8_t> block);

}  // namespace trsm::mailslot
