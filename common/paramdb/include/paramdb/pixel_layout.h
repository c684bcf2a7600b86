// Pixel layout codes 0..22: where each channel sits inside one pixel and how
// many bytes a pixel takes. Colour matching names its input and output
// layouts by these codes and halftoning its input layouts; both read this one
// table, so the two libraries never disagree about a layout.
//
// Channel slots: for an RGB layout slots 0..2 are red, green and blue; for an
// ink layout slots 0..3 are cyan, magenta, yellow and black and slots 4..6
// the fifth, sixth and seventh ink; slot 3 of a gray layout holds the single
// 8-bit value. Offsets and byte counts of 255 mark what a layout lacks.
#pragma once

#include <cstdint>

namespace trsm::paramdb {

inline constexpr int kPixelLayoutCount = 23;
inline constexpr int kPixelLayoutChannels = 7;
inline constexpr uint8_t kPixelLayoutAbsent = 255;  // no such channel / not supported

// Channel slots of a row.
enum PixelChannel : int {
  kChannelRedOrCyan = 0,
  kChannelGreenOrMagenta = 1,
  kChannelBlueOrYellow = 2,
  kChannelGrayOrBlack = 3,
  kChannelInk5 = 4,
  kChannelInk6 = 5,
  kChannelInk7 = 6,
};

// Layout codes that callers name most often.
enum PixelLayoutCode : int {
  kLayoutBgr24 = 0,
  kLayoutBgrx32 = 1,
  kLayoutXbgr32 = 2,
  kLayoutRgb24 = 3,
  kLayoutRgb555 = 4,
  kLayoutXrgb32 = 5,
  kLayoutPalette8 = 7,
  kLayoutGray8 = 9,
  kLayoutBit1 = 10,
  kLayoutBlack8 = 11,
  kLayoutBlackInByte3 = 12,
  kLayoutCmyk = 13,
  kLayoutKymc = 15,
  kLayoutSixInks = 16,
  kLayoutSixInksReversed = 18,
  kLayoutSevenInks = 19,
  kLayoutSevenInksReversed = 21,
  kLayoutGrayInByte3 = 22,
};

struct PixelLayout {
  uint8_t offsets[kPixelLayoutChannels];  // byte offset of each channel slot
  uint8_t bytes_per_pixel;                // 255 = not supported
};

// The row of a layout code, or null for a code outside 0..22.
const PixelLayout* FindPixelLayout(int code);

// True for a code whose row gives a real pixel size (not 255).
bool IsSupportedPixelLayout(int code);

}  // namespace trsm::paramdb
