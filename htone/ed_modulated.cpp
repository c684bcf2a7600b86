// Error diffusion with modulated threshold, method 4. The threshold of a
// pixel moves by a shift looked up by the last codes of the line (the
// history starts empty at every call) and, where the history's switch says
// so, by the next value of the tiled noise row; a zero input byte never
// prints.
//
// The plain definition is reference/plain_error_diffusion.cpp. This kernel
// adds, so that the history, the shift and the level look-up become one
// chain of two loads per pixel: the level table spread over every value a
// shifted sum can take (no holding of V - D), its entries carrying the
// carry and the step to the next history entry; the shift folded into the
// history entry's row; and the sums kept in the top 16 bits of 64-bit
// words, where they wrap as 16-bit sums do without masking.
#include "ed_modulated.h"

#include "ed_line_walk.h"
#include "reference/plain_error_diffusion.h"

#include <htone/named_tables.h>

#include <paramdb/byte_order.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace trsm::htone {
namespace {

constexpr int32_t kLevelFirst = -384;
constexpr int32_t kLevelLast = 639;
constexpr int kLeftToRightTables = 0;
constexpr int kRightToLeftTables = 1;
constexpr int32_t kShiftedValues = 4096;  // a 16-bit sum shifted by 4: -2048 .. 2047
// The zero-input span's row starts at its middle entry, that of a shifted
// value of 0.
constexpr int32_t kZeroRowAdjust = -7 * (kShiftedValues / 2);

TableBlockView ViewOfBlock(const uint8_t* block) { return TableBlockView({block, paramdb::LoadU32(block + 4)}); }

// One pixel after another along the path. The sums are carried in the
// top 16 bits of 64-bit words, where they wrap as 16-bit sums do and the
// shifted value is one arithmetic shift away. The noise column is kept
// reduced by the noise width, and the noise value of the next column is
// read ahead, so that a pixel that takes noise only selects it. Two
// chains run from pixel to pixel, and each passes one table look-up: the
// sum reaches the level span's entry, whose carry needs only the row's
// correction; the entry's code steps straight to the next history entry,
// which holds the row to read.
template <int kBits, bool kLeftToRight>
struct ModPixelStep {
  static constexpr int kBehind = kLeftToRight ? -2 : 2;
  static constexpr int kDirection = kLeftToRight ? 0 : 1;
  static constexpr uint64_t kFractionHigh = uint64_t(15) << 48;

  // The work block's tables, held here because the error line's stores
  // could otherwise alias them and force a reload at every pixel.
  const uint64_t* tone_high;
  const ModSpanEntry* zero_input_row;  // by shifted value
  const int16_t* noise_row;
  int32_t noise_width;
  int16_t* errors;
  int32_t noise_column;  // the column of the next noise value, reduced
  int32_t next_noise;
  uint64_t carry;  // 7 x the last error, in the top 16 bits
  uint64_t f1 = 0;
  uint64_t f2 = 0;
  int32_t a = 0;
  int32_t b = 0;
  const ModHistoryEntry* history_row = nullptr;  // the entries the last code chooses among
  uint32_t last_step = 0;                        // the last code's byte step into that row
  int32_t m1 = 0;  // multiples of the last pixel's error
  int32_t m3 = 0;

