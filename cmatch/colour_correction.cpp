// RGB-to-RGB correction through slot 1: the correction input curve, then
// tetrahedral interpolation in the three-channel correction table, behind
// the previous-key shortcut and slot 1's cache. Colour matching uses it to
// build the density curve from the correction table.
#include "cmatch_internal.h"
#include "colour_cache.h"
#include "tetrahedral.h"

namespace cmatch {

void CorrectRun(WC4Context& ctx, const trsm::paramdb::PixelLayout& layout, const uint8_t* src, uint8_t* dst,
                int count) {
  const TableSlot& slot = ctx.slots[kCorrectionSlot];
  const ColourLut& lut = *slot.lut;
  ColourCache& cache = *slot.cache;
  const uint8_t* input_curve = ctx.correction_input_curve;
  KeyShifts shifts = KeyShiftsOf(ctx.key_layout);
  const int r_at = layout.offsets[0], g_at = layout.offsets[1], b_at = layout.offsets[2];
  const int step = layout.bytes_per_pixel;

  // Before the first pixel the previous colour is white, corrected to white.
  uint32_t previous_key = kWhiteKey;
  uint32_t previous = 0x00FFFFFF;
  for (int i = 0; i < count; ++i, src += step, dst += step) {
    uint8_t red = src[r_at], green = src[g_at], blue = src[b_at];
    uint32_t key = PackKey(shifts, red, green, blue);
    if (key != previous_key) {
      FourChannelEntry entry = ProbeFourChannel(cache, key);
      if (entry.key() == key) {
        previous = entry.result();
      } else {
        uint8_t out[3];
        Interpolate<3>(lut, input_curve[red], input_curve[green], input_curve[blue], out);
        previous = uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16;
        entry.Store(key, previous);
      }
      previous_key = key;
    }
    dst[r_at] = static_cast<uint8_t>(previous);
    dst[g_at] = static_cast<uint8_t>(previous >> 8);
    dst[b_at] = static_cast<uint8_t>(previous >> 16);
  }
}

}  // namespace cmatch
