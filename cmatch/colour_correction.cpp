// RGB-to-RGB correction through slot 1: the correction input curve, then
// tetrahedral interpolation in the three-channel correction table, behind
// the previous-key shortcut and slot 1's cache. Callers correct an image
// before converting it; colour matching itself corrects grays to build the
// density curve and palette colours before building auxiliary tables.
#include "cmatch_internal.h"
#include "colour_cache.h"
#include "tetrahedral.h"

#include <cstring>

namespace cmatch {
namespace {

using trsm::paramdb::FindPixelLayout;
using trsm::paramdb::PixelLayout;

// Corrects one colour after another. Before the first colour the previous
// one is white (key 0xFFFFFF00), corrected to white; a repeated key costs
// one comparison, a colour in slot 1's cache one probe.
class Corrector {
 public:
  explicit Corrector(WC4Context& ctx)
      : lut_(*ctx.slots[kCorrectionSlot].lut),
        cache_(*ctx.slots[kCorrectionSlot].cache),
        input_curve_(ctx.correction_input_curve),
        shifts_(KeyShiftsOf(ctx.key_layout)) {}

  // Red in bits 0-7, green 8-15, blue 16-23 of the result.
  uint32_t Correct(uint8_t red, uint8_t green, uint8_t blue) {
    uint32_t key = PackKey(shifts_, red, green, blue);
    if (key == previous_key_) return previous_;
    previous_key_ = key;
    FourChannelEntry entry = ProbeFourChannel(cache_, key);
    if (entry.key() == key) {
      previous_ = entry.result();
    } else {
      uint8_t out[3];
      Interpolate<3>(lut_, input_curve_[red], input_curve_[green], input_curve_[blue], out);
      previous_ = uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16;
      entry.Store(key, previous_);
    }
    return previous_;
  }

 private:
  const ColourLut& lut_;
  ColourCache& cache_;
  const uint8_t* input_curve_;
  KeyShifts shifts_;
  uint32_t previous_key_ = kWhiteKey;
  uint32_t previous_ = 0x00FFFFFF;
};

// A 5-bit component as an 8-bit value: 0, 8, 16, 24, 33, ..., 247, 255.
inline uint8_t Widen5(uint32_t c) { return static_cast<uint8_t>(c * 8 + c / 4); }

bool Correctable(const WC4Context* ctx) {
  return ctx != nullptr && ctx->ready == 1 && ctx->slots[kCorrectionSlot].lut != nullptr &&
         ctx->slots[kCorrectionSlot].cache != nullptr;
}

// Where red, green and blue sit and how far apart pixels are; constant for
// the common RGB layouts, so that their loops use fixed offsets.
struct Placement {
  int red_at, green_at, blue_at, step;
};

template <class At>
void CorrectPixels(Corrector corrector, At at, const uint8_t* src, uint8_t* dst, int count) {
  const Placement p = at();
  for (int i = 0; i < count; ++i, src += p.step, dst += p.step) {
    uint32_t rgb = corrector.Correct(src[p.red_at], src[p.green_at], src[p.blue_at]);
    // In this order: a layout whose three offsets coincide keeps blue.
    dst[p.red_at] = static_cast<uint8_t>(rgb);
    dst[p.green_at] = static_cast<uint8_t>(rgb >> 8);
    dst[p.blue_at] = static_cast<uint8_t>(rgb >> 16);
  }
}

template <int kRed, int kGreen, int kBlue, int kStep>
struct Fixed {
  constexpr Placement operator()() const { return {kRed, kGreen, kBlue, kStep}; }
};

bool PlacedAs(const PixelLayout& layout, const Placement& p) {
  return layout.offsets[0] == p.red_at && layout.offsets[1] == p.green_at && layout.offsets[2] == p.blue_at &&
         layout.bytes_per_pixel == p.step;
}

}  // namespace

void CorrectRun(WC4Context& ctx, const PixelLayout& layout, const uint8_t* src, uint8_t* dst, int count) {
  Corrector corrector(ctx);
  if (PlacedAs(layout, Fixed<0, 1, 2, 3>()())) return CorrectPixels(corrector, Fixed<0, 1, 2, 3>(), src, dst, count);
  if (PlacedAs(layout, Fixed<2, 1, 0, 3>()())) return CorrectPixels(corrector, Fixed<2, 1, 0, 3>(), src, dst, count);
  if (PlacedAs(layout, Fixed<2, 1, 0, 4>()())) return CorrectPixels(corrector, Fixed<2, 1, 0, 4>(), src, dst, count);
  if (PlacedAs(layout, Fixed<1, 2, 3, 4>()())) return CorrectPixels(corrector, Fixed<1, 2, 3, 4>(), src, dst, count);
  const Placement any{layout.offsets[0], layout.offsets[1], layout.offsets[2], layout.bytes_per_pixel};
  CorrectPixels(corrector, [any] { return any; }, src, dst, count);
}

void CorrectRun555(WC4Context& ctx, const uint8_t* src, uint8_t* dst, int count) {
  Corrector corrector(ctx);
  for (int i = 0; i < count; ++i, src += 2, dst += 2) {
    uint32_t pixel = uint32_t{src[0]} | uint32_t{src[1]} << 8;
    uint32_t rgb = corrector.Correct(Widen5((pixel >> 10) & 0x1F), Widen5((pixel >> 5) & 0x1F), Widen5(pixel & 0x1F));
    uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    uint32_t packed = ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3);
    dst[0] = static_cast<uint8_t>(packed);
    dst[1] = static_cast<uint8_t>(packed >> 8);
  }
}

