// Compositing inks: every ink filters the light that the paper reflects,
// each in proportion to its amount, which is near enough to how inks lie on
// paper for judging a rendering by eye.
#include "ink_preview.h"

#include <algorithm>
#include <cmath>

namespace trsm_render {
namespace {

struct InkColour {
  const char* name;
  float rgb[3];  // the ink alone at full strength on white paper
};

constexpr InkColour kInks[7] = {
    {"cyan", {0.00f, 0.62f, 0.88f}},          {"magenta", {0.89f, 0.00f, 0.52f}},
    {"yellow", {1.00f, 0.93f, 0.00f}},        {"black", {0.10f, 0.10f, 0.11f}},
    {"light-cyan", {0.60f, 0.86f, 0.96f}},    {"light-magenta", {0.97f, 0.63f, 0.82f}},
    {"gray", {0.55f, 0.55f, 0.55f}},
};

}  // namespace

std::string InkName(int ink) { return ink >= 0 && ink < 7 ? kInks[ink].name : "ink" + std::to_string(ink + 1); }

std::vector<uint8_t> Composite(const std::vector<const Plane*>& planes, size_t pixels, int full) {
  std::vector<uint8_t> rgb(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) {
    float light[3] = {1.0f, 1.0f, 1.0f};
    for (const Plane* plane : planes) {
      float amount = std::min(1.0f, float(plane->values[i]) / float(full));
      const float* colour = kInks[std::clamp(plane->ink, 0, 6)].rgb;
      for (int c = 0; c < 3; ++c) light[c] *= 1.0f - amount * (1.0f - colour[c]);
    }
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = static_cast<uint8_t>(std::lround(light[c] * 255.0f));
  }
  return rgb;
}

int HighestLevel(const std::vector<Plane>& dots) {
  int highest = 1;
  for (const Plane& plane : dots)
    for (uint8_t level : plane.values) highest = std::max<int>(highest, level);
  return highest;
}

}  // namespace trsm_render
