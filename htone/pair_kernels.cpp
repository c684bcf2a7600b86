// The kernels of the light and dark ink pairs: both inks advance along the
// same path; per column each ink forms its corrected value (toned input,
// error from above and from the pixel before, fraction carried two pixels
// on), the shared separation shift and each ink's noise move both values,
// and one grid cell gives both codes. The error of each ink is spread by the
// weight set of its local level: w0 to the next pixel, w1 below, w2 one and
// w3 two columns behind on the next line.
//
// The plain definition is reference/plain_pair_binarization.cpp. These
// kernels add, so that a column costs no holding and one cell look-up: the
// weights and the separation shift spread over every level and density the
// curves can make; each grid value's cell step held in a table over the
// thresholds' range and beyond; both codes and their values in one cell;
// a line of noise filled once per call; and kernels with the fraction bits
// built in where both inks' error shift is 0.
#include "pair_binarization.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace trsm::htone {
namespace {

// What one ink hands from one pixel to the next along the path.
struct InkChain {
  int32_t carry;
  int32_t a;
  int32_t b;
  int32_t f1;
  int32_t f2;
  int32_t previous;  // toned value of the pixel before
  int32_t err;       // error of the last pixel
  const uint8_t* w;  // its weights
};

struct Corrected {
  int32_t toned;  // u
  int32_t value;  // V, whole levels
};

// Columns are never negative, so that byte and slot come from a shift and
// a mask.
template <int kBits>
constexpr unsigned SlotMask(int32_t column) {
  constexpr unsigned kPerByte = 8 / kBits;
  return ((1u << kBits) - 1) << (8 - kBits * (uint32_t(column) % kPerByte + 1));
}

template <int kBits>
constexpr int32_t ByteOf(int32_t column) {
  return int32_t(uint32_t(column) / (8 / kBits));
}

// The fraction bits and the error shift, fixed by kFraction when it is not
// 0 (the error shift is then 0, both inks alike), so that the shifts and
// the mask are constants and hold no register.
template <int kFraction>
struct Fraction {
  static int32_t Bits(const PairInk& ink) { return kFraction != 0 ? kFraction : ink.fraction_bits; }
  static int32_t Mask(const PairInk& ink) { return kFraction != 0 ? (1 << kFraction) - 1 : ink.fraction_mask; }
  static int32_t Shift(const PairInk& ink) { return kFraction != 0 ? 0 : ink.error_shift; }
};

template <int kFraction>
inline Corrected Correct(const PairInk& ink, InkChain& chain, uint8_t input, const int16_t* errors, int32_t x) {
  using F = Fraction<kFraction>;
  const int32_t u = ink.tone[input];
  const int32_t v = u + ((errors[x] + chain.carry) << F::Shift(ink)) + chain.f2;
  chain.f2 = chain.f1;
  chain.f1 = v & F::Mask(ink);
  return {u, v >> F::Bits(ink)};
}

// The grid coordinate of the ink: its value moved by noise and separation.
// The weights follow the average level of this pixel and the one before,
// held to 0 .. 255 by the spread table.
template <int kFraction>
inline int32_t GridValue(const PairInk& ink, InkChain& chain, const Corrected& c, int32_t separation, int32_t x) {
  const int32_t average = (chain.previous + c.toned) >> (Fraction<kFraction>::Bits(ink) + 1);
  chain.previous = c.toned;
  chain.w = ink.weights_by_average[average - ink.average_first];
  return c.value - ink.noise_line[x] - separation + 128;
}

// The cell step of a grid value, held to the thresholds' range by the
// held steps' table; values beyond that table are held to its ends first.
inline uint32_t CellStep(const PairInk& ink, int32_t q) {
  if (__builtin_expect(uint32_t(q + kHeldStepMargin) >= uint32_t(kHeldStepEntries), 0))
    q = std::clamp(q, -kHeldStepMargin, kHeldStepEntries - kHeldStepMargin - 1);
  return ink.held_cell_step[q + kHeldStepMargin];
}

// The error against the reconstruction value of the ink's code.
template <int kBehind>
inline void Spread(InkChain& chain, const Corrected& c, int32_t value, int16_t* errors, int32_t x) {
  const int32_t err = c.value - value;
  const uint8_t* w = chain.w;
  errors[x + kBehind] = static_cast<int16_t>(w[3] * err + chain.a);
  chain.a = chain.b + w[2] * err;
  chain.b = w[1] * err;
  chain.carry = w[0] * err;
  chain.err = err;
}

// The two columns beyond the path's end get the last pixel's error as if
// the path went on; the carry stays one column further.
template <bool kLeftToRight>
void FinishLine(const InkChain& chain, int16_t* errors, int32_t last) {
  const int32_t toward = kLeftToRight ? -1 : 1;
  const uint8_t* w = chain.w;
  errors[last + toward] = static_cast<int16_t>(w[3] * chain.err + chain.a);
  errors[last] = static_cast<int16_t>((w[2] + w[3]) * chain.err + chain.b);
  errors[last - toward] = static_cast<int16_t>(chain.carry);
}

InkChain StartChain(const PairInk& ink, const uint8_t* first_pixel, int32_t carry_column) {
  return {ink.errors[carry_column], 0, 0, 0, 0, ink.tone[*first_pixel], 0, ink.weights[0]};
}

// Column x of the noise line takes column x mod width of the line's noise
// row, in either direction; whole rows are copied from the row start at or
// before lo.
void FillNoiseLine(const PairInk& ink, int32_t line, int32_t lo, int32_t hi) {
  const int32_t width = ink.noise_width;
  const int8_t* row = ink.noise + ptrdiff_t(uint32_t(line) % uint32_t(ink.noise_height)) * width;
  for (int32_t column = lo - lo % width; column < hi; column += width)
    std::memcpy(ink.noise_line + column, row, size_t(width));
}

template <int kBits, bool kLeftToRight, int kFraction>
void PairLine(PairWork& work, const uint8_t* const (&in)[2], uint8_t* const (&out)[2], int32_t lo, int32_t hi,
              int32_t line, int32_t step) {
  constexpr int kBehind = kLeftToRight ? -2 : 2;
  constexpr int kDir = kLeftToRight ? 1 : -1;
  const PairInk& f = work.inks[0];
  const PairInk& s = work.inks[1];
  const int32_t first = kLeftToRight ? lo : hi - 1;
  const int32_t last = kLeftToRight ? hi - 1 : lo;
  const int32_t carry_column = kLeftToRight ? lo - 1 : hi;
  const ptrdiff_t pixel_step = kDir * ptrdiff_t(step);
  const uint8_t* pf = in[0] + ptrdiff_t(first) * step;
  const uint8_t* ps = in[1] + ptrdiff_t(first) * step;
  FillNoiseLine(f, line, lo, hi);
  FillNoiseLine(s, line, lo, hi);
  InkChain cf = StartChain(f, pf, carry_column);
  InkChain cs = StartChain(s, ps, carry_column);
  const PairCell* cells = work.cells;

  int32_t x = first;
  while (kLeftToRight ? x <= last : x >= last) {
    const int32_t byte = ByteOf<kBits>(x);
    unsigned bits_f = 0, bits_s = 0, mask = 0;
    for (; (kLeftToRight ? x <= last : x >= last) && ByteOf<kBits>(x) == byte; x += kDir) {
      const Corrected vf = Correct<kFraction>(f, cf, *pf, f.errors, x);
      const Corrected vs = Correct<kFraction>(s, cs, *ps, s.errors, x);
      const int32_t density = (vf.toned + vs.toned) >> Fraction<kFraction>::Bits(f);
      const int32_t separation = work.separation_by_density[density - work.density_first];
      const int32_t qf = GridValue<kFraction>(f, cf, vf, separation, x);
      const int32_t qs = GridValue<kFraction>(s, cs, vs, separation, x);
      // A zero input byte takes code 0, and so the value of level 0.
      const PairCell& cell = cells[CellStep(s, qs) + CellStep(f, qf)];
      const bool on_f = *pf != 0, on_s = *ps != 0;
      const uint8_t code_f = on_f ? cell.codes[0] : 0;
      const uint8_t code_s = on_s ? cell.codes[1] : 0;
      Spread<kBehind>(cf, vf, on_f ? cell.values[0] : f.thresholds_and_errors[1], f.errors, x);
      Spread<kBehind>(cs, vs, on_s ? cell.values[1] : s.thresholds_and_errors[1], s.errors, x);
      const unsigned slot = SlotMask<kBits>(x);
      bits_f |= code_f & slot;
      bits_s |= code_s & slot;
      mask |= slot;
      pf += pixel_step;
      ps += pixel_step;
    }
    out[0][byte] = static_cast<uint8_t>((out[0][byte] & ~mask) | bits_f);
    out[1][byte] = static_cast<uint8_t>((out[1][byte] & ~mask) | bits_s);
  }
  FinishLine<kLeftToRight>(cf, f.errors, last);
  FinishLine<kLeftToRight>(cs, s.errors, last);
}

template <bool kLeftToRight, int kFraction>
PairKernelFn KernelForBits(int32_t bits) {
  switch (bits) {
    case 1: return PairLine<1, kLeftToRight, kFraction>;
    case 2: return PairLine<2, kLeftToRight, kFraction>;
    case 4: return PairLine<4, kLeftToRight, kFraction>;
    default: return nullptr;
  }
}

template <bool kLeftToRight>
PairKernelFn KernelForFraction(int32_t bits, int32_t fraction_bits) {
  switch (fraction_bits) {
    case 2: return KernelForBits<kLeftToRight, 2>(bits);
    case 3: return KernelForBits<kLeftToRight, 3>(bits);
    case 4: return KernelForBits<kLeftToRight, 4>(bits);
    case 5: return KernelForBits<kLeftToRight, 5>(bits);
    case 6: return KernelForBits<kLeftToRight, 6>(bits);
    case 7: return KernelForBits<kLeftToRight, 7>(bits);
    case 8: return KernelForBits<kLeftToRight, 8>(bits);
    default: return KernelForBits<kLeftToRight, 0>(bits);
  }
}

}  // namespace

// Inks of one fraction-bit count whose weights carry as many bits (no
// error shift) take a kernel with those constants built in; any other pair
// takes the kernel that reads them.
PairKernelFn SelectPairKernel(int32_t bits, int direction, const PairInk (&inks)[2]) {
  const bool fixed = inks[0].fraction_bits == inks[1].fraction_bits && inks[0].error_shift == 0 &&
                     inks[1].error_shift == 0;
  const int32_t fraction_bits = fixed ? inks[0].fraction_bits : 0;
  return direction != 0 ? KernelForFraction<true>(bits, fraction_bits) : KernelForFraction<false>(bits, fraction_bits);
}

}  // namespace trsm::htone
