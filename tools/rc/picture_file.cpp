// Picture files are checked by decoding them completely with cairo, the
// decoder the platform uses, so a file that passes here also loads there.
#include "picture_file.h"

#include <cairo.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace trsm::rc {
namespace {

// Checks a picture by reading its whole file into memory and passing those bytes to cairo's PNG
// stream decoder. A read callback hands cairo consecutive slices of the bytes, so a file counts as
// good only if cairo builds an image surface from it. ReadPictureFile reports a failed open with
// the system error text, a failed read, or a failed decode in the error field, and returns the
// bytes in every case.
struct PngStream {
  const std::vector<uint8_t>& bytes;
  size_t offset = 0;
};

cairo_status_t ReadPngBytes(void* closure, unsigned char* out, unsigned int length) {
  auto* stream = static_cast<PngStream*>(closure);
  // The subtraction cannot wrap, because offset only grows by lengths already checked against what
  // remains. A request past the end, as with a truncated file, fails the decode instead of reading
  // beyond the vector.
  if (length > stream->bytes.size() - stream->offset) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, stream->bytes.data() + stream->offset, length);
  stream->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

bool DecodesAsPng(const std::vector<uint8_t>& bytes) {
  PngStream stream{bytes};
  // cairo hands back an error surface rather than null when decoding fails, so the status is read
  // and the surface destroyed on both paths.
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPngBytes, &stream);
  bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

PictureFile ReadPictureFile(const std::string& path) {
  PictureFile picture;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    picture.error = "cannot read picture \"" + path + "\": " + std::strerror(errno);
    return picture;
  }
  picture.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    picture.error = "cannot read picture \"" + path + "\"";
  } else if (!DecodesAsPng(picture.bytes)) {
    picture.error = "picture \"" + path + "\" is not a readable PNG file";
  }
  return picture;
}

}  // namespace trsm::rc
