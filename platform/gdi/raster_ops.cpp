// Bitmaps and the raster operations on their pixels: BitBlt, StretchBlt,
// PatBlt, GetPixel and SetPixel, with the monochrome conversions.
#include <platform/error.h>

#include "core/last_error.h"
#include "gdi/gdi_internal.h"
#include "resource/resource_internal.h"

#include <algorithm>
#include <cstring>

namespace trsm::platform::gdi {
namespace {

// Whether the truth table reads the source (or the pattern).
bool UsesSource(uint8_t rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
// Bit i of the table is the result for pattern, source and destination bits 2, 1 and 0 of i; the
// high nibble holds the pattern = 1 cases, so a difference from the low nibble means the pattern
// matters. UsesSource pairs the source = 1 and source = 0 entries the same way with a shift of 2
// and mask 0x33. For example, PATCOPY 0xF0 uses the pattern (F versus 0) but not the source (0x30
// equals 0x30).
bool UsesPattern(uint8_t rop) { return (rop >> 4) != (rop & 0x0F); }

// The source rectangle's pixels, converted for the destination: monochrome
// into colour by the destination's text and background colours, colour into
// monochrome by the source's background colour.
struct SourcePixels {
  // Row-major, `width` x `height`, every present pixel opaque.
  std::vector<uint32_t> pixels;
  std::vector<bool> present;  // outside the source surface nothing is drawn
  int width = 0;
  int height = 0;
};

// `x` and `y` are logical source coordinates taken to device space, while `width` and `height`
// stay pixel counts. Pixels outside the source's clip stay zero and absent.
SourcePixels ReadSource(const DeviceContext& source, int x, int y, int width, int height,
                        const DeviceContext& destination) {
  SourcePixels out;
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<size_t>(width) * height, 0);
  out.present.assign(out.pixels.size(), false);
  POINT corner = source.ToDevice(x, y);
  RECT wanted{corner.x, corner.y, corner.x + width, corner.y + height};
  RECT readable = Intersect(wanted, source.Clip());
  if (IsEmpty(readable)) return out;
  PixelWindow window(source.surface(), readable);
  if (!window.ok()) return out;
  bool mono_to_colour = source.monochrome() && !destination.monochrome();
  bool colour_to_mono = !source.monochrome() && destination.monochrome();
  // Alpha is stripped so the colour-to-monochrome test compares RGB only.
  uint32_t source_bk = PixelFromColour(source.state.bk_colour) & 0xFFFFFFu;
  uint32_t text = PixelFromColour(destination.state.text_colour);
  uint32_t bk = PixelFromColour(destination.state.bk_colour);
  for (int dy = readable.top; dy < readable.bottom; ++dy) {
    for (int dx = readable.left; dx < readable.right; ++dx) {
      uint32_t pixel = window.at(dx, dy) | 0xFF000000u;
      // Monochrome into colour: white (any nonzero RGB) becomes the destination's background
      // colour and black its text colour.
      if (mono_to_colour) pixel = (pixel & 0xFFFFFFu) ? bk : text;
      // Colour into monochrome: exactly the source's background colour becomes white and
      // everything else black.
      if (colour_to_mono) pixel = (pixel & 0xFFFFFFu) == source_bk ? kWhitePixel : kBlackPixel;
      // The index is relative to the requested corner, not the clipped one, so clipping never
      // shifts pixels.
      size_t index = static_cast<size_t>(dy - corner.y) * width + (dx - corner.x);
      out.pixels[index] = pixel;
      out.present[index] = true;
    }
  }
  return out;
}

// Which source column feeds destination column `i` of `count`, for a
// stretch of `source_count` columns: the one under the destination pixel's
// centre.
int SourceIndex(int i, int count, int source_count) {
  // For example, shrinking 5 source columns onto 2 picks (1 * 5) / 4 = 1 and (3 * 5) / 4 = 3. The
  // 64-bit product keeps large counts from overflowing.
  return static_cast<int>((static_cast<int64_t>(2 * i + 1) * source_count) / (2 * count));
}

// Averages the source under each destination pixel (HALFTONE, copies only).
bool SmoothCopy(DeviceContext& destination, const RECT& target, const SourcePixels& source, bool mirror_x,
                bool mirror_y) {
  // The image wraps `source.pixels` in place; the caller only comes here when every pixel is
  // present.
  cairo_surface_t* image =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(source.pixels.data())),
                                          CAIRO_FORMAT_ARGB32, source.width, source.height, source.width * 4);
  CairoPtr cr = DrawingContext(destination);
  if (!cr) {
    cairo_surface_destroy(image);
    return false;
  }
  // The identity matrix discards any transform DrawingContext set, because `target` is already in
  // device pixels.
  cairo_identity_matrix(cr.get());
  // Mirroring moves the origin to the far edge and negates that axis's scale.
  cairo_translate(cr.get(), mirror_x ? target.right : target.left, mirror_y ? target.bottom : target.top);
  cairo_scale(cr.get(), (mirror_x ? -1.0 : 1.0) * (target.right - target.left) / source.width,
              (mirror_y ? -1.0 : 1.0) * (target.bottom - target.top) / source.height);
  cairo_set_source_surface(cr.get(), image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
  // PAD repeats the edge pixels, so smoothing at the borders does not fade into transparency.
  cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
  // SOURCE replaces the destination pixels outright, as SRCCOPY does, instead of blending over
  // them.
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  // The rectangle is in source pixels; the scale maps it exactly onto `target`.
  cairo_rectangle(cr.get(), 0, 0, source.width, source.height);
  cairo_fill(cr.get());
  cr.reset();
  cairo_surface_destroy(image);
  SnapToMonochrome(destination);
  return true;
}

// Either rectangle may have negative sizes; differing signs mirror.
bool Blit(HDC destination_handle, int x, int y, int width, int height, HDC source_handle, int source_x, int source_y,
          int source_width, int source_height, DWORD rop_code) {
  std::lock_guard lock(GdiLock());
  DeviceContext* destination = FindDc(destination_handle);
  if (!destination) return false;
  // The ternary operation is the code's third byte: SRCCOPY 0x00CC0020 gives 0xCC.
  uint8_t rop = static_cast<uint8_t>(rop_code >> 16);
  bool uses_source = UsesSource(rop);
  DeviceContext* source = nullptr;
  // A source DC is looked up only when the operation reads one, which lets PatBlt pass a null
  // handle.
  if (uses_source && !(source = FindDc(source_handle))) return false;
  // A zero size on either axis succeeds with nothing drawn.
  if (width == 0 || height == 0 || (uses_source && (source_width == 0 || source_height == 0))) return true;

  // Mirroring happens when the destination and source signs differ; operations without a source
  // mirror on the destination sign alone.
  bool mirror_x = (width < 0) != (uses_source && source_width < 0);
  bool mirror_y = (height < 0) != (uses_source && source_height < 0);
  // A negative size runs from its start pixel backwards: (x + width, x].
  if (width < 0) x += width + 1, width = -width;
  if (height < 0) y += height + 1, height = -height;
  if (source_width < 0) source_x += source_width + 1, source_width = -source_width;
  if (source_height < 0) source_y += source_height + 1, source_height = -source_height;

  RECT target = destination->ToDevice(RECT{x, y, x + width, y + height});
  RECT area = Intersect(target, destination->Clip());
  if (IsEmpty(area)) return true;
  // Operations without a source go to PatternBlit with the DC's selected brush over the clipped
  // area.
  if (!uses_source) return PatternBlit(*destination, area, rop, destination->state.brush.get());

  SourcePixels pixels = ReadSource(*source, source_x, source_y, source_width, source_height, *destination);
  bool stretched = source_width != width || source_height != height;
  // Smoothing is used only for a stretched SRCCOPY in HALFTONE mode with the whole source
  // rectangle on its surface; every other case samples one source pixel per destination pixel
  // below.
  if (stretched && rop_code == SRCCOPY && destination->state.stretch_mode == HALFTONE &&
      std::all_of(pixels.present.begin(), pixels.present.end(), [](bool b) { return b; }))
    return SmoothCopy(*destination, target, pixels, mirror_x, mirror_y);

  // The brush is reduced to a single solid pixel, computed once for the whole blit.
  uint32_t pattern = UsesPattern(rop) ? PatternPixel(*destination, destination->state.brush.get()) : 0;
  PixelWindow window(destination->surface(), area);
  if (!window.ok()) return false;
  for (int dy = area.top; dy < area.bottom; ++dy) {
    // Sampling is measured from the unclipped target, so a clipped blit samples the same source
    // pixels as an unclipped one.
    int row = SourceIndex(dy - target.top, height, source_height);
    if (mirror_y) row = source_height - 1 - row;
    for (int dx = area.left; dx < area.right; ++dx) {
      int column = SourceIndex(dx - target.left, width, source_width);
      if (mirror_x) column = source_width - 1 - column;
      size_t index = static_cast<size_t>(row) * source_width + column;
      // Where the sampled source pixel lay outside its surface, the destination pixel is left as
      // it was.
      if (!pixels.present[index]) continue;
      uint32_t& d = window.at(dx, dy);
      d = ApplyRop(rop, pattern, pixels.pixels[index], d);
    }
  }
  return true;
}

}  // namespace

