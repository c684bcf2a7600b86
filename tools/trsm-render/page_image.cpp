// PNG in through cairo, out through libpng. cairo hands every PNG over as
// 32-bit pixels (premultiplied when there is alpha); whether the file held
// gray is read from its header. Writing goes through libpng, which lets the
// compression level be chosen and reports row by row.
#include "page_image.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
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

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// What one PNG write needs; only plain data, since libpng leaves a failed
// write by a long jump.
struct PngWrite {
  std::FILE* file;
  int width;
  int height;
  const uint8_t* rgb;
  int compression;
  const RowProgress* progress;
  char message[160];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* write = static_cast<PngWrite*>(png_get_error_ptr(png));
  std::snprintf(write->message, sizeof write->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Progress is told every this many rows.
constexpr int kProgressRows = 64;

bool WritePngRows(PngWrite& write) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, write.file);
  png_set_compression_level(png, write.compression);
  png_set_IHDR(png, info, png_uint_32(write.width), png_uint_32(write.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = size_t(write.width) * 3;
  for (int y = 0; y < write.height; ++y) {
    png_write_row(png, write.rgb + size_t(y) * stride);
    if (*write.progress && ((y + 1) % kProgressRows == 0 || y + 1 == write.height)) (*write.progress)(y + 1);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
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
                 std::string& error, int compression, const RowProgress& progress) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  PngWrite png{file.get(), width, height, rgb.data(), std::clamp(compression, 0, 9), &progress, {}};
  if (!WritePngRows(png)) {
    error = path + ": " + (png.message[0] ? png.message : "cannot write the PNG");
    return false;
  }
  if (std::fclose(file.release()) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace trsm_render
