// The one pixel pipeline and the kernels built from it.
//
// Per pixel: a key packed from red, green and blue; the previous pixel's
// result again when the key repeats; else the ink-table cache entry of the
// key; else density curve, black generation (the smallest of the three ink
// amounts), ink curves, back to RGB, tetrahedral interpolation, and the
// result goes into the cache. Runs of equal pixels cost one comparison each,
// repeated colours one cache probe.
//
// Kernels differ only in how they read a pixel, how the key is packed, how
// many channels the table yields and where they write; each is the pipeline
// instantiated with a reader, a key packer and a writer, so the per-pixel
// loop has no dispatch and every shift is a constant.
#include "conversion_kernels.h"

#include "colour_cache.h"
#include "tetrahedral.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cmatch {
namespace {

using trsm::paramdb::PixelLayout;

struct Rgb {
  uint8_t red, green, blue;
};

// ---- Readers ----
//
// A reader hands out each pixel's bytes as one word ("raw") in which equal
// words mean equal colours: a run of equal pixels is recognised by that word
// alone, and red, green and blue are taken apart only for a new one.

// RGB layouts whose channel offsets are known when compiling: 0, 1, 2, 3, 5.
struct RgbPlacement {
  uint8_t red_at, green_at, blue_at, bytes;
};

constexpr RgbPlacement PlacementOf(int layout) {
  switch (layout) {
    case 0: return {2, 1, 0, 3};
    case 1: return {2, 1, 0, 4};
    case 2: return {3, 2, 1, 4};
    case 3: return {0, 1, 2, 3};
    default: return {1, 2, 3, 4};  // 5
  }
}

template <int kLayout>
struct FixedRgbReader {
  static constexpr RgbPlacement kAt = PlacementOf(kLayout);
  static constexpr uint32_t kWhite = 0xFFu << (8 * kAt.red_at) | 0xFFu << (8 * kAt.green_at) |
                                     0xFFu << (8 * kAt.blue_at);
  const uint8_t* pixel;
  ptrdiff_t step;

  uint32_t Next() {
    uint32_t raw;
    if constexpr (kAt.bytes == 4) {
      std::memcpy(&raw, pixel, 4);
      raw &= kWhite;  // without the ignored byte
    } else {
      uint16_t low;
      std::memcpy(&low, pixel, 2);
      raw = low | uint32_t{pixel[2]} << 16;
    }
    pixel += step;
    return raw;
  }
  static uint32_t white() { return kWhite; }
  static Rgb Split(uint32_t raw) {
    return {uint8_t(raw >> (8 * kAt.red_at)), uint8_t(raw >> (8 * kAt.green_at)), uint8_t(raw >> (8 * kAt.blue_at))};
  }
};

// Any RGB layout, offsets taken from the layout table at run time.
struct AnyRgbReader {
  const uint8_t* pixel;
  ptrdiff_t step;
  uint8_t red_at, green_at, blue_at;

  uint32_t Next() {
    uint32_t raw = uint32_t{pixel[red_at]} | uint32_t{pixel[green_at]} << 8 | uint32_t{pixel[blue_at]} << 16;
    pixel += step;
    return raw;
  }
  static uint32_t white() { return 0xFFFFFF; }
  static Rgb Split(uint32_t raw) { return {uint8_t(raw), uint8_t(raw >> 8), uint8_t(raw >> 16)}; }
};

// Gray input: the first byte of each pixel, for red, green and blue alike.
struct GrayReader {
  const uint8_t* pixel;
  ptrdiff_t step;

