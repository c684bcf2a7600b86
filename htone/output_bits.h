// Packed output lines: column c of a line with b bits per pixel occupies
// bits c x b .. c x b + b - 1, counted from the most significant bit of
// byte 0.
#pragma once

#include <cstdint>

namespace trsm::htone {

// Clears the bits of `columns` columns from `first_column` and keeps every
// other bit, also inside the first and last byte. Nothing for columns <= 0.
inline void ClearColumns(uint8_t* line, int32_t first_column, int32_t columns, int32_t bits_per_pixel) {
  if (columns <= 0 || bits_per_pixel <= 0) return;
  int64_t first_bit = int64_t(first_column) * bits_per_pixel;
  const int64_t end_bit = first_bit + int64_t(columns) * bits_per_pixel;
  while (first_bit < end_bit) {
    const int64_t byte = first_bit / 8;
    const int in_byte_from = int(first_bit % 8);
    const int in_byte_to = end_bit - byte * 8 < 8 ? int(end_bit - byte * 8) : 8;
    // Bits in_byte_from .. in_byte_to - 1 of the byte, most significant first.
    const unsigned mask = (0xFFu >> in_byte_from) & ~(0xFFu >> in_byte_to);
    line[byte] = static_cast<uint8_t>(line[byte] & ~mask);
    first_bit = (byte + 1) * 8;
  }
}

}  // namespace trsm::htone
