// The conversion kernels: results against the tetrahedral formula worked out
// here from the grid, the white shortcut and the cache, skip and step rules,
// gray input, the kernel families and the packed pixel conversions.
#include "cmatch_fixture.h"
#include "reference_table.h"

#include <paramdb/database_file.h>

#include <algorithm>
#include <array>
#include <random>

namespace cmatch_testing {
namespace {

// OpenWith writes a one-mode database with identity correction (table 1) and the given ink table
// as table 20, then opens a context on it.
class CmatchConversionTest : public CmatchTest {
 protected:
  // A context of `channels` inks whose ink table is `table` (table 20).
  WC4Context* OpenWith(const ReferenceTable& table, JobParams params, int components) {
    Database database;
    database.AddMode(0, 1, params, Mode(components, 1, 20)).AddTable(1, IdentityCorrection()).AddTable(20, table.Payload());
    Write(database);
    return Open(params);
  }
  // The component count defaults to the table's channel count, so the colour mode matches the
  // table's inks.
  WC4Context* OpenWith(const ReferenceTable& table) { return OpenWith(table, Job(), table.channels); }

  static ReferenceTable Scrambled(int channels) {
    // The nodes are unevenly spaced and include the one-wide cell from 128 to 129, so both the
    // index table and the fractions are exercised.
    return {Nodes({0, 20, 41, 64, 100, 128, 129, 180, 230, 255}), channels, ScrambledNode};
  }
};

// The same 4000 random colours go through the interleaved bitmap path and the planar line path,
// and each channel is checked against the reference. Without manual adjustment, density 20 changes
// the curves, so ExpectedInks applies the context's own curves before interpolating.
TEST_F(CmatchConversionTest, KernelsEqualTheTetrahedralFormula) {
  const int kPixels = 4000;
  std::vector<Rgb> colours = RandomColours(kPixels, 7);
  std::vector<uint8_t> input = Rgb24(colours);
  struct Case {
    int channels, out_layout;
    bool manual;  // density 255 - v and identity ink curves: the table is read at the pixel itself
  } cases[] = {{4, 13, true}, {4, 13, false}, {6, 16, true}, {7, 19, true}, {7, 19, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels << " inks, manual " << c.manual);
    ReferenceTable table = Scrambled(c.channels);
    JobParams params = Job();
    params.manual_adjustment = c.manual;
    params.density = c.manual ? 0 : 20;
    WC4Context* ctx = OpenWith(table, params, c.channels);

    std::vector<uint8_t> pixels(kPixels * c.channels);
    ASSERT_EQ(WC4BitmapColorConversion(3, c.out_layout, input.data(), pixels.data(), kPixels, 0, 0, 0, ctx), 0);
    // Seven planes are made so any case fits, but only the table's channel count are wired into
    // `line`.
    std::vector<std::vector<uint8_t>> planes(7, std::vector<uint8_t>(kPixels));
    WC4Line line{3, input.data(), {}};
    for (int p = 0; p < c.channels; ++p) line.planes[p] = planes[p].data();
    ASSERT_EQ(WC4LineColorConversion(&line, kPixels, 0, 0, 0, ctx), 0);

    for (int i = 0; i < kPixels; ++i) {
      const Rgb& rgb = colours[i];
      std::vector<uint8_t> expected =
          c.manual ? table.At(rgb.r, rgb.g, rgb.b) : ExpectedInks(*ctx, table, rgb.r, rgb.g, rgb.b);
      for (int ch = 0; ch < c.channels; ++ch) {
        ASSERT_EQ(pixels[i * c.channels + ch], expected[ch]) << "pixel " << i << " channel " << ch;
        ASSERT_EQ(planes[ch][i], expected[ch]) << "pixel " << i << " channel " << ch;
      }
    }
  }
}

TEST_F(CmatchConversionTest, SampleInkTableAtEveryNodeAndBetween) {
  // The sample's four-ink plain-paper mode reads ink table 20; with manual
  // adjustment the pipeline reads the table at the pixel itself.
  JobParams params = SampleJob(0, 1, 0);
  params.manual_adjustment = 1;
  WC4Context* ctx = Open(params);
  char name[21] = {};
  CopyDatabaseName(params, name);
  // The raw record is read straight from the database, so the expected values do not depend on how
  // the context copied it.
  auto payload = ReadDatabaseRecord({DatabaseDirectory(params), name}, RecordKind::kColourTable, 20);
  ASSERT_TRUE(payload.ok());
  auto header = ParseColourTableHeader(payload->span());
  ASSERT_TRUE(header.ok());
  // In the file the grid is stored per channel: channel ch's plane occupies 17³ bytes, indexed r ×
  // 289 + g × 17 + b. The context stores it interleaved.
  std::vector<uint8_t> planes(payload->data() + header->grid_offset, payload->data() + payload->size());
  ReferenceTable table{DefaultNodes(), 4, [&](int r, int g, int b, int ch) {
                         return planes[size_t(ch) * 17 * 17 * 17 + r * 17 * 17 + g * 17 + b];
                       }};
  std::vector<uint8_t> input;
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 17) input.insert(input.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  int count = static_cast<int>(input.size() / 3);
  // The pixel count is passed as a SHORT, so it must stay below 32768. The loops give 18 × 52 × 16
  // = 14976 pixels.
  ASSERT_LT(count, 32768);
  std::vector<uint8_t> out(count * 4);
  ASSERT_EQ(WC4BitmapColorConversion(3, 13, input.data(), out.data(), static_cast<SHORT>(count), 0, 0, 0, ctx), 0);
  for (int i = 0; i < count; ++i) {
    auto expected = table.At(input[3 * i], input[3 * i + 1], input[3 * i + 2]);
    for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(out[4 * i + ch], expected[ch]) << "pixel " << i;
  }
}

// Every node 77 in every channel: white still converts to no ink.
uint8_t Flat77(int, int, int, int) { return 77; }

TEST_F(CmatchConversionTest, WhiteTakesTheShortcutWithoutReadingTheTable) {
  // Every node is 77 in every channel, so any result of 0 can only come from the white shortcut.
  WC4Context* ctx = OpenWith({DefaultNodes(), 4, Flat77});
  const uint8_t input[] = {255, 255, 255, 255, 255, 255, 10, 20, 30, 255, 255, 255};
  uint8_t inks[16];
  std::memset(inks, 0xEE, sizeof inks);
  ASSERT_EQ(WC4BitmapColorConversion(3, 13, input, inks, 4, 0, 0, 0, ctx), 0);
  const uint8_t expected_inks[] = {0, 0, 0, 0, 0, 0, 0, 0, 77, 77, 77, 77, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(inks, expected_inks, sizeof inks));

  // RGB output through the same table: white stays white.
  uint8_t rgb[12];
  ASSERT_EQ(WC4BitmapColorConversion(3, 3, input, rgb, 4, 0, 0, 0, ctx), 0);
  // Non-white input gives 101 = 255 − (77 + 77), consistent with the colour-plus-black formula in
  // RgbOutputMode.
  const uint8_t expected_rgb[] = {255, 255, 255, 255, 255, 255, 101, 101, 101, 255, 255, 255};
  EXPECT_EQ(0, std::memcmp(rgb, expected_rgb, sizeof rgb));
}

// 0x12, 0x34, 0x56 and 0x22, 0x44, 0x66 share their low four bits, so they map to one entry. The
// third pixel finds B's key there and has to recompute A rather than reuse B.
TEST_F(CmatchConversionTest, CacheCollisionRecomputesTheEarlierColour) {
  ReferenceTable table = Scrambled(4);
  JobParams params = Job();
  params.manual_adjustment = 1;
  WC4Context* ctx = OpenWith(table, params, 4);
  // Same low four bits in red, green and blue: one cache entry for both.
  const uint8_t input[] = {0x12, 0x34, 0x56, 0x22, 0x44, 0x66, 0x12, 0x34, 0x56};
  uint8_t out[12];
  ASSERT_EQ(WC4BitmapColorConversion(3, 13, input, out, 3, 0, 0, 0, ctx), 0);
  auto a = table.At(0x12, 0x34, 0x56), b = table.At(0x22, 0x44, 0x66);
  ASSERT_NE(a, b);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), a);
  EXPECT_EQ(std::vector<uint8_t>(out + 4, out + 8), b);
  EXPECT_EQ(std::vector<uint8_t>(out + 8, out + 12), a);

