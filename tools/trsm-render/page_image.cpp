// PNG in and out through cairo. cairo hands every PNG over as 32-bit pixels
// (premultiplied when there is alpha); whether the file held gray is read
// from its header.
#include "page_image.h"

#include <cairo.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace trsm_render {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// PNG colour types 0 (gray) and 4 (gray with alpha), from the IHDR chunk
// that every PNG starts with.
bool StoredAsGray(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[26] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  if (std::memcmp(header + 12, "IHDR", 4) != 0) return false;
  return header[25] == 0 || header[25] == 4;
}

// A premultiplied pixel laid on white paper.
void OnWhite(uint32_t argb, uint8_t (&rgb)[3]) {
  int alpha = argb >> 24;
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(((argb >> (16 - 8 * i)) & 0xFF) + 255 - alpha);
}

}  // namespace

bool ReadPng(const std::string& path, int scale, Page& page, std::string& error) {
  Surface surface(cairo_image_surface_create_from_png(path.c_str()));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = path + ": " + cairo_status_to_string(cairo_surface_status(surface.get()));
    return false;
  }
  cairo_format_t format = cairo_image_surface_get_format(surface.get());
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    error = path + ": unexpected pixel format";
    return false;
  }
  bool opaque = format == CAIRO_FORMAT_RGB24;
  int width = cairo_image_surface_get_width(surface.get());
  int height = cairo_image_surface_get_height(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  const uint8_t* data = cairo_image_surface_get_data(surface.get());

  page.width = width * scale;
  page.height = height * scale;
  page.gray = StoredAsGray(path);
  page.pixels.assign(size_t(page.width) * page.height * page.bytes_per_pixel(), 0);
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* row = data + size_t(y / scale) * stride;
    uint8_t* out = page.pixels.data() + size_t(y) * page.width * page.bytes_per_pixel();
    for (int x = 0; x < page.width; ++x) {
      uint32_t argb;
      std::memcpy(&argb, row + size_t(x / scale) * 4, 4);
      if (opaque) argb |= 0xFF000000u;
      uint8_t rgb[3];
      OnWhite(argb, rgb);
      if (page.gray)
        out[x] = rgb[1];  // a gray file has red = green = blue
      else
        std::memcpy(out + 3 * x, rgb, 3);
    }
  }
  return true;
}

Page GrayOf(const Page& page) {
  if (page.gray) return page;
  Page gray{page.width, page.height, true, std::vector<uint8_t>(size_t(page.width) * page.height)};
  for (size_t i = 0; i < gray.pixels.size(); ++i) {
    const uint8_t* rgb = page.pixels.data() + 3 * i;
    gray.pixels[i] = static_cast<uint8_t>((77 * rgb[0] + 151 * rgb[1] + 28 * rgb[2] + 128) >> 8);
  }
  return gray;
}

bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                 std::string& error) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = path + ": " + cairo_status_to_string(cairo_surface_status(surface.get()));
    return false;
  }
  cairo_surface_flush(surface.get());
  uint8_t* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    const uint8_t* in = rgb.data() + size_t(y) * width * 3;
    for (int x = 0; x < width; ++x)
      row[x] = 0xFF000000u | uint32_t(in[3 * x]) << 16 | uint32_t(in[3 * x + 1]) << 8 | in[3 * x + 2];
  }
  cairo_surface_mark_dirty(surface.get());
  cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    error = path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace trsm_render
