// The error-diffusion kernels: pure line functions over a prepared work
// block, one per output width (1, 2, 4 bits) and direction.
//
// Per pixel: v = T[input] + E[x] + f2 + carry (16-bit wrap); the fraction of
// v goes to the pixel two steps on, its 9-bit level index picks the table
// entry whose shares go 7/16 to the next pixel (the carry), and on the next
// line 5/16 below, 3/16 one column and 1/16 two columns behind. The carry is
// the only value that one pixel hands to the next, so the kernels keep that
// chain to one add, one shift and one load; see EdKernelTables.
//
// Whole output bytes are stored directly; the first and last byte of a
// segment are read, merged and written so that other columns keep their bits.
//
// The plain definition is reference/plain_table_diffusion.cpp. These kernels
// add the prepared tables (curve and carry pre-shifted into the top bits, so
// that the 16-bit wrap and the index need no masking), one kernel per output
// width and direction, and whole output bytes per loop turn.
#include "ed_method.h"

#include <cstddef>

namespace trsm::htone {
namespace {

constexpr uint32_t kFractionMask = 0xFu << kToneShift;
constexpr int kIndexShift = kToneShift + 4;

uint32_t Shifted(int32_t value) { return static_cast<uint32_t>(value) << kToneShift; }

// What passes from one pixel to the next along the path.
struct Chain {
  uint32_t carry;  // e7 of the last pixel, shifted
  uint32_t f1;     // fraction of the last pixel, shifted
  uint32_t f2;     // fraction of the pixel before it, shifted
  int32_t a;       // shares waiting for the column one behind
  int32_t b;       // share waiting for the column below the last pixel
  uint32_t index;  // table index of the last pixel
};

// One pixel at column x. kBehind is +2 when the path runs right to left and
// -2 when it runs left to right. `errors` addresses column 0.
template <int kBehind>
inline __attribute__((always_inline)) uint8_t DiffusePixel(const EdKernelTables& tables, Chain& chain,
                                                            uint8_t input, int16_t* errors, int32_t x) {
  const uint32_t v = tables.tone[input] + Shifted(errors[x]) + chain.f2 + chain.carry;
  chain.f2 = chain.f1;
  chain.f1 = v & kFractionMask;
  const uint32_t index = v >> kIndexShift;
  chain.carry = tables.carry[index];
  const EdKernelEntry& entry = tables.entries[index];
  errors[x + kBehind] = static_cast<int16_t>(entry.e1 + chain.a);
  chain.a = entry.e3 + chain.b;
  chain.b = entry.e5;
  chain.index = index;
  return entry.code;
}

template <int kBits>
constexpr unsigned SlotMask(int32_t column) {
  constexpr int kPerByte = 8 / kBits;
  return ((1u << kBits) - 1) << (8 - kBits * (column % kPerByte + 1));
}

// Columns `from` to `to` (inclusive, in path order) that need not fill
// whole bytes: each touched byte is merged with what the line holds.
template <int kBits, bool kLeftToRight>
void DiffusePartial(const EdKernelTables& tables, Chain& chain, const uint8_t*& in, int32_t step, uint8_t* out,
                    int16_t* errors, int32_t from, int32_t to) {
  constexpr int kPerByte = 8 / kBits;
  constexpr int kBehind = kLeftToRight ? -2 : 2;
  constexpr int kDir = kLeftToRight ? 1 : -1;
  int32_t x = from;
  while (kLeftToRight ? x <= to : x >= to) {
    const int32_t byte = x / kPerByte;
    unsigned bits = 0;
    unsigned mask = 0;
    for (; (kLeftToRight ? x <= to : x >= to) && x / kPerByte == byte; x += kDir) {
      const unsigned slot = SlotMask<kBits>(x);
      bits |= DiffusePixel<kBehind>(tables, chain, *in, errors, x) & slot;
      mask |= slot;
      in += kDir * step;
    }
    out[byte] = static_cast<uint8_t>((out[byte] & ~mask) | bits);
  }
}

// Whole bytes `first_byte` .. `last_byte` (in path order).
template <int kBits, bool kLeftToRight>
void DiffuseWholeBytes(const EdKernelTables& tables, Chain& chain, const uint8_t*& in, int32_t step, uint8_t* out,
                       int16_t* errors, int32_t first_byte, int32_t last_byte) {
  constexpr int kPerByte = 8 / kBits;
  constexpr int kBehind = kLeftToRight ? -2 : 2;
  const ptrdiff_t pixel_step = kLeftToRight ? step : -ptrdiff_t(step);
  const int32_t byte_step = kLeftToRight ? 1 : -1;
  for (int32_t byte = first_byte;; byte += byte_step) {
    unsigned bits = 0;
#pragma GCC unroll 8
    for (int s = 0; s < kPerByte; ++s) {
      const int slot = kLeftToRight ? s : kPerByte - 1 - s;
      const int32_t x = byte * kPerByte + slot;
      bits |= DiffusePixel<kBehind>(tables, chain, *in, errors, x) & SlotMask<kBits>(slot);
      in += pixel_step;
    }
    out[byte] = static_cast<uint8_t>(bits);
    if (byte == last_byte) break;
  }
}

template <int kBits, bool kLeftToRight>
void DiffuseLine(const EdWork& work, const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column,
                 int32_t step, int16_t* error_line) {
  constexpr int kPerByte = 8 / kBits;
  const EdKernelTables& tables = work.prepared;
  int16_t* errors = error_line + 2;
  const int32_t xs = first_column;
  const int32_t xe = first_column + count;
  Chain chain{Shifted(errors[kLeftToRight ? xs - 1 : xe]), 0, 0, 0, 0, 0};
  const uint8_t* pixel = kLeftToRight ? in : in + ptrdiff_t(count - 1) * step;

  // Bytes whose every column lies in the segment.
  const int32_t whole_first = (xs + kPerByte - 1) / kPerByte;
  const int32_t whole_end = xe / kPerByte;
  if (whole_first >= whole_end) {
    if (kLeftToRight)
      DiffusePartial<kBits, true>(tables, chain, pixel, step, out, errors, xs, xe - 1);
    else
      DiffusePartial<kBits, false>(tables, chain, pixel, step, out, errors, xe - 1, xs);
  } else if (kLeftToRight) {
    DiffusePartial<kBits, true>(tables, chain, pixel, step, out, errors, xs, whole_first * kPerByte - 1);
    DiffuseWholeBytes<kBits, true>(tables, chain, pixel, step, out, errors, whole_first, whole_end - 1);
    DiffusePartial<kBits, true>(tables, chain, pixel, step, out, errors, whole_end * kPerByte, xe - 1);
  } else {
    DiffusePartial<kBits, false>(tables, chain, pixel, step, out, errors, xe - 1, whole_end * kPerByte);
    DiffuseWholeBytes<kBits, false>(tables, chain, pixel, step, out, errors, whole_end - 1, whole_first);
    DiffusePartial<kBits, false>(tables, chain, pixel, step, out, errors, whole_first * kPerByte - 1, xs);
  }

  // The two columns beyond the path's end get the last pixel's error as if
  // the path went on; the carry stays one column further.
  const HtQuantEntry& last = work.table[chain.index];
  const int32_t end = kLeftToRight ? xe - 1 : xs;
  const int32_t toward = kLeftToRight ? -1 : 1;
  errors[end + toward] = static_cast<int16_t>(last.e1 + chain.a);
  errors[end] = static_cast<int16_t>(last.e3 + last.e1 + chain.b);
  errors[end - toward] = last.e7;
}

}  // namespace

EdKernelFn SelectEdKernel(int32_t bits, int direction) {
  const bool left_to_right = direction != 0;
  switch (bits) {
    case 1: return left_to_right ? DiffuseLine<1, true> : DiffuseLine<1, false>;
    case 2: return left_to_right ? DiffuseLine<2, true> : DiffuseLine<2, false>;
    case 4: return left_to_right ? DiffuseLine<4, true> : DiffuseLine<4, false>;
    default: return nullptr;
  }
}

void PrepareKernelTables(const HtQuantEntry (&table)[kQuantEntries], const int16_t (&tone_curve)[256],
                         EdKernelTables& prepared) {
  for (int i = 0; i < 256; ++i) prepared.tone[i] = Shifted(tone_curve[i]);
  for (int i = 0; i < kQuantEntries; ++i) {
    prepared.carry[i] = Shifted(table[i].e7);
    prepared.entries[i] = {table[i].e1, table[i].e3, table[i].e5, table[i].code, 0};
  }
}

}  // namespace trsm::htone