LONG BitmapCorrection(LONG layout_code, const void* src, void* dst, SHORT count, SHORT skip_start, SHORT skip_end,
                      WC4Context* ctx) {
  const PixelLayout* layout = FindPixelLayout(layout_code);
  if (!layout || !Correctable(ctx) || !src || !dst || skip_start < 0 || skip_end < 0) return WC4_ERR_INVALID;
  // Layouts without an RGB or ink channel correct nothing.
  if (layout->offsets[0] == trsm::paramdb::kPixelLayoutAbsent) return WC4_OK;
  int processed = int{count} - skip_start - skip_end;
  if (processed <= 0) return WC4_OK;
  ptrdiff_t first = ptrdiff_t{skip_start} * layout->bytes_per_pixel;
  const uint8_t* in = static_cast<const uint8_t*>(src) + first;
  uint8_t* out = static_cast<uint8_t*>(dst) + first;
  if (layout_code == trsm::paramdb::kLayoutRgb555)
    CorrectRun555(*ctx, in, out, processed);
  else
    CorrectRun(*ctx, *layout, in, out, processed);
  return WC4_OK;
}

LONG PixelCorrection(LONG layout, DWORD pixel, DWORD* out, WC4Context* ctx) {
  if (out) *out = 0;
  if (!out || !Correctable(ctx)) return WC4_ERR_INVALID;
  // Bit positions of red, green and blue in the packed value.
  int red_shift, blue_shift;
  if (layout == trsm::paramdb::kLayoutXbgr32) {
    red_shift = 0, blue_shift = 16;
  } else if (layout == trsm::paramdb::kLayoutXrgb32) {
    red_shift = 16, blue_shift = 0;
  } else {
    return WC4_ERR_INVALID;
  }
  uint8_t rgb[3] = {static_cast<uint8_t>(pixel >> red_shift), static_cast<uint8_t>(pixel >> 8),
                    static_cast<uint8_t>(pixel >> blue_shift)};
  CorrectRun(*ctx, *FindPixelLayout(trsm::paramdb::kLayoutRgb24), rgb, rgb, 1);
  *out = DWORD{rgb[0]} << red_shift | DWORD{rgb[1]} << 8 | DWORD{rgb[2]} << blue_shift;
  return WC4_OK;
}

}  // namespace cmatch

extern "C" TRSM_API LONG WINAPI WC4BitmapColorCorrection(LONG layout, const void* src, void* dst, SHORT count,
                                                        SHORT skip_start, SHORT skip_end, WC4Context* ctx) {
  return cmatch::BitmapCorrection(layout, src, dst, count, skip_start, skip_end, ctx);
}

extern "C" TRSM_API LONG WINAPI WC4PixelColorCorrection(LONG layout, DWORD pixel, DWORD* out, WC4Context* ctx) {
  return cmatch::PixelCorrection(layout, pixel, out, ctx);
}
