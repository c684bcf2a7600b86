// RGB-to-RGB correction: every layout family against the interpolation
// formula worked out here from the correction table and the input curve,
// in place and into a second buffer, the 5-5-5 pixels, the layouts that
// correct nothing, packed single pixels, and the density curve that the
// correction of grays builds.
#include "cmatch_fixture.h"
#include "reference_table.h"

#include <algorithm>
#include <random>

namespace cmatch_testing {
namespace {

// A colour shares white's cache entry when its three low nibbles are all
// 15; such a colour would replace white's first answer, so the random
// colours here avoid them.
bool SharesWhitesEntry(const Rgb& c) {
  bool white = c.r == 255 && c.g == 255 && c.b == 255;
  return !white && (c.r & 15) == 15 && (c.g & 15) == 15 && (c.b & 15) == 15;
}

std::vector<Rgb> ColoursAwayFromWhite(int count, uint32_t seed) {
  std::vector<Rgb> colours = RandomColours(count, seed);
  for (Rgb& c : colours)
    if (SharesWhitesEntry(c)) c.r = static_cast<uint8_t>(c.r - 1);
  return colours;
}

class CmatchCorrectionTest : public CmatchTest {
 protected:
  // A four-ink context whose correction table (1) is `correction`.
  WC4Context* OpenWith(const ReferenceTable& correction, JobParams params, uint32_t format_word = 1) {
    Database database;
    database.AddMode(0, format_word, params, Mode(4, 1, 20))
        .AddTable(1, correction.Payload())
        .AddTable(20, ColourTableBytes(ColourTableHeaderType::kNone, {}, 17, 4, ScrambledNode));
    Write(database);
    return Open(params);
  }

  static ReferenceTable Scrambled() {
    return {Nodes({0, 30, 64, 65, 100, 160, 200, 255}), 3, ScrambledNode};
  }

