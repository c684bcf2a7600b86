// Auxiliary lookup tables: for inputs that are not 8-bit RGB (5-5-5 pixels,
// palette indexes, 1-bit pixels) and for gray in RGB output mode, every
// possible input value is run through the normal conversion once, and the
// bitmap conversion then copies table entries instead. Tables are built
// only on contexts of device kind 9; a context holds the table of the kind
// requested last.
//
// Entries are 4 bytes: 0, 0, 0, black (colour mode 1); red, green, blue, 0
// (colour mode 3); cyan, magenta, yellow, black (colour mode 4). Kind 0
// holds instead the three weighted rows of gray luminance.
#include "cmatch_internal.h"

#include <platform/memory.h>

#include <algorithm>
#include <cstring>

namespace cmatch {
namespace {

using trsm::paramdb::FindPixelLayout;

struct Rgb {
  uint8_t red, green, blue;
};

// What WC4InitColorConversion does with a kind in a colour mode.
enum class Plan { kRefuse, kNothing, kBuild };

Plan PlanFor(int colour_mode, int kind) {
  switch (colour_mode) {
    case 1: return Plan::kBuild;
    case 3: return kind == 0 ? Plan::kNothing : Plan::kBuild;
    case 4: return kind == 0 || kind == 3 ? Plan::kNothing : Plan::kBuild;
    case 6:
    case 7: return kind == 0 || kind == 3 ? Plan::kNothing : Plan::kRefuse;
    default: return Plan::kRefuse;
  }
}

// The colours whose conversions fill a table, one per entry.
class EntryColours {
 public:
  static EntryColours Of(int kind, const uint8_t* palette) {
    switch (kind) {
      case 1: return {kind, kRgb555Entries, nullptr};
      case 2: {
        uint16_t highest;
        std::memcpy(&highest, palette, sizeof highest);
        return {kind, std::min<int>(highest + 1, kPaletteEntries), palette + 2};
      }
      case 3: return {kind, 256, nullptr};
      default: return {kind, 2, nullptr};  // 4: white for a 0 bit, black for a 1 bit
    }
  }

  int kind() const { return kind_; }
  int count() const { return count_; }

  Rgb At(int index) const {
    switch (kind_) {
      case 1: return {Widen5(index >> 10), Widen5(index >> 5), Widen5(index)};
      case 2: return {palette_[3 * index], palette_[3 * index + 1], palette_[3 * index + 2]};
      case 3: return {uint8_t(index), uint8_t(index), uint8_t(index)};
      default: return index == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    }
  }

 private:
  EntryColours(int kind, int count, const uint8_t* palette) : kind_(kind), count_(count), palette_(palette) {}
  // A 5-bit component stands for c x 8 + c / 4: 0, 8, ..., 247, 255.
  static uint8_t Widen5(int c) { return static_cast<uint8_t>((c & 0x1F) * 8 + (c & 0x1F) / 4); }

