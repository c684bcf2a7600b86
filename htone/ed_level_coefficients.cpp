// Error diffusion with level-dependent coefficients, method 5. The weights
// and the threshold shift follow the average level of a pixel and the one
// before it on the path; a tiled noise row shifts every threshold further.
//
// The plain definition is reference/plain_error_diffusion.cpp. This kernel
// adds, so that a pixel costs a few dependent steps instead of a chain of
// look-ups: kernels compiled for every k, so the fraction's shift and mask
// are constants; the records spread over every average level the curve can
// make, so the average needs no holding to 0..255; the carry's product with
// the level value read from a per-weight table, beside the level look-up;
// a line of noise filled once per call, so the noise column needs no
// reduction; and runs of one input byte walked with the record held.
#include "ed_level_coefficients.h"

#include "ed_line_walk.h"
#include "ed_method.h"
#include "reference/plain_error_diffusion.h"

#include <htone/named_tables.h>

#include <paramdb/byte_order.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

namespace trsm::htone {
namespace {

constexpr int kMaxFractionBits = 23;
constexpr int kMaxWeightBits = 8;  // weight sets sum to 2^1 .. 2^8
// V - D outside the level table is held to its ends, as method 4 does: a
// wrapped index would let a very dark pixel take level 0 and print nothing.
constexpr int32_t kLevelFirst = -384;
constexpr int32_t kLevelLast = 639;

// Error line entries saturate: with weights summing to 256 a large error
// no longer fits 16 bits, and a wrapped entry flips its sign.
inline int16_t Saturate16(int32_t value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

TableBlockView ViewOfBlock(const uint8_t* block) { return TableBlockView({block, paramdb::LoadU32(block + 4)}); }

// One pixel after another along the path. The threshold shift D (noise
// plus the record's shift) is taken out of the sum before the carry comes
// in, (s - D 2^k + carry) >> k being V - D exactly, so the carry reaches
// the level index with one add, one shift and one mask.
template <bool kLeftToRight, int kK>
struct LcPixelStep {
  static constexpr int32_t kFractionMask = (1 << kK) - 1;
  static constexpr int kBehind = kLeftToRight ? -2 : 2;

  // The work block's tables and sizes, held here because the error line's
  // stores could otherwise alias them and force a reload at every pixel.
  const int32_t* tone;
  const LcCoefficients* records;  // by average level, from average_first
  int32_t average_first;
  const HtLevelEntry* levels;
  const int8_t* noise_line;  // by column
  int16_t* errors;
  int32_t carry = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t f1 = 0;
  int32_t f2 = 0;
  int32_t previous = 0;  // toned value of the pixel before
  int32_t err = 0;   // error of the last pixel
  const LcCoefficients* record = nullptr;

  inline __attribute__((always_inline)) uint8_t operator()(uint8_t input, int32_t x) {
    const int32_t t = tone[input];
    // The average level of this pixel and the one before picks the record.
    const LcCoefficients& r = records[((previous + t) >> (kK + 1)) - average_first];
    previous = t;
    const int32_t shift = noise_line[x] + r.shift;
    const int32_t v = t + errors[x] + f2 - shift * (1 << kK) + carry;
    f2 = f1;
    f1 = v & kFractionMask;
    const int32_t shifted = v >> kK;  // V - D
    // A zero input byte takes entry 0, whatever its sum.
    const uint32_t index =
        uint32_t(std::clamp(shifted, kLevelFirst, kLevelLast)) & (input != 0 ? uint32_t(kLevelIndexMask) : 0u);
    const HtLevelEntry& entry = levels[index];
    const int32_t level_value = shifted + shift;  // V
    carry = r.w[0] * level_value - r.carries[index];
    err = level_value - entry.value;
    errors[x + kBehind] = Saturate16(r.w[3] * err + a);
    a = b + r.w[2] * err;
    b = r.w[1] * err;
    record = &r;
    return entry.code;
  }

  // Within a run of one input byte the toned value, the record (the
  // average of two equal values is their own level) and the zero-input
  // choice stay put; only the error, the fraction and the noise move.
  int32_t run_base = 0;  // toned value less the record's shift, in 2^k units
  int32_t run_shift = 0;
  uint32_t run_index_mask = 0;
  int32_t run_w[4] = {};
  const int32_t* run_carries = nullptr;

  void StartRun(uint8_t input) {
    const int32_t t = tone[input];
    const LcCoefficients& r = records[((t + t) >> (kK + 1)) - average_first];
    previous = t;
    record = &r;
    run_shift = r.shift;
    run_base = t - r.shift * (1 << kK);
    run_index_mask = input != 0 ? uint32_t(kLevelIndexMask) : 0u;
    for (int i = 0; i < 4; ++i) run_w[i] = r.w[i];
    run_carries = r.carries;
  }

  inline __attribute__((always_inline)) uint8_t RunPixel(int32_t x) {
    const int32_t noise = noise_line[x];
    const int32_t v = run_base + errors[x] + f2 - noise * (1 << kK) + carry;
    f2 = f1;
    f1 = v & kFractionMask;
    const int32_t shifted = v >> kK;  // V - D
    const uint32_t index = uint32_t(std::clamp(shifted, kLevelFirst, kLevelLast)) & run_index_mask;
    const HtLevelEntry& entry = levels[index];
    const int32_t level_value = shifted + noise + run_shift;  // V
    carry = run_w[0] * level_value - run_carries[index];
    err = level_value - entry.value;
    errors[x + kBehind] = Saturate16(run_w[3] * err + a);
    a = b + run_w[2] * err;
    b = run_w[1] * err;
    return entry.code;
  }
};

template <int kBits, bool kLeftToRight, int kK>
void DiffuseLine(const LcWork& work, const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column,
                 int32_t line, int32_t step, int16_t* errors) {
  const int32_t xs = first_column, xe = first_column + count;
  const int32_t first = kLeftToRight ? xs : xe - 1;
  const int32_t last = kLeftToRight ? xe - 1 : xs;
  (void)line;  // the noise line holds the line's noise row already
  LcPixelStep<kLeftToRight, kK> pixel{work.tone,       work.records_by_average, work.average_first,
                                      work.levels,     work.noise_line,         errors};
  pixel.carry = errors[kLeftToRight ? xs - 1 : xe];
  pixel.previous = work.tone[in[ptrdiff_t(first - xs) * step]];
  if (step == 1)
    WalkSegmentWithRuns<kBits, kLeftToRight>(in, out, xs, xe, pixel);
  else
    WalkSegment<kBits, kLeftToRight>(in, step, out, xs, xe, pixel);

  // The columns beyond the path's end, from the last pixel's record.
  const LcCoefficients& r = *pixel.record;
  const int32_t toward = kLeftToRight ? -1 : 1;
  errors[last + toward] = Saturate16(r.w[3] * pixel.err + pixel.a);
  errors[last] = Saturate16((r.w[2] + r.w[3]) * pixel.err + pixel.b);
  errors[last - toward] = Saturate16(pixel.carry);
}

// The kernels exist for every k (1 .. 8), so that the fraction's shift and
// mask are constants.
template <int kBits, bool kLeftToRight, int... kKMinusOne>
LcKernelFn KernelForK(int32_t k, std::integer_sequence<int, kKMinusOne...>) {
  static constexpr LcKernelFn kKernels[] = {DiffuseLine<kBits, kLeftToRight, kKMinusOne + 1>...};
  return k >= 1 && k <= int32_t(sizeof...(kKMinusOne)) ? kKernels[k - 1] : nullptr;
}

template <int kBits, bool kLeftToRight>
LcKernelFn KernelForK(int32_t k) {
  return KernelForK<kBits, kLeftToRight>(k, std::make_integer_sequence<int, kMaxWeightBits>());
}

LcKernelFn SelectKernel(int32_t bits, bool left_to_right, int32_t k) {
  switch (bits) {
    case 1: return left_to_right ? KernelForK<1, true>(k) : KernelForK<1, false>(k);
    case 2: return left_to_right ? KernelForK<2, true>(k) : KernelForK<2, false>(k);
    case 4: return left_to_right ? KernelForK<4, true>(k) : KernelForK<4, false>(k);
    default: return nullptr;
  }
}

int ReadTables(const HtComponentSetup& setup, LcWork& work) {
  if (setup.component_block == nullptr) return HT2_ERR_INVALID;
  auto tables = ReadCoefficientTables(ViewOfBlock(setup.component_block));
  if (!tables.ok()) return HT2_ERR_INVALID;
  const Noise& noise = tables->noise;
  work.noise = static_cast<int8_t*>(AllocateLockedBlock(size_t(noise.width) * size_t(noise.height)));
  if (work.noise == nullptr) return HT2_ERR_NOMEM;
  work.noise_width = noise.width;
  work.noise_height = noise.height;
  for (uint32_t i = 0; i < noise.values.count(); ++i) work.noise[i] = static_cast<int8_t>(noise.values.Signed(i));

  const Coefficients& c = tables->coefficients;
  work.k = static_cast<int16_t>(c.k);
  work.fraction_mask = static_cast<int16_t>((1 << c.k) - 1);
  for (uint32_t level = 0; level < 256; ++level) {
    LcCoefficients& record = work.coefficients[level];
    record.shift = static_cast<int8_t>(tables->threshold_shifts.Signed(level));
    const uint32_t set = c.level_sets.Unsigned(level);
    for (uint32_t w = 0; w < 4; ++w) record.w[w] = static_cast<uint8_t>(c.weight_sets.Unsigned(set * 4 + w));
  }
  return HT2_SUCCESS;
}

int RescaleToneCurve(const HtComponentSetup& setup, LcWork& work) {
  if (work.k > kMaxFractionBits) return HT2_ERR_INVALID;
  auto curve = FindToneCurve(ViewOfBlock(setup.main_block), setup.component);
  if (!curve.ok()) return HT2_ERR_INVALID;
  for (uint32_t i = 0; i < 256; ++i) {
    const int32_t value = curve->values.Signed(i);
    work.tone[i] = work.k >= 5 ? value * (1 << (work.k - 4)) : value >> (4 - work.k);
  }
  return HT2_SUCCESS;
}

int ChooseLevelsAndKernels(const HtComponentSetup& setup, LcWork& work) {
  int32_t bits = 2;
  if (IsDoubleHorizontalResolution(setup)) {
    BuildDoubleResLevels((setup.mode_flags & kModeDoubleResVariant) != 0, work.levels);
  } else {
    bits = setup.output_bits;
    if (bits != 1 && bits != 2 && bits != 4) return HT2_ERR_INVALID;
    // One level or none leaves the level points undefined.
    if (setup.levels < 2) return HT2_ERR_INVALID;
    BuildUniformLevels(setup.levels, bits, work.levels);
  }
  work.kernel_bits = bits;
  work.kernels[0] = SelectKernel(bits, false, work.k);
  work.kernels[1] = SelectKernel(bits, true, work.k);
  if (work.kernels[0] != nullptr && PlainKernelsWanted()) {
    work.kernels[0] = PlainCoefficientKernel(false);
    work.kernels[1] = PlainCoefficientKernel(true);
  }
  return work.kernels[0] != nullptr ? HT2_SUCCESS : HT2_ERR_INVALID;
}

// One table per distinct w0 of the records: w0 x the value of every level
// entry.
int BuildCarryTables(LcWork& work) {
  int16_t table_of_weight[256];
  std::fill(std::begin(table_of_weight), std::end(table_of_weight), int16_t(-1));
  uint8_t weights[256];
  int32_t tables = 0;
  for (LcCoefficients& record : work.coefficients) {
    int16_t& table = table_of_weight[record.w[0]];
    if (table < 0) {
      weights[tables] = record.w[0];
      table = static_cast<int16_t>(tables++);
    }
    record.carry_table = static_cast<uint16_t>(table);
  }
  work.carries = static_cast<int32_t*>(AllocateLockedBlock(size_t(tables) * kLevelEntries * sizeof(int32_t)));
  if (work.carries == nullptr) return HT2_ERR_NOMEM;
  work.carry_tables = tables;
  for (int32_t t = 0; t < tables; ++t)
    for (int32_t j = 0; j < kLevelEntries; ++j)
      work.carries[ptrdiff_t(t) * kLevelEntries + j] = weights[t] * work.levels[j].value;
  for (LcCoefficients& record : work.coefficients)
    record.carries = work.carries + ptrdiff_t(record.carry_table) * kLevelEntries;
  return HT2_SUCCESS;
}

// Every average level that two toned values can make, each with the
// record of its level held to 0..255 (a curve outside 0..4080 can leave
// that range), and a line of noise for the widest call.
int SpreadRecords(const HtComponentSetup& setup, LcWork& work) {
  const auto [lowest, highest] = std::minmax_element(std::begin(work.tone), std::end(work.tone));
  work.average_first = (2 * *lowest) >> (work.k + 1);
  const int32_t averages = ((2 * *highest) >> (work.k + 1)) - work.average_first + 1;
  work.records_by_average =
      static_cast<LcCoefficients*>(AllocateLockedBlock(size_t(averages) * sizeof(LcCoefficients)));
  if (work.records_by_average == nullptr) return HT2_ERR_NOMEM;
  for (int32_t i = 0; i < averages; ++i)
    work.records_by_average[i] = work.coefficients[std::clamp(work.average_first + i, 0, 255)];
  const int32_t width = std::max(setup.max_line_width, 0);
  work.noise_line = static_cast<int8_t*>(AllocateLockedBlock(size_t(width) + size_t(work.noise_width)));
  return work.noise_line != nullptr ? HT2_SUCCESS : HT2_ERR_NOMEM;
}

int FillWork(const HtComponentSetup& setup, LcWork& work) {
  if (!ValidBitsAndLevels(setup.output_bits, setup.levels)) return HT2_ERR_INVALID;
  if (int status = ReadTables(setup, work); status != HT2_SUCCESS) return status;
  if (int status = RescaleToneCurve(setup, work); status != HT2_SUCCESS) return status;
  if (LinesPerBand(setup, work.lines_per_band) != HT2_SUCCESS) return HT2_ERR_INVALID;
  if (int status = ChooseLevelsAndKernels(setup, work); status != HT2_SUCCESS) return status;
  if (int status = BuildCarryTables(work); status != HT2_SUCCESS) return status;
  return SpreadRecords(setup, work);
}

// Columns xs .. xe - 1 of the noise line take column mod width of the
// line's noise row; whole rows are copied from the row start at or before xs.
void FillNoiseLine(LcWork& work, int32_t line, int32_t xs, int32_t xe) {
  const int32_t width = work.noise_width;
  const int8_t* row = work.noise + ptrdiff_t(uint32_t(line) % uint32_t(work.noise_height)) * width;
  for (int32_t column = xs - xs % width; column < xe; column += width)
    std::memcpy(work.noise_line + column, row, size_t(width));
}

}  // namespace

int LcInit(const HtComponentSetup* setup, void** slot) {
  if (setup == nullptr || slot == nullptr) return HT2_ERR_INVALID;
  const int32_t error_line_length = (setup->max_line_width > 0 ? setup->max_line_width : 0) + kErrorLineMargin;
  auto* work = static_cast<LcWork*>(AllocateLockedBlock(sizeof(LcWork) + size_t(error_line_length) * sizeof(int16_t)));
  if (work == nullptr) return HT2_ERR_NOMEM;
  *slot = work;
  work->error_line_length = error_line_length;
  work->last_line = 0;
  const int status = FillWork(*setup, *work);
  if (status != HT2_SUCCESS) LcRelease(slot);
  return status;
}

int LcBinary(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step,
             void** slot) {
  if (slot == nullptr || *slot == nullptr) return HT2_ERR_INVALID;
  LcWork& work = *static_cast<LcWork*>(*slot);
  const LcKernelFn kernel = work.kernels[line & 1];
  if (kernel == nullptr) return HT2_ERR_INVALID;
  if (count < 0 || first_column < 0 || int64_t(first_column) + count > work.error_line_length - kErrorLineMargin)
    return HT2_ERR_INVALID;
  if (!KeepsErrorLine(work.last_line, work.lines_per_band, line))
    std::memset(ErrorLineOf(work), 0, size_t(work.error_line_length) * sizeof(int16_t));
  if (count != 0) {
    FillNoiseLine(work, line, first_column, first_column + count);
    kernel(work, in, out, count, first_column, line, step, ErrorLineOf(work) + 2);
  }
  work.last_line = line;
  return HT2_SUCCESS;
}

int LcRelease(void** slot) {
  if (slot == nullptr || *slot == nullptr) return HT2_SUCCESS;
  auto* work = static_cast<LcWork*>(*slot);
  FreeLockedBlock(work->noise);
  FreeLockedBlock(work->carries);
  FreeLockedBlock(work->records_by_average);
  FreeLockedBlock(work->noise_line);
  FreeLockedBlock(work);
  *slot = nullptr;
  return HT2_SUCCESS;
}

}  // namespace trsm::htone
