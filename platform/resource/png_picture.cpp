// PNG pictures of resources, decoded with cairo into ARGB words.
#include "resource/resource_internal.h"

#include <cairo.h>

#include <cstring>

namespace trsm::platform {
namespace {

struct PngStream {
  std::span<const uint8_t> bytes;
  size_t offset = 0;
};

cairo_status_t ReadPngBytes(void* closure, unsigned char* out, unsigned int length) {
  auto* stream = static_cast<PngStream*>(closure);
  if (length > stream->bytes.size() - stream->offset) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, stream->bytes.data() + stream->offset, length);
  stream->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};

}  // namespace

std::optional<Picture> DecodePngPicture(std::span<const uint8_t> png, Picture::Kind kind) {
  PngStream stream{png};
  Surface decoded(cairo_image_surface_create_from_png_stream(ReadPngBytes, &stream));
  if (cairo_surface_status(decoded.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  const int width = cairo_image_surface_get_width(decoded.get());
  const int height = cairo_image_surface_get_height(decoded.get());

  // Whatever cairo chose for the file (with or without alpha), copy it onto
  // one ARGB32 layout.
  Surface argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(argb.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(argb.get()));
    cairo_set_operator(context.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(context.get(), decoded.get(), 0, 0);
    cairo_paint(context.get());
  }
  cairo_surface_flush(argb.get());

  Picture picture;
  picture.kind = kind;
  picture.width = width;
  picture.height = height;
  picture.argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const unsigned char* rows = cairo_image_surface_get_data(argb.get());
  const int stride = cairo_image_surface_get_stride(argb.get());
  for (int y = 0; y < height; ++y)
    std::memcpy(&picture.argb[static_cast<size_t>(y) * width], rows + static_cast<ptrdiff_t>(y) * stride,
                static_cast<size_t>(width) * 4);
  // A bitmap has no transparency: premultiplied words are already the
  // picture over black, so only the alpha byte changes.
  if (kind == Picture::Kind::kBitmap)
    for (uint32_t& pixel : picture.argb) pixel |= 0xFF000000u;
  return picture;
}

}  // namespace trsm::platform
