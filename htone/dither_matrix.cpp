// Ordered dither, methods 0 and 1. Init prepares the matrix once: the
// stored thresholds (tone scale 0..4080) go through the inverse tone curve
// into input-byte units, so a pixel costs one byte comparison. In
// matrix-export mode the prepared "HTDTM000" block goes to the caller
// instead and the component is switched off.
#include "dither_matrix.h"

#include "ed_method.h"

#include <htone/named_tables.h>

#include <paramdb/byte_order.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trsm::htone {
namespace {

constexpr int32_t kMatrixSide = 8;
constexpr int32_t kWideWidth = 16;
// Only this bit of adjustment_flag turns the adjustment on.
constexpr uint32_t kAdjustFlagBit = 0x80000000u;
// With the flag set, thresholds of 2048 or more are lowered by 16. For example, 3000 becomes 2984
// and 2047 stays 2047.
constexpr uint32_t kAdjustFrom = 2048;
constexpr uint32_t kAdjustBy = 16;
// Added to half a threshold to form the second threshold of a wide cell.
constexpr uint32_t kHalfRangeOffset = 2032;

struct DitherWork;
using DitherKernelFn = void (*)(const DitherWork& work, const uint8_t* in, uint8_t* out, int32_t count,
                                int32_t first_column, int32_t line, int32_t step);

// Per-component state behind the caller's slot. DitherInit allocates it, and DitherRelease frees
// it together with matrix.
struct DitherWork {
  DitherKernelFn kernel;  // null in export mode
  uint16_t* matrix;       // prepared matrix, or the whole "HTDTM000" block in export mode
  uint32_t matrix_bytes;
  // Threshold row width: 8, or 16 for the wide arrangements.
  int32_t width;
  // Upper bound for first_column + count in DitherBinary.
  int32_t max_line_width;
};

// Writes the segment's bits of one output byte, keeping the bits of columns
// outside the segment.
inline void StoreBits(uint8_t* out, int64_t byte, unsigned acc, unsigned mask) {
  // Only the bits in mask are replaced. For example, mask 0x3C rewrites the middle four bits and
  // keeps bits 7, 6, 1 and 0.
  out[byte] = static_cast<uint8_t>((out[byte] & ~mask) | acc);
}

// 1 or 2 bits per pixel: `choose(c, p)` gives the pixel's code for matrix
// column c (0..7) and input byte p.
template <int kBits, class Choose>
void DitherRow(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t step, Choose choose) {
  constexpr int kPerByte = 8 / kBits;
  constexpr unsigned kPixelMask = (1u << kBits) - 1;
  int64_t x = first_column;
  const int64_t end = int64_t(first_column) + count;
  while (x < end) {
    const int64_t byte = x / kPerByte;
    // A run stops at the output byte's end or at the segment's end, whichever comes first, so only
    // one byte is stored per run.
    const int64_t byte_end = (byte + 1) * kPerByte < end ? (byte + 1) * kPerByte : end;
    unsigned acc = 0, mask = 0;
    // Input advances by step per pixel, so the input may be strided.
    for (; x < byte_end; ++x, in += step) {
      // With kBits 2, column x%4 == 0 lands at shift 6 (the high pair) and x%4 == 3 at shift 0.
      const int shift = 8 - kBits * (int(x % kPerByte) + 1);
      acc |= choose(int(x & 7), *in) << shift;
      mask |= kPixelMask << shift;
    }
    StoreBits(out, byte, acc, mask);
  }
}

// The low bytes of the line's threshold row.
template <int kWidth>
void RowOf(const DitherWork& work, int32_t line, uint8_t (&row)[kWidth]) {
  // line & 7 picks the row, so the pattern repeats every 8 lines. Prepared values come from an
  // 8-bit inverse curve, so the low byte holds the whole value.
  const uint16_t* source = work.matrix + (line & 7) * kWidth;
  for (int c = 0; c < kWidth; ++c) row[c] = static_cast<uint8_t>(source[c]);
}

// The output's first column is its byte's high bit: the reverse of the
// order in which a vector compare's mask comes out.
constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> reversed{};
  for (unsigned value = 0; value < 256; ++value)
    for (unsigned bit = 0; bit < 8; ++bit)
      if (value & (1u << bit)) reversed[value] = uint8_t(reversed[value] | (0x80u >> bit));
  return reversed;
}();

