// Plain Floyd-Steinberg: 7/16 of a pixel's error to the right, 3/16, 5/16
// and 1/16 to the line below.
#include "floyd_steinberg.h"

#include <algorithm>
#include <cstring>

namespace trsm::bench {

void PlainFloydSteinberg::Line(const uint8_t* in, uint8_t* out) {
  std::fill(next_.begin(), next_.end(), 0);
  std::memset(out, 0, size_t(width_ + 7) / 8);
  int32_t right = 0;
  for (int x = 0; x < width_; ++x) {
    const int32_t value = in[x] * 16 + current_[x + 1] + right;
    const bool dot = value >= 128 * 16;
    const int32_t error = value - (dot ? 255 * 16 : 0);
    if (dot) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    right = (error * 7) >> 4;
    next_[x] += (error * 3) >> 4;
    next_[x + 1] += (error * 5) >> 4;
    next_[x + 2] += error >> 4;
  }
  current_.swap(next_);
}

}  // namespace trsm::bench
