// The level tables of the threshold-modulated and coefficient-table error
// diffusions: one entry per value a = -384 .. 639, found at index a & 1023
// (negative values in the upper part), with the output code and the
// level's reconstruction value on the 0..255 scale.
#pragma once

#include <cstdint>

namespace trsm::htone {

inline constexpr int kLevelEntries = 1024;
inline constexpr int kLevelIndexMask = kLevelEntries - 1;

struct HtLevelEntry {
  uint8_t code;   // the level replicated into every slot of a byte
  int16_t value;  // reconstruction value
};

// The uniform table for `levels` levels (2 .. 2^bits) at `bits` per pixel.
void BuildUniformLevels(int32_t levels, int32_t bits, HtLevelEntry (&table)[kLevelEntries]);

// Double horizontal resolution, 2-bit codes: with `variant_one` one dot
// (10) from 128; otherwise one dot from 64 and two (11) from 192.
void BuildDoubleResLevels(bool variant_one, HtLevelEntry (&table)[kLevelEntries]);

}  // namespace trsm::htone