  // The entry (green, blue, red low bits from the top) now holds A, and it
  // answers the next call: a planted result is returned as it stands.
  cmatch::ColourCache& cache = *ctx->slots[cmatch::kInkSlot].cache;
  // The index is the green, blue and red low nibbles from the top: 0x4, 0x6, 0x2 gives 0x462.
  uint32_t index = 0x462;
  EXPECT_EQ(cache.last_index, index);
  uint32_t key_a = 0x12u << 8 | 0x34u << 16 | 0x56u << 24;
  EXPECT_EQ(cache.words()[2 * index], key_a);
  // The result word is overwritten. The next call's matching key then returns these bytes in
  // memory order without reading the table.
  cache.words()[2 * index + 1] = 0x04030201;
  ASSERT_EQ(WC4BitmapColorConversion(3, 13, input, out, 1, 0, 0, 0, ctx), 0);
  const uint8_t planted[] = {1, 2, 3, 4};
  EXPECT_EQ(0, std::memcmp(out, planted, 4));
}

TEST_F(CmatchConversionTest, SkipsAndSteps) {
  ReferenceTable table = Scrambled(4);
  JobParams params = Job();
  params.manual_adjustment = 1;
  WC4Context* ctx = OpenWith(table, params, 4);
  std::vector<Rgb> colours = RandomColours(10, 3);
  // Red is capped at 254 so no pixel is white and every value comes through the table.
  for (Rgb& c : colours) c.r = std::min<uint8_t>(c.r, 254);  // no white
  std::vector<uint8_t> rgb24 = Rgb24(colours);
  auto expected = [&](int i, int ch) { return table.At(colours[i].r, colours[i].g, colours[i].b)[ch]; };

  // Pixels 2..6 of 10 are read and written, the others left alone.
  std::vector<uint8_t> out(40, 0xEE);
  // The arguments give 10 pixels with 2 skipped at the start and 3 at the end, so pixels 2 to 6
  // are converted. The skipped pixels' output keeps its 0xEE fill.
  ASSERT_EQ(WC4BitmapColorConversion(3, 13, rgb24.data(), out.data(), 10, 2, 3, 0, ctx), 0);
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(10, 0xEE));
  WC4Line line{3, rgb24.data(), {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()}};
  ASSERT_EQ(WC4LineColorConversion(&line, 10, 2, 3, 0, ctx), 0);
  for (int i = 0; i < 10; ++i)
    for (int ch = 0; ch < 4; ++ch) {
      uint8_t wanted = i >= 2 && i <= 6 ? expected(i, ch) : 0xEE;
      EXPECT_EQ(out[4 * i + ch], wanted) << "pixel " << i;
      EXPECT_EQ(planes[ch][i], wanted) << "pixel " << i;
    }

  // Input steps: 0 means the layout's own pixel size (4 for layout 1); an
  // explicit step of 6 reads every other pixel of packed 24-bit input.
  std::vector<uint8_t> bgrx;
  for (const Rgb& c : colours) bgrx.insert(bgrx.end(), {c.b, c.g, c.r, 0x99});
  std::vector<uint8_t> by_layout(40), by_step(20);
  // Layout 1 is four bytes per pixel in blue, green, red, spare order. With step 0 the input
  // advances by those four bytes.
  ASSERT_EQ(WC4BitmapColorConversion(1, 13, bgrx.data(), by_layout.data(), 10, 0, 0, 0, ctx), 0);
  // A step of 6 over 24-bit input reads pixels 0, 2, 4, 6 and 8. The output is still written
  // densely, so by_step holds only 5 pixels.
  ASSERT_EQ(WC4BitmapColorConversion(3, 13, rgb24.data(), by_step.data(), 5, 0, 0, 6, ctx), 0);
  for (int i = 0; i < 10; ++i)
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(by_layout[4 * i + ch], expected(i, ch)) << "pixel " << i;
      if (i < 5) {
        EXPECT_EQ(by_step[4 * i + ch], expected(2 * i, ch)) << "pixel " << i;
      }
    }

  // Skips that leave nothing convert nothing; negative skips are refused.
  EXPECT_EQ(WC4BitmapColorConversion(3, 13, rgb24.data(), out.data(), 4, 3, 3, 0, ctx), 0);
  EXPECT_EQ(WC4BitmapColorConversion(3, 13, rgb24.data(), out.data(), 4, -1, 0, 0, ctx), WC4_ERR_INVALID);
}

