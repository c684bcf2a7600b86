// Little-endian 16- and 32-bit fields of the mailslot layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace trsm::mailslot {

// Writes the low byte at `offset` and the high byte after it, so 0x1234 gives 34 12; `out` must
// hold offset + 2 bytes.
inline void PutU16(std::span<uint8_t> out, size_t offset, uint16_t value) {
  out[offset] = static_cast<uint8_t>(value);
  out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(std::span<uint8_t> out, size_t offset, uint32_t value) {
  // Byte i takes bits 8i to 8i+7: 0x01020304 is written 04 03 02 01.
  for (size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t GetU16(std::span<const uint8_t> in, size_t offset) {
  // The second byte is promoted to int before the shift, so it lands in bits 8 to 15.
  return static_cast<uint16_t>(in[offset] | in[offset + 1] << 8);
}

inline uint32_t GetU32(std::span<const uint8_t> in, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[offset + i]) << (8 * i);
  return value;
}

}  // namespace trsm::mailslot
