// The peer of the halftoning benchmark: Floyd-Steinberg from 8 bits to 1
// bit, written the plain way, left to right on every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trsm::bench {

class PlainFloydSteinberg {
 public:
  explicit PlainFloydSteinberg(int width) : width_(width), current_(size_t(width) + 2), next_(size_t(width) + 2) {}

  // Halftones one line (threshold at half ink) into `out`, one bit per
  // pixel, first pixel in bit 7.
  void Line(const uint8_t* in, uint8_t* out);

 private:
  int width_;
  std::vector<int32_t> current_;  // errors in 1/16 levels for this line, column x at x + 1
  std::vector<int32_t> next_;
};

}  // namespace trsm::bench