  uint32_t Next() {
    uint32_t gray = *pixel;
    pixel += step;
    return gray;
  }
  static uint32_t white() { return 0xFF; }
  static Rgb Split(uint32_t raw) { return {uint8_t(raw), uint8_t(raw), uint8_t(raw)}; }
};

// ---- Keys ----

// The default key layout: red in bits 8-15, green 16-23, blue 24-31.
struct DefaultKey {
  static uint32_t Pack(Rgb c) { return uint32_t{c.red} << 8 | uint32_t{c.green} << 16 | uint32_t{c.blue} << 24; }
};

struct LayoutKey {
  KeyShifts shifts;
  uint32_t Pack(Rgb c) const { return PackKey(shifts, c.red, c.green, c.blue); }
};

// The word a run starts from. The previous key starts as the white key,
// which is the key of white pixels under the default key layout and of no
// pixel under another.
template <class Reader, class Key>
uint32_t StartingRaw(const Key& key) {
  return key.Pack({255, 255, 255}) == kWhiteKey ? Reader::white() : ~0u;
}

// ---- The pipeline ----

// The context's curves sit at fixed places inside it, so one pointer
// reaches all of them.
struct Tables {
  const WC4Context* ctx;
  const ColourLut* lut;
  ColourCache* cache;
};

Tables TablesOf(const WC4Context& ctx) {
  const TableSlot& slot = ctx.slots[kInkSlot];
  return {&ctx, slot.lut, slot.cache};
}

// Density, black generation and ink curves: C1, M1, Y1, K1.
struct Inks {
  uint32_t cyan, magenta, yellow, black;
};

inline Inks InksOf(const WC4Context* ctx, Rgb rgb) {
  const uint8_t* density = ctx->density_curve;
  uint32_t c0 = density[rgb.red], m0 = density[rgb.green], y0 = density[rgb.blue];
  uint32_t k0 = Smaller(c0, Smaller(m0, y0));
  return {ctx->ink_curves[0][c0 - k0], ctx->ink_curves[1][m0 - k0], ctx->ink_curves[2][y0 - k0],
          ctx->ink_curves[3][k0]};
}

inline uint8_t Lightness(uint32_t ink, uint32_t black) { return static_cast<uint8_t>(255 - Smaller(ink + black, 255)); }

// The RGB point at which the ink table is read.
inline Rgb TablePoint(const WC4Context* ctx, Rgb rgb) {
  Inks inks = InksOf(ctx, rgb);
  return {Lightness(inks.cyan, inks.black), Lightness(inks.magenta, inks.black), Lightness(inks.yellow, inks.black)};
}

// What carries from pixel to pixel within one call.
struct RunState {
  uint32_t previous_raw;
  uint64_t previous;  // C, M, Y, K in the low word; inks 5-7 in the high one
};

// Four channels, cached in one word. The reader and the state are copied
// into locals for the loop, so that output stores cannot be taken to alter
// them.
template <class Reader, class Key, class Writer>
void RunFourChannels(const Tables t, const Key key, Reader& reader, RunState& state, Writer out, int count) {
  Reader in = reader;
  uint32_t previous_raw = state.previous_raw;
  uint32_t previous = static_cast<uint32_t>(state.previous);
  for (int i = 0; i < count; ++i) {
    uint32_t raw = in.Next();
    if (raw != previous_raw) {
      previous_raw = raw;
      Rgb rgb = Reader::Split(raw);
      uint32_t packed = key.Pack(rgb);
      FourChannelEntry entry = ProbeFourChannel(*t.cache, packed);
      if (entry.key() == packed) {
        previous = entry.result();
      } else {
        Rgb point = TablePoint(t.ctx, rgb);
        previous = Interpolate4(*t.lut, point.red, point.green, point.blue);
        entry.Store(packed, previous);
      }
    }
    out.Write(i, previous);
  }
  reader = in;
  state = {previous_raw, previous};
}

// Six or seven channels, cached in the eight-byte form.
template <int kChannels>
inline uint64_t InterpolateWide(const ColourLut& lut, Rgb point) {
  uint8_t channels[8] = {};
  Interpolate<kChannels>(lut, point.red, point.green, point.blue, channels);
  uint64_t result;
  std::memcpy(&result, channels, sizeof result);
  return result;
}

template <int kChannels, class Reader, class Key, class Writer>
void RunWideChannels(const Tables t, const Key key, Reader in, Writer out, int count) {
  uint32_t previous_raw = StartingRaw<Reader>(key);
  uint64_t previous = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t raw = in.Next();
    if (raw != previous_raw) {
      previous_raw = raw;
      Rgb rgb = Reader::Split(raw);
      uint32_t packed = key.Pack(rgb);
      EightByteEntry entry = ProbeEightByte(*t.cache, packed);
      if (entry.key() == packed) {
        previous = entry.result();
      } else {
        previous = InterpolateWide<kChannels>(*t.lut, TablePoint(t.ctx, rgb));
        entry.Store(packed, previous);
      }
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

// Layout 13, and the words that four planes are split from: cyan, magenta,
// yellow and black in order, one word per pixel.
struct CmykWordWriter {
  uint8_t* pixels;
  void Write(int i, uint32_t inks) { std::memcpy(pixels + 4 * ptrdiff_t{i}, &inks, 4); }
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
    uint32_t black = inks >> 24;
    pixel[red_at] = Lightness(inks & 0xFF, black);
    pixel[green_at] = Lightness((inks >> 8) & 0xFF, black);
    pixel[blue_at] = Lightness((inks >> 16) & 0xFF, black);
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

bool IsCmykWord(const PixelOutput& out) {
  static constexpr uint8_t kInOrder[4] = {0, 1, 2, 3};
  return out.layout->bytes_per_pixel == 4 && std::equal(kInOrder, kInOrder + 4, out.layout->offsets);
}

// Splits words of cyan, magenta, yellow and black into four planes.
void SplitIntoPlanes(const uint32_t* words, uint8_t* const* planes, int count) {
  int i = 0;
#if defined(__SSE2__)
  // Sixteen pixels at a time: three rounds of byte interleaving take
  // c m y k c m y k ... apart into c c c c ... m m m m ...
  for (; i + 16 <= count; i += 16) {
    const auto* in = reinterpret_cast<const __m128i*>(words + i);
    __m128i v0 = _mm_loadu_si128(in), v1 = _mm_loadu_si128(in + 1);
    __m128i v2 = _mm_loadu_si128(in + 2), v3 = _mm_loadu_si128(in + 3);
    __m128i t0 = _mm_unpacklo_epi8(v0, v1), t1 = _mm_unpackhi_epi8(v0, v1);
    __m128i t2 = _mm_unpacklo_epi8(v2, v3), t3 = _mm_unpackhi_epi8(v2, v3);
    __m128i u0 = _mm_unpacklo_epi8(t0, t1), u1 = _mm_unpackhi_epi8(t0, t1);
    __m128i u2 = _mm_unpacklo_epi8(t2, t3), u3 = _mm_unpackhi_epi8(t2, t3);
    __m128i w0 = _mm_unpacklo_epi8(u0, u1), w1 = _mm_unpackhi_epi8(u0, u1);
    __m128i w2 = _mm_unpacklo_epi8(u2, u3), w3 = _mm_unpackhi_epi8(u2, u3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[0] + i), _mm_unpacklo_epi64(w0, w2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[1] + i), _mm_unpackhi_epi64(w0, w2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[2] + i), _mm_unpacklo_epi64(w1, w3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[3] + i), _mm_unpackhi_epi64(w1, w3));
  }
#endif
  for (; i < count; ++i)
    for (int c = 0; c < 4; ++c) planes[c][i] = static_cast<uint8_t>(words[i] >> (8 * c));
}

// ---- Choosing the reader and the key ----

template <int kLayout>
bool PlacedAsCompiled(const InputRun& in) {
  constexpr RgbPlacement at = PlacementOf(kLayout);
  return in.red_at == at.red_at && in.green_at == at.green_at && in.blue_at == at.blue_at &&
         in.bytes_per_pixel == at.bytes;
}

// Runs `body(reader, key)` with the reader of the input and the key packer
// of the context's key layout.
template <class Body>
void WithReader(const WC4Context& ctx, const InputRun& in, Body&& body) {
  AnyRgbReader any{in.pixels, in.step, in.red_at, in.green_at, in.blue_at};
  if (ctx.key_layout != kKeyLayoutDefault) {
    LayoutKey key{KeyShiftsOf(ctx.key_layout)};
    if (in.gray) return body(GrayReader{in.pixels, in.step}, key);
    return body(any, key);
  }
  DefaultKey key;
  if (in.gray) return body(GrayReader{in.pixels, in.step}, key);
  switch (in.layout) {
    case 0: if (PlacedAsCompiled<0>(in)) return body(FixedRgbReader<0>{in.pixels, in.step}, key); break;
    case 1: if (PlacedAsCompiled<1>(in)) return body(FixedRgbReader<1>{in.pixels, in.step}, key); break;
    case 2: if (PlacedAsCompiled<2>(in)) return body(FixedRgbReader<2>{in.pixels, in.step}, key); break;
    case 3: if (PlacedAsCompiled<3>(in)) return body(FixedRgbReader<3>{in.pixels, in.step}, key); break;
    case 5: if (PlacedAsCompiled<5>(in)) return body(FixedRgbReader<5>{in.pixels, in.step}, key); break;
  }
  body(any, key);
}

template <int kChannels, class Writer>
void RunInkPipeline(const WC4Context& ctx, const InputRun& in, Writer writer, int count) {
  const Tables t = TablesOf(ctx);
  WithReader(ctx, in, [&](auto reader, auto key) {
    using Reader = decltype(reader);
    if constexpr (kChannels == 4) {
      RunState state{StartingRaw<Reader>(key), 0};
      RunFourChannels(t, key, reader, state, writer, count);
    } else {
      RunWideChannels<kChannels>(t, key, reader, writer, count);
    }
  });
}

// Four planes: the pipeline writes words into a small buffer, which is then
// split into the planes, a block at a time.
void RunFourPlanes(const WC4Context& ctx, const InputRun& in, uint8_t* const* planes, int count) {
  const Tables t = TablesOf(ctx);
  WithReader(ctx, in, [&](auto reader, auto key) {
    using Reader = decltype(reader);
    constexpr int kBlock = 512;
    alignas(16) uint32_t words[kBlock];
    RunState state{StartingRaw<Reader>(key), 0};
    for (int done = 0; done < count; done += kBlock) {
      int n = std::min(kBlock, count - done);
      RunFourChannels(t, key, reader, state, CmykWordWriter{reinterpret_cast<uint8_t*>(words)}, n);
      uint8_t* block[4] = {planes[0] + done, planes[1] + done, planes[2] + done, planes[3] + done};
      SplitIntoPlanes(words, block, n);
    }
  });
}

}  // namespace

void ConvertToInkPixels(WC4Context& ctx, int channels, const InputRun& in, const PixelOutput& out, int count) {
  switch (channels) {
    case 4:
      if (IsCmykWord(out)) return RunInkPipeline<4>(ctx, in, CmykWordWriter{out.pixels}, count);
      return RunInkPipeline<4>(ctx, in, InkPixelsTo<4>(out), count);
    case 6: return RunInkPipeline<6>(ctx, in, InkPixelsTo<6>(out), count);
    case 7: return RunInkPipeline<7>(ctx, in, InkPixelsTo<7>(out), count);
  }
}

void ConvertToInkPlanes(WC4Context& ctx, int channels, const InputRun& in, uint8_t* const* planes, int count) {
  switch (channels) {
    case 4: return RunFourPlanes(ctx, in, planes, count);
    case 6: return RunInkPipeline<6>(ctx, in, InkPlanesTo<6>(planes), count);
    case 7: return RunInkPipeline<7>(ctx, in, InkPlanesTo<7>(planes), count);
  }
}

void ConvertToRgbPixels(WC4Context& ctx, const InputRun& in, const PixelOutput& out, int count) {
  RunInkPipeline<4>(ctx, in, RgbPixelsTo(out), count);
}

void AdjustToRgbPixels(const WC4Context& ctx, const InputRun& in, const PixelOutput& out, int count) {
  RgbPixelWriter writer = RgbPixelsTo(out);
  WithReader(ctx, in, [&](auto reader, auto key) {
    using Reader = decltype(reader);
    uint32_t previous_raw = StartingRaw<Reader>(key);
    uint32_t previous = 0;  // C1, M1, Y1, K1 of white: no ink
    for (int i = 0; i < count; ++i) {
      uint32_t raw = reader.Next();
      if (raw != previous_raw) {
        previous_raw = raw;
        Inks inks = InksOf(&ctx, Reader::Split(raw));
        previous = inks.cyan | inks.magenta << 8 | inks.yellow << 16 | inks.black << 24;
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