// The operation is applied bitwise to whole 32-bit words, so it acts on every channel at once; the
// result is then forced opaque.
uint32_t ApplyRop(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t result;
  switch (rop) {
    case 0xCC:
      result = s;
      break;  // SRCCOPY
    case 0xEE:
      result = s | d;
      break;  // SRCPAINT
    case 0x88:
      result = s & d;
      break;  // SRCAND
    case 0x66:
      result = s ^ d;
      break;  // SRCINVERT
    case 0xF0:
      result = p;
      break;  // PATCOPY
    case 0x5A:
      result = p ^ d;
      break;  // PATINVERT
    case 0x55:
      result = ~d;
      break;  // DSTINVERT
    // For example, 0xC0 sets bits 7 and 6, giving (p & s & d) | (p & s & ~d), which is p & s.
    default: {
      // Each set bit i of the table selects the pixels' bits where
      // pattern, source and destination equal bits 2, 1 and 0 of i.
      result = 0;
      for (int i = 0; i < 8; ++i) {
        if (!((rop >> i) & 1)) continue;
        result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
      }
    }
  }
  return result | 0xFF000000u;
}

uint32_t ToMonochrome(uint32_t pixel) {
  // The weights are per thousand and truncate: grey 128,128,128 gives 128 and turns white, while
  // 127,127,127 turns black.
  int luma = (((pixel >> 16) & 0xFF) * 299 + ((pixel >> 8) & 0xFF) * 587 + (pixel & 0xFF) * 114) / 1000;
  return luma >= 128 ? kWhitePixel : kBlackPixel;
}

