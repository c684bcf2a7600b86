// Test support for cmatch: a colour table as the file holds it, with the
// tetrahedral interpolation formula computed from it directly, and the ink
// results of the whole pipeline worked out from a context's curves.
#pragma once

#include "cmatch_fixture.h"

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace cmatch_testing {

// A colour table as the file holds it, and the interpolation formula
// computed from it directly: lower node, two corners and the far corner of
// the tetrahedron the fractions select, weighted by the sorted fractions.
struct ReferenceTable {
  NodeList nodes;
  int channels;
  GridFunction value;

  int n() const { return nodes.count; }

  // Nodes past the last one read as 0; they only ever get weight 0.
  int Node(int r, int g, int b, int channel) const {
    if (r >= n() || g >= n() || b >= n()) return 0;
    return value(r, g, b, channel);
  }

  void Cell(int v, int& k, uint32_t& fraction) const {
    k = 0;
    while (k + 1 < n() && nodes.positions[k + 1] <= v) ++k;
    if (k == n() - 1) {
      fraction = 0;
      return;
    }
    uint32_t width = nodes.positions[k + 1] - nodes.positions[k];
    fraction = ((uint32_t(v - nodes.positions[k]) << 16) + width / 2) / width;
  }

  std::vector<uint8_t> At(int red, int green, int blue) const {
    int kr, kg, kb;
    uint32_t fr, fg, fb;
    Cell(red, kr, fr);
    Cell(green, kg, fg);
    Cell(blue, kb, fb);
    struct Corner {
      int r, g, b;
    } first, second;
    if (fb >= fg && fg >= fr) first = {0, 0, 1}, second = {0, 1, 1};
    else if (fb >= fr && fr > fg) first = {0, 0, 1}, second = {1, 0, 1};
    else if (fr > fb && fb >= fg) first = {1, 0, 0}, second = {1, 0, 1};
    else if (fg > fb && fb >= fr) first = {0, 1, 0}, second = {0, 1, 1};
    else if (fg >= fr && fr > fb) first = {0, 1, 0}, second = {1, 1, 0};
    else first = {1, 0, 0}, second = {1, 1, 0};  // fr > fg > fb
    std::array<uint32_t, 3> sorted = {fr, fg, fb};
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    auto [fa, fm, fc] = sorted;
    std::vector<uint8_t> out(channels);
    for (int ch = 0; ch < channels; ++ch) {
      uint32_t sum = Node(kr, kg, kb, ch) * (65536 - fa) +
                     Node(kr + first.r, kg + first.g, kb + first.b, ch) * (fa - fm) +
                     Node(kr + second.r, kg + second.g, kb + second.b, ch) * (fm - fc) +
                     Node(kr + 1, kg + 1, kb + 1, ch) * fc + 32768;
      out[ch] = static_cast<uint8_t>(sum >> 16);
    }
    return out;
  }

  std::vector<uint8_t> Payload() const {
    bool defaults = nodes.count == 17 && std::equal(nodes.positions, nodes.positions + 17, DefaultNodes().positions);
    if (defaults) return ColourTableBytes(ColourTableHeaderType::kNone, {}, n(), channels, value);
    return ColourTableBytes(ColourTableHeaderType::kNodes, {nodes}, n(), channels, value);
  }
};

// Ink results of the whole pipeline, from the context's curves and the
// reference table.
inline std::vector<uint8_t> ExpectedInks(const WC4Context& ctx, const ReferenceTable& table, int r, int g, int b) {
  const uint8_t* density = ctx.density_curve;
  int c0 = density[r], m0 = density[g], y0 = density[b];
  int k0 = std::min({c0, m0, y0});
  int k1 = ctx.ink_curves[3][k0];
  auto light = [&](int ink, int amount) { return 255 - std::min(ctx.ink_curves[ink][amount] + k1, 255); };
  return table.At(light(0, c0 - k0), light(1, m0 - k0), light(2, y0 - k0));
}

struct Rgb {
  uint8_t r, g, b;
};

inline std::vector<Rgb> RandomColours(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Rgb> colours(count);
  for (Rgb& c : colours) {
    uint32_t x = random();
    c = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16)};
  }
  // Repeats, near and far, so that the shortcut and the cache answer too.
  for (int i = 1; i < count; i += 7) colours[i] = colours[i - 1];
  for (int i = 50; i < count; i += 13) colours[i] = colours[i - 50];
  return colours;
}

inline std::vector<uint8_t> Rgb24(const std::vector<Rgb>& colours) {
  std::vector<uint8_t> bytes;
  for (const Rgb& c : colours) bytes.insert(bytes.end(), {c.r, c.g, c.b});
  return bytes;
}

}  // namespace cmatch_testing
