// The benchmark's input planes: an ink plane made from a photograph (its
// darkness), scaled to the page width, and a flat tint.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trsm::bench {

struct Plane {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row by row
  const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
};

// The photo's darkness (255 - luminance), scaled bilinearly to `width`
// pixels per line with the height in proportion. Empty when it cannot be read.
Plane PhotoInkPlane(const std::string& png_path, int width);

Plane FlatPlane(int width, int height, uint8_t value);

}  // namespace trsm::bench
