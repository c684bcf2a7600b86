// Error diffusion with level-dependent coefficients (method 5): four weights
// and a threshold shift per input level, tiled byte noise, k fractional bits
// where every weight set sums to 2^k, serpentine by line parity.
#pragma once

#include "htone_internal.h"
#include "level_table.h"

#include <cstdint>

namespace trsm::htone {

struct LcCoefficients {
  int8_t shift;
  uint8_t w[4];  // next on the path, below, below one behind, below two behind
  uint8_t unused;
  uint16_t carry_table;  // the work's carry span for w[0]
  const struct LcSpanEntry* spans;  // that span, once the spans exist
};
static_assert(sizeof(LcCoefficients) == 16);

// The carry to the next pixel, w0 x (V - the level entry's value), is
// w0 x (s - value) + w0 x D for s = V - D, and the first term depends on s
// alone: a span per distinct w0 holds it for every s from kLcSpanFirst on,
// with the level entry of s, once for non-zero inputs and once (after
// them) for zero inputs, which take level entry 0. The carry then reaches
// the next pixel's s by one look-up, one add and one shift; an s outside
// the span takes the level table and the products.
inline constexpr int32_t kLcSpanFirst = -512;
inline constexpr int32_t kLcSpanEntries = 1536;

struct LcSpanEntry {
  int32_t carry;  // w0 x (s - value)
  int16_t value;  // of the level entry
  uint8_t code;
  uint8_t unused;
};
static_assert(sizeof(LcSpanEntry) == 8);

// A record as the kernels read it, in 32-bit fields that multiply straight
// from memory.
struct LcRecord {
  int32_t shift;
  int32_t w[4];
  const LcSpanEntry* span;  // the carry span's entry for s = 0, of non-zero inputs
};
static_assert(sizeof(LcRecord) == 32);

// What the kernels take from an input byte.
struct LcInput {
  int64_t tone;         // the toned value, k fractional bits, as wide as an index
  int64_t span_offset;  // 0, or kLcSpanEntries: the zero-input half of the span
  uint32_t index_mask;  // of the level index: 0 for a zero byte, which takes entry 0
  uint32_t unused;
};
static_assert(sizeof(LcInput) == 24);

struct LcWork;

// One segment; `errors` addresses column 0 of the error line.
using LcKernelFn = void (*)(const LcWork& work, const uint8_t* in, uint8_t* out, int32_t count,
                            int32_t first_column, int32_t line, int32_t step, int16_t* errors);

// Followed in its block by the error line: error_line_length 16-bit values,
// entry j for column j - 2, errors scaled by 2^k.
struct LcWork {
  LcKernelFn kernels[2];  // even lines (right to left), odd lines (left to right)
  int32_t error_line_length;
  int32_t lines_per_band;
  int32_t last_line;
  int32_t tone[256];  // tone curve with k fractional bits
  int32_t noise_width;
  int32_t noise_height;
  int8_t* noise;  // its own block, width x height
  HtLevelEntry levels[kLevelEntries];
  int16_t k;
  int16_t fraction_mask;
  LcCoefficients coefficients[256];
  int32_t carry_spans;
  LcSpanEntry* spans;  // its own block: per distinct w0, the span for non-zero and for zero inputs
  // The records by every average level the tone curve can make, each the
  // record of that level held to 0..255, so the kernels need not hold it.
  int32_t average_first;
  LcRecord* records_by_average;  // its own block
  LcInput inputs[256];
  // The noise of the columns of the current call, one byte per column,
  // filled from the line's noise row before each call.
  int8_t* noise_line;  // its own block, maximum line width + noise width
};

inline int16_t* ErrorLineOf(LcWork& work) { return reinterpret_cast<int16_t*>(&work + 1); }

int LcInit(const HtComponentSetup* setup, void** work);
int LcBinary(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step,
             void** work);
int LcRelease(void** work);

}  // namespace trsm::htone