// The whole clip region is rewritten after any smoothed or blended drawing, so a monochrome DC
// holds only black and white.
void SnapToMonochrome(DeviceContext& dc) {
  if (!dc.monochrome()) return;
  const RECT area = dc.Clip();
  if (IsEmpty(area)) return;
  PixelWindow window(dc.surface(), area);
  if (!window.ok()) return;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) window.at(x, y) = ToMonochrome(window.at(x, y));
}

uint32_t PatternPixel(const DeviceContext& dc, const GdiObject* brush) {
  // Without a brush the pattern is white.
  uint32_t pixel = brush ? PixelFromColour(brush->brush.lbColor) : kWhitePixel;
  return dc.monochrome() ? ToMonochrome(pixel) : pixel;
}

bool PatternBlit(DeviceContext& dc, RECT area, uint8_t rop, const GdiObject* brush) {
  area = Intersect(area, dc.Clip());
  if (IsEmpty(area)) return true;
  // A null brush leaves the pattern out: nothing changes where it is used.
  if (brush && brush->brush.lbStyle == BS_NULL && UsesPattern(rop)) return true;
  uint32_t pattern = PatternPixel(dc, brush);
  PixelWindow window(dc.surface(), area);
  if (!window.ok()) return false;
  for (int y = area.top; y < area.bottom; ++y) {
    uint32_t* row = &window.at(area.left, y);
    if (rop == 0xF0) {  // plain fills, by far the most common
      std::fill(row, row + (area.right - area.left), pattern);
      continue;
    }
    // The source is passed as 0, so an operation that read it would see black.
    for (int x = 0; x < area.right - area.left; ++x) row[x] = ApplyRop(rop, pattern, 0, row[x]);
  }
  return true;
}

HBITMAP BitmapFromPicture(const Picture& picture) {
  std::lock_guard lock(GdiLock());
  // Rows are copied one by one because the surface stride can exceed width * 4; the picture's ARGB
  // words are taken as they are.
  ObjectRef object = NewBitmap(picture.width, picture.height, false);
  if (!object) return nullptr;
  cairo_surface_t* surface = object->bitmap->surface;
  // Flushing before direct writes and marking the surface dirty afterward keeps cairo's view of
  // the pixels in step.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, &picture.argb[static_cast<size_t>(y) * picture.width],
                static_cast<size_t>(picture.width) * 4);
  cairo_surface_mark_dirty(surface);
  return static_cast<HBITMAP>(InsertObject(std::move(object)));
}

}  // namespace trsm::platform::gdi