  int kind_;
  int count_;
  const uint8_t* palette_;  // the red, green, blue triples
};

// Gray luminance weights, each rounded on its own.
inline int RedWeight(int v) { return (77 * v + 128) >> 8; }
inline int GreenWeight(int v) { return (151 * v + 128) >> 8; }
inline int BlueWeight(int v) { return (28 * v + 128) >> 8; }

// Colour mode 1: the black of a colour is black[density[L]], L its
// luminance taken modulo 256.
uint8_t BlackOf(const WC4Context& ctx, Rgb c) {
  int luminance = (RedWeight(c.red) + GreenWeight(c.green) + BlueWeight(c.blue)) & 0xFF;
  return ctx.ink_curves[3][ctx.density_curve[luminance]];
}

constexpr int kChunk = 256;  // entries converted per call

// Entries [first, first + n) through the conversion of the colour mode.
void FillChunk(WC4Context& ctx, const EntryColours& colours, bool correct_first, int first, int n, uint8_t* entries) {
  switch (ctx.colour_mode) {
    case 1:
      for (int i = 0; i < n; ++i) {
        // A gray is its own luminance, not the sum of three rounded weights.
        int index = first + i;
        entries[4 * i + 3] = colours.kind() == 3 ? ctx.ink_curves[3][ctx.density_curve[index]]
                                                 : BlackOf(ctx, colours.At(index));
      }
      return;
    case 3: {
      // Layout 5 in and out: ignored byte, red, green, blue.
      uint8_t pixels[4 * kChunk] = {}, converted[4 * kChunk];
      for (int i = 0; i < n; ++i) {
        Rgb c = colours.At(first + i);
        pixels[4 * i + 1] = c.red, pixels[4 * i + 2] = c.green, pixels[4 * i + 3] = c.blue;
      }
      BitmapConversion(5, 5, pixels, converted, static_cast<SHORT>(n), 0, 0, 0, &ctx);
      for (int i = 0; i < n; ++i) std::memcpy(entries + 4 * i, converted + 4 * i + 1, 3);
      return;
    }
    default: {
      // Layout 3 in, cyan, magenta, yellow, black out (the order of layout
      // 13; the kernel is the one of layout 15 with its bytes in order).
      uint8_t pixels[3 * kChunk];
      for (int i = 0; i < n; ++i) {
        Rgb c = colours.At(first + i);
        pixels[3 * i] = c.red, pixels[3 * i + 1] = c.green, pixels[3 * i + 2] = c.blue;
      }
      if (correct_first) CorrectRun(ctx, *FindPixelLayout(trsm::paramdb::kLayoutRgb24), pixels, pixels, n);
      BitmapConversion(3, 13, pixels, entries, static_cast<SHORT>(n), 0, 0, 0, &ctx);
      return;
    }
  }
}

void FillLuminanceRows(uint8_t* rows) {
  for (int v = 0; v < 256; ++v) {
    rows[v] = static_cast<uint8_t>(RedWeight(v));
    rows[256 + v] = static_cast<uint8_t>(GreenWeight(v));
    rows[512 + v] = static_cast<uint8_t>(BlueWeight(v));
  }
}

Status BuildTable(WC4Context& ctx, int kind, const void* const* palette) {
  const uint8_t* record = nullptr;
  if (kind == 2) {
    if (!palette || !*palette) return Error::kInvalid;
    record = static_cast<const uint8_t*>(*palette);
  }
  bool luminance_rows = kind == 0;
  EntryColours colours = EntryColours::Of(kind, record);
  // A palette table always has room for every 8-bit index, so that an index
  // beyond the palette reads an empty entry rather than past the table.
  size_t bytes = luminance_rows ? kLuminanceRowBytes : AuxiliaryEntries(kind) * size_t{kAuxiliaryEntryBytes};
  auto* table = static_cast<uint8_t*>(AllocateLockedBlock(bytes));
  if (!table) return Error::kNoMemory;
  ctx.auxiliary.table = table;
  ctx.auxiliary.block = GlobalHandle(table);

  if (luminance_rows) {
    FillLuminanceRows(table);
    return trsm::paramdb::Ok();
  }
  // Palette and two-colour tables see the colours as the user adjusted them.
  bool correct_first = ctx.colour_mode == 4 && (kind == 2 || kind == 4) && ctx.params.manual_adjustment == 1;
  for (int first = 0; first < colours.count(); first += kChunk) {
    int n = std::min(kChunk, colours.count() - first);
    FillChunk(ctx, colours, correct_first, first, n, table + size_t{kAuxiliaryEntryBytes} * first);
  }
  return trsm::paramdb::Ok();
}

}  // namespace

size_t AuxiliaryEntries(int kind) {
  switch (kind) {
    case 1: return kRgb555Entries;
    case 2: return kPaletteEntries;
    case 3: return 256;
    case 4: return 2;
    default: return 0;
  }
}

void ReleaseAuxiliaryTable(WC4Context& ctx) {
  ReleaseLockedBlock(ctx.auxiliary.table);
  ctx.auxiliary.table = nullptr;
  ctx.auxiliary.block = nullptr;
}

LONG InitColorConversion(WC4Context* ctx, LONG kind, const void* const* palette) {
  if (!ctx) return WC4_ERR_INVALID;
  ctx->auxiliary.kind = kind;
  if (kind < 0 || kind > 4) return WC4_ERR_INVALID;
  if (ctx->device_kind != kDeviceKindWithTables) return ctx->colour_mode;
  if (ctx->ready != 1) return WC4_ERR_INVALID;
  ReleaseAuxiliaryTable(*ctx);
  switch (PlanFor(ctx->colour_mode, kind)) {
    case Plan::kRefuse: return WC4_ERR_INVALID;
    case Plan::kNothing: return ctx->colour_mode;
    case Plan::kBuild: break;
  }
  Status built = BuildTable(*ctx, kind, palette);
  if (!built.ok()) {
    ReleaseAuxiliaryTable(*ctx);
    return built.error() == Error::kNoMemory ? WC4_ERR_NOMEM : WC4_ERR_INVALID;
  }
  return ctx->colour_mode;
}

}  // namespace cmatch