// Adjacent pixels sixteen at a time, two whole output bytes: a pixel prints
// where its saturating difference to the threshold is not zero. Answers how
// many of `bytes` it wrote; the rest go the general way.
int32_t WholeBytesOfAdjacentPixels(const uint8_t (&row)[kMatrixSide], const uint8_t* pixel, uint8_t* out,
                                   int32_t bytes) {
#if defined(__SSE2__)
  long long row_bytes = 0;
  std::memcpy(&row_bytes, row, sizeof row);
  // The 8-byte row is repeated twice, so lanes 0..7 and 8..15 both meet columns 0..7. This is
  // right only at byte-aligned columns, which is where KernelOneBit calls it.
  const __m128i thresholds = _mm_set1_epi64x(row_bytes);
  const __m128i zero = _mm_setzero_si128();
  int32_t done = 0;
  for (; done + 2 <= bytes; done += 2, pixel += 16) {
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
    // The saturating difference is zero exactly when pixel <= threshold, which matches the scalar
    // test row[c] < p.
    const __m128i not_above = _mm_cmpeq_epi8(_mm_subs_epu8(values, thresholds), zero);
    // Bit i is set where lane i prints. The inverted bits above 15 are dropped by the masks below.
    const unsigned above = ~unsigned(_mm_movemask_epi8(not_above));
    // Lane 0 arrives as bit 0 but belongs in bit 7. For example, only lane 0 above gives 0x01,
    // which becomes 0x80.
    out[done] = kReversedBits[above & 0xFFu];
    out[done + 1] = kReversedBits[(above >> 8) & 0xFFu];
  }
  return done;
#else
  (void)row, (void)pixel, (void)out, (void)bytes;
  return 0;
#endif
}

// Whole output bytes go eight comparisons at a time; only a segment's
// first and last byte are merged with the line.
void KernelOneBit(const DitherWork& work, const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column,
                  int32_t line, int32_t step) {
  uint8_t row[kMatrixSide];
  RowOf(work, line, row);
  const auto choose = [&](int c, uint8_t p) { return unsigned(row[c] < p); };
  const int32_t end = first_column + count;
  // For example, first_column 3 and count 20 give end 23, whole_first 1 and whole_end 2. Columns
  // 3..7 become the head, byte 1 is whole, and 16..22 form the tail.
  const int32_t whole_first = (first_column + 7) / 8, whole_end = end / 8;
  // The segment covers no whole output byte, so every pixel goes the merged way.
  if (whole_first >= whole_end) return DitherRow<1>(in, out, count, first_column, step, choose);
  const int32_t head = whole_first * 8 - first_column;
  DitherRow<1>(in, out, head, first_column, step, choose);
  const uint8_t* pixel = in + ptrdiff_t(head) * step;
  int32_t byte = whole_first;
  // The vector path needs adjacent pixels. An odd byte left over, or any strided input, goes
  // through the loop below.
  if (step == 1) {
    const int32_t done = WholeBytesOfAdjacentPixels(row, pixel, out + byte, whole_end - byte);
    byte += done;
    pixel += 8 * ptrdiff_t(done);
  }
  for (; byte < whole_end; ++byte, pixel += 8 * ptrdiff_t(step)) {
    unsigned bits = 0;
    // At an aligned byte, c equals x & 7, so the same matrix column is used as in DitherRow.
    for (int c = 0; c < 8; ++c) bits = (bits << 1) | unsigned(row[c] < pixel[ptrdiff_t(c) * step]);
    out[byte] = static_cast<uint8_t>(bits);
  }
  // The tail count may be 0, and DitherRow then writes nothing.
  DitherRow<1>(pixel, out, end - whole_end * 8, whole_end * 8, step, choose);
}

