// The conversion exports: argument checks, the skip and step rules, and the
// kernel tables that pick a kernel by output family, input layout and
// colour mode.
#include "cmatch_internal.h"
#include "conversion_kernels.h"

#include <cstring>

namespace cmatch {
namespace {

using trsm::paramdb::FindPixelLayout;
using trsm::paramdb::PixelLayout;

enum class Family { kNone, kRgb, kOneChannel, kFourInks, kSixInks, kSevenInks };

Family FamilyOf(int out_layout) {
  switch (out_layout) {
    case 0: case 1: case 3: case 5: return Family::kRgb;
    case 9: case 11: case 12: return Family::kOneChannel;
    case 13: case 15: return Family::kFourInks;
    case 16: case 18: return Family::kSixInks;
    case 19: case 21: return Family::kSevenInks;
    default: return Family::kNone;
  }
}

int InkChannelsOf(Family family) {
  switch (family) {
    case Family::kSixInks: return 6;
    case Family::kSevenInks: return 7;
    default: return 4;
  }
}

bool IsRgbInput(int layout) { return layout == 0 || layout == 1 || layout == 2 || layout == 3 || layout == 5; }
bool IsGrayInput(int layout) { return layout == 9 || layout == 22; }

bool UsableContext(const WC4Context* ctx) { return ctx != nullptr && ctx->ready == 1; }

// A kernel reads as many channels per node as its family has; the ink table
// must have exactly that many, or the reads would leave its nodes.
bool InkTableHas(const WC4Context& ctx, int channels) {
  const TableSlot& slot = ctx.slots[kInkSlot];
  return slot.lut != nullptr && slot.channels == channels;
}

// The pixels skip_start .. count - skip_end - 1; none when the skips reach
// past the count.
struct PixelRange {
  int first = 0;
  int count = 0;
};

Result<PixelRange> RangeOf(SHORT count, SHORT skip_start, SHORT skip_end) {
  if (skip_start < 0 || skip_end < 0) return Error::kInvalid;
  int processed = int{count} - skip_start - skip_end;
  return PixelRange{skip_start, processed > 0 ? processed : 0};
}

InputRun InputOf(const uint8_t* src, int in_layout, LONG src_step, int first) {
  const PixelLayout& layout = *FindPixelLayout(in_layout);
  ptrdiff_t step = src_step != 0 ? src_step : layout.bytes_per_pixel;
  return {in_layout,         src + step * first, step, IsGrayInput(in_layout), layout.offsets[0], layout.offsets[1],
          layout.offsets[2], layout.bytes_per_pixel};
}

PixelOutput OutputOf(uint8_t* dst, int out_layout, int first) {
  const PixelLayout* layout = FindPixelLayout(out_layout);
  return {dst + ptrdiff_t{layout->bytes_per_pixel} * first, layout};
}

LONG ConvertRgbFamily(WC4Context& ctx, int in_layout, const InputRun& in, const PixelOutput& out, int count) {
  bool rgb_output_mode = ctx.params.rgb_output == 1;
  if (IsRgbInput(in_layout) && rgb_output_mode) {
    AdjustToRgbPixels(ctx, in, out, count);
    return WC4_OK;
  }
  // RGB output mode has no gray pipeline, and 4-byte gray is no auxiliary
  // input either: such lines are left as they are.
  if (rgb_output_mode) return WC4_OK;
  if (!InkTableHas(ctx, 4)) return WC4_ERR_INVALID;
  ConvertToRgbPixels(ctx, in, out, count);
  return WC4_OK;
}

LONG ConvertInkFamily(WC4Context& ctx, int channels, const InputRun& in, const PixelOutput& out, int count) {
  if (!InkTableHas(ctx, channels)) return WC4_ERR_INVALID;
  ConvertToInkPixels(ctx, channels, in, out, count);
  return WC4_OK;
}

LONG ConvertOneChannelFamily(const WC4Context& ctx, int in_layout, int out_layout, const InputRun& in,
                             const PixelOutput& out, int count) {
  // Layout 12 takes the one-channel kernel's place but receives nothing.
  if (in_layout != 9 || out_layout == 12) return WC4_OK;
  ConvertGrayToBlack(ctx, in, out.pixels, out_layout == 9, count);
  return WC4_OK;
}

// Inputs that a family converts through the auxiliary table: 5-5-5,
// palette and 1-bit pixels, and gray in RGB output mode.
bool ReadsAuxiliaryTable(Family family, int in_layout, const WC4Context& ctx) {
  switch (family) {
    case Family::kRgb: return ctx.params.rgb_output == 1 && AuxiliaryKindOf(in_layout) > 0;
    case Family::kFourInks: return in_layout == 4 || in_layout == 7 || in_layout == 10;
    case Family::kOneChannel:
    case Family::kSixInks:
    case Family::kSevenInks: return in_layout == 10;
    default: return false;
  }
}

// Table entries are 4 bytes, written whatever the output layout; only an
// output of that pixel size receives them, so that a narrower one is not
// overrun. Six and seven inks would need wider entries, which no colour
// mode builds.
void ConvertAuxiliaryInput(const WC4Context& ctx, Family family, int in_layout, int out_layout, const uint8_t* src,
                           uint8_t* dst, LONG src_step, PixelRange range) {
  if (FindPixelLayout(out_layout)->bytes_per_pixel != kAuxiliaryEntryBytes) return;
  if (family == Family::kSixInks || family == Family::kSevenInks) return;
  AuxiliaryInput in{in_layout, src, 0, range.first};
  if (in_layout != trsm::paramdb::kLayoutBit1) {
    in.step = src_step != 0 ? src_step : FindPixelLayout(in_layout)->bytes_per_pixel;
    in.pixels = src + in.step * range.first;
  }
  uint8_t* out = dst + ptrdiff_t{kAuxiliaryEntryBytes} * range.first;
  ConvertThroughAuxiliary(ctx, in, out, family == Family::kRgb, range.count);
}

// The bitmap conversion within a chosen family; the pixel conversion uses
// the RGB family with layout 2 out, which the export does not offer.
LONG ConvertInFamily(Family family, LONG in_layout, LONG out_layout, const void* src, void* dst, SHORT count,
                     SHORT skip_start, SHORT skip_end, LONG src_step, WC4Context* ctx) {
  if (family == Family::kNone || !UsableContext(ctx) || !src || !dst) return WC4_ERR_INVALID;
  auto range = RangeOf(count, skip_start, skip_end);
  if (!range.ok()) return WC4_ERR_INVALID;
  if (range->count == 0) return WC4_OK;
  if (ReadsAuxiliaryTable(family, in_layout, *ctx)) {
    ConvertAuxiliaryInput(*ctx, family, in_layout, out_layout, static_cast<const uint8_t*>(src),
                          static_cast<uint8_t*>(dst), src_step, *range);
    return WC4_OK;
  }
  if (!(IsRgbInput(in_layout) || IsGrayInput(in_layout))) return WC4_OK;

  InputRun in = InputOf(static_cast<const uint8_t*>(src), in_layout, src_step, range->first);
  PixelOutput out = OutputOf(static_cast<uint8_t*>(dst), out_layout, range->first);
  switch (family) {
    case Family::kRgb: return ConvertRgbFamily(*ctx, in_layout, in, out, range->count);
    case Family::kOneChannel: return ConvertOneChannelFamily(*ctx, in_layout, out_layout, in, out, range->count);
    default: return ConvertInkFamily(*ctx, InkChannelsOf(family), in, out, range->count);
  }
}

}  // namespace

LONG BitmapConversion(LONG in_layout, LONG out_layout, const void* src, void* dst, SHORT count, SHORT skip_start,
                      SHORT skip_end, LONG src_step, WC4Context* ctx) {
  return ConvertInFamily(FamilyOf(out_layout), in_layout, out_layout, src, dst, count, skip_start, skip_end, src_step,
                         ctx);
}

LONG LineConversion(const WC4Line* line, SHORT count, SHORT skip_start, SHORT skip_end, LONG src_step,
                    WC4Context* ctx) {
  if (!line || !UsableContext(ctx)) return WC4_ERR_INVALID;
  int mode = ctx->colour_mode;
  if (mode != 1 && mode != 4 && mode != 6 && mode != 7) return WC4_ERR_INVALID;
  auto range = RangeOf(count, skip_start, skip_end);
  if (!range.ok()) return WC4_ERR_INVALID;
  int in_layout = line->layout;
  bool convertible = mode == 1 ? in_layout == 9 : IsRgbInput(in_layout) || IsGrayInput(in_layout);
  if (range->count == 0 || !convertible) return WC4_OK;

  int planes_used = mode == 1 ? 1 : mode;
  uint8_t* planes[WC4_PLANE_COUNT];
  for (int i = 0; i < WC4_PLANE_COUNT; ++i)
    planes[i] = line->planes[i] ? line->planes[i] + range->first : nullptr;
  uint8_t* const* produced = mode == 1 ? planes + WC4_PLANE_BLACK : planes;
  for (int i = 0; i < planes_used; ++i)
    if (!produced[i]) return WC4_ERR_INVALID;
  if (!line->pixels) return WC4_ERR_INVALID;

  InputRun in = InputOf(line->pixels, in_layout, src_step, range->first);
  if (mode == 1) {
    ConvertGrayToBlack(*ctx, in, planes[WC4_PLANE_BLACK], false, range->count);
  } else {
    if (!InkTableHas(*ctx, mode)) return WC4_ERR_INVALID;
    ConvertToInkPlanes(*ctx, mode, in, planes, range->count);
  }
  return WC4_OK;
}

namespace {

// How one packed pixel travels through a one-pixel bitmap conversion: which
// buffer byte receives each input byte (bits 0-7 first), and which output
// byte lands in each result byte; -1 for none.
struct PixelPacking {
  int colour_mode;
  int layout;
  int in_layout;
  int out_layout;
  int8_t in_bytes[4];
  int8_t out_bytes[4];
};

constexpr PixelPacking kPixelPackings[] = {
    {3, 2, 2, 2, {3, 2, 1, -1}, {3, 2, 1, -1}},     // red, green, blue -> the same, by the RGB kernel
    {3, 5, 5, 5, {3, 2, 1, -1}, {3, 2, 1, -1}},     // blue, green, red -> the same
    {4, 13, 5, 15, {3, 2, 1, -1}, {0, 1, 2, 3}},    // blue, green, red -> black, yellow, magenta, cyan
    {4, 15, 2, 15, {3, 2, 1, -1}, {3, 2, 1, 0}},    // red, green, blue -> cyan, magenta, yellow, black
    {1, 22, 9, 9, {-1, -1, -1, 0}, {-1, -1, -1, 0}},  // gray -> 255 - black
};

const PixelPacking* FindPacking(int colour_mode, int layout) {
  for (const PixelPacking& packing : kPixelPackings)
    if (packing.colour_mode == colour_mode && packing.layout == layout) return &packing;
  return nullptr;
}

}  // namespace

LONG PixelConversion(LONG layout, DWORD pixel, DWORD* out, WC4Context* ctx) {
  if (!out || !UsableContext(ctx)) return WC4_ERR_INVALID;
  const PixelPacking* packing = FindPacking(ctx->colour_mode, layout);
  if (!packing) return WC4_ERR_INVALID;
  uint8_t source[4] = {}, target[4] = {};
  for (int i = 0; i < 4; ++i)
    if (packing->in_bytes[i] >= 0) source[packing->in_bytes[i]] = static_cast<uint8_t>(pixel >> (8 * i));
  Family family = packing->out_layout == 2 ? Family::kRgb : FamilyOf(packing->out_layout);
  LONG result = ConvertInFamily(family, packing->in_layout, packing->out_layout, source, target, 1, 0, 0, 0, ctx);
  if (result != WC4_OK) return result;
  DWORD packed = 0;
  for (int i = 0; i < 4; ++i)
    if (packing->out_bytes[i] >= 0) packed |= DWORD{target[packing->out_bytes[i]]} << (8 * i);
  *out = packed;
  return WC4_OK;
}

}  // namespace cmatch