TEST_F(CmatchConversionTest, GrayInputReadsTheFirstByteOfEachPixel) {
  WC4Context* ctx = OpenWith(Scrambled(4));
  std::vector<uint8_t> gray8, gray32, rgb;
  for (int v = 0; v < 256; v += 3) {
    gray8.push_back(uint8_t(v));
    // Layout 22 uses only the first byte as gray. The other three bytes vary so that reading them
    // would change the result.
    gray32.insert(gray32.end(), {uint8_t(v), uint8_t(v ^ 0x5A), 0x33, uint8_t(255 - v)});  // layout 22
    rgb.insert(rgb.end(), {uint8_t(v), uint8_t(v), uint8_t(v)});
  }
  SHORT count = static_cast<SHORT>(gray8.size());
  std::vector<uint8_t> from8(count * 4), from32(count * 4), from_rgb(count * 4);
  ASSERT_EQ(WC4BitmapColorConversion(9, 13, gray8.data(), from8.data(), count, 0, 0, 0, ctx), 0);
  ASSERT_EQ(WC4BitmapColorConversion(22, 13, gray32.data(), from32.data(), count, 0, 0, 0, ctx), 0);
  ASSERT_EQ(WC4BitmapColorConversion(3, 13, rgb.data(), from_rgb.data(), count, 0, 0, 0, ctx), 0);
  EXPECT_EQ(from8, from_rgb);
  EXPECT_EQ(from32, from_rgb);
  // This guards against the comparisons passing only because every output is zero.
  EXPECT_NE(std::count(from8.begin(), from8.end(), 0), long(from8.size()));
}