void KernelDoubleSame(const DitherWork& work, const uint8_t* in, uint8_t* out, int32_t count,
                      int32_t first_column, int32_t line, int32_t step) {
  uint8_t row[kMatrixSide];
  RowOf(work, line, row);
  // Two bits per pixel with one threshold per column: the code is 0 or 2.
  DitherRow<2>(in, out, count, first_column, step, [&](int c, uint8_t p) { return unsigned(row[c] < p) << 1; });
}

void KernelDoublePair(const DitherWork& work, const uint8_t* in, uint8_t* out, int32_t count,
                      int32_t first_column, int32_t line, int32_t step) {
  uint8_t row[kWideWidth];
  RowOf(work, line, row);
  DitherRow<2>(in, out, count, first_column, step, [&](int c, uint8_t p) {
    // The first threshold of the pair sets the high bit and the second the low bit. A pixel above
    // only the first gives code 2.
    return (unsigned(row[2 * c] < p) << 1) | unsigned(row[2 * c + 1] < p);
  });
}

// The block's own size, read from its bytes 4..7, bounds the view.
TableBlockView ViewOfBlock(const uint8_t* block) { return TableBlockView({block, paramdb::LoadU32(block + 4)}); }

bool Inverted(uint32_t mode_flags) {
  const uint32_t export_bits = mode_flags & kModeExportMask;
  // Inverted output stores 255 - level instead of level.
  return export_bits == kModeCallerDithers || (export_bits == kModeMatrixExport && (mode_flags & kModeSwitch16));
}

// The component's matrix, 8 x 8 with one plane. Thresholds above the tone
// scale's maximum would index past the inverse curve, so they are refused.
Result<DitherMatrix> ValidMatrix(const uint8_t* component_block) {
  auto matrix = ReadDitherMatrix(ViewOfBlock(component_block));
  if (!matrix.ok()) return matrix.error();
  // Only an 8 x 8 matrix with one plane is accepted, which is what RowOf and the kernels index.
  if (matrix->width != kMatrixSide || matrix->height != kMatrixSide || matrix->planes != 1) return Error::kInvalid;
  const ArrayView plane = matrix->Plane(0);
  for (uint32_t i = 0; i < plane.count(); ++i)
    if (plane.Unsigned(i) > uint32_t(kToneScaleMax)) return Error::kInvalid;
  return matrix;
}

int InverseCurveOf(const HtComponentSetup& setup, uint8_t (&inverse)[kInverseCurveEntries]) {
  auto curve = FindToneCurve(ViewOfBlock(setup.main_block), setup.component);
  if (!curve.ok()) return HT2_ERR_INVALID;
  int16_t values[256];
  // All 256 curve values are read as signed 16-bit and passed to BuildInverseCurve.
  for (uint32_t i = 0; i < 256; ++i) values[i] = static_cast<int16_t>(curve->values.Signed(i));
  BuildInverseCurve(values, inverse);
  return HT2_SUCCESS;
}

uint32_t Adjusted(uint32_t t, bool adjust) { return adjust && t >= kAdjustFrom ? t - kAdjustBy : t; }

uint16_t Prepared(uint32_t t, const uint8_t (&inverse)[kInverseCurveEntries], bool invert) {
  // t indexes the 4096-entry inverse curve; ValidMatrix's cap keeps it in range.
  const uint8_t level = inverse[t];
  return static_cast<uint16_t>(invert ? 255 - level : level);
}

