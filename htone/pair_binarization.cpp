// Set-up and line calls of the light and dark ink pairs (method 6). The
// pair is named by the component array of the components' separation
// tables: the first component's work slot holds the pair record with the
// tables of both inks, the second's only a marker. A line call of the first
// component halftones both inks over the union of their ranges.
#include "pair_binarization.h"
#include "reference/plain_error_diffusion.h"
#include "reference/plain_pair_binarization.h"

#include "ed_method.h"

#include <htone/named_tables.h>

#include <paramdb/byte_order.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace trsm::htone {
namespace {

constexpr int32_t kNoBytesPerPixel = -128;
constexpr int32_t kMaxFractionBits = 8;  // t must stay below 9
constexpr int32_t kMaxCurveShift = 5;    // curve maxima 255 x 2^0 .. 255 x 2^5

TableBlockView ViewOfBlock(const uint8_t* block) { return TableBlockView({block, paramdb::LoadU32(block + 4)}); }

// The follower's slot: a marker alone.
struct PairMarker {
  int32_t marker;
};

// The first and second component that a separation table names, without
// reading the rest of it.
bool PairOf(const uint8_t* block, int32_t (&pair)[2]) {
  const TableBlockView view = ViewOfBlock(block);
  if (!view.Is("HTEDSEPTBL000") && !view.Is("HTEDSEPTBL001")) return false;
  auto components = view.ArrayAt(1);
  if (!components.ok() || components->type_word != 2) return false;
  pair[0] = int32_t(components->Unsigned(0));
  pair[1] = int32_t(components->Unsigned(1));
  return pair[0] < kComponents && pair[1] < kComponents;
}

// The component's place in the job and its output: a single component must
// be black; double horizontal resolution prints 2-bit codes of 3 levels (or
// 2 with flag bit 0); otherwise the resolutions must match.
bool ComponentFits(const HtCommonSetup& common, const HtComponentMode& mode, int32_t component) {
  const int32_t count = common.component_count;
  if (count == 1 ? component != 3 : (count < 2 || count > kComponents || component >= count)) return false;
  if (common.input_bits != 8) return false;
  if ((mode.mode_flags & kModeExportMask) == kModeCallerDithers) return false;
  if (common.input_resolution_y != common.output_resolution_y) return false;
  const bool variant_one = (mode.mode_flags & kModeDoubleResVariant) != 0;
  if (common.output_resolution_x == 2 * common.input_resolution_x)
    return mode.output_bits == 2 && mode.levels == (variant_one ? 2 : 3);
  if (common.output_resolution_x != common.input_resolution_x || variant_one) return false;
  const int32_t bits = mode.output_bits;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return false;
  return mode.levels >= 2 && mode.levels <= (1 << bits);
}

uint8_t ReplicatedCode(uint32_t level, int32_t bits) {
  const uint32_t slot_mask = (1u << bits) - 1;
  return static_cast<uint8_t>((level & slot_mask) * (0xFFu / slot_mask));
}

// The curve must top out at 255 x 2^q; t is the larger of k and q (at least
// 2), and the curve is carried to t fractional bits.
int BuildToneTable(const ToneCurveSet& curves, PairInk& ink) {
  const ToneCurve* curve = nullptr;
  for (int32_t i = 0; i < curves.count; ++i)
    if (curves.curves[size_t(i)].component == ink.component) curve = &curves.curves[size_t(i)];
  if (curve == nullptr) return HT2_ERR_INVALID;
  int32_t q = 0;
  while (q <= kMaxCurveShift && curve->maximum != (255 << q)) ++q;
  if (q > kMaxCurveShift) return HT2_ERR_INVALID;
  const int32_t t = std::max(ink.k, std::max(q, 2));
  if (t > kMaxFractionBits) return HT2_ERR_INVALID;
  ink.fraction_bits = t;
  ink.fraction_mask = (1 << t) - 1;
  ink.error_shift = t - ink.k;
  for (uint32_t j = 0; j < 256; ++j) ink.tone[j] = curve->values.Signed(j) * (1 << (t - q));
  return HT2_SUCCESS;
}

// Noise (bytes only: the kernels read it as signed bytes), weights by
// level, and the thresholds and reconstruction values.
int ReadInkTables(const SeparationTables& tables, PairInk& ink) {
  const Noise& noise = tables.noise;
  if (noise.values.element_size() != 1) return HT2_ERR_INVALID;
  const size_t cells = size_t(noise.width) * size_t(noise.height);
  ink.noise = static_cast<int8_t*>(AllocateLockedBlock(cells));
  if (ink.noise == nullptr) return HT2_ERR_NOMEM;
  ink.noise_width = noise.width;
  ink.noise_height = noise.height;
  for (uint32_t i = 0; i < cells; ++i) ink.noise[i] = static_cast<int8_t>(noise.values.Signed(i));

  const Coefficients& c = tables.coefficients;
  ink.k = c.k;
  for (uint32_t level = 0; level < 256; ++level) {
    const uint32_t set = c.level_sets.Unsigned(level);
    for (uint32_t w = 0; w < 4; ++w) ink.weights[level][w] = static_cast<uint8_t>(c.weight_sets.Unsigned(set * 4 + w));
  }

  const ThresholdsAndErrors& te = tables.thresholds_and_errors;
  ink.range_value = te.n;
  for (uint32_t i = 0; i < uint32_t(2 * te.n + 1); ++i) ink.thresholds_and_errors[i] = int16_t(te.values.Signed(i));
  // The map covers the values -128 .. 383 only, whatever the thresholds.
  ink.clamp_low = std::clamp(ink.thresholds_and_errors[0] + 128, 0, kNearestPointEntries - 1);
  ink.clamp_high = std::clamp(ink.thresholds_and_errors[2 * te.n] + 128, 0, kNearestPointEntries - 1);
  return HT2_SUCCESS;
}

// Entry e: the index of the grid point nearest to e - 128 (ties go up),
// 0 below the first point and the last index from the last point on.
int BuildNearestPoints(const ArrayView& points, uint32_t first, int32_t count, uint8_t (&map)[kNearestPointEntries]) {
  if (count < 2) return HT2_ERR_INVALID;
  int32_t i = 0;
  for (int32_t e = 0; e < kNearestPointEntries; ++e) {
    const int32_t x = e - 128;
    const auto point = [&](int32_t index) { return points.Signed(first + uint32_t(index)); };
    if (x < point(0)) {
      map[e] = 0;
      continue;
    }
    while (i + 1 < count && x >= point(i + 1)) ++i;
    map[e] = static_cast<uint8_t>(i + 1 < count && x - point(i) >= point(i + 1) - x ? i + 1 : i);
  }
  return HT2_SUCCESS;
}

// The grid of two axes: nearest-point maps of both inks and the codes,
// replicated for the output bits. A code whose level has no
// reconstruction value among an ink's thresholds is refused, since its
// error could not be formed.
int TakeGrid(const BinGrid& grid, int32_t bits, PairWork& work) {
  if (!grid.present || grid.axes != 2) return HT2_ERR_INVALID;
  const int32_t c0 = int32_t(grid.counts.Unsigned(0));
  const int32_t c1 = int32_t(grid.counts.Unsigned(1));
  if (BuildNearestPoints(grid.points, 0, c0, work.inks[0].nearest) != HT2_SUCCESS) return HT2_ERR_INVALID;
  if (BuildNearestPoints(grid.points, uint32_t(c0), c1, work.inks[1].nearest) != HT2_SUCCESS) return HT2_ERR_INVALID;
  const uint32_t codes = 2 * uint32_t(c0) * uint32_t(c1);
  work.grid_codes = static_cast<uint8_t*>(AllocateLockedBlock(codes));
  if (work.grid_codes == nullptr) return HT2_ERR_NOMEM;
  work.grid_axes = 2;
  work.grid_counts[0] = c0;
  work.grid_counts[1] = c1;
  const uint32_t level_mask = (1u << bits) - 1;
  for (uint32_t i = 0; i < codes; ++i) {
    const uint32_t level = grid.codes.Unsigned(i) & level_mask;
    if (int32_t(level) >= work.inks[i % 2].range_value) return HT2_ERR_INVALID;
    work.grid_codes[i] = ReplicatedCode(level, bits);
  }
  work.cells = static_cast<PairCell*>(AllocateLockedBlock(size_t(codes / 2) * sizeof(PairCell)));
  if (work.cells == nullptr) return HT2_ERR_NOMEM;
  for (uint32_t c = 0; c < codes / 2; ++c) {
    PairCell& cell = work.cells[c];
    for (int i = 0; i < 2; ++i) {
      const uint8_t code = work.grid_codes[2 * c + uint32_t(i)];
      cell.codes[i] = code;
      cell.values[i] = work.inks[i].thresholds_and_errors[2 * (code & level_mask) + 1];
    }
  }
  // A grid value's cell step is its nearest point times its axis's cell
  // stride: 1 for the first ink, the first axis's count for the second.
  const int32_t strides[2] = {1, c0};
  for (int k = 0; k < 2; ++k) {
    PairInk& ink = work.inks[k];
    for (int i = 0; i < kHeldStepEntries; ++i) {
      const int32_t held = std::clamp(i - kHeldStepMargin, ink.clamp_low, ink.clamp_high);
      ink.held_cell_step[i] = static_cast<uint16_t>(ink.nearest[held] * strides[k]);
    }
  }
  return HT2_SUCCESS;
}

struct PairSetup {
  const HtCommonSetup& common;
  const HtComponentMode* modes;
  int32_t pair[2];
  SeparationTables tables[2];
};

// The weights and the separation shifts spread over every level the toned
// values can reach, held to their tables' ends.
int SpreadByLevel(PairWork& work) {
  int32_t density_low = 0, density_high = 0;
  for (PairInk& ink : work.inks) {
    const auto [lowest, highest] = std::minmax_element(std::begin(ink.tone), std::end(ink.tone));
    ink.average_first = (2 * *lowest) >> (ink.fraction_bits + 1);
    const int32_t averages = ((2 * *highest) >> (ink.fraction_bits + 1)) - ink.average_first + 1;
    auto* weights = static_cast<uint8_t(*)[4]>(AllocateLockedBlock(size_t(averages) * sizeof ink.weights[0]));
    if (weights == nullptr) return HT2_ERR_NOMEM;
    ink.weights_by_average = weights;
    for (int32_t i = 0; i < averages; ++i)
      std::memcpy(weights[i], ink.weights[std::clamp(ink.average_first + i, 0, 255)], sizeof ink.weights[0]);
    density_low += *lowest;
    density_high += *highest;
  }
  const int32_t t = work.inks[0].fraction_bits;
  work.density_first = density_low >> t;
  const int32_t densities = (density_high >> t) - work.density_first + 1;
  work.separation_by_density = static_cast<int8_t*>(AllocateLockedBlock(size_t(densities)));
  if (work.separation_by_density == nullptr) return HT2_ERR_NOMEM;
  for (int32_t i = 0; i < densities; ++i)
    work.separation_by_density[i] = work.separation[std::clamp(work.density_first + i, 0, kSeparationEntries - 1)];
  return HT2_SUCCESS;
}

// Both inks' tables; the grid and the separation shifts of the second
// ink's table win. A first table of the first layout has no separation.
int FillPair(const PairSetup& setup, PairWork& work) {
  auto curves = ReadToneCurveSet(ViewOfBlock(setup.common.main_block));
  if (!curves.ok()) return HT2_ERR_INVALID;
  const BinGrid* grid = nullptr;
  work.separation_count = 0;
  for (int i = 0; i < 2; ++i) {
    const SeparationTables& tables = setup.tables[i];
    PairInk& ink = work.inks[i];
    ink.component = setup.pair[i];
    if (int status = ReadInkTables(tables, ink); status != HT2_SUCCESS) return status;
    grid = &tables.grid;
    if (tables.shifts) {
      work.separation_count = tables.shifts->n;
      const uint32_t bytes = std::min<uint32_t>(tables.shifts->values.count(), kSeparationEntries);
      for (uint32_t j = 0; j < bytes; ++j) work.separation[j] = static_cast<int8_t>(tables.shifts->values.Signed(j));
    }
    if (int status = BuildToneTable(*curves, ink); status != HT2_SUCCESS) return status;
  }
  if (setup.tables[0].kind == 0) {
    work.separation_count = 2;
    std::memset(work.separation, 0, sizeof work.separation);
  }
  if (work.separation_count != 2) return HT2_ERR_INVALID;
  if (int status = SpreadByLevel(work); status != HT2_SUCCESS) return status;
  for (PairInk& ink : work.inks) {
    ink.noise_line = static_cast<int8_t*>(AllocateLockedBlock(size_t(work.max_line_width) + size_t(ink.noise_width)));
    if (ink.noise_line == nullptr) return HT2_ERR_NOMEM;
  }
  const int32_t bits = setup.modes[setup.pair[0]].output_bits;
  if (int status = TakeGrid(*grid, bits, work); status != HT2_SUCCESS) return status;
  work.output_bits = bits;
  work.pattern_length = 4;
  std::memcpy(work.pattern, DirectionPattern(setup.pair[0]), sizeof work.pattern);
  work.kernels[0] = SelectPairKernel(bits, 0, work.inks);
  work.kernels[1] = SelectPairKernel(bits, 1, work.inks);
  if (work.kernels[0] != nullptr && PlainKernelsWanted()) {
    work.kernels[0] = PlainPairKernel(false);
    work.kernels[1] = PlainPairKernel(true);
  }
  return work.kernels[0] != nullptr ? HT2_SUCCESS : HT2_ERR_INVALID;
}

// The pair's checks, then its record in the first component's slot.
int SetUpPair(PairSetup& setup, void** slot) {
  const HtComponentMode* modes = setup.modes;
  for (int i = 0; i < 2; ++i) {
    const int32_t component = setup.pair[i];
    if (modes[component].component_block == nullptr) return HT2_ERR_NOMEM;
    auto tables = ReadSeparationTables(ViewOfBlock(modes[component].component_block));
    if (!tables.ok() || !ComponentFits(setup.common, modes[component], component)) return HT2_ERR_INVALID;
    setup.tables[i] = *tables;
  }
  const HtComponentMode& f = modes[setup.pair[0]];
  const HtComponentMode& s = modes[setup.pair[1]];
  if (f.output_bits != s.output_bits || f.levels != s.levels) return HT2_ERR_INVALID;

  const int32_t width = std::max(setup.common.max_line_width, 0);
  const size_t error_line = size_t(width) + kPairErrorMargin;
  auto* work = static_cast<PairWork*>(AllocateLockedBlock(sizeof(PairWork) + 2 * error_line * sizeof(int16_t)));
  if (work == nullptr) return HT2_ERR_NOMEM;
  *slot = work;
  work->marker = kPairRecord;
  work->max_line_width = width;
  work->lines_per_band = (f.mode_flags & kModeMatrixExport) ? -1 : setup.common.lines_per_band;
  work->last_line = 0;
  work->bytes_per_pixel = kNoBytesPerPixel;
  auto* lines = reinterpret_cast<int16_t*>(work + 1);
  work->inks[0].errors = lines + 2;
  work->inks[1].errors = lines + error_line + 2;
  const int status = FillPair(setup, *work);
  if (status != HT2_SUCCESS) PairRelease(slot);
  return status;
}

// Null input takes null output and an empty range; a present input needs
// an output and a range inside the line.
bool InkLineFits(const uint8_t* in, const uint8_t* out, int32_t start, int32_t end, int32_t width) {
  if (in == nullptr) return out == nullptr && start == end;
  return out != nullptr && start >= 0 && start <= end && end <= width;
}

void ClearErrorLines(PairWork& work) {
  const size_t entries = size_t(work.max_line_width) + kPairErrorMargin;
  std::memset(work.inks[0].errors - 2, 0, 2 * entries * sizeof(int16_t));
}

}  // namespace

