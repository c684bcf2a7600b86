// The short messages to the language monitor (smtolm, COMtolm) and the
// driver message (smtodrv). Little-endian.
//
// Short message, plain form (9 bytes):   9, type, 0, 0, then one 0 byte.
// Short message, data form (8 + n bytes): 8 + n, type, 0, n, then the n data bytes.
// Driver message (4 bytes):              1610, 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace trsm::mailslot {

inline constexpr size_t kPlainShortMessageBytes = 9;
inline constexpr size_t kShortMessageHeaderBytes = 8;

std::array<uint8_t, kPlainShortMessageBytes> EncodeShortMessage(int16_t type);

// The data form into the start of `out`; answers its bytes, or nothing (and
// `out` untouched) when it would exceed `limit` bytes (at most 1024) or `out`.
std::optional<size_t> EncodeShortMessageWithData(int16_t type, std::span<const uint8_t> data,
                                                 std::span<uint8_t> out, size_t limit);

struct ShortMessage {
  int16_t type = 0;
  std::span<const uint8_t> data;  // empty for the plain form
};

// Either form, without reading past `message`: refused when it is shorter
// than the header or its count n points beyond it.
std::optional<ShortMessage> DecodeShortMessage(std::span<const uint8_t> message);

inline constexpr uint16_t kDriverMessageCode = 1610;
std::array<uint8_t, 4> EncodeDriverMessage();

}  // namespace trsm::mailslot