// Export way: the whole block is copied and its plane prepared in place.
int InitExport(const HtComponentSetup& setup, DitherWork& work) {
  // A component without a block is reported as unused rather than refused.
  if (setup.component_block == nullptr) return HT2_PLANE_UNUSED;
  // Export mode takes only arrangement 0.
  if ((setup.mode_flags >> kModeArrangementShift) & 0xF) return HT2_ERR_INVALID;
  auto matrix = ValidMatrix(setup.component_block);
  if (!matrix.ok()) return HT2_ERR_INVALID;
  uint8_t inverse[kInverseCurveEntries];
  if (InverseCurveOf(setup, inverse) != HT2_SUCCESS) return HT2_ERR_INVALID;

  const std::span<const uint8_t> source = matrix->block.bytes();
  work.matrix_bytes = matrix->block.total_size();
  auto* copy = static_cast<uint8_t*>(AllocateLockedBlock(work.matrix_bytes));
  if (copy == nullptr) return HT2_ERR_NOMEM;
  std::memcpy(copy, source.data(), work.matrix_bytes);
  work.matrix = reinterpret_cast<uint16_t*>(copy);

  const bool adjust = (uint32_t(matrix->adjustment_flag) & kAdjustFlagBit) != 0;
  const bool invert = Inverted(setup.mode_flags);
  const ArrayView plane = matrix->Plane(0);
  // The plane keeps the same offset inside the copy that it has in the source.
  uint8_t* elements = copy + (plane.bytes.data() - source.data());
  for (uint32_t i = 0; i < plane.count(); ++i)
    paramdb::StoreU16(elements + 2 * i, Prepared(Adjusted(plane.Unsigned(i), adjust), inverse, invert));
  const uint32_t flag_value_offset = kTableBlockHeaderBytes + kDitherAdjustFlagEntry * kTableBlockEntryBytes + 4;
  // The adjustment now lives in the prepared values, so the copy's flag value is cleared.
  paramdb::StoreU32(copy + flag_value_offset, 0);
  // The positive result is the block size, which the caller needs for DitherExport's destination.
  return int(work.matrix_bytes);
}

// Arrangement 0 keeps the matrix (with the adjustment); 1 and 2 put each
// threshold's two halves side by side for double horizontal resolution.
int Arrange(const DitherMatrix& matrix, uint32_t arrangement, std::vector<uint32_t>& cells, int32_t& width) {
  // Arrangements above 2 are refused.
  if (arrangement > 2) return HT2_ERR_INVALID;
  const ArrayView plane = matrix.Plane(0);
  const bool adjust = (uint32_t(matrix.adjustment_flag) & kAdjustFlagBit) != 0;
  width = arrangement == 0 ? kMatrixSide : kWideWidth;
  cells.clear();
  for (uint32_t i = 0; i < plane.count(); ++i) {
    const uint32_t s = plane.Unsigned(i);
    if (arrangement == 0) {
      cells.push_back(Adjusted(s, adjust));
    } else {
      // For example, s = 1000 gives low 500 and high 2532. Arrangement 1 stores 500 then 2532, and
      // arrangement 2 stores the reverse. With s at most 4080, high stays at most 4072, below the
      // 4096 inverse entries.
      const uint32_t low = s / 2, high = s / 2 + kHalfRangeOffset;
      cells.push_back(arrangement == 1 ? low : high);
      cells.push_back(arrangement == 1 ? high : low);
    }
  }
  return HT2_SUCCESS;
}

int ChooseKernel(const HtComponentSetup& setup, DitherWork& work) {
  if (!IsDoubleHorizontalResolution(setup)) {
    // Single resolution needs 1 output bit and the 8-wide matrix of arrangement 0.
    if (setup.output_bits != 1 || work.width != kMatrixSide) return HT2_ERR_INVALID;
    work.kernel = KernelOneBit;
  } else if (setup.mode_flags & kModeDoubleResVariant) {
    if (work.width != kMatrixSide) return HT2_ERR_INVALID;
    work.kernel = KernelDoubleSame;
  } else {
    if (work.width != kWideWidth) return HT2_ERR_INVALID;
    work.kernel = KernelDoublePair;
  }
  return HT2_SUCCESS;
}

