// Pages as trsm-render reads and writes them: a PNG read into RGB or gray
// lines on white paper, and 8-bit planes or RGB pictures written as PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trsm_render {

// A page of 8-bit pixels: 3 bytes (red, green, blue) or 1 byte (gray) each.
struct Page {
  int width = 0;
  int height = 0;
  bool gray = false;
  std::vector<uint8_t> pixels;

  int bytes_per_pixel() const { return gray ? 1 : 3; }
  const uint8_t* line(int y) const { return pixels.data() + size_t(y) * width * bytes_per_pixel(); }
};

// Reads a PNG; transparent parts lie on white paper. A PNG stored as gray
// (with or without alpha) gives a gray page. `scale` (1 or more) enlarges
// the page by repeating pixels, as a printer driver stretches a picture.
// Answers false with a message in `error` when the file is not a PNG cairo
// can read.
bool ReadPng(const std::string& path, int scale, Page& page, std::string& error);

// The gray of an RGB page (rounded luminance).
Page GrayOf(const Page& page);

// zlib's fastest level: large pages spend their time compressing, and a
// preview need not be small.
inline constexpr int kFastCompression = 1;

// Called with the number of rows written so far.
using RowProgress = std::function<void(int rows_written)>;

// Writes 3-byte RGB pixels (width x height) as a PNG at a zlib compression
// level from 0 (none) to 9 (smallest file).
bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                 std::string& error, int compression = kFastCompression, const RowProgress& progress = {});

}  // namespace trsm_render
