// The fixed table of pixel layouts shared by colour matching and halftoning.
#include <paramdb/pixel_layout.h>

namespace trsm::paramdb {
namespace {

constexpr uint8_t X = kPixelLayoutAbsent;

//  R/C G/M B/Y gray/K ink5 ink6 ink7  bytes
constexpr PixelLayout kPixelLayouts[kPixelLayoutCount] = {
    {{2, 1, 0, 0, 0, 0, 0}, 3},  // 0: 24-bit blue, green, red
    {{2, 1, 0, 0, 0, 0, 0}, 4},  // 1: 32-bit blue, green, red, ignored byte
    {{3, 2, 1, 0, 0, 0, 0}, 4},  // 2: 32-bit ignored byte, blue, green, red
    {{0, 1, 2, 0, 0, 0, 0}, 3},  // 3: 24-bit red, green, blue
    {{0, 0, 0, X, X, X, X}, 2},  // 4: 16-bit 5-5-5 RGB
    {{1, 2, 3, 0, 0, 0, 0}, 4},  // 5: 32-bit ignored byte, red, green, blue
    {{X, X, X, X, X, X, X}, X},  // 6: not supported
    {{X, X, X, X, X, X, X}, 1},  // 7: 8-bit palette index
    {{X, X, X, X, X, X, X}, X},  // 8: not supported
    {{0, 0, 0, 0, 0, 0, 0}, 1},  // 9: 8-bit gray (255 = white)
    {{X, X, X, X, X, X, X}, X},  // 10: 1 bit per pixel, first pixel in bit 7
    {{0, 0, 0, 0, 0, 0, 0}, 1},  // 11: 8-bit black ink
    {{0, 0, 0, 3, 0, 0, 0}, 4},  // 12: 32-bit, black ink in byte 3
    {{0, 1, 2, 3, 0, 0, 0}, 4},  // 13: cyan, magenta, yellow, black
    {{X, X, X, X, X, X, X}, X},  // 14: not supported
    {{3, 2, 1, 0, 0, 0, 0}, 4},  // 15: black, yellow, magenta, cyan
    {{0, 1, 2, 3, 4, 5, 0}, 6},  // 16: six inks, in order
    {{X, X, X, X, X, X, X}, X},  // 17: not supported
    {{3, 2, 1, 0, 5, 4, 0}, 6},  // 18: six inks, reversed
    {{0, 1, 2, 3, 4, 5, 6}, 7},  // 19: seven inks, in order
    {{X, X, X, X, X, X, X}, X},  // 20: not supported
    {{3, 2, 1, 0, 6, 5, 4}, 7},  // 21: seven inks, reversed
    {{0, 0, 0, 3, 0, 0, 0}, 4},  // 22: 32-bit, gray in byte 3
};

}  // namespace

const PixelLayout* FindPixelLayout(int code) {
  if (code < 0 || code >= kPixelLayoutCount) return nullptr;
  return &kPixelLayouts[code];
}

bool IsSupportedPixelLayout(int code) {
  const PixelLayout* layout = FindPixelLayout(code);
  return layout != nullptr && layout->bytes_per_pixel != kPixelLayoutAbsent;
}

}  // namespace trsm::paramdb
