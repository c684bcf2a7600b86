// Tetrahedral interpolation in a prepared colour table, with integer
// arithmetic only: the cell's lower node, two corner nodes and the far
// corner, weighted by the sorted 16.16 fractions and rounded to nearest.
#pragma once

#include "cmatch_internal.h"

namespace cmatch {

// The tetrahedron of a cell for the fractions of red, green and blue:
//   0: fb >= fg >= fr   1: fb >= fr > fg   2: fr > fb >= fg
//   3: fg > fb >= fr    4: fg >= fr > fb   5: fr > fg > fb
// Chosen without branches from three comparisons (two of their eight
// outcomes cannot occur).
inline int ChooseTetrahedron(uint32_t fr, uint32_t fg, uint32_t fb) {
  static constexpr uint8_t kByComparisons[8] = {0, 0, 3, 4, 1, 2, 0, 5};
  unsigned outcome = (unsigned{fr > fg} << 2) | (unsigned{fg > fb} << 1) | unsigned{fr > fb};
  return kByComparisons[outcome];
}

// Per tetrahedron: which of (red, green, blue) holds the largest, middle
// and smallest fraction.
inline constexpr uint8_t kSortedAxes[kTetrahedronCount][3] = {
    {2, 1, 0}, {2, 0, 1}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {0, 1, 2}};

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

inline Simplex LocateSimplex(const ColourLut& lut, uint8_t red, uint8_t green, uint8_t blue) {
  const IndexEntry& r = lut.index[red];
  const IndexEntry& g = lut.index[green];
  const IndexEntry& b = lut.index[blue];
  const uint32_t fractions[3] = {r.fraction, g.fraction, b.fraction};
  int t = ChooseTetrahedron(fractions[0], fractions[1], fractions[2]);
  uint32_t fa = fractions[kSortedAxes[t][0]];
  uint32_t fm = fractions[kSortedAxes[t][1]];
  uint32_t fc = fractions[kSortedAxes[t][2]];
  const uint8_t* lower = lut.grid() + r.red_offset + g.green_offset + b.blue_offset;
  const Tetrahedron& tet = lut.tetrahedra[t];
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
inline uint32_t Interpolate4(const ColourLut& lut, uint8_t red, uint8_t green, uint8_t blue) {
  Simplex s = LocateSimplex(lut, red, green, blue);
  return uint32_t{BlendChannel(s, 0)} | uint32_t{BlendChannel(s, 1)} << 8 | uint32_t{BlendChannel(s, 2)} << 16 |
         uint32_t{BlendChannel(s, 3)} << 24;
}

}  // namespace cmatch
