// Written for reading, not speed: 16-bit sums, the table entry looked up by
// the sum's 9-bit level index, and the entry's shares handed on.
#include "plain_table_diffusion.h"

#include <cstddef>

namespace trsm::htone {
namespace {

void PutCode(uint8_t* out, int32_t x, int32_t bits, unsigned code) {
  const int32_t bit = x * bits;
  const unsigned shift = unsigned(8 - bits - bit % 8);
  const unsigned mask = ((1u << bits) - 1) << shift;
  out[bit / 8] = uint8_t((out[bit / 8] & ~mask) | ((code << shift) & mask));
}

// Each pixel's sum of tone, error entry, fraction from two pixels back and carry wraps in 16 bits.
// The sum's level index picks one table entry, which holds the code and the four error shares.
// Those shares are handed on to the columns around it.
template <int kBits, bool kLeftToRight>
void PlainTableLine(const EdWork& work, const uint8_t* in, uint8_t* out, int32_t count, int32_t xs, int32_t step,
                    int16_t* error_line) {
  if (count <= 0) return;
  // E[x] is column x, so error_line[0] and [1] serve columns -2 and -1.
  int16_t* E = error_line + 2;  // column 0
  const int32_t xe = xs + count;
  int16_t a = 0, b = 0, f1 = 0, f2 = 0;
  int16_t carry = E[kLeftToRight ? xs - 1 : xe];
  HtQuantEntry q{};
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = kLeftToRight ? xs + i : xe - 1 - i;
    const int16_t v = int16_t(work.tone_curve[in[ptrdiff_t(x - xs) * step]] + E[x] + f2 + carry);
    f2 = f1;
    f1 = int16_t(v & 15);
    // E.g. v 1000 gives 1000 >> 4 = 62, so entry 62. v -16 gives -1, which the mask turns into the
    // last entry.
    q = work.table[(v >> 4) & (kQuantEntries - 1)];
    PutCode(out, x, kBits, q.code & ((1u << kBits) - 1));
    E[x + (kLeftToRight ? -2 : 2)] = int16_t(q.e1 + a);
    a = int16_t(q.e3 + b);
    b = q.e5;
    carry = q.e7;
  }
  // q is the last pixel's entry. Its shares settle the column behind, the last column and the one
  // past it.
  const int32_t last = kLeftToRight ? xe - 1 : xs, toward = kLeftToRight ? -1 : 1;
  E[last + toward] = int16_t(q.e1 + a);
  E[last] = int16_t(q.e3 + q.e1 + b);
  E[last - toward] = carry;
}

}  // namespace

EdKernelFn PlainTableKernel(int32_t bits, int direction) {
  // Any non-zero direction counts as left to right, not only 1.
  const bool left_to_right = direction != 0;
  switch (bits) {
    case 1: return left_to_right ? PlainTableLine<1, true> : PlainTableLine<1, false>;
    case 2: return left_to_right ? PlainTableLine<2, true> : PlainTableLine<2, false>;
    case 4: return left_to_right ? PlainTableLine<4, true> : PlainTableLine<4, false>;
    default: return nullptr;
  }
}

}  // namespace trsm::htone
