// Error diffusion with modulated threshold (method 4): the weights and path
// of table-driven error diffusion, a plain level table, and a threshold
// shifted by the pattern of the last codes on the line and tiled noise.
#pragma once

#include "ed_method.h"
#include "level_table.h"

#include <cstdint>

namespace trsm::htone {

// Errors are held to -256 .. 255; the kernels form their multiples 7a, 5a,
// 3a with its lowest bit cleared, and a directly (the carry, 7a, from the
// level span's entry, unless the error had to be held).
inline constexpr int kModErrorFirst = -256;
inline constexpr int kModErrorEntries = 512;

struct ModSpanEntry;

// What the history of the last codes decides: the threshold shift, as the
// level span's entry for a shifted value of 0, the carry's correction for
// that place, and whether the next noise value is added (1) or not (0);
// and the history row that this history leaves for the next code.
struct ModHistoryEntry {
  const ModSpanEntry* row;               // the span moved by the shift
  const ModHistoryEntry* next_row;       // the entries the next code chooses among
  int32_t carry_adjust;                  // -7 x the place of row in the span
  int32_t adds_noise;
};
static_assert(sizeof(ModHistoryEntry) == 24);

// An entry of the level span: the level's value and code, the carry the
// entry makes (7 x (its place - the value), in the top 16 bits, before
// the row's correction), and the byte step into a history row that the
// code takes on either direction's lines.
struct ModSpanEntry {
  uint64_t carry_base;
  int16_t value;
  uint8_t code;  // replicated into every slot
  uint8_t unused;
  // [0] left-to-right lines add the code at the bottom, [1] right-to-left
  // lines add it in the top bits.
  uint16_t history_step[2];
};
static_assert(sizeof(ModSpanEntry) == 16);

struct ModWork;

// One segment; `errors` addresses column 0 of the error line.
using ModKernelFn = void (*)(const ModWork& work, const uint8_t* in, uint8_t* out, int32_t count,
                             int32_t first_column, int32_t line, int32_t step, int16_t* errors);

// Followed in its block by the error line (entry j for column j - 2).
struct ModWork {
  ModKernelFn kernels[2];  // direction 0 (right to left), direction 1 (left to right)
  int32_t error_line_length;
  int32_t lines_per_band;
  int32_t last_line;
  int16_t tone_curve[256];
  int16_t pattern_length;
  int16_t pattern[kDirectionPatternLength];
  int32_t noise_width;
  int32_t noise_height;
  int16_t* noise;  // its own block, width x height, row by row
  HtLevelEntry levels[kLevelEntries];
  int16_t shifts[2][256];    // [0] left-to-right lines, [1] right-to-left lines
  int16_t switches[2][256];  // the same order; 0 adds noise
  ModHistoryEntry by_history[2][256];  // shifts and switches together, for the kernels
  // The level table spread over every value that a shifted sum can take
  // with these shifts and this noise, each entry being the table's entry
  // for that value held to -384 .. 639: the kernels look it up without
  // holding the value first.
  int32_t span_first;
  int32_t span_entries;
  ModSpanEntry* level_span;  // its own block
  // Entry 0 of the level table (the only one a zero input byte takes) for
  // every shifted value -2048 .. 2047, so that zero and non-zero inputs
  // differ only in the row they look up.
  ModSpanEntry* zero_input_span;  // its own block
  int32_t kernel_bits;            // output bits of the kernels: 2 at double resolution
  uint64_t tone_high[256];   // the tone curve in the top 16 bits, for the kernels
};

inline int16_t* ErrorLineOf(ModWork& work) { return reinterpret_cast<int16_t*>(&work + 1); }

int ModInit(const HtComponentSetup* setup, void** work);
int ModBinary(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step,
              void** work);
int ModRelease(void** work);

}  // namespace trsm::htone
