// Building the quantization tables. The uniform table spreads `levels`
// levels evenly over 0..255 (the first (256 - L) mod 2(L - 1) steps one wider),
// with a dead zone above the top level and negative sums below it; the level
// swap then trades the errors of values near levels 1 and 2.
#include "ed_table.h"

#include <algorithm>

namespace trsm::htone {
namespace {

int16_t Saturate16(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX)); }

// The level in every b-bit slot of a byte: x 0xFF, 0x55 or 0x11.
uint8_t ReplicatedCode(int32_t level, int32_t bits) {
  const uint32_t slot_mask = (1u << bits) - 1;
  return static_cast<uint8_t>((uint32_t(level) & slot_mask) * (0xFFu / slot_mask));
}

struct UniformShape {
  int32_t h;      // half a level step
  int32_t g0;     // steps that are one wider
  int32_t upper;  // indices above stand for negative sums
  int32_t top;    // indices above are past the top level
};

UniformShape ShapeOf(int32_t levels) {
  UniformShape shape;
  shape.h = ((256 - levels) / 2) / (levels - 1);
  shape.g0 = (256 - levels) % (2 * (levels - 1));
  shape.upper = 511 - shape.h - (shape.g0 != 0 ? 1 : 0);
  shape.top = shape.h + 255;
  return shape;
}

// The values an error of level 1 is compared with, in order; an error may
// match several of them in turn, each test seeing what the last one left.
constexpr int32_t kSwapTests[7] = {-20, -10, -5, 0, 5, 10, 20};

// Level 1 -> 2: the replacement error for test k.
int32_t SwapFromLevelOne(int k, int32_t i, int32_t u) {
  constexpr int32_t kAddends[7] = {-39, -19, -9, 1, 11, 21, 41};
  return u - i + kAddends[k];
}

// Level 2 -> 1: the replacement error for test k.
int32_t SwapFromLevelTwo(int k, int32_t i, int32_t u, int32_t g0) {
  switch (k) {
    case 0: return (i + 20) / 2 + u - 19;
    case 1: return (i + 10) / 2 + u - 9;
    case 2: return (i + 5) / 2 + u - 4;
    case 3: return (g0 != 0 ? 1 : 0) + i / 2;
    case 4: return (i - 5) / 2 + u + 6;
    case 5: return (i - 10) / 2 + u + 11;
    default: return (i - 20) / 2 + u + 21;
  }
}

// Applies the chained tests of one level; true when any fired.
template <class Replacement>
bool RunSwapTests(int32_t& s, Replacement replacement) {
  bool fired = false;
  for (int k = 0; k < 7; ++k) {
    if (s == kSwapTests[k]) {
      s = replacement(k);
      fired = true;
    }
  }
  return fired;
}

void SwapLevels(int32_t i, int32_t g0, int32_t& level, int32_t& s) {
  const int32_t u = g0 == 0 ? -1 : 0;
  if (level == 1 && RunSwapTests(s, [&](int k) { return SwapFromLevelOne(k, i, u); })) level = 2;
  if (level == 2 && RunSwapTests(s, [&](int k) { return SwapFromLevelTwo(k, i, u, g0); })) level = 1;
}

}  // namespace

HtQuantEntry MakeQuantEntry(int32_t t, int32_t level, int32_t bits) {
  HtQuantEntry entry;
  entry.e7 = Saturate16(7 * t);
  entry.e5 = Saturate16(5 * t);
  entry.e3 = static_cast<int16_t>(Saturate16(3 * t) & ~1);
  entry.e1 = static_cast<int16_t>(t);
  entry.code = ReplicatedCode(level, bits);
  return entry;
}

void BuildUniformTable(int32_t levels, int32_t bits, bool level_swap, HtQuantEntry (&table)[kQuantEntries]) {
  const UniformShape shape = ShapeOf(levels);
  int32_t g = shape.g0;
  int32_t next = shape.h;  // the index after which the next level starts
  int32_t level = 0;
  int32_t r = 0;           // the reconstruction of the current level
  for (int32_t i = 0; i < kQuantEntries; ++i) {
    if (i > shape.top) {
      level = 0;
      r = i > shape.upper ? 512 : i;
    } else if (i > next) {
      ++level;
      r = next + shape.h + 1 + (g != 0 ? 1 : 0);
      next = next + 2 * shape.h + 1 + (g != 0 ? 1 : 0);
      if (g != 0) --g;
    }
    int32_t t = i - r;
    int32_t entry_level = level;
    if (level_swap && levels >= 4 && i <= shape.top) SwapLevels(i, shape.g0, entry_level, t);
    table[i] = MakeQuantEntry(t, entry_level, bits);
  }
}

void BuildDoubleResTable(bool variant_one, HtQuantEntry (&table)[kQuantEntries]) {
  constexpr int32_t kNoDot = 0, kOneDot = 2, kTwoDots = 3;  // 2-bit codes 00, 10, 11
  for (int32_t i = 0; i < kQuantEntries; ++i) {
    int32_t level;
    int32_t t;
    if (variant_one) {
      if (i < 128) level = kNoDot, t = i;
      else if (i < 384) level = kOneDot, t = i - 255;
      else level = kNoDot, t = i - 512;
    } else {
      if (i < 64) level = kNoDot, t = i;
      else if (i < 192) level = kOneDot, t = i - 128;
      else if (i <= 318) level = kTwoDots, t = i - 255;
      else if (i < 448) level = kNoDot, t = 0;
      else level = kNoDot, t = i - 512;
    }
    table[i] = MakeQuantEntry(t, level, 2);
  }
}

}  // namespace trsm::htone
