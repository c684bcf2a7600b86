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
  uint16_t carry_table;    // the work's carry table for w[0]
  const int32_t* carries;  // that table, once the tables exist
};
static_assert(sizeof(LcCoefficients) == 16);

// The kernels take the carry to the next pixel as w0 x V - w0 x (the level
// entry's value), with the second product read from a table per distinct
// w0, so that the multiplication runs beside the level look-up instead of
// after it.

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
  int32_t carry_tables;
  int32_t* carries;  // its own block: per table, w0 x the value of every level entry
  // The records by every average level the tone curve can make, each the
  // record of that level held to 0..255, so the kernels need not hold it.
  int32_t average_first;
  LcCoefficients* records_by_average;  // its own block
  // The noise of the columns of the current call, one byte per column,
  // filled from the line's noise row before each call.
  int8_t* noise_line;  // its own block, maximum line width + noise width
  int32_t kernel_bits;  // output bits of the kernels: 2 at double resolution
};

inline int16_t* ErrorLineOf(LcWork& work) { return reinterpret_cast<int16_t*>(&work + 1); }

int LcInit(const HtComponentSetup* setup, void** work);
int LcBinary(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step,
             void** work);
int LcRelease(void** work);

}  // namespace trsm::htone
