// The second peer of the halftoning benchmark: ordered dither with a 16 x 16
// Bayer matrix from 8 bits to 1 bit, written the plain way.
#pragma once

#include <cstdint>

namespace trsm::bench {

class PlainOrderedDither {
 public:
  PlainOrderedDither();

  // Dithers line `y` of `width` pixels into `out`, first pixel in bit 7.
  void Line(const uint8_t* in, uint8_t* out, int width, int y) const;

 private:
  uint8_t thresholds_[16][16];
};

}  // namespace trsm::bench