  inline __attribute__((always_inline)) uint8_t operator()(uint8_t input, int32_t x) {
    const auto* entry_of_history =
        reinterpret_cast<const ModHistoryEntry*>(reinterpret_cast<const char*>(history_row) + last_step);
    const ModHistoryEntry decides = *entry_of_history;
    history_row = decides.next_row;
    const uint64_t v = tone_high[input] + (uint64_t(errors[x]) << 48) + f2 + carry;
    f2 = f1;
    f1 = v & kFractionHigh;
    // Already 64 bits wide, so that it indexes the span without widening.
    const ptrdiff_t level_value = int64_t(v) >> 52;
    const ModSpanEntry* row = decides.row;
    int32_t adjust = decides.carry_adjust;
    if (decides.adds_noise) {
      row -= next_noise;
      adjust += 7 * next_noise;
      if constexpr (kLeftToRight) {
        if (++noise_column == noise_width) noise_column = 0;
      } else {
        if (--noise_column < 0) noise_column = noise_width - 1;
      }
      next_noise = noise_row[noise_column];
    }
    // Sums that leave the tables (a shifted value outside -384 .. 639, an
    // error outside -256 .. 255) are held to their ends; the level span
    // holds the first already.
    // The row is chosen from the input and the history alone, before the
    // sum is known; the empty asm keeps the compiler from folding the
    // choice into the look-up, which would put it between the carry and
    // the look-up.
    if (input == 0) {
      row = zero_input_row;
      adjust = kZeroRowAdjust;
    }
    asm("" : "+r"(row));
    const ModSpanEntry& entry = row[level_value];
    const ptrdiff_t raw_err = level_value - entry.value;
    carry = entry.carry_base + (uint64_t(int64_t(adjust)) << 48);
    int32_t err = int32_t(raw_err);
    if (__builtin_expect(uint64_t(raw_err - kModErrorFirst) >= uint64_t(kModErrorEntries), 0)) {
      err = std::clamp(err, kModErrorFirst, kModErrorFirst + kModErrorEntries - 1);
      carry = uint64_t(int64_t(7 * err)) << 48;
    }
    m1 = err;
    m3 = (3 * err) & ~1;
    errors[x + kBehind] = static_cast<int16_t>(m1 + a);
    a = static_cast<int16_t>(m3 + b);
    b = static_cast<int16_t>(5 * err);
    last_step = entry.history_step[kDirection];
    return entry.code;
  }
};

template <int kBits, bool kLeftToRight>
void DiffuseLine(const ModWork& work, const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column,
                 int32_t line, int32_t step, int16_t* errors) {
  constexpr int kTables = kLeftToRight ? kLeftToRightTables : kRightToLeftTables;
  const int32_t xs = first_column, xe = first_column + count;
  const int32_t last = kLeftToRight ? xe - 1 : xs;
  const int16_t* noise_row = work.noise + ptrdiff_t(uint32_t(line) % uint32_t(work.noise_height)) * work.noise_width;
  // The noise column moves one step before each use: from xs - 1 on
  // left-to-right lines, from xe on right-to-left lines.
  const int32_t width = work.noise_width;
  const int32_t next_column = kLeftToRight ? xs % width : (xe - 1 + width) % width;
  ModPixelStep<kBits, kLeftToRight> pixel{work.tone_high,
                                          work.zero_input_span + kShiftedValues / 2,
                                          noise_row,
                                          width,
                                          errors,
                                          next_column,
                                          noise_row[next_column],
                                          uint64_t(errors[kLeftToRight ? xs - 1 : xe]) << 48};
  pixel.history_row = work.by_history[kTables];  // the history starts empty
  WalkSegment<kBits, kLeftToRight>(in, step, out, xs, xe, pixel);

  // The columns beyond the path's end, from the last pixel's multiples.
  const int32_t toward = kLeftToRight ? -1 : 1;
  errors[last + toward] = static_cast<int16_t>(pixel.m1 + pixel.a);
  errors[last] = static_cast<int16_t>(pixel.m3 + pixel.m1 + pixel.b);
  errors[last - toward] = static_cast<int16_t>(pixel.carry >> 48);
}

ModKernelFn SelectKernel(int32_t bits, bool left_to_right) {
  switch (bits) {
    case 1: return left_to_right ? DiffuseLine<1, true> : DiffuseLine<1, false>;
    case 2: return left_to_right ? DiffuseLine<2, true> : DiffuseLine<2, false>;
    case 4: return left_to_right ? DiffuseLine<4, true> : DiffuseLine<4, false>;
    default: return nullptr;
  }
}

int CopyToneCurve(const HtComponentSetup& setup, ModWork& work) {
  auto curve = FindToneCurve(ViewOfBlock(setup.main_block), setup.component);
  if (!curve.ok()) return HT2_ERR_INVALID;
  for (uint32_t i = 0; i < 256; ++i) work.tone_curve[i] = static_cast<int16_t>(curve->values.Signed(i));
  return HT2_SUCCESS;
}

int ReadTables(const HtComponentSetup& setup, ModWork& work) {
  if (setup.component_block == nullptr) return HT2_ERR_INVALID;
  auto tables = ReadModulationTables(ViewOfBlock(setup.component_block));
  if (!tables.ok()) return HT2_ERR_INVALID;
  const Noise& noise = tables->noise;
  const size_t cells = size_t(noise.width) * size_t(noise.height);
  work.noise = static_cast<int16_t*>(AllocateLockedBlock(cells * sizeof(int16_t)));
  if (work.noise == nullptr) return HT2_ERR_NOMEM;
  work.noise_width = noise.width;
  work.noise_height = noise.height;
  for (uint32_t i = 0; i < cells; ++i) work.noise[i] = static_cast<int16_t>(noise.values.Signed(i));
  for (uint32_t i = 0; i < 256; ++i) {
    work.shifts[kLeftToRightTables][i] = static_cast<int16_t>(tables->threshold_shifts.first.Signed(i));
    work.shifts[kRightToLeftTables][i] = static_cast<int16_t>(tables->threshold_shifts.second.Signed(i));
    work.switches[kLeftToRightTables][i] = static_cast<int16_t>(tables->noise_switches.first.Signed(i));
    work.switches[kRightToLeftTables][i] = static_cast<int16_t>(tables->noise_switches.second.Signed(i));
  }
  return HT2_SUCCESS;
}

// The span's entry at `place` for the level table's entry of `value` (held
// to the table). Its carry base is 7 x (place - the level's value): a row
// whose shifted value 0 sits at place p adds -7p, which leaves 7 x the
// error, 16-bit sums wrapping alike.
ModSpanEntry SpanEntry(const ModWork& work, int32_t value, int32_t place) {
  const HtLevelEntry& level = work.levels[std::clamp(value, kLevelFirst, kLevelLast) & kLevelIndexMask];
  const int32_t bits = work.kernel_bits;
  const unsigned code = level.code & ((1u << bits) - 1);
  const auto step = [](unsigned history_bits) { return uint16_t(history_bits * sizeof(ModHistoryEntry)); };
  return {uint64_t(int64_t(7 * (place - level.value))) << 48, level.value, level.code, 0,
          {step(code), step(code << (8 - bits))}};
}

// The span covers a sum's shifted value (-2048 .. 2047, from 16 bits) less
// any shift and noise the tables hold.
int SpreadLevels(ModWork& work) {
  int32_t lowest = 0, highest = 0;  // of shift plus noise
  int32_t noise_low = 0, noise_high = 0;
  const size_t cells = size_t(work.noise_width) * size_t(work.noise_height);
  for (size_t i = 0; i < cells; ++i) {
    noise_low = std::min<int32_t>(noise_low, work.noise[i]);
    noise_high = std::max<int32_t>(noise_high, work.noise[i]);
  }
  for (const auto& shifts : work.shifts)
    for (int16_t shift : shifts) {
      lowest = std::min(lowest, shift + noise_low);
      highest = std::max(highest, shift + noise_high);
    }
  work.span_first = -2048 - highest;
  work.span_entries = 2047 - lowest - work.span_first + 1;
  work.level_span = static_cast<ModSpanEntry*>(AllocateLockedBlock(size_t(work.span_entries) * sizeof(ModSpanEntry)));
  if (work.level_span == nullptr) return HT2_ERR_NOMEM;
  for (int32_t i = 0; i < work.span_entries; ++i)
    work.level_span[i] = SpanEntry(work, work.span_first + i, i);
  for (int i = 0; i < 256; ++i) work.tone_high[i] = uint64_t(work.tone_curve[i]) << 48;
  work.zero_input_span = static_cast<ModSpanEntry*>(AllocateLockedBlock(kShiftedValues * sizeof(ModSpanEntry)));
  if (work.zero_input_span == nullptr) return HT2_ERR_NOMEM;
  for (int32_t j = 0; j < kShiftedValues; ++j) work.zero_input_span[j] = SpanEntry(work, 0, j);
  for (int t : {kLeftToRightTables, kRightToLeftTables})
    for (int h = 0; h < 256; ++h) {
      const int32_t place = -(work.shifts[t][h] + work.span_first);
      const int32_t next = t == kLeftToRightTables ? (h << work.kernel_bits) & 0xFF : h >> work.kernel_bits;
      work.by_history[t][h] = {work.level_span + place, work.by_history[t] + next, -7 * place,
                               int32_t(work.switches[t][h] == 0)};
    }
  return HT2_SUCCESS;
}

int ChooseLevelsAndKernels(const HtComponentSetup& setup, ModWork& work) {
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
  const bool plain = PlainKernelsWanted();
  work.kernels[0] = plain ? PlainModulatedKernel(false) : SelectKernel(bits, false);
  work.kernels[1] = plain ? PlainModulatedKernel(true) : SelectKernel(bits, true);
  return HT2_SUCCESS;
}

int FillWork(const HtComponentSetup& setup, ModWork& work) {
  if (!ValidBitsAndLevels(setup.output_bits, setup.levels)) return HT2_ERR_INVALID;
  if (CopyToneCurve(setup, work) != HT2_SUCCESS) return HT2_ERR_INVALID;
  if (int status = ReadTables(setup, work); status != HT2_SUCCESS) return status;
  if (LinesPerBand(setup, work.lines_per_band) != HT2_SUCCESS) return HT2_ERR_INVALID;
  work.pattern_length = kDirectionPatternLength;
  std::memcpy(work.pattern, DirectionPattern(setup.component), sizeof work.pattern);
  if (int status = ChooseLevelsAndKernels(setup, work); status != HT2_SUCCESS) return status;
  return SpreadLevels(work);
}

}  // namespace