int PairComponentInit(int32_t component, const HtCommonSetup* common, const HtComponentMode* modes, void** slot) {
  if (common == nullptr || modes == nullptr || slot == nullptr || component < 0 || component >= kComponents)
    return HT2_ERR_INVALID;
  const uint8_t* block = modes[component].component_block;
  if (block == nullptr) return HT2_ERR_NOMEM;
  PairSetup setup{*common, modes, {}, {}};
  if (!PairOf(block, setup.pair)) return HT2_ERR_INVALID;
  if (component == setup.pair[1]) {
    auto* marker = static_cast<PairMarker*>(AllocateLockedBlock(sizeof(PairMarker)));
    if (marker == nullptr) return HT2_ERR_NOMEM;
    marker->marker = kPairFollower;
    *slot = marker;
    return HT2_SUCCESS;
  }
  if (component != setup.pair[0]) return HT2_ERR_INVALID;
  if (common->main_block == nullptr) return HT2_ERR_NOMEM;
  return SetUpPair(setup, slot);
}

int PairComponentBinary(const uint8_t* const* in_lines, uint8_t* const* out_lines, int32_t* ends, int32_t* starts,
                        int32_t line, int32_t step, void** slot) {
  if (slot == nullptr || *slot == nullptr) return HT2_ERR_INVALID;
  if (static_cast<PairMarker*>(*slot)->marker == kPairFollower) return HT2_SUCCESS;
  if (in_lines == nullptr || out_lines == nullptr || ends == nullptr || starts == nullptr) return HT2_ERR_INVALID;
  PairWork& work = *static_cast<PairWork*>(*slot);
  const int32_t pair[2] = {work.inks[0].component, work.inks[1].component};
  int32_t lo = 0, hi = 0;
  for (int32_t c : pair) {
    if (!InkLineFits(in_lines[c], out_lines[c], starts[c], ends[c], work.max_line_width)) return HT2_ERR_INVALID;
    if (starts[c] == ends[c]) continue;
    lo = hi > lo ? std::min(lo, starts[c]) : starts[c];
    hi = std::max(hi, ends[c]);
  }
  // Both inks are read over the whole union: a missing line is refused
  // rather than read.
  const bool any = hi > lo;
  if (any && (in_lines[pair[0]] == nullptr || in_lines[pair[1]] == nullptr)) return HT2_ERR_INVALID;

  const PairKernelFn kernel = work.kernels[work.pattern[line & 3]];
  if (kernel == nullptr) return HT2_ERR_INVALID;
  if (!KeepsErrorLine(work.last_line, work.lines_per_band, line)) ClearErrorLines(work);
  work.last_line = line;
  work.bytes_per_pixel = step;
  if (!any) return HT2_SUCCESS;
  kernel(work, {in_lines[pair[0]], in_lines[pair[1]]}, {out_lines[pair[0]], out_lines[pair[1]]}, lo, hi, line, step);
  starts[pair[0]] = starts[pair[1]] = lo;
  ends[pair[0]] = ends[pair[1]] = hi;
  return HT2_SUCCESS;
}

int PairRelease(void** slot) {
  if (slot == nullptr || *slot == nullptr) return HT2_SUCCESS;
  if (static_cast<PairMarker*>(*slot)->marker == kPairRecord) {
    auto* work = static_cast<PairWork*>(*slot);
    for (PairInk& ink : work->inks) {
      FreeLockedBlock(ink.noise);
      FreeLockedBlock(ink.noise_line);
      FreeLockedBlock(const_cast<uint8_t(*)[4]>(ink.weights_by_average));
    }
    FreeLockedBlock(work->separation_by_density);
    FreeLockedBlock(work->grid_codes);
    FreeLockedBlock(work->cells);
  }
  FreeLockedBlock(*slot);
  *slot = nullptr;
  return HT2_SUCCESS;
}

}  // namespace trsm::htone
