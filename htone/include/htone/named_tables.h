// Look-up of the named tables that the halftoning methods read from
// validated table blocks. Each reader checks the table's shape (entry count,
// entry kinds, names of nested blocks, array type words and sizes) and the
// rules on its values; any breach is kInvalid. What the values mean belongs
// to the method that uses them.
#pragma once

#include <htone/table_block.h>

#include <array>
#include <optional>

namespace trsm::htone {

inline constexpr int kMaxCurves = 8;  // multi-component method
inline constexpr int kMaxGridAxes = 8;

// ---- Tone curves (main record) ----

struct ToneCurve {
  int32_t component = 0;
  int32_t middle = 0;   // the entry between the index and the minimum
  int32_t minimum = 0;
  int32_t maximum = 0;
  ArrayView values;     // 256 signed 16-bit values
};

// "HTTRC000": name, index, 0, minimum, maximum, 256 words (0x44000100).
Result<ToneCurve> ReadToneCurve(TableBlockView block);

// The curve of `component` in an "HTTCS000" block; none is kInvalid.
Result<ToneCurve> FindToneCurve(TableBlockView main, int component);

// All curves of an "HTTCS000" block under the multi-component method's rules:
// at most 8 curves, indices up to 8, zero middle values, curves that never
// decrease.
struct ToneCurveSet {
  int32_t count = 0;
  std::array<ToneCurve, kMaxCurves> curves{};
};
Result<ToneCurveSet> ReadToneCurveSet(TableBlockView main);

// ---- Dither matrix (component record of the dither methods) ----

struct DitherMatrix {
  int32_t width = 0;
  int32_t height = 0;
  int32_t planes = 0;
  int32_t adjustment_flag = 0;  // bit 31: lower thresholds >= 2048 by 16
  int32_t minimum = 0;
  int32_t maximum = 0;
  TableBlockView block;
  ArrayView Plane(int index) const;  // width x height 16-bit thresholds
};

inline constexpr uint32_t kDitherAdjustFlagEntry = 4;  // entry index of the adjustment flag

// "HTDTM000": p + 7 entries, minimum 0, maximum 4080, p planes of
// width x height 16-bit thresholds with bit 30 set.
Result<DitherMatrix> ReadDitherMatrix(TableBlockView block);

// ---- Noise, thresholds and errors ----

enum class NoiseElements { kWords, kBytes, kEither };

struct Noise {
  int32_t width = 0;
  int32_t height = 0;
  ArrayView values;  // width x height elements of 1 or 2 bytes
};

// "HTNOISE000": name, width, height, 0, the noise array whose type word is
// count | 0x44000000 (words) or count | 0x40000000 (bytes). A zero width or
// height is refused, since the noise is tiled by them.
Result<Noise> ReadNoise(TableBlockView block, NoiseElements elements);

struct WordTablePair {
  ArrayView first;   // 256 words, left-to-right lines
  ArrayView second;  // 256 words, right-to-left lines
};

// "HTTHRESHOLD000" or "HTERRISZERO000": name, 0, two arrays 0x44000100.
Result<WordTablePair> ReadWordTablePair(TableBlockView block, std::string_view name);

// "HTMDTBL000" (modulated-threshold error diffusion).
struct ModulationTables {
  Noise noise;
  WordTablePair threshold_shifts;
  WordTablePair noise_switches;
};
Result<ModulationTables> ReadModulationTables(TableBlockView block);

// ---- Coefficient tables ----

struct Coefficients {
  ArrayView offsets;      // 1, 0, 0, 1, -1, 1, -2, 1
  ArrayView weight_sets;  // four bytes per set
  int32_t set_count = 0;
  int32_t k = 0;          // every set sums to 2^k
  ArrayView level_sets;   // 256 bytes, each below set_count
};

// "HTEDCOF000" with weight sums 2^k, 1 <= k <= max_k.
Result<Coefficients> ReadCoefficients(TableBlockView block, int max_k);

// "HTTHRESHOLD001": name, 0, 256 bytes (0x40000100).
Result<ArrayView> ReadThresholdShifts(TableBlockView block);

// "HTEDCOFTBL000" (level-dependent coefficients): byte noise, k up to 8.
struct CoefficientTables {
  Noise noise;
  Coefficients coefficients;
  ArrayView threshold_shifts;
};
Result<CoefficientTables> ReadCoefficientTables(TableBlockView block);

// ---- Separation tables (multi-component method) ----

struct ThresholdsAndErrors {
  int32_t n = 0;     // 2..256
  ArrayView values;  // 2n + 1 strictly rising 16-bit values
};
Result<ThresholdsAndErrors> ReadThresholdsAndErrors(TableBlockView block);

struct BinGrid {
  bool present = false;  // false for "HTBINGRIDDUM000"
  int32_t axes = 0;
  ArrayView counts;      // points per axis
  ArrayView points;      // the points of each axis in turn
  ArrayView codes;       // axes x product of the counts
};
// "HTBINGRID000" or "HTBINGRIDDUM000".
Result<BinGrid> ReadBinGrid(TableBlockView block);

struct SeparationShifts {
  int32_t n = 0;
  ArrayView values;  // n x 256 bytes
};
// "HTTHRESHOLD002".
Result<SeparationShifts> ReadSeparationShifts(TableBlockView block);

struct SeparationTables {
  int kind = 0;              // 0: "HTEDSEPTBL000", 1: "HTEDSEPTBL001"
  uint8_t pair[2] = {};      // first and second component
  int32_t value = 0;         // kind 1: 0 with a grid and shifts, 1 without
  Noise noise;
  Coefficients coefficients;
  std::optional<ArrayView> threshold_shifts;  // kind 0
  ThresholdsAndErrors thresholds_and_errors;
  BinGrid grid;                               // kind 0, or kind 1 with value 0
  std::optional<SeparationShifts> shifts;     // kind 1 with value 0
};
// Either layout, with the multi-component method's rules: a pair of two
// components below 8 (type word exactly 2), noise of either element size,
// weight sums up to 2^6.
Result<SeparationTables> ReadSeparationTables(TableBlockView block);

}  // namespace trsm::htone