  // Correction by the formula: white answers white (the run starts with
  // white, and white's cache entry starts with white); any other colour is
  // the table read at the input curve's values.
  static Rgb Expected(const WC4Context& ctx, const ReferenceTable& table, Rgb c) {
    if (c.r == 255 && c.g == 255 && c.b == 255) return c;
    const uint8_t* curve = ctx.correction_input_curve;
    std::vector<uint8_t> out = table.At(curve[c.r], curve[c.g], curve[c.b]);
    return {out[0], out[1], out[2]};
  }
};

TEST_F(CmatchCorrectionTest, EveryLayoutFamilyInPlaceAndIntoASecondBuffer) {
  ReferenceTable table = Scrambled();
  JobParams params = Job();
  params.media_class = 10;  // an input curve above the identity
  WC4Context* ctx = OpenWith(table, params);
  ASSERT_NE(ctx->correction_input_curve[100], 100);

  const int kCount = 600, kSkipStart = 3, kSkipEnd = 2;
  std::vector<Rgb> colours = ColoursAwayFromWhite(kCount, 11);
  colours[kSkipStart] = colours[kSkipStart + 1] = {255, 255, 255};
  // RGB orders, ink layouts read as RGB at their first three offsets, and
  // one-byte layouts whose three offsets coincide (blue's result stays).
  for (int code : {0, 1, 2, 3, 5, 13, 15, 16, 18, 19, 21, 9, 11, 12, 22}) {
    SCOPED_TRACE(::testing::Message() << "layout " << code);
    const PixelLayout& layout = *FindPixelLayout(code);
    const int size = layout.bytes_per_pixel;
    const int r_at = layout.offsets[0], g_at = layout.offsets[1], b_at = layout.offsets[2];
    bool one_byte = r_at == g_at && g_at == b_at;
    std::vector<uint8_t> input(size_t(kCount) * size);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 7 + 3);  // filler bytes
    for (int i = 0; i < kCount; ++i) {
      uint8_t* pixel = &input[size_t(i) * size];
      pixel[r_at] = colours[i].r, pixel[g_at] = colours[i].g, pixel[b_at] = colours[i].b;
    }
    // What each pixel becomes, written over `before` in red, green, blue order.
    auto expected_over = [&](const std::vector<uint8_t>& before) {
      std::vector<uint8_t> after = before;
      for (int i = kSkipStart; i < kCount - kSkipEnd; ++i) {
        const uint8_t* in = &input[size_t(i) * size];
        Rgb c = one_byte ? Rgb{in[r_at], in[r_at], in[r_at]} : Rgb{in[r_at], in[g_at], in[b_at]};
        Rgb corrected = Expected(*ctx, table, c);
        uint8_t* out = &after[size_t(i) * size];
        out[r_at] = corrected.r, out[g_at] = corrected.g, out[b_at] = corrected.b;
      }
      return after;
    };

    std::vector<uint8_t> second(input.size(), 0xEE);
    std::vector<uint8_t> expected_second = expected_over(second);
    ASSERT_EQ(WC4BitmapColorCorrection(code, input.data(), second.data(), kCount, kSkipStart, kSkipEnd, ctx), 0);
    EXPECT_EQ(second, expected_second);

    std::vector<uint8_t> in_place = input;
    std::vector<uint8_t> expected_in_place = expected_over(input);
    ASSERT_EQ(WC4BitmapColorCorrection(code, in_place.data(), in_place.data(), kCount, kSkipStart, kSkipEnd, ctx), 0);
    EXPECT_EQ(in_place, expected_in_place);
  }
}

TEST_F(CmatchCorrectionTest, WhiteAtTheStartAnswersWhiteWithoutTheTable) {
  // Every node of this table is 0: only white's shortcut and white's first
  // cache entry answer anything else.
  WC4Context* ctx = OpenWith({DefaultNodes(), 3, [](int, int, int, int) { return uint8_t{0}; }}, Job());
  uint8_t run[] = {255, 255, 255, 255, 255, 255, 10, 20, 30, 255, 255, 255};
  ASSERT_EQ(WC4BitmapColorCorrection(3, run, run, 4, 0, 0, ctx), 0);
  const uint8_t expected[] = {255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255};
  EXPECT_TRUE(std::equal(run, run + sizeof run, expected));
}

TEST_F(CmatchCorrectionTest, LayoutsWithoutRgbCorrectNothing) {
  WC4Context* ctx = OpenWith(Scrambled(), Job());
  std::vector<uint8_t> buffer(64, 0x5A);
  for (int code : {6, 7, 8, 10, 14, 17, 20}) {
    EXPECT_EQ(WC4BitmapColorCorrection(code, buffer.data(), buffer.data(), 8, 0, 0, ctx), 0) << code;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x5A; })) << code;
  }
  EXPECT_EQ(WC4BitmapColorCorrection(23, buffer.data(), buffer.data(), 8, 0, 0, ctx), WC4_ERR_INVALID);
  EXPECT_EQ(WC4BitmapColorCorrection(3, buffer.data(), buffer.data(), 8, 0, 0, nullptr), WC4_ERR_INVALID);
  EXPECT_EQ(WC4BitmapColorCorrection(3, nullptr, buffer.data(), 8, 0, 0, ctx), WC4_ERR_INVALID);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(CmatchCorrectionTest, SixteenBitPixelsAreWidenedCorrectedAndPackedBack) {
  ReferenceTable table = Scrambled();
  WC4Context* ctx = OpenWith(table, Job());
  std::mt19937 random(5);
  const int kCount = 3000;
  std::vector<uint16_t> pixels(kCount);
  for (uint16_t& p : pixels) p = static_cast<uint16_t>(random());
  pixels[0] = 0xFFFF;  // bit 15 ignored: white
  pixels[1] = 0x8000;  // black, bit 15 set
  pixels[2] = 0x0421;  // (8, 8, 8)
  auto widen = [](int c) { return static_cast<uint8_t>(c * 8 + c / 4); };
  std::vector<uint16_t> expected(kCount);
  for (int i = 0; i < kCount; ++i) {
    Rgb c{widen((pixels[i] >> 10) & 31), widen((pixels[i] >> 5) & 31), widen(pixels[i] & 31)};
    if (SharesWhitesEntry(c)) {  // keep white's first entry
      pixels[i] &= 0xFFFE;
      c.b = widen(pixels[i] & 31);
    }
    Rgb out = Expected(*ctx, table, c);
    expected[i] = static_cast<uint16_t>((out.r & 0xF8) << 7 | (out.g & 0xF8) << 2 | out.b >> 3);
  }
  EXPECT_EQ(expected[0], 0x7FFF);

  std::vector<uint16_t> second(kCount, 0xEEEE);
  ASSERT_EQ(WC4BitmapColorCorrection(4, pixels.data(), second.data(), kCount, 0, 0, ctx), 0);
  EXPECT_EQ(second, expected);
  ASSERT_EQ(WC4BitmapColorCorrection(4, pixels.data(), pixels.data(), kCount, 0, 0, ctx), 0);
  EXPECT_EQ(pixels, expected);
}

