// Table-driven error diffusion (methods 2 and 3): the work block of a
// component and the method's operations.
#pragma once

#include "ed_table.h"
#include "htone_internal.h"

#include <cstdint>

namespace trsm::htone {

inline constexpr int kDirectionPatternLength = 4;
inline constexpr int kErrorLineMargin = 4;  // two columns on each side of the line
inline constexpr int kToneShift = 19;       // see EdKernelTables

// The kernels' form of the quantization table and tone curve. A toned value
// plus its errors is only ever used through its low 13 bits (fraction and
// 9-bit table index), so the kernels carry it shifted left by 19 in a 32-bit
// word: the 16-bit wrap-around comes for free and the table index is a
// single shift (>> 23).
struct EdKernelEntry {
  int16_t e1;
  int16_t e3;
  int16_t e5;
  uint8_t code;
  uint8_t unused;
};
static_assert(sizeof(EdKernelEntry) == 8);

struct EdKernelTables {
  uint32_t tone[256];                // tone curve << 19
  uint32_t carry[kQuantEntries];     // e7 << 19
  EdKernelEntry entries[kQuantEntries];
};

struct EdWork;

// One line segment: `count` pixels from column `first_column`, input bytes
// `step` apart; `error_line` addresses column -2.
using EdKernelFn = void (*)(const EdWork& work, const uint8_t* in, uint8_t* out, int32_t count,
                            int32_t first_column, int32_t step, int16_t* error_line);

// Followed in its block by the error line: error_line_length 16-bit values,
// entry j for column j - 2.
struct EdWork {
  EdKernelFn kernels[2];  // direction 0 (right to left), direction 1 (left to right)
  int32_t error_line_length;
  int32_t lines_per_band;  // -1: never cleared (matrix-export mode)
  int32_t last_line;
  int16_t pattern_length;
  int16_t pattern[kDirectionPatternLength];  // direction by line number mod 4
  HtQuantEntry table[kQuantEntries];
  int16_t tone_curve[256];
  EdKernelTables prepared;
};

inline int16_t* ErrorLineOf(EdWork& work) { return reinterpret_cast<int16_t*>(&work + 1); }

// The direction pattern of a component (0 = right to left).
const int16_t* DirectionPattern(int component);

// The output depth and level count every line method accepts.
bool ValidBitsAndLevels(int32_t bits, int32_t levels);

// Lines per band of an error-diffusion component: -1 (never cleared) in
// matrix-export mode; halftone kind 256 is refused.
int LinesPerBand(const HtComponentSetup& setup, int32_t& lines_per_band);

// The error is kept from the line before, and across a band boundary from
// the band's last line to line 0 of the next; any other jump clears it,
// unless nothing is ever cleared (lines per band -1).
bool KeepsErrorLine(int32_t last_line, int32_t lines_per_band, int32_t line);

// Whether the job prints at double horizontal resolution: equal vertical
// resolutions and twice the input's horizontal resolution on output.
bool IsDoubleHorizontalResolution(const HtComponentSetup& setup);

int EdInit(const HtComponentSetup* setup, void** work);
int EdBinary(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step,
             void** work);
int EdRelease(void** work);

// The kernels for 1, 2 or 4 output bits per pixel and a direction.
EdKernelFn SelectEdKernel(int32_t bits, int direction);
// Fills `prepared` from the table and tone curve.
void PrepareKernelTables(const HtQuantEntry (&table)[kQuantEntries], const int16_t (&tone_curve)[256],
                         EdKernelTables& prepared);

}  // namespace trsm::htone