using namespace trsm::platform;
using namespace trsm::platform::gdi;

extern "C" HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  // Only one plane at 1 or 32 bits per pixel is accepted.
  if (planes != 1 || (bits_per_pixel != 1 && bits_per_pixel != 32))
    return FailWith(ERROR_INVALID_PARAMETER, static_cast<HBITMAP>(nullptr));
  std::lock_guard lock(GdiLock());
  ObjectRef object = NewBitmap(width, height, bits_per_pixel == 1);
  if (!object) return FailWith(ERROR_INVALID_PARAMETER, static_cast<HBITMAP>(nullptr));
  if (bits) {
    cairo_surface_t* surface = object->bitmap->surface;
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const auto* in = static_cast<const uint8_t*>(bits);
    // One-bit rows are padded to 16-bit words, so width 20 reads (35 / 16) * 2 = 4 bytes per row;
    // 32-bit rows have no padding.
    size_t row_bytes = bits_per_pixel == 1 ? (width + 15) / 16 * 2 : static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
      auto* out = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      const uint8_t* row = in + y * row_bytes;
      for (int x = 0; x < width; ++x) {
        if (bits_per_pixel == 1) {
          // Bits are read most significant first, and a set bit becomes white.
          out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? kWhitePixel : kBlackPixel;
        } else {
          uint32_t word;
          std::memcpy(&word, row + x * 4, 4);
          // Each input word is taken as a native-order pixel with alpha forced opaque.
          out[x] = word | 0xFF000000u;
        }
      }
    }
    cairo_surface_mark_dirty(surface);
  }
  return static_cast<HBITMAP>(InsertObject(std::move(object)));
}

extern "C" HBITMAP WINAPI CreateCompatibleBitmap(HDC handle, int width, int height) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return nullptr;
  // The new bitmap is monochrome exactly when the DC is.
  ObjectRef object = NewBitmap(width, height, dc->monochrome());
  if (!object) return FailWith(ERROR_INVALID_PARAMETER, static_cast<HBITMAP>(nullptr));
  return static_cast<HBITMAP>(InsertObject(std::move(object)));
}

extern "C" BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int source_x,
                              int source_y, DWORD rop) {
  // BitBlt is a StretchBlt whose source size equals its destination size.
  return Blit(destination, x, y, width, height, source, source_x, source_y, width, height, rop) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int source_x,
                                  int source_y, int source_width, int source_height, DWORD rop) {
  return Blit(destination, x, y, width, height, source, source_x, source_y, source_width, source_height, rop) ? TRUE
                                                                                                              : FALSE;
}

extern "C" BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  // Operations that read a source are refused here, since PatBlt has none.
  if (UsesSource(static_cast<uint8_t>(rop >> 16))) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  return Blit(dc, x, y, width, height, nullptr, 0, 0, width, height, rop) ? TRUE : FALSE;
}

extern "C" COLORREF WINAPI GetPixel(HDC handle, int x, int y) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  // CLR_INVALID is returned for an unknown DC or a point outside the clip region.
  if (!dc) return CLR_INVALID;
  POINT at = dc->ToDevice(x, y);
  RECT pixel = Intersect(RECT{at.x, at.y, at.x + 1, at.y + 1}, dc->Clip());
  if (IsEmpty(pixel)) return CLR_INVALID;
  PixelWindow window(dc->surface(), pixel);
  return window.ok() ? ColourFromPixel(window.at(at.x, at.y)) : CLR_INVALID;
}

extern "C" COLORREF WINAPI SetPixel(HDC handle, int x, int y, COLORREF colour) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return CLR_INVALID;
  POINT at = dc->ToDevice(x, y);
  RECT pixel = Intersect(RECT{at.x, at.y, at.x + 1, at.y + 1}, dc->Clip());
  if (IsEmpty(pixel)) return CLR_INVALID;
  PixelWindow window(dc->surface(), pixel);
  if (!window.ok()) return CLR_INVALID;
  uint32_t value = PixelFromColour(colour);
  // On a monochrome DC the colour is snapped first, and the return value is the colour actually
  // stored: RGB(200, 200, 200) comes back white.
  if (dc->monochrome()) value = ToMonochrome(value);
  window.at(at.x, at.y) = value;
  return ColourFromPixel(value);
}
