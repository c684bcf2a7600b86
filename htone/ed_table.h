// The quantization tables of table-driven error diffusion. Every sum of a
// toned input value and its error, taken in whole levels as a 9-bit index
// (negative sums in the upper half), has one precomputed entry: the output
// level's code and the error shares that go to the neighbours.
#pragma once

#include <cstdint>

namespace trsm::htone {

inline constexpr int kQuantEntries = 512;

struct HtQuantEntry {
  int16_t e7;    // 7 x t: the next pixel on the path
  int16_t e5;    // 5 x t: the pixel below
  int16_t e3;    // 3 x t with its lowest bit cleared: one column behind, next line
  int16_t e1;    // t, the error in whole levels: two columns behind, next line
  uint8_t code;  // the level replicated into every slot of a byte
};

// The entry for error t at `level`, for `bits` output bits per pixel; the
// shares saturate to 16 bits.
HtQuantEntry MakeQuantEntry(int32_t t, int32_t level, int32_t bits);

// The uniform table for `levels` levels (2 .. 2^bits), with or without the
// swap of the first two levels' neighbourhoods (method 3, from 4 levels).
void BuildUniformTable(int32_t levels, int32_t bits, bool level_swap, HtQuantEntry (&table)[kQuantEntries]);

// The fixed double-horizontal-resolution tables (2-bit codes 00, 10, 11):
// D1 when `variant_one`, else D0.
void BuildDoubleResTable(bool variant_one, HtQuantEntry (&table)[kQuantEntries]);

}  // namespace trsm::htone
