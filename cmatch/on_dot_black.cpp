// On-dot black: after halftoning, the 1-bit planes of one band line become
// printable ink planes. In four-ink mode the colour planes arrive in light
// polarity (1 = no ink); where all three colours would print, a black dot
// prints instead, and the colour planes turn into dot polarity. In black
// mode the black plane is inverted.
//
// Pixel i is bit 7 - i % 8 of byte i / 8. The work goes a byte at a time,
// with masks for the partly covered first and last bytes, and eight bytes at
// a time in between; the per-pixel rule decides every bit alike.
#include "cmatch_internal.h"

#include <algorithm>
#include <cstring>

namespace cmatch {
namespace {

// Bits of the pixels first..last (0..7 inside one byte, first <= last).
inline uint8_t MaskOf(int first, int last) { return static_cast<uint8_t>((0xFF >> first) & (0xFF << (7 - last))); }

// The bits under `mask`: k = NOT (c OR m OR y); each colour becomes
// NOT (colour OR k). Other bits keep their values.
template <class Word>
inline void ReplaceWithBlack(Word& c, Word& m, Word& y, Word& k, Word mask) {
  Word black = static_cast<Word>(~(c | m | y) & mask);
  c = static_cast<Word>((c & ~mask) | (~(c | black) & mask));
  m = static_cast<Word>((m & ~mask) | (~(m | black) & mask));
  y = static_cast<Word>((y & ~mask) | (~(y | black) & mask));
  k = static_cast<Word>((k & ~mask) | black);
}

struct Planes {
  uint8_t* c;
  uint8_t* m;
  uint8_t* y;
  uint8_t* k;
};

void ReplaceByte(const Planes& p, int byte, uint8_t mask) {
  ReplaceWithBlack<uint8_t>(p.c[byte], p.m[byte], p.y[byte], p.k[byte], mask);
}

// Whole bytes [from, to): eight at a time where they can be.
void ReplaceWholeBytes(const Planes& p, int from, int to) {
  int byte = from;
  for (; byte + 8 <= to; byte += 8) {
    uint64_t c, m, y, k;
    std::memcpy(&c, p.c + byte, 8);
    std::memcpy(&m, p.m + byte, 8);
    std::memcpy(&y, p.y + byte, 8);
    std::memcpy(&k, p.k + byte, 8);
    ReplaceWithBlack<uint64_t>(c, m, y, k, ~uint64_t{0});
    std::memcpy(p.c + byte, &c, 8);
    std::memcpy(p.m + byte, &m, 8);
    std::memcpy(p.y + byte, &y, 8);
    std::memcpy(p.k + byte, &k, 8);
  }
  for (; byte < to; ++byte) ReplaceByte(p, byte, 0xFF);
}

// Calls `partial(byte, mask)` for the first and last byte of the range
// when they are partly covered, and `whole(from, to)` for the bytes between.
template <class Partial, class Whole>
void ForRange(int first, int last, Partial&& partial, Whole&& whole) {
  int first_byte = first / 8, last_byte = last / 8;
  if (first_byte == last_byte) return partial(first_byte, MaskOf(first % 8, last % 8));
  int from = first_byte, to = last_byte + 1;
  if (first % 8 != 0) partial(from++, MaskOf(first % 8, 7));
  if (last % 8 != 7) partial(--to, MaskOf(0, last % 8));
  whole(from, to);
}

void ReplaceRange(const Planes& p, int first, int last) {
  ForRange(
      first, last, [&](int byte, uint8_t mask) { ReplaceByte(p, byte, mask); },
      [&](int from, int to) { ReplaceWholeBytes(p, from, to); });
}

void InvertRange(uint8_t* plane, int first, int last) {
  ForRange(
      first, last, [&](int byte, uint8_t mask) { plane[byte] ^= mask; },
      [&](int from, int to) {
        for (int byte = from; byte < to; ++byte) plane[byte] = static_cast<uint8_t>(~plane[byte]);
      });
}

}  // namespace

LONG OnDotBlack(BYTE* plane_c, BYTE* plane_m, BYTE* plane_y, BYTE* plane_k, SHORT count, SHORT skip_start,
                SHORT skip_end, WC4Context* ctx) {
  if (!ctx || ctx->ready != 1 || skip_start < 0 || skip_end < 0 || !plane_k) return WC4_ERR_INVALID;
  int first = skip_start, last = int{count} - skip_end - 1;
  switch (ctx->colour_mode) {
    case 1:
      if (first <= last) InvertRange(plane_k, first, last);
      return WC4_OK;
    case 4:
      if (!plane_c || !plane_m || !plane_y) return WC4_ERR_INVALID;
      // The whole line's black is cleared, whatever the range.
      if (count > 0) std::memset(plane_k, 0, (size_t(count) + 7) / 8);
      if (first <= last) ReplaceRange({plane_c, plane_m, plane_y, plane_k}, first, last);
      return WC4_OK;
    default:
      return WC4_ERR_INVALID;
  }
}

}  // namespace cmatch

extern "C" TRSM_API LONG WINAPI WC4OnDotBlack(BYTE* plane_c, BYTE* plane_m, BYTE* plane_y, BYTE* plane_k, SHORT count,
                                             SHORT skip_start, SHORT skip_end, LONG reserved, WC4Context* ctx) {
  (void)reserved;
  return cmatch::OnDotBlack(plane_c, plane_m, plane_y, plane_k, count, skip_start, skip_end, ctx);
}