int ModInit(const HtComponentSetup* setup, void** slot) {
  if (setup == nullptr || slot == nullptr) return HT2_ERR_INVALID;
  const int32_t error_line_length = (setup->max_line_width > 0 ? setup->max_line_width : 0) + kErrorLineMargin;
  auto* work =
      static_cast<ModWork*>(AllocateLockedBlock(sizeof(ModWork) + size_t(error_line_length) * sizeof(int16_t)));
  if (work == nullptr) return HT2_ERR_NOMEM;
  *slot = work;
  work->error_line_length = error_line_length;
  work->last_line = 0;
  const int status = FillWork(*setup, *work);
  if (status != HT2_SUCCESS) ModRelease(slot);
  return status;
}

int ModBinary(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step,
              void** slot) {
  if (slot == nullptr || *slot == nullptr) return HT2_ERR_INVALID;
  ModWork& work = *static_cast<ModWork*>(*slot);
  if (count < 0 || first_column < 0 || int64_t(first_column) + count > work.error_line_length - kErrorLineMargin)
    return HT2_ERR_INVALID;
  const ModKernelFn kernel = work.kernels[work.pattern[line & 3]];
  if (kernel == nullptr) return HT2_ERR_INVALID;
  if (!KeepsErrorLine(work.last_line, work.lines_per_band, line))
    std::memset(ErrorLineOf(work), 0, size_t(work.error_line_length) * sizeof(int16_t));
  if (count != 0) kernel(work, in, out, count, first_column, line, step, ErrorLineOf(work) + 2);
  work.last_line = line;
  return HT2_SUCCESS;
}

int ModRelease(void** slot) {
  if (slot == nullptr || *slot == nullptr) return HT2_SUCCESS;
  auto* work = static_cast<ModWork*>(*slot);
  FreeLockedBlock(work->noise);
  FreeLockedBlock(work->level_span);
  FreeLockedBlock(work->zero_input_span);
  FreeLockedBlock(work);
  *slot = nullptr;
  return HT2_SUCCESS;
}

}  // namespace trsm::htone
