// The kernels of the light and dark ink pairs: both inks advance along the
// same path; per column each ink forms its corrected value (toned input,
// error from above and from the pixel before, fraction carried two pixels
// on), the shared separation shift and each ink's noise move both values,
// and one grid cell gives both codes. The error of each ink is spread by the
// weight set of its local level: w0 to the next pixel, w1 below, w2 one and
// w3 two columns behind on the next line.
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

inline Corrected Correct(const PairInk& ink, InkChain& chain, uint8_t input, const int16_t* errors, int32_t x) {
  const int32_t u = ink.tone[input];
  const int32_t v = u + ((errors[x] + chain.carry) << ink.error_shift) + chain.f2;
  chain.f2 = chain.f1;
  chain.f1 = v & ink.fraction_mask;
  return {u, v >> ink.fraction_bits};
}

// The grid coordinate of the ink: its value moved by noise and separation,
// held to the thresholds' range. The weights follow the average level of
// this pixel and the one before, held to 0 .. 255 by the spread table.
inline int32_t GridValue(const PairInk& ink, InkChain& chain, const Corrected& c, int32_t separation, int32_t x) {
  const int32_t average = (chain.previous + c.toned) >> (ink.fraction_bits + 1);
  chain.previous = c.toned;
  chain.w = ink.weights_by_average[average - ink.average_first];
  return std::clamp(c.value - ink.noise_line[x] - separation + 128, ink.clamp_low, ink.clamp_high);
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

// Both codes of a column, replicated into every slot.
struct PairCodes {
  uint8_t f;
  uint8_t s;
};

// Columns `first` to `last` in path order; the step answers a column's
// codes. Every byte the columns touch is merged with what the line holds.
template <int kBits, bool kLeftToRight, typename Step>
inline __attribute__((always_inline)) void WalkColumns(int32_t first, int32_t last, uint8_t* const (&out)[2],
                                                       Step& step) {
  constexpr int kDir = kLeftToRight ? 1 : -1;
  int32_t x = first;
  while (kLeftToRight ? x <= last : x >= last) {
    const int32_t byte = ByteOf<kBits>(x);
    unsigned bits_f = 0, bits_s = 0, mask = 0;
    for (; (kLeftToRight ? x <= last : x >= last) && ByteOf<kBits>(x) == byte; x += kDir) {
      const PairCodes codes = step(x);
      const unsigned slot = SlotMask<kBits>(x);
      bits_f |= codes.f & slot;
      bits_s |= codes.s & slot;
      mask |= slot;
    }
    out[0][byte] = static_cast<uint8_t>((out[0][byte] & ~mask) | bits_f);
    out[1][byte] = static_cast<uint8_t>((out[1][byte] & ~mask) | bits_s);
  }
}

// Both inks along the path, one column after another.
template <bool kLeftToRight>
struct PairStep {
  static constexpr int kBehind = kLeftToRight ? -2 : 2;

  const PairWork& work;
  const PairInk& f;
  const PairInk& s;
  const uint8_t* pf;  // the inputs of the next column
  const uint8_t* ps;
  ptrdiff_t pixel_step;
  InkChain cf;
  InkChain cs;

  inline __attribute__((always_inline)) PairCodes operator()(int32_t x) {
    const Corrected vf = Correct(f, cf, *pf, f.errors, x);
    const Corrected vs = Correct(s, cs, *ps, s.errors, x);
    const int32_t density = (vf.toned + vs.toned) >> f.fraction_bits;
    const int32_t separation = work.separation_by_density[density - work.density_first];
    const int32_t qf = GridValue(f, cf, vf, separation, x);
    const int32_t qs = GridValue(s, cs, vs, separation, x);
    // A zero input byte takes code 0, and so the value of level 0.
    const PairCell& cell = work.cells[s.cell_step[qs] + f.cell_step[qf]];
    const bool on_f = *pf != 0, on_s = *ps != 0;
    Spread<kBehind>(cf, vf, on_f ? cell.values[0] : f.thresholds_and_errors[1], f.errors, x);
    Spread<kBehind>(cs, vs, on_s ? cell.values[1] : s.thresholds_and_errors[1], s.errors, x);
    pf += pixel_step;
    ps += pixel_step;
    return {uint8_t(on_f ? cell.codes[0] : 0), uint8_t(on_s ? cell.codes[1] : 0)};
  }
};

// What one ink holds along a run of one input byte: its toned value, its
// weights (the average of two equal values is their own level) and what a
// zero byte takes, with the ink's sizes and lines, all copied out of the
// work block: the output's byte stores may alias anything there.
struct InkRun {
  int32_t toned;
  int32_t w[4];
  int32_t code_mask;   // 0xFF, or 0 for zero bytes
  int32_t value_mask;  // -1: the cell's value; 0: that of level 0
  int32_t zero_value;  // level 0's value where the cell's is not taken
  int32_t error_shift;
  int32_t fraction_bits;
  int32_t fraction_mask;
  int32_t clamp_low;
  int32_t clamp_high;
  int16_t* errors;
  const int8_t* noise_line;
  const uint16_t* cell_step;
};

inline InkRun StartInkRun(const PairInk& ink, InkChain& chain, uint8_t input) {
  const int32_t u = ink.tone[input];
  const uint8_t* w = ink.weights_by_average[((u + u) >> (ink.fraction_bits + 1)) - ink.average_first];
  chain.previous = u;
  chain.w = w;
  const bool on = input != 0;
  return {u,
          {w[0], w[1], w[2], w[3]},
          on ? 0xFF : 0,
          on ? -1 : 0,
          on ? 0 : ink.thresholds_and_errors[1],
          ink.error_shift,
          ink.fraction_bits,
          ink.fraction_mask,
          ink.clamp_low,
          ink.clamp_high,
          ink.errors,
          ink.noise_line,
          ink.cell_step};
}

// The value of a run pixel before the grid, as Correct and GridValue form
// it, with the run's toned value and separation.
inline int32_t RunGridValue(InkChain& chain, const InkRun& run, int32_t separation, int32_t x, int32_t& value) {
  const int32_t v = run.toned + ((run.errors[x] + chain.carry) << run.error_shift) + chain.f2;
  chain.f2 = chain.f1;
  chain.f1 = v & run.fraction_mask;
  value = v >> run.fraction_bits;
  return std::clamp(value - run.noise_line[x] - separation + 128, run.clamp_low, run.clamp_high);
}

template <int kBehind>
inline void RunSpread(InkChain& chain, const InkRun& run, int32_t err, int32_t x) {
  run.errors[x + kBehind] = static_cast<int16_t>(run.w[3] * err + chain.a);
  chain.a = chain.b + run.w[2] * err;
  chain.b = run.w[1] * err;
  chain.carry = run.w[0] * err;
  chain.err = err;
}

// The columns of a run of one input byte for each ink, on copies of the
// inks' chains that go back to the general step when the run ends.
template <bool kLeftToRight>
struct PairRunStep {
  static constexpr int kBehind = kLeftToRight ? -2 : 2;

  const PairCell* cells;
  InkChain cf;
  InkChain cs;
  InkRun rf;
  InkRun rs;
  int32_t separation;

  inline __attribute__((always_inline)) PairCodes operator()(int32_t x) {
    int32_t vf, vs;
    const int32_t qf = RunGridValue(cf, rf, separation, x, vf);
    const int32_t qs = RunGridValue(cs, rs, separation, x, vs);
    const PairCell& cell = cells[rs.cell_step[qs] + rf.cell_step[qf]];
    RunSpread<kBehind>(cf, rf, vf - ((cell.values[0] & rf.value_mask) | rf.zero_value), x);
    RunSpread<kBehind>(cs, rs, vs - ((cell.values[1] & rs.value_mask) | rs.zero_value), x);
    return {uint8_t(cell.codes[0] & rf.code_mask), uint8_t(cell.codes[1] & rs.code_mask)};
  }
};

template <bool kLeftToRight>
PairRunStep<kLeftToRight> StartPairRun(PairStep<kLeftToRight>& pair, uint8_t input_f, uint8_t input_s) {
  const InkRun rf = StartInkRun(pair.f, pair.cf, input_f);
  const InkRun rs = StartInkRun(pair.s, pair.cs, input_s);
  const int32_t density = (rf.toned + rs.toned) >> pair.f.fraction_bits;
  return {pair.work.cells, pair.cf, pair.cs, rf, rs,
          pair.work.separation_by_density[density - pair.work.density_first]};
}

// Runs of one input byte in both inks (flat fills are common on printed
// pages) are walked with everything that depends on the inputs held: in
// blocks of 8 columns, aligned so that a block fills whole output bytes,
// a block whose inputs all equal those of the column before it on the
// path takes the run step. Inputs must be adjacent (step 1).
template <int kBits, bool kLeftToRight>
inline __attribute__((always_inline)) void WalkWithRuns(PairStep<kLeftToRight>& pair, const uint8_t* const (&in)[2], uint8_t* const (&out)[2], int32_t lo,
                  int32_t hi) {
  constexpr int32_t kBlock = 8;
  constexpr int32_t kStride = kLeftToRight ? kBlock : -kBlock;
  const int32_t blocks_first = (lo + kBlock - 1) / kBlock * kBlock;
  const int32_t blocks_end = hi / kBlock * kBlock;
  const auto eight = [&](int i, int32_t c) {
    uint64_t bytes;
    std::memcpy(&bytes, in[i] + c, sizeof bytes);
    return bytes;
  };
  // The column before block c on the path; the first column stands for itself.
  const auto before = [&](int32_t c) {
    if constexpr (kLeftToRight)
      return c > lo ? c - 1 : c;
    else
      return c + kBlock < hi ? c + kBlock : c + kBlock - 1;
  };
  const auto in_blocks = [&](int32_t c) { return kLeftToRight ? c < blocks_end : c >= blocks_first; };
  if (blocks_first >= blocks_end) return WalkColumns<kBits, kLeftToRight>(kLeftToRight ? lo : hi - 1,
                                                                         kLeftToRight ? hi - 1 : lo, out, pair);
  if (kLeftToRight ? lo < blocks_first : blocks_end < hi) {
    if constexpr (kLeftToRight)
      WalkColumns<kBits, true>(lo, blocks_first - 1, out, pair);
    else
      WalkColumns<kBits, false>(hi - 1, blocks_end, out, pair);
  }
  for (int32_t c = kLeftToRight ? blocks_first : blocks_end - kBlock; in_blocks(c);) {
    const int32_t b = before(c);
    const uint64_t run_f = in[0][b] * 0x0101010101010101u, run_s = in[1][b] * 0x0101010101010101u;
    const int32_t block_first = kLeftToRight ? c : c + kBlock - 1;
    const int32_t block_last = kLeftToRight ? c + kBlock - 1 : c;
    if (eight(0, c) != run_f || eight(1, c) != run_s) {
      WalkColumns<kBits, kLeftToRight>(block_first, block_last, out, pair);
      c += kStride;
      continue;
    }
    PairRunStep<kLeftToRight> run = StartPairRun(pair, in[0][b], in[1][b]);
    do {
      WalkColumns<kBits, kLeftToRight>(kLeftToRight ? c : c + kBlock - 1, kLeftToRight ? c + kBlock - 1 : c, out,
                                       run);
      c += kStride;
    } while (in_blocks(c) && eight(0, c) == run_f && eight(1, c) == run_s);
    pair.cf = run.cf;
    pair.cs = run.cs;
    // The general step reads on from the column after the run.
    const int32_t next = kLeftToRight ? c : c + kBlock - 1;
    pair.pf = in[0] + next;
    pair.ps = in[1] + next;
  }
  if (kLeftToRight ? blocks_end < hi : lo < blocks_first) {
    if constexpr (kLeftToRight)
      WalkColumns<kBits, true>(blocks_end, hi - 1, out, pair);
    else
      WalkColumns<kBits, false>(blocks_first - 1, lo, out, pair);
  }
}

template <int kBits, bool kLeftToRight>
void PairLine(PairWork& work, const uint8_t* const (&in)[2], uint8_t* const (&out)[2], int32_t lo, int32_t hi,
              int32_t line, int32_t step) {
  const PairInk& f = work.inks[0];
  const PairInk& s = work.inks[1];
  const int32_t first = kLeftToRight ? lo : hi - 1;
  const int32_t last = kLeftToRight ? hi - 1 : lo;
  const int32_t carry_column = kLeftToRight ? lo - 1 : hi;
  const uint8_t* pf = in[0] + ptrdiff_t(first) * step;
  const uint8_t* ps = in[1] + ptrdiff_t(first) * step;
  FillNoiseLine(f, line, lo, hi);
  FillNoiseLine(s, line, lo, hi);
  PairStep<kLeftToRight> pair{work, f, s, pf, ps, (kLeftToRight ? 1 : -1) * ptrdiff_t(step),
                              StartChain(f, pf, carry_column), StartChain(s, ps, carry_column)};
  if (step == 1)
    WalkWithRuns<kBits, kLeftToRight>(pair, in, out, lo, hi);
  else
    WalkColumns<kBits, kLeftToRight>(first, last, out, pair);
  FinishLine<kLeftToRight>(pair.cf, f.errors, last);
  FinishLine<kLeftToRight>(pair.cs, s.errors, last);
}

}  // namespace

PairKernelFn SelectPairKernel(int32_t bits, int direction) {
  const bool left_to_right = direction != 0;
  switch (bits) {
    case 1: return left_to_right ? PairLine<1, true> : PairLine<1, false>;
    case 2: return left_to_right ? PairLine<2, true> : PairLine<2, false>;
    case 4: return left_to_right ? PairLine<4, true> : PairLine<4, false>;
    default: return nullptr;
  }
}

}  // namespace trsm::htone