// The planar line conversion is the reference. Each interleaved layout must put channel ch at its
// own offset within each pixel.
TEST_F(CmatchConversionTest, InterleavedOutputsFollowTheirLayouts) {
  std::vector<Rgb> colours = RandomColours(64, 11);
  std::vector<uint8_t> input = Rgb24(colours);
  struct Case {
    int channels;
    std::vector<int> layouts;
  } cases[] = {{4, {13, 15}}, {6, {16, 18}}, {7, {19, 21}}};
  for (const Case& c : cases) {
    WC4Context* ctx = OpenWith(Scrambled(c.channels));
    std::vector<std::vector<uint8_t>> planes(7, std::vector<uint8_t>(64));
    WC4Line line{3, input.data(), {}};
    for (int p = 0; p < c.channels; ++p) line.planes[p] = planes[p].data();
    ASSERT_EQ(WC4LineColorConversion(&line, 64, 0, 0, 0, ctx), 0);
    for (int out_layout : c.layouts) {
      SCOPED_TRACE(out_layout);
      const PixelLayout& layout = *FindPixelLayout(out_layout);
      std::vector<uint8_t> out(64 * layout.bytes_per_pixel);
      ASSERT_EQ(WC4BitmapColorConversion(3, out_layout, input.data(), out.data(), 64, 0, 0, 0, ctx), 0);
      for (int i = 0; i < 64; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
          ASSERT_EQ(out[i * layout.bytes_per_pixel + layout.offsets[ch]], planes[ch][i]) << i << " " << ch;
    }
  }
}

TEST_F(CmatchConversionTest, EveryRgbInputLayoutReadsItsOwnOffsets) {
  WC4Context* ctx = OpenWith(Scrambled(4));
  std::vector<Rgb> colours = RandomColours(300, 5);
  std::vector<uint8_t> rgb24 = Rgb24(colours), expected(300 * 4);
  ASSERT_EQ(WC4BitmapColorConversion(3, 13, rgb24.data(), expected.data(), 300, 0, 0, 0, ctx), 0);
  for (int layout : {0, 1, 2, 5}) {
    SCOPED_TRACE(layout);
    const PixelLayout& row = *FindPixelLayout(layout);
    // 0xA5 fills the bytes a layout ignores, so a kernel that read them would give different inks.
    std::vector<uint8_t> input(300 * row.bytes_per_pixel, 0xA5);  // ignored bytes hold noise
    for (int i = 0; i < 300; ++i) {
      uint8_t* pixel = input.data() + i * row.bytes_per_pixel;
      pixel[row.offsets[0]] = colours[i].r;
      pixel[row.offsets[1]] = colours[i].g;
      pixel[row.offsets[2]] = colours[i].b;
      // In a four-byte layout the offsets 0 to 3 sum to 6, so 6 minus the three colour offsets is
      // the spare byte. It gets a per-pixel value.
      if (row.bytes_per_pixel == 4) pixel[6 - row.offsets[0] - row.offsets[1] - row.offsets[2]] = uint8_t(i);
    }
    std::vector<uint8_t> out(300 * 4);
    ASSERT_EQ(WC4BitmapColorConversion(layout, 13, input.data(), out.data(), 300, 0, 0, 0, ctx), 0);
    EXPECT_EQ(out, expected);
  }
}

// With kKeyLayoutKind9, white's key no longer matches what fresh cache entries hold. White
// therefore goes through the flat table and gets 77, and other colours get the same inks as with
// the default layout.
TEST_F(CmatchConversionTest, OtherKeyLayoutGivesTheSameInksWithoutTheWhiteShortcut) {
  // Device kind 9 comes from a registry setting read at set-up; its key
  // layout is set here directly so that the test needs no registry.
  WC4Context* ctx = OpenWith({DefaultNodes(), 4, Flat77});
  ctx->key_layout = cmatch::kKeyLayoutKind9;
  const uint8_t input[] = {255, 255, 255, 10, 20, 30};
  uint8_t out[8];
  ASSERT_EQ(WC4BitmapColorConversion(3, 13, input, out, 2, 0, 0, 0, ctx), 0);
  // White's key is no longer the key every fresh entry holds: the table answers.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(8, 77));

  ReferenceTable table = Scrambled(4);
  JobParams params = Job();
  params.manual_adjustment = 1;
  WC4Context* scrambled = OpenWith(table, params, 4);
  scrambled->key_layout = cmatch::kKeyLayoutKind9;
  std::vector<Rgb> colours = RandomColours(500, 9);
  std::vector<uint8_t> rgb24 = Rgb24(colours), inks(500 * 4);
  ASSERT_EQ(WC4BitmapColorConversion(3, 13, rgb24.data(), inks.data(), 500, 0, 0, 0, scrambled), 0);
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(std::vector<uint8_t>(inks.begin() + 4 * i, inks.begin() + 4 * i + 4),
              table.At(colours[i].r, colours[i].g, colours[i].b))
        << "pixel " << i;
}

TEST_F(CmatchConversionTest, KernelTableOfTheBitmapConversion) {
  WC4Context* ctx = OpenWith(Scrambled(4));
  const uint8_t rgb[] = {10, 20, 30, 40, 50, 60, 70, 80};  // two pixels of up to 4 bytes
  const uint8_t gray[] = {10, 200};
  uint8_t out[16];
  // `untouched` is true only if all 16 output bytes still hold the 0xEE fill.
  auto untouched = [&] { return std::all_of(out, out + sizeof out, [](uint8_t b) { return b == 0xEE; }); };
  struct Case {
    int in, out;
    LONG result;
    bool writes;
  } cases[] = {
      {3, 2, WC4_ERR_INVALID, false},  // not an output family
      {3, 6, WC4_ERR_INVALID, false},
      {6, 13, 0, false},               // input the family does not take
      {4, 13, 0, false},               // auxiliary-table inputs: no table without device kind 9
      {7, 13, 0, false},
      {10, 13, 0, false},
      {3, 19, WC4_ERR_INVALID, false},  // seven inks asked of a four-ink table
      {3, 16, WC4_ERR_INVALID, false},
      {3, 11, 0, false},                // one-channel family takes gray only
      {9, 12, 0, false},                // ... and writes nothing to layout 12
      {9, 11, 0, true},
      {3, 13, 0, true},
      {9, 15, 0, true},
      {3, 5, 0, true},
      {22, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in << " to " << c.out);
    std::memset(out, 0xEE, sizeof out);
    // Only layout 9 is gray, one byte per pixel. Every other input reads the RGB bytes.
    const uint8_t* src = c.in == 9 ? gray : rgb;
    EXPECT_EQ(WC4BitmapColorConversion(c.in, c.out, src, out, 2, 0, 0, 0, ctx), c.result);
    EXPECT_EQ(untouched(), !c.writes);
  }
  // A null context is refused whatever the layouts.
  EXPECT_EQ(WC4BitmapColorConversion(3, 13, rgb, out, 2, 0, 0, 0, nullptr), WC4_ERR_INVALID);
}

TEST_F(CmatchConversionTest, OneChannelKernels) {
  JobParams params = Job();
  params.density = 25;
  params.manual_adjustment = 1;
  params.black_balance = -30;
  Database database;
  // Ink table 0 here means none, so the context is in colour mode 1 with only the black curve in
  // use.
  database.AddMode(0, 1, params, Mode(1, 1, 0)).AddTable(1, IdentityCorrection());
  Write(database);
  WC4Context* ctx = Open(params);
  ASSERT_EQ(ctx->colour_mode, 1);
  std::vector<uint8_t> gray(256);
  for (int v = 0; v < 256; ++v) gray[v] = uint8_t(v);
  std::vector<uint8_t> black(256), polarity(256), plane(256, 0xEE);
  ASSERT_EQ(WC4BitmapColorConversion(9, 11, gray.data(), black.data(), 256, 0, 0, 0, ctx), 0);
  ASSERT_EQ(WC4BitmapColorConversion(9, 9, gray.data(), polarity.data(), 256, 0, 0, 0, ctx), 0);
  WC4Line line{9, gray.data(), {nullptr, nullptr, nullptr, plane.data()}};
  ASSERT_EQ(WC4LineColorConversion(&line, 256, 0, 0, 0, ctx), 0);
  for (int v = 0; v < 256; ++v) {
    // With manual adjustment the density curve is 255 − v, so gray v reads the black ink curve at
    // 255 − v. Layout 9 output is its inverse, 255 − k.
    uint8_t k = ctx->ink_curves[3][255 - v];  // density 255 - v with manual adjustment
    ASSERT_EQ(black[v], k);
    ASSERT_EQ(polarity[v], 255 - k);
    ASSERT_EQ(plane[v], k);
  }
  // At v = 0 the black ink is the balance applied to the density of 255, as worked out in
  // DensityAndBalanceFunctions.
  EXPECT_EQ(black[0], cmatch::BalanceFunction(-30, cmatch::DensityFunction(25, 255)));

  // Colour mode 1 takes gray only, into the black plane only.
  line.layout = 3;
  // RGB input on the line path answers 0 in this mode, not an error.
  EXPECT_EQ(WC4LineColorConversion(&line, 256, 0, 0, 0, ctx), 0);
  line.layout = 9;
  line.planes[3] = nullptr;
  // The black plane is the one mode 1 writes, so a null plane pointer is refused.
  EXPECT_EQ(WC4LineColorConversion(&line, 256, 0, 0, 0, ctx), WC4_ERR_INVALID);
  // No ink table: the four-ink family has nothing to read.
  uint8_t out[4];
  // Mode 1 has no ink table, so the four-ink bitmap family refuses the call.
  EXPECT_EQ(WC4BitmapColorConversion(3, 13, gray.data(), out, 1, 0, 0, 0, ctx), WC4_ERR_INVALID);
}

TEST_F(CmatchConversionTest, RgbOutputMode) {
  JobParams params = Job();
  params.rgb_output = 1;
  params.density = -20;
  WC4Context* ctx = OpenWith(Scrambled(4), params, 4);
  ASSERT_EQ(ctx->colour_mode, 3);
  const uint8_t input[] = {255, 255, 255, 0, 0, 0, 200, 100, 50, 200, 100, 50};
  uint8_t out[12];
  ASSERT_EQ(WC4BitmapColorConversion(3, 3, input, out, 4, 0, 0, 0, ctx), 0);
  for (int i = 0; i < 4; ++i) {
    // Curves only: density, black generation, ink curves, back to RGB.
    const uint8_t* d = ctx->density_curve;
    int c0 = d[input[3 * i]], m0 = d[input[3 * i + 1]], y0 = d[input[3 * i + 2]];
    int k0 = std::min({c0, m0, y0});
    int k1 = ctx->ink_curves[3][k0];
    int inks[3] = {ctx->ink_curves[0][c0 - k0], ctx->ink_curves[1][m0 - k0], ctx->ink_curves[2][y0 - k0]};
    for (int ch = 0; ch < 3; ++ch) {
      int wanted = i == 0 ? 255 : 255 - std::min(inks[ch] + k1, 255);
      EXPECT_EQ(out[3 * i + ch], wanted) << "pixel " << i;
    }
  }
  // Gray input, one byte or four, has no RGB kernel in this mode; nothing
  // is written.
  const uint8_t gray[] = {10, 0, 0, 0};
  // No RGB-output kernel exists for either gray layout. Both calls answer 0 and leave the 0xEE
  // fill.
  for (int layout : {9, 22}) {
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(WC4BitmapColorConversion(layout, 3, gray, out, 1, 0, 0, 0, ctx), 0) << layout;
    EXPECT_EQ(out[0], 0xEE) << layout;
  }
  WC4Line line{3, input, {out, out, out, out}};
  // In colour mode 3 the planar line path is refused.
  EXPECT_EQ(WC4LineColorConversion(&line, 1, 0, 0, 0, ctx), WC4_ERR_INVALID);
}

TEST_F(CmatchConversionTest, PixelConversionPackings) {
  // Each job names its own database file, so three contexts of different modes are open at once.
  JobParams four = Job("FOUR.PRM"), rgb = Job("RGB.PRM"), black = Job("BLACK.PRM");
  rgb.rgb_output = 1;
  rgb.density = 15;
  ReferenceTable table = Scrambled(4);
  auto write = [&](const JobParams& params, int components, const char* name) {
    Database database;
    database.AddMode(0, 1, params, Mode(components, 1, 20)).AddTable(1, IdentityCorrection()).AddTable(20, table.Payload());
    Write(database, name);
  };
  write(four, 4, "FOUR.PRM");
  write(rgb, 4, "RGB.PRM");
  write(black, 1, "BLACK.PRM");
  WC4Context* ink_ctx = Open(four);
  WC4Context* rgb_ctx = Open(rgb);
  WC4Context* black_ctx = Open(black);

  const uint8_t r = 200, g = 120, b = 40, gray = 90;
  auto convert = [](WC4Context* ctx, int in, int out, const uint8_t* src) {
    uint8_t result[4] = {};
    EXPECT_EQ(WC4BitmapColorConversion(in, out, src, result, 1, 0, 0, 0, ctx), 0);
    return std::array<uint8_t, 4>{result[0], result[1], result[2], result[3]};
  };
  const uint8_t rgb24[] = {r, g, b};
  // The bitmap path gives the reference results that each packed conversion must reproduce.
  auto cmyk = convert(ink_ctx, 3, 13, rgb24);
  auto adjusted = convert(rgb_ctx, 3, 3, rgb24);
  auto polarity = convert(black_ctx, 9, 9, &gray);

  struct Case {
    WC4Context* ctx;
    int layout;
    DWORD pixel, expected;
  } cases[] = {
      {rgb_ctx, 2, DWORD(r | g << 8 | b << 16), DWORD(adjusted[0] | adjusted[1] << 8 | adjusted[2] << 16)},
      {rgb_ctx, 5, DWORD(b | g << 8 | r << 16 | 0xAB000000),
       DWORD(adjusted[2] | adjusted[1] << 8 | adjusted[0] << 16)},
      {rgb_ctx, 2, 0x00FFFFFF, 0x00FFFFFF},
      {ink_ctx, 13, DWORD(b | g << 8 | r << 16), DWORD(cmyk[3] | cmyk[2] << 8 | cmyk[1] << 16 | DWORD(cmyk[0]) << 24)},
      {ink_ctx, 15, DWORD(r | g << 8 | b << 16), DWORD(cmyk[0] | cmyk[1] << 8 | cmyk[2] << 16 | DWORD(cmyk[3]) << 24)},
      {black_ctx, 22, DWORD(gray) << 24 | 0x123456, DWORD(polarity[0]) << 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    DWORD out = 0xDEADBEEF;
    EXPECT_EQ(WC4PixelColorConversion(0, c.layout, c.pixel, &out, c.ctx), 0);
    EXPECT_EQ(out, c.expected);
  }
  struct Refused {
    WC4Context* ctx;
    int layout;
  } refused[] = {{rgb_ctx, 13}, {rgb_ctx, 15}, {ink_ctx, 2}, {ink_ctx, 22}, {black_ctx, 9}, {black_ctx, 13}};
  // A refused packing answers WC4_ERR_INVALID and leaves the output word unwritten.
  for (const Refused& c : refused) {
    DWORD out = 0xDEADBEEF;
    EXPECT_EQ(WC4PixelColorConversion(0, c.layout, 0x102030, &out, c.ctx), WC4_ERR_INVALID) << c.layout;
    EXPECT_EQ(out, 0xDEADBEEFu);
  }
}

}  // namespace
}  // namespace cmatch_testing
