// Compares PNG snapshots pixel by pixel through cairo's PNG reader.
#include "snapshot_match.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace trsm::platform::testing {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// cairo hands back an error surface rather than null when the PNG cannot be read, so a bad status
// resets the pointer; callers then test only for null, and the deleter has already destroyed the
// error surface.
Surface Load(const std::string& path) {
  Surface surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) surface.reset();
  return surface;
}

// Pixels as 0xAARRGGBB words; transparent pixels count as black.
uint32_t Pixel(cairo_surface_t* surface, int x, int y) {
  // Rows are addressed through the stride, which can be wider than four bytes per pixel, and each
  // pixel is read as one native 32-bit word.
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  uint32_t value = reinterpret_cast<const uint32_t*>(row)[x];
  // RGB24 leaves the top byte undefined, so it is forced to 0xFF; an opaque RGB24 pixel then
  // compares equal to the same opaque pixel stored as ARGB32.
  if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24) value |= 0xFF000000u;
  return value;
}

// Answers the largest absolute difference over the four bytes, alpha included; 0xFF102030 against
// 0xFF104030 gives 0x20, which is 32.
int ChannelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

// Only the exact value "1" switches updating on; "true" or "yes" leave it off.
bool Updating() {
  const char* update = std::getenv("TRSM_UPDATE_SNAPSHOTS");
  return update && std::string(update) == "1";
}

std::string Describe(int x, int y, uint32_t actual, uint32_t expected) {
  // 128 bytes hold the fixed text plus two ints and two eight-digit hex words.
  char text[128];
  std::snprintf(text, sizeof text, "first at (%d, %d): 0x%08X instead of 0x%08X", x, y, static_cast<unsigned>(actual),
                static_cast<unsigned>(expected));
  return text;
}

}  // namespace

std::string MatchSnapshot(const std::string& actual_png, const std::string& reference_png,
                          SnapshotTolerance tolerance) {
  namespace fs = std::filesystem;
  // The snapshot is loaded before the update check, so a PNG that cairo cannot read is never
  // copied over a reference.
  Surface actual = Load(actual_png);
  if (!actual) return "cannot read the snapshot " + actual_png;
  if (Updating()) {
    std::error_code error;
    // The folder is made so that a new test's first reference can be written; copy_file reuses the
    // error code and clears it on success, so only the copy's outcome decides the message.
    fs::create_directories(fs::path(reference_png).parent_path(), error);
    // The file's bytes are copied as they are, not re-encoded from the loaded surface.
    fs::copy_file(actual_png, reference_png, fs::copy_options::overwrite_existing, error);
    if (error) return "cannot update " + reference_png + ": " + error.message();
    std::printf("snapshot reference updated: %s\n", reference_png.c_str());
    return {};
  }
  Surface expected = Load(reference_png);
  // Both a missing and an unreadable reference end up here.
  if (!expected)
    return "no reference " + reference_png + " (run with TRSM_UPDATE_SNAPSHOTS=1 to take " + actual_png + ")";
  const int width = cairo_image_surface_get_width(actual.get());
  const int height = cairo_image_surface_get_height(actual.get());
  // Sizes must match before the loop, which indexes both surfaces with the snapshot's width and
  // height.
  if (width != cairo_image_surface_get_width(expected.get()) ||
      height != cairo_image_surface_get_height(expected.get()))
    return "size " + std::to_string(width) + "x" + std::to_string(height) + " instead of " +
           std::to_string(cairo_image_surface_get_width(expected.get())) + "x" +
           std::to_string(cairo_image_surface_get_height(expected.get()));
  // cairo needs a flush before a surface's pixel data is read directly.
  cairo_surface_flush(actual.get());
  cairo_surface_flush(expected.get());
  Surface diff(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  unsigned char* diff_data = cairo_image_surface_get_data(diff.get());
  const int diff_stride = cairo_image_surface_get_stride(diff.get());
  int differing = 0;
  std::string first;
  for (int y = 0; y < height; ++y) {
    auto* diff_row = reinterpret_cast<uint32_t*>(diff_data + y * diff_stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t a = Pixel(actual.get(), x, y);
      const uint32_t e = Pixel(expected.get(), x, y);
      const bool differs = ChannelDistance(a, e) > tolerance.channel_tolerance;
      // A differing pixel is pure red; the others show the reference pale and faint: each channel
      // is quartered, kept to six bits by the mask so bits shifted in from the next channel drop
      // out, and raised by 0x80, so white becomes 0xBFBFBF and black 0x808080.
      diff_row[x] = differs ? 0xFF0000u : ((e >> 2) & 0x3F3F3Fu) + 0x808080u;
      if (!differs) continue;
      // Only the first differing pixel in row order is described.
      if (first.empty()) first = Describe(x, y, a, e);
      ++differing;
    }
  }
  // A count at or under the limit passes, and no diff picture is written.
  if (differing <= tolerance.max_differing_pixels) return {};
  // The pixels were written directly, so cairo must be told before it encodes the surface.
  cairo_surface_mark_dirty(diff.get());
  const std::string diff_png = actual_png + ".diff.png";
  cairo_surface_write_to_png(diff.get(), diff_png.c_str());
  return std::to_string(differing) + " pixels differ from " + reference_png + ", " + first + "; differences in " +
         diff_png;
}

}  // namespace trsm::platform::testing
