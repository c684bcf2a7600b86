// Decoding the photograph with cairo and scaling it to the page.
#include "photo_plane.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace trsm::bench {
namespace {

// Darkness of every pixel of the decoded image, at its own size.
Plane DarknessOf(cairo_surface_t* image) {
  Plane plane;
  plane.width = cairo_image_surface_get_width(image);
  plane.height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const uint8_t* data = cairo_image_surface_get_data(image);
  plane.pixels.resize(size_t(plane.width) * size_t(plane.height));
  for (int y = 0; y < plane.height; ++y) {
    // Rows lie stride bytes apart, so each row is addressed from the stride and read as 32-bit
    // pixels, with red in bits 16 to 23.
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < plane.width; ++x) {
      const uint32_t pixel = row[x];
      const double luminance = 0.299 * ((pixel >> 16) & 0xFF) + 0.587 * ((pixel >> 8) & 0xFF) + 0.114 * (pixel & 0xFF);
      // Weighted red, green and blue give the luminance, so white (255, 255, 255) gives darkness 0
      // and black gives 255.
      plane.pixels[size_t(y) * size_t(plane.width) + size_t(x)] = uint8_t(255 - std::lround(luminance));
    }
  }
  return plane;
}

Plane ScaledBilinear(const Plane& source, int width) {
  Plane plane;
  plane.width = width;
  // The height keeps the aspect ratio: a 1000 x 750 photo scaled to 4960 wide becomes lround(750 *
  // 4960 / 1000) = 3720 lines.
  plane.height = int(std::lround(double(source.height) * width / source.width));
  plane.pixels.resize(size_t(plane.width) * size_t(plane.height));
  // Maps the first and last target pixels onto the first and last source pixels; the max keeps a
  // one-pixel target from dividing by zero.
  const double sx = double(source.width - 1) / std::max(1, plane.width - 1);
  const double sy = double(source.height - 1) / std::max(1, plane.height - 1);
  for (int y = 0; y < plane.height; ++y) {
    const double fy = y * sy;
    // Clamping y1 (and x1 below) keeps the last row and column from reading past the source.
    const int y0 = int(fy), y1 = std::min(y0 + 1, source.height - 1);
    const double wy = fy - y0;
    for (int x = 0; x < plane.width; ++x) {
      const double fx = x * sx;
      const int x0 = int(fx), x1 = std::min(x0 + 1, source.width - 1);
      const double wx = fx - x0;
      const double top = source.Row(y0)[x0] * (1 - wx) + source.Row(y0)[x1] * wx;
      const double bottom = source.Row(y1)[x0] * (1 - wx) + source.Row(y1)[x1] * wx;
      plane.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::lround(top * (1 - wy) + bottom * wy));
    }
  }
  return plane;
}

}  // namespace

Plane PhotoInkPlane(const std::string& png_path, int width) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png_path.c_str());
  Plane scaled;
  // On a read failure cairo still returns a surface, in an error state; scaled then stays empty
  // with width 0.
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    // Flushes pending drawing before the pixels are read directly.
    cairo_surface_flush(image);
    scaled = ScaledBilinear(DarknessOf(image), width);
  }
  cairo_surface_destroy(image);
  return scaled;
}

Plane FlatPlane(int width, int height, uint8_t value) {
  Plane plane;
  plane.width = width;
  plane.height = height;
  plane.pixels.assign(size_t(width) * size_t(height), value);
  return plane;
}

}  // namespace trsm::bench