TEST_F(CmatchCorrectionTest, PackedPixels) {
  ReferenceTable table = Scrambled();
  WC4Context* ctx = OpenWith(table, Job());
  for (const Rgb& c : ColoursAwayFromWhite(200, 3)) {
    Rgb out = Expected(*ctx, table, c);
    DWORD corrected = 0xDEADBEEF;
    // Layout 2: red in bits 0-7; bits 24-31 are ignored and come back 0.
    ASSERT_EQ(WC4PixelColorCorrection(2, 0xAB000000u | c.b << 16 | c.g << 8 | c.r, &corrected, ctx), 0);
    EXPECT_EQ(corrected, DWORD(out.b) << 16 | DWORD(out.g) << 8 | out.r);
    // Layout 5: blue in bits 0-7.
    ASSERT_EQ(WC4PixelColorCorrection(5, 0xAB000000u | c.r << 16 | c.g << 8 | c.b, &corrected, ctx), 0);
    EXPECT_EQ(corrected, DWORD(out.r) << 16 | DWORD(out.g) << 8 | out.b);
  }
  DWORD white = 0;
  ASSERT_EQ(WC4PixelColorCorrection(2, 0x00FFFFFF, &white, ctx), 0);
  EXPECT_EQ(white, 0x00FFFFFFu);

  DWORD refused = 0xDEADBEEF;
  EXPECT_EQ(WC4PixelColorCorrection(13, 0x00102030, &refused, ctx), WC4_ERR_INVALID);
  EXPECT_EQ(refused, 0u);
}

// The smoothing of a density curve as its description reads: steps, then
// drops of two or more lent backwards to flat steps, then forwards.
std::array<int, 256> Smoothed(std::array<int, 256> curve) {
  auto steps_of = [](const std::array<int, 256>& c) {
    std::array<int, 256> d{};
    for (int i = 0; i < 255; ++i) d[i] = c[i] - c[i + 1];
    return d;
  };
  auto rebuild = [](std::array<int, 256>& c, const std::array<int, 256>& d) {
    for (int i = 0; i < 255; ++i) c[i + 1] = c[i] - d[i];
  };
  std::array<int, 256> d = steps_of(curve);
  for (int i = 0; i <= 254; ++i) {
    if (d[i] != 0 || d[i + 1] < 2) continue;
    for (int j = 0, bound = d[i + 1] - 2; j <= bound; ++j) {
      if (i - j < 0 || d[i - j] != 0 || d[i + 1] == 0) break;
      d[i - j] = 1;
      --d[i + 1];
    }
  }
  rebuild(curve, d);
  d = steps_of(curve);
  for (int i = 0; i <= 254; ++i) {
    if (d[i + 1] != 0 || d[i] < 2) continue;
    for (int j = 0, bound = d[i] - 2; j <= bound; ++j) {
      if (i + j + 1 > 255 || d[i + j + 1] != 0 || d[i] == 0) break;
      d[i + j + 1] = 1;
      --d[i];
    }
  }
  rebuild(curve, d);
  return curve;
}

TEST_F(CmatchCorrectionTest, DensityModeOneIsBuiltFromTheCorrectedGrays) {
  // Each channel follows its own axis: flat, steep, flat, steep. The flat
  // stretches next to drops of two make the smoothing lend steps both ways.
  const int kValues[] = {0, 0, 128, 128, 255};
  ReferenceTable table{Nodes({0, 64, 128, 192, 255}), 3, [&](int r, int g, int b, int channel) {
                         int axis[3] = {r, g, b};
                         return static_cast<uint8_t>(kValues[axis[channel]]);
                       }};
  WC4Context* ctx = OpenWith(table, Job(), 0x00040001);  // density curve mode 1

  std::array<int, 256> raw{};
  for (int v = 0; v < 256; ++v) {
    Rgb c = Expected(*ctx, table, {uint8_t(v), uint8_t(v), uint8_t(v)});
    raw[v] = 255 - std::min((77 * c.r + 151 * c.g + 28 * c.b + 128) / 256, 255);
  }
  std::array<int, 256> expected = Smoothed(raw);
  ASSERT_NE(expected, raw);  // the fixture does exercise the smoothing
  // Worked by hand: flat 255 up to 64, then drops of two. Backwards, the
  // drop of two after 64 lends one to the flat step before it (64 becomes
  // 254); forwards, the drop of two into 128 lends one to the flat step
  // after it (128 becomes 128 instead of 127).
  EXPECT_EQ(raw[64], 255);
  EXPECT_EQ(raw[65], 253);
  EXPECT_EQ(expected[64], 254);
  EXPECT_EQ(raw[127], 129);
  EXPECT_EQ(raw[128], 127);
  EXPECT_EQ(raw[129], 127);
  EXPECT_EQ(expected[128], 128);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(ctx->density_curve[v], expected[v]) << "v " << v;
}

}  // namespace
}  // namespace cmatch_testing
