// Written for reading, not speed: each ink's corrected value, the shared
// separation shift, each grid value held to its thresholds' range, one
// cell for both codes, and each ink's error spread by the weights of its
// local level.
#include "plain_pair_binarization.h"

#include <algorithm>
#include <cstddef>

namespace trsm::htone {
namespace {

void PutCode(uint8_t* out, int32_t x, int32_t bits, unsigned code) {
  const int32_t bit = x * bits;
  const unsigned shift = unsigned(8 - bits - bit % 8);
  const unsigned mask = ((1u << bits) - 1) << shift;
  out[bit / 8] = uint8_t((out[bit / 8] & ~mask) | ((code << shift) & mask));
}

// Diffuses one line of both inks over columns lo to hi - 1 in the template's direction. Each
// column forms both inks' sums first, then one separation shift from both tones, then one grid
// cell from both held values. Each ink's error is then spread by the weights of its own local
// level. Shares go to the error line two columns behind, and the last three entries are settled
// after the loop.
template <bool kLeftToRight>
void PlainPairLine(PairWork& work, const uint8_t* const (&in)[2], uint8_t* const (&out)[2], int32_t lo, int32_t hi,
                   int32_t line, int32_t step) {
  if (hi <= lo) return;
  const int behind = kLeftToRight ? -2 : 2;
  const int32_t bits = work.output_bits;
  const unsigned level_mask = (1u << bits) - 1;
  auto input = [&](int i, int32_t x) { return in[i][ptrdiff_t(x) * step]; };
  // a and b hold shares waiting for the next columns, carry is the share for the very next column,
  // and f1 and f2 pass each sum's fraction bits on to the pixel two columns later.
  int32_t carry[2], a[2] = {}, b[2] = {}, f1[2] = {}, f2[2] = {}, previous[2], err[2] = {};
  const uint8_t* w[2] = {};
  for (int i = 0; i < 2; ++i) {
    carry[i] = work.inks[i].errors[kLeftToRight ? lo - 1 : hi];
    previous[i] = work.inks[i].tone[input(i, kLeftToRight ? lo : hi - 1)];  // the first pixel follows itself
  }
  for (int32_t i_step = 0; i_step < hi - lo; ++i_step) {
    const int32_t x = kLeftToRight ? lo + i_step : hi - 1 - i_step;
    int32_t u[2], V[2], Q[2];
    for (int i = 0; i < 2; ++i) {
      const PairInk& ink = work.inks[i];
      u[i] = ink.tone[input(i, x)];
      // Stored errors and the carry are shifted left by error_shift before they join the tone
      // value, and the low fraction_bits of the sum are held back and added two columns on.
      const int32_t v = u[i] + ((ink.errors[x] + carry[i]) << ink.error_shift) + f2[i];
      f2[i] = f1[i];
      f1[i] = v & ((1 << ink.fraction_bits) - 1);
      V[i] = v >> ink.fraction_bits;
    }
    // The separation shift by the combined density of both inks.
    const int32_t S = work.separation[std::clamp((u[0] + u[1]) >> work.inks[0].fraction_bits, 0, 511)];
    for (int i = 0; i < 2; ++i) {
      const PairInk& ink = work.inks[i];
      // The local level is the mean of this pixel's and the previous pixel's tone in whole levels.
      // E.g. 2048 and 2080 with fraction_bits 4 give 4128 >> 5 = 129.
      const int32_t level = std::clamp((previous[i] + u[i]) >> (ink.fraction_bits + 1), 0, 255);
      w[i] = ink.weights[level];
      previous[i] = u[i];
      const int32_t row = int32_t(uint32_t(line) % uint32_t(ink.noise_height));
      const int32_t noise = ink.noise[ptrdiff_t(row) * ink.noise_width + x % ink.noise_width];
      // The held value stays inside the ink's clamp range, because it indexes that ink's nearest
      // table.
      Q[i] = std::clamp(V[i] - noise - S + 128, ink.clamp_low, ink.clamp_high);
    }
    // E.g. ink 0 grid count 3, nearest indexes 1 for ink 0 and 2 for ink 1: cell 2 * 3 + 1 = 7, so
    // the codes sit at grid_codes[14] and [15].
    const int32_t cell = work.inks[1].nearest[Q[1]] * work.grid_counts[0] + work.inks[0].nearest[Q[0]];
    for (int i = 0; i < 2; ++i) {
      // A zero input pixel always gets code 0. The error is measured against the odd slot of that
      // code's pair.
      const unsigned code = input(i, x) != 0 ? work.grid_codes[2 * cell + i] & level_mask : 0;
      err[i] = V[i] - work.inks[i].thresholds_and_errors[2 * code + 1];
      work.inks[i].errors[x + behind] = int16_t(w[i][3] * err[i] + a[i]);
      a[i] = b[i] + w[i][2] * err[i];
      b[i] = w[i][1] * err[i];
      carry[i] = w[i][0] * err[i];
      PutCode(out[i], x, bits, code);
    }
  }
  // w and err are still the last pixel's. Its shares fill the column behind it, the last column
  // and the one past it.
  const int32_t last = kLeftToRight ? hi - 1 : lo, toward = kLeftToRight ? -1 : 1;
  for (int i = 0; i < 2; ++i) {
    int16_t* E = work.inks[i].errors;
    E[last + toward] = int16_t(w[i][3] * err[i] + a[i]);
    E[last] = int16_t((w[i][2] + w[i][3]) * err[i] + b[i]);
    E[last - toward] = int16_t(carry[i]);
  }
}

}  // namespace

PairKernelFn PlainPairKernel(bool left_to_right) { return left_to_right ? PlainPairLine<true> : PlainPairLine<false>; }

}  // namespace trsm::htone
