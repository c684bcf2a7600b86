// The conversion kernels: pure line functions over a prepared context, one
// input run, one output and a pixel count. The only state they change is the
// context's ink-table cache.
#pragma once

#include "cmatch_internal.h"

namespace cmatch {

// Where a kernel reads: interleaved RGB pixels at the layout's offsets, or
// gray pixels whose first byte is the gray value (layouts 9 and 22 alike).
struct InputRun {
  int layout;             // input layout code
  const uint8_t* pixels;  // the first pixel to convert
  ptrdiff_t step;         // bytes from one input pixel to the next
  bool gray;
  uint8_t red_at, green_at, blue_at;
  uint8_t bytes_per_pixel;  // of the input layout
};

// Interleaved output pixels: the layout's channel offsets and pixel size.
struct PixelOutput {
  uint8_t* pixels;  // the first pixel to write
  const trsm::paramdb::PixelLayout* layout;
};

// Pipeline into `channels` (4, 6 or 7) ink values per pixel, interleaved.
void ConvertToInkPixels(WC4Context& ctx, int channels, const InputRun& in, const PixelOutput& out, int count);

// Pipeline into `channels` (4, 6 or 7) planes, written from index 0 of the
// given plane pointers.
void ConvertToInkPlanes(WC4Context& ctx, int channels, const InputRun& in, uint8_t* const* planes, int count);

// Pipeline through the four-channel table, then back to RGB.
void ConvertToRgbPixels(WC4Context& ctx, const InputRun& in, const PixelOutput& out, int count);

// RGB output from the curves alone (no table, no cache).
void AdjustToRgbPixels(const WC4Context& ctx, const InputRun& in, const PixelOutput& out, int count);

// Black from 8-bit gray through the density and black curves; gray polarity
// writes 255 - black. One byte per output pixel.
void ConvertGrayToBlack(const WC4Context& ctx, const InputRun& in, uint8_t* out, bool gray_polarity, int count);

}  // namespace cmatch
