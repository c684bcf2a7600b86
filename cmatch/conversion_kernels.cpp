// The one pixel pipeline and the kernels built from it.
//
// Per pixel: a key packed from red, green and blue; the previous pixel's
// result again when the key repeats; else the ink-table cache entry of the
// key; else density curve, black generation (the smallest of the three ink
// amounts), ink curves, back to RGB, tetrahedral interpolation, and the
// result goes into the cache. Runs of equal pixels cost one comparison each,
// repeated colours one cache probe.
//
// Kernels differ only in how they read a pixel, how many channels the table
// yields and where they write; each is the pipeline instantiated with an
// input reader and an output writer, so the per-pixel loop has no dispatch.
#include "conversion_kernels.h"

#include "colour_cache.h"
#include "tetrahedral.h"

#include <algorithm>

namespace cmatch {
namespace {

struct Rgb {
  uint8_t red, green, blue;
};

struct RgbReader {
  const uint8_t* pixel;
  ptrdiff_t step;
  uint8_t red_at, green_at, blue_at;
  Rgb Next() {
    Rgb rgb{pixel[red_at], pixel[green_at], pixel[blue_at]};
    pixel += step;
    return rgb;
  }
};

struct GrayReader {
  const uint8_t* pixel;
  ptrdiff_t step;
  Rgb Next() {
    uint8_t gray = *pixel;
    pixel += step;
    return {gray, gray, gray};
  }
};

// The context's curves and ink table, as one call reads them.
struct PipelineTables {
  KeyShifts shifts;
  const uint8_t* density;
  const uint8_t* cyan;
  const uint8_t* magenta;
  const uint8_t* yellow;
  const uint8_t* black;
  const ColourLut* lut;
  ColourCache* cache;
};

PipelineTables TablesOf(const WC4Context& ctx) {
  const TableSlot& slot = ctx.slots[kInkSlot];
  return {KeyShiftsOf(ctx.key_layout), ctx.density_curve, ctx.ink_curves[0], ctx.ink_curves[1],
          ctx.ink_curves[2],           ctx.ink_curves[3], slot.lut,        slot.cache};
}

// Density, black generation and ink curves: C1, M1, Y1, K1.
struct Inks {
  uint8_t cyan, magenta, yellow, black;
};

inline Inks InksOf(const PipelineTables& t, Rgb rgb) {
  int c0 = t.density[rgb.red], m0 = t.density[rgb.green], y0 = t.density[rgb.blue];
  int k0 = std::min({c0, m0, y0});
  return {t.cyan[c0 - k0], t.magenta[m0 - k0], t.yellow[y0 - k0], t.black[k0]};
}

inline uint8_t Lightness(int ink, int black) { return static_cast<uint8_t>(255 - std::min(ink + black, 255)); }

// The RGB point at which the ink table is read.
inline Rgb TablePoint(const PipelineTables& t, Rgb rgb) {
  Inks inks = InksOf(t, rgb);
  return {Lightness(inks.cyan, inks.black), Lightness(inks.magenta, inks.black), Lightness(inks.yellow, inks.black)};
}

// Four channels in one word, first in the low byte.
template <class Reader, class Writer>
void RunFourChannelPipeline(const PipelineTables& t, Reader in, Writer out, int count) {
  uint32_t previous_key = kWhiteKey;
  uint32_t previous = 0;
  for (int i = 0; i < count; ++i) {
    Rgb rgb = in.Next();
    uint32_t key = PackKey(t.shifts, rgb.red, rgb.green, rgb.blue);
    if (key != previous_key) {
      FourChannelEntry entry = ProbeFourChannel(*t.cache, key);
      if (entry.key() == key) {
        previous = entry.result();
      } else {
        Rgb point = TablePoint(t, rgb);
        previous = Interpolate4(*t.lut, point.red, point.green, point.blue);
        entry.Store(key, previous);
      }
      previous_key = key;
    }
    out.Write(i, previous);
  }
}

// Six or seven channels in two words: channels 0-3, then 4-6.
template <int kChannels>
inline uint64_t InterpolateWide(const ColourLut& lut, Rgb point) {
  uint8_t channels[8] = {};
  Interpolate<kChannels>(lut, point.red, point.green, point.blue, channels);
  uint64_t result = 0;
  for (int c = 0; c < kChannels; ++c) result |= uint64_t{channels[c]} << (8 * c);
  return result;
}

template <int kChannels, class Reader, class Writer>
void RunWidePipeline(const PipelineTables& t, Reader in, Writer out, int count) {
  uint32_t previous_key = kWhiteKey;
  uint64_t previous = 0;
  for (int i = 0; i < count; ++i) {
    Rgb rgb = in.Next();
    uint32_t key = PackKey(t.shifts, rgb.red, rgb.green, rgb.blue);
    if (key != previous_key) {
      EightByteEntry entry = ProbeEightByte(*t.cache, key);
      if (entry.key() == key) {
        previous = entry.result();
      } else {
        previous = InterpolateWide<kChannels>(*t.lut, TablePoint(t, rgb));
        entry.Store(key, previous);
      }
      previous_key = key;
    }
    out.Write(i, previous);
  }
}

// ---- Writers ----

template <int kChannels>
struct InkPixelWriter {
  uint8_t* pixels;
  int bytes_per_pixel;
  uint8_t at[7];
  void Write(int i, uint64_t inks) {
    uint8_t* pixel = pixels + ptrdiff_t{i} * bytes_per_pixel;
    for (int c = 0; c < kChannels; ++c) pixel[at[c]] = static_cast<uint8_t>(inks >> (8 * c));
  }
};

template <int kChannels>
struct InkPlaneWriter {
  uint8_t* planes[kChannels];
  void Write(int i, uint64_t inks) {
    for (int c = 0; c < kChannels; ++c) planes[c][i] = static_cast<uint8_t>(inks >> (8 * c));
  }
};

// Cyan, magenta, yellow and black back to red, green and blue.
struct RgbPixelWriter {
  uint8_t* pixels;
  int bytes_per_pixel;
  uint8_t red_at, green_at, blue_at;
  void Write(int i, uint32_t inks) {
    uint8_t* pixel = pixels + ptrdiff_t{i} * bytes_per_pixel;
    int black = static_cast<uint8_t>(inks >> 24);
    pixel[red_at] = Lightness(static_cast<uint8_t>(inks), black);
    pixel[green_at] = Lightness(static_cast<uint8_t>(inks >> 8), black);
    pixel[blue_at] = Lightness(static_cast<uint8_t>(inks >> 16), black);
  }
};

template <int kChannels>
InkPixelWriter<kChannels> InkPixelsTo(const PixelOutput& out) {
  InkPixelWriter<kChannels> writer{out.pixels, out.layout->bytes_per_pixel, {}};
  std::copy_n(out.layout->offsets, 7, writer.at);
  return writer;
}

template <int kChannels>
InkPlaneWriter<kChannels> InkPlanesTo(uint8_t* const* planes) {
  InkPlaneWriter<kChannels> writer;
  std::copy_n(planes, kChannels, writer.planes);
  return writer;
}

RgbPixelWriter RgbPixelsTo(const PixelOutput& out) {
  const auto& layout = *out.layout;
  return {out.pixels, layout.bytes_per_pixel, layout.offsets[0], layout.offsets[1], layout.offsets[2]};
}

// Runs `body` with the reader that the input run asks for.
template <class Body>
void WithReader(const InputRun& in, Body&& body) {
  if (in.gray)
    body(GrayReader{in.pixels, in.step});
  else
    body(RgbReader{in.pixels, in.step, in.red_at, in.green_at, in.blue_at});
}

template <int kChannels, class Writer>
void RunInkPipeline(const PipelineTables& t, const InputRun& in, Writer writer, int count) {
  WithReader(in, [&](auto reader) {
    if constexpr (kChannels == 4)
      RunFourChannelPipeline(t, reader, writer, count);
    else
      RunWidePipeline<kChannels>(t, reader, writer, count);
  });
}

}  // namespace

void ConvertToInkPixels(WC4Context& ctx, int channels, const InputRun& in, const PixelOutput& out, int count) {
  PipelineTables t = TablesOf(ctx);
  switch (channels) {
    case 4: return RunInkPipeline<4>(t, in, InkPixelsTo<4>(out), count);
    case 6: return RunInkPipeline<6>(t, in, InkPixelsTo<6>(out), count);
    case 7: return RunInkPipeline<7>(t, in, InkPixelsTo<7>(out), count);
  }
}

void ConvertToInkPlanes(WC4Context& ctx, int channels, const InputRun& in, uint8_t* const* planes, int count) {
  PipelineTables t = TablesOf(ctx);
  switch (channels) {
    case 4: return RunInkPipeline<4>(t, in, InkPlanesTo<4>(planes), count);
    case 6: return RunInkPipeline<6>(t, in, InkPlanesTo<6>(planes), count);
    case 7: return RunInkPipeline<7>(t, in, InkPlanesTo<7>(planes), count);
  }
}

void ConvertToRgbPixels(WC4Context& ctx, const InputRun& in, const PixelOutput& out, int count) {
  RunInkPipeline<4>(TablesOf(ctx), in, RgbPixelsTo(out), count);
}

void AdjustToRgbPixels(const WC4Context& ctx, const InputRun& in, const PixelOutput& out, int count) {
  PipelineTables t = TablesOf(ctx);
  RgbPixelWriter writer = RgbPixelsTo(out);
  WithReader(in, [&](auto reader) {
    uint32_t previous_key = kWhiteKey;
    uint32_t previous = 0;  // C1, M1, Y1, K1 of white: no ink
    for (int i = 0; i < count; ++i) {
      Rgb rgb = reader.Next();
      uint32_t key = PackKey(t.shifts, rgb.red, rgb.green, rgb.blue);
      if (key != previous_key) {
        Inks inks = InksOf(t, rgb);
        previous = uint32_t{inks.cyan} | uint32_t{inks.magenta} << 8 | uint32_t{inks.yellow} << 16 |
                   uint32_t{inks.black} << 24;
        previous_key = key;
      }
      writer.Write(i, previous);
    }
  });
}

void ConvertGrayToBlack(const WC4Context& ctx, const InputRun& in, uint8_t* out, bool gray_polarity, int count) {
  const uint8_t* density = ctx.density_curve;
  const uint8_t* black = ctx.ink_curves[3];
  const uint8_t* pixel = in.pixels;
  for (int i = 0; i < count; ++i, pixel += in.step) {
    uint8_t k = black[density[*pixel]];
    out[i] = gray_polarity ? static_cast<uint8_t>(255 - k) : k;
  }
}

}  // namespace cmatch
