// Tetrahedral interpolation in a prepared colour table, with integer
// arithmetic only: the cell's lower node, two corner nodes and the far
// corner, weighted by the sorted 16.16 fractions and rounded to nearest.
#pragma once

#include "cmatch_internal.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cmatch {

// Branch-free choices between two values below 2^16 (fractions, ink
// amounts): the data decide them pixel by pixel, so branches would be
// mispredicted half the time.
inline uint32_t Smaller(uint32_t a, uint32_t b) {
  uint32_t a_is_smaller = static_cast<uint32_t>(static_cast<int32_t>(a - b) >> 31);
  return b ^ ((a ^ b) & a_is_smaller);
}
inline uint32_t Larger(uint32_t a, uint32_t b) {
  uint32_t a_is_smaller = static_cast<uint32_t>(static_cast<int32_t>(a - b) >> 31);
  return a ^ ((a ^ b) & a_is_smaller);
}
// 1 when a > b.
inline uint32_t Exceeds(uint32_t a, uint32_t b) { return (b - a) >> 31; }

// The tetrahedron of a cell for the fractions of red, green and blue:
//   0: fb >= fg >= fr   1: fb >= fr > fg   2: fr > fb >= fg
//   3: fg > fb >= fr    4: fg >= fr > fb   5: fr > fg > fb
// Chosen from three comparisons (two of their eight outcomes cannot occur).
inline int ChooseTetrahedron(uint32_t fr, uint32_t fg, uint32_t fb) {
  static constexpr uint8_t kByComparisons[8] = {0, 0, 3, 4, 1, 2, 0, 5};
  return kByComparisons[Exceeds(fr, fg) << 2 | Exceeds(fg, fb) << 1 | Exceeds(fr, fb)];
}

// The four nodes and weights of one interpolation; the weights sum to 65536.
struct Simplex {
  const uint8_t* lower;
  const uint8_t* first;
  const uint8_t* second;
  const uint8_t* far;
  uint32_t lower_weight;   // 65536 - fa
  uint32_t first_weight;   // fa - fb'
  uint32_t second_weight;  // fb' - fc
  uint32_t far_weight;     // fc
};

// fa >= fb' >= fc are the fractions sorted; the middle one is what remains
// of the sum once the largest and the smallest are taken away.
[[gnu::always_inline]] inline Simplex LocateSimplex(const ColourLut& lut, uint8_t red, uint8_t green, uint8_t blue) {
  const IndexEntry& r = lut.index[red];
  const IndexEntry& g = lut.index[green];
  const IndexEntry& b = lut.index[blue];
  const uint32_t fr = r.fraction, fg = g.fraction, fb = b.fraction;
  const uint32_t fa = Larger(fr, Larger(fg, fb));
  const uint32_t fc = Smaller(fr, Smaller(fg, fb));
  const uint32_t fm = fr + fg + fb - fa - fc;
  const uint8_t* lower = lut.grid() + r.red_offset + g.green_offset + b.blue_offset;
  const Tetrahedron& tet = lut.tetrahedra[ChooseTetrahedron(fr, fg, fb)];
  return {lower, lower + tet.first, lower + tet.second, lower + tet.far, 65536 - fa, fa - fm, fm - fc, fc};
}

inline uint8_t BlendChannel(const Simplex& s, int channel) {
  uint32_t sum = s.lower[channel] * s.lower_weight + s.first[channel] * s.first_weight +
                 s.second[channel] * s.second_weight + s.far[channel] * s.far_weight + 32768;
  return static_cast<uint8_t>(sum >> 16);
}

// Interpolates `channels` output channels at (red, green, blue) into out.
template <int kChannels>
inline void Interpolate(const ColourLut& lut, uint8_t red, uint8_t green, uint8_t blue, uint8_t* out) {
  Simplex s = LocateSimplex(lut, red, green, blue);
  for (int channel = 0; channel < kChannels; ++channel) out[channel] = BlendChannel(s, channel);
}

// Four channels packed into one word, first channel in the low byte.
//
// With SSE2 (every x86-64 processor) the four channels are summed side by
// side in single-precision lanes. That is exact: every product and every
// partial sum is an integer below 2^24 (at most 255 x 65536 + 32768), which
// a float holds without rounding.
#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128 NodeChannels(const uint8_t* node) {
  uint32_t bytes;
  std::memcpy(&bytes, node, sizeof bytes);
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero), zero);
  return _mm_cvtepi32_ps(lanes);
}

[[gnu::always_inline]] inline uint32_t Interpolate4(const ColourLut& lut, uint8_t red, uint8_t green, uint8_t blue) {
  Simplex s = LocateSimplex(lut, red, green, blue);
  __m128 sum = _mm_set1_ps(32768.0f);
  sum = _mm_add_ps(sum, _mm_mul_ps(NodeChannels(s.lower), _mm_set1_ps(static_cast<float>(s.lower_weight))));
  sum = _mm_add_ps(sum, _mm_mul_ps(NodeChannels(s.first), _mm_set1_ps(static_cast<float>(s.first_weight))));
  sum = _mm_add_ps(sum, _mm_mul_ps(NodeChannels(s.second), _mm_set1_ps(static_cast<float>(s.second_weight))));
  sum = _mm_add_ps(sum, _mm_mul_ps(NodeChannels(s.far), _mm_set1_ps(static_cast<float>(s.far_weight))));
  __m128i channels = _mm_srli_epi32(_mm_cvttps_epi32(sum), 16);
  channels = _mm_packs_epi32(channels, channels);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(channels, channels)));
}
#else
[[gnu::always_inline]] inline uint32_t Interpolate4(const ColourLut& lut, uint8_t red, uint8_t green, uint8_t blue) {
  Simplex s = LocateSimplex(lut, red, green, blue);
  return uint32_t{BlendChannel(s, 0)} | uint32_t{BlendChannel(s, 1)} << 8 | uint32_t{BlendChannel(s, 2)} << 16 |
         uint32_t{BlendChannel(s, 3)} << 24;
}
#endif

}  // namespace cmatch
