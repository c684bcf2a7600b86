/*
 * Builds a 16 x 16 threshold table once in the constructor. Line then compares each 8-bit pixel of
 * a row with row y mod 16 of that table and packs the results eight to a byte.
 */
#include "ordered_dither.h"

namespace trsm::bench {

// Bayer order by bit reversal of the interleaved coordinates.
PlainOrderedDither::PlainOrderedDither() {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      int rank = 0;
      for (int bit = 0; bit < 4; ++bit) {
        const int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
        // Example: x=1, y=0 gives rank 128, while x=1, y=1 gives 64.
        rank |= ((xb ^ yb) << (7 - 2 * bit)) | (yb << (6 - 2 * bit));
      }
      thresholds_[y][x] = static_cast<uint8_t>(rank);
    }
  }
}

void PlainOrderedDither::Line(const uint8_t* in, uint8_t* out, int width, int y) const {
  const uint8_t* row = thresholds_[y & 15];
  for (int x = 0; x < width; x += 8) {
    uint8_t byte = 0;
    for (int b = 0; b < 8 && x + b < width; ++b)
      if (in[x + b] > row[(x + b) & 15]) byte |= uint8_t(0x80 >> b);
    out[x / 8] = byte;
  }
}

}  // namespace trsm::bench