int InitDither(const HtComponentSetup& setup, DitherWork& work) {
  if (setup.component_block == nullptr) return HT2_ERR_INVALID;
  auto matrix = ValidMatrix(setup.component_block);
  if (!matrix.ok()) return HT2_ERR_INVALID;
  std::vector<uint32_t> cells;
  // The arrangement is the nibble of mode_flags at kModeArrangementShift.
  if (int status = Arrange(*matrix, (setup.mode_flags >> kModeArrangementShift) & 0xF, cells, work.width);
      status != HT2_SUCCESS)
    return status;
  uint8_t inverse[kInverseCurveEntries];
  if (InverseCurveOf(setup, inverse) != HT2_SUCCESS) return HT2_ERR_INVALID;
  // 64 cells for arrangement 0, and 128 for arrangements 1 and 2.
  work.matrix_bytes = uint32_t(cells.size() * sizeof(uint16_t));
  work.matrix = static_cast<uint16_t*>(AllocateLockedBlock(work.matrix_bytes));
  if (work.matrix == nullptr) return HT2_ERR_NOMEM;
  const bool invert = Inverted(setup.mode_flags);
  for (size_t i = 0; i < cells.size(); ++i) work.matrix[i] = Prepared(cells[i], inverse, invert);
  // A refusal here leaves matrix allocated; DitherInit's release frees it.
  return ChooseKernel(setup, work);
}

}  // namespace

void BuildInverseCurve(const int16_t (&curve)[256], uint8_t (&inverse)[kInverseCurveEntries]) {
  int i = 0;
  // i advances only when j meets the next curve value. A run of equal values is skipped to its
  // last index. For example, curve 0, 16, 32 maps j 0..15 to 0, j 16..31 to 1, and 32 onward to 2.
  // Curve 0, 16, 16, 40 maps j 16..39 to 2.
  int32_t next = curve[1];
  for (int32_t j = 0; j < kInverseCurveEntries; ++j) {
    if (i < 255 && j == next) {
      ++i;
      while (i < 255 && curve[i] == curve[i + 1]) ++i;
      if (i < 255) next = curve[i + 1];
    }
    inverse[j] = static_cast<uint8_t>(i);
  }
}

int DitherInit(const HtComponentSetup* setup, void** slot) {
  if (setup == nullptr || slot == nullptr) return HT2_ERR_INVALID;
  auto* work = static_cast<DitherWork*>(AllocateLockedBlock(sizeof(DitherWork)));
  if (work == nullptr) return HT2_ERR_NOMEM;
  *slot = work;
  work->max_line_width = setup->max_line_width;
  int result = HT2_ERR_INVALID;
  if (ValidBitsAndLevels(setup->output_bits, setup->levels))
    result = (setup->mode_flags & kModeExportMask) ? InitExport(*setup, *work) : InitDither(*setup, *work);
  // Any negative result frees the work and nulls *slot. Success returns HT2_SUCCESS, or the block
  // size in export mode.
  if (result < 0) DitherRelease(slot);
  return result;
}

int DitherBinary(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step,
                 void** slot) {
  if (slot == nullptr || *slot == nullptr) return HT2_ERR_INVALID;
  const DitherWork& work = *static_cast<const DitherWork*>(*slot);
  if (work.kernel == nullptr) return HT2_ERR_INVALID;
  // The sum is formed in 64 bits, so a large first_column plus count cannot wrap past the check.
  if (count < 0 || first_column < 0 || int64_t(first_column) + count > work.max_line_width) return HT2_ERR_INVALID;
  // A zero count succeeds without touching out.
  if (count != 0) work.kernel(work, in, out, count, first_column, line, step);
  return HT2_SUCCESS;
}

int DitherExport(void* destination, void** slot) {
  if (destination == nullptr || slot == nullptr || *slot == nullptr) return HT2_ERR_INVALID;
  const DitherWork& work = *static_cast<const DitherWork*>(*slot);
  // Only export mode has a matrix block and no kernel.
  if (work.matrix == nullptr || work.kernel != nullptr) return HT2_ERR_INVALID;
  const auto* block = reinterpret_cast<const uint8_t*>(work.matrix);
  // The copy takes the block's own size from its header, which equals the size DitherInit
  // returned.
  std::memcpy(destination, block, paramdb::LoadU32(block + 4));
  return HT2_SUCCESS;
}

int DitherRelease(void** slot) {
  // Releasing an empty or already released slot succeeds, so a second release is harmless.
  if (slot == nullptr || *slot == nullptr) return HT2_SUCCESS;
  auto* work = static_cast<DitherWork*>(*slot);
  FreeLockedBlock(work->matrix);
  FreeLockedBlock(work);
  *slot = nullptr;
  return HT2_SUCCESS;
}

}  // namespace trsm::htone
