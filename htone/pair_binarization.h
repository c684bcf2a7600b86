// Light and dark ink pairs binarized together (method 6, component
// interface only): each ink of the pair runs its own level-dependent error
// diffusion, but the codes of both are chosen in one step from a grid over
// the pair of corrected values, after a shift looked up by their combined
// density.
#pragma once

#include "htone_internal.h"

#include <cstdint>

namespace trsm::htone {

inline constexpr int32_t kPairRecord = 0;     // the work slot of the pair's first component
inline constexpr int32_t kPairFollower = 1;   // the work slot of its second component
inline constexpr int kNearestPointEntries = 512;  // values -128 .. 383
inline constexpr int kSeparationEntries = 512;    // combined density 0 .. 511
inline constexpr int kPairErrorMargin = 5;        // columns -2, -1 and width .. width + 2
inline constexpr int kMaxRangeValue = 256;        // largest n of the thresholds and errors
// The held cell steps cover grid values this far beyond both ends of the
// nearest-point maps; values beyond them are held first, which is rare.
inline constexpr int kHeldStepMargin = 1024;
inline constexpr int kHeldStepEntries = kNearestPointEntries + 2 * kHeldStepMargin;

// What one ink of the pair keeps.
struct PairInk {
  int32_t component;
  int32_t noise_width;
  int32_t noise_height;
  int8_t* noise;  // its own block, width x height, row by row
  int32_t k;      // every weight set sums to 2^k
  uint8_t weights[256][4];  // by input level: next, below, one behind, two behind
  int32_t range_value;      // n
  int16_t thresholds_and_errors[2 * kMaxRangeValue + 1];
  int32_t clamp_low;   // v[0] + 128
  int32_t clamp_high;  // v[2n] + 128
  uint8_t nearest[kNearestPointEntries];  // grid index of the value e - 128
  // The cell step (nearest grid index times the cell stride of its axis)
  // of every grid value -kHeldStepMargin .. 511 + kHeldStepMargin (entry
  // q + kHeldStepMargin) held to clamp_low .. clamp_high, so that the
  // kernels need not hold it.
  uint16_t held_cell_step[kHeldStepEntries];
  int32_t fraction_bits;  // t
  int32_t fraction_mask;  // 2^t - 1
  int32_t tone[256];      // tone curve with t fractional bits
  int32_t error_shift;    // t - k
  int16_t* errors;        // column 0 of its error line (columns -2 .. width + 2)
  // The weights by every average level two toned values can make, each
  // those of its level held to 0 .. 255, so the kernels need not hold it.
  int32_t average_first;
  const uint8_t (*weights_by_average)[4];  // its own block
  // The noise of the columns of the current call, filled from the line's
  // noise row before each call.
  int8_t* noise_line;  // its own block, maximum line width + noise width
};

// A grid cell as the kernels read it: both codes (replicated) and the
// reconstruction values of their levels.
struct PairCell {
  uint8_t codes[2];
  int16_t values[2];
  int16_t unused;
};
static_assert(sizeof(PairCell) == 8);

struct PairWork;

// Columns lo .. hi - 1 of both inks; in[i] and out[i] for the first (0)
// and second (1) ink, inputs addressing column 0.
using PairKernelFn = void (*)(PairWork& work, const uint8_t* const (&in)[2], uint8_t* const (&out)[2], int32_t lo,
                              int32_t hi, int32_t line, int32_t step);

// The pair record, followed in its block by the two error lines.
struct PairWork {
  int32_t marker;  // kPairRecord
  PairKernelFn kernels[2];  // direction 0 (right to left), direction 1 (left to right)
  int32_t max_line_width;
  int32_t lines_per_band;  // -1: never cleared (matrix-export mode)
  int32_t last_line;
  int32_t bytes_per_pixel;  // of the last call; -128 before the first
  int32_t output_bits;
  int16_t pattern_length;
  int16_t pattern[4];
  int32_t separation_count;
  int8_t separation[kSeparationEntries];
  // The shifts by every combined density the toned values can make, each
  // that of its density held to 0 .. 511.
  int32_t density_first;
  int8_t* separation_by_density;  // its own block
  int32_t grid_axes;
  int32_t grid_counts[2];  // c0, c1
  uint8_t* grid_codes;     // its own block: 2 x c0 x c1 codes, replicated for the output bits
  PairCell* cells;         // its own block: c0 x c1 cells, the codes with their values
  PairInk inks[2];
};

int PairComponentInit(int32_t component, const HtCommonSetup* common, const HtComponentMode* modes, void** work);
int PairComponentBinary(const uint8_t* const* in_lines, uint8_t* const* out_lines, int32_t* ends, int32_t* starts,
                        int32_t line, int32_t step, void** work);
int PairRelease(void** work);

// The kernel for 1, 2 or 4 output bits per pixel, a direction and the
// inks' fraction bits and error shifts.
PairKernelFn SelectPairKernel(int32_t bits, int direction, const PairInk (&inks)[2]);

}  // namespace trsm::htone
