// Auxiliary lookup tables: the device kind setting that enables them, each
// kind in each colour mode against the conversion worked out here from the
// context's curves and tables, the kernels that copy their entries, and the
// combinations that are refused or build nothing.
#include "cmatch_fixture.h"
#include "reference_table.h"

#include <platform/error.h>
#include <platform/registry.h>

namespace cmatch_testing {
namespace {

uint8_t Widen5(int c) { return static_cast<uint8_t>((c & 31) * 8 + (c & 31) / 4); }

Rgb Rgb555(int index) { return {Widen5(index >> 10), Widen5(index >> 5), Widen5(index)}; }

// A palette record: 16-bit highest index, then red, green, blue per entry.
std::vector<uint8_t> PaletteRecord(int highest, int entries) {
  std::vector<uint8_t> record = {static_cast<uint8_t>(highest), static_cast<uint8_t>(highest >> 8)};
  for (int i = 0; i < entries; ++i)
    record.insert(record.end(), {uint8_t(i * 37 + 5), uint8_t(i * 11), uint8_t(255 - i * 3)});
  return record;
}

Rgb PaletteColour(const std::vector<uint8_t>& record, int i) {
  return {record[2 + 3 * i], record[3 + 3 * i], record[4 + 3 * i]};
}

std::vector<uint8_t> Entry(const WC4Context& ctx, int index) {
  const uint8_t* entry = ctx.auxiliary.table + 4 * index;
  return {entry, entry + 4};
}

class CmatchAuxiliaryTest : public CmatchTest {
 protected:
  void SetDeviceKind(DWORD kind) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\ColourMatching", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "DeviceKind", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kind), sizeof kind),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // A context of `components` inks (RGB output when params say so) with
  // `ink` as its ink table and `correction` as its correction table.
  WC4Context* OpenMode(int components, JobParams params, const ReferenceTable& ink,
                       const ReferenceTable& correction) {
    Database database;
    database.AddMode(0, 1, params, Mode(components, 1, 20)).AddTable(1, correction.Payload()).AddTable(20, ink.Payload());
    Write(database);
    return Open(params);
  }
  WC4Context* OpenMode(int components, JobParams params) {
    return OpenMode(components, params, InkTable(components == 3 || components == 1 ? 4 : components), Correction());
  }

  static ReferenceTable InkTable(int channels) {
    return {Nodes({0, 20, 41, 64, 100, 128, 129, 180, 230, 255}), channels, ScrambledNode};
  }
  static ReferenceTable Correction() { return {Nodes({0, 30, 64, 65, 100, 160, 200, 255}), 3, ScrambledNode}; }

  // Adjustments-only RGB output: curves, black generation, back to RGB.
  static std::vector<uint8_t> ExpectedRgb(const WC4Context& ctx, Rgb c) {
    const uint8_t* density = ctx.density_curve;
    int c0 = density[c.r], m0 = density[c.g], y0 = density[c.b];
    int k0 = std::min({c0, m0, y0});
    int k1 = ctx.ink_curves[3][k0];
    auto light = [&](int ink, int amount) { return uint8_t(255 - std::min(ctx.ink_curves[ink][amount] + k1, 255)); };
    return {light(0, c0 - k0), light(1, m0 - k0), light(2, y0 - k0), 0};
  }

  static uint8_t ExpectedBlack(const WC4Context& ctx, Rgb c) {
    int luminance = (((77 * c.r + 128) >> 8) + ((151 * c.g + 128) >> 8) + ((28 * c.b + 128) >> 8)) & 255;
    return ctx.ink_curves[3][ctx.density_curve[luminance]];
  }
};

TEST_F(CmatchAuxiliaryTest, DeviceKindComesFromTheMachineSetting) {
  JobParams params = Job();
  EXPECT_EQ(OpenMode(4, params)->device_kind, 2);
  struct Case {
    DWORD setting;
    int32_t kind;
  } cases[] = {{9, 9}, {12, 12}, {1, 1}, {5, 2}, {0, 2}};
  for (const Case& c : cases) {
    SetDeviceKind(c.setting);
    WC4Context* ctx = OpenMode(4, params);
    EXPECT_EQ(ctx->device_kind, c.kind) << c.setting;
    EXPECT_EQ(ctx->key_layout, c.kind == 9 ? cmatch::kKeyLayoutKind9 : cmatch::kKeyLayoutDefault) << c.setting;
  }
  // Kind 9 takes the first profile name.
  SetDeviceKind(9);
  char name[24] = {};
  WC4GetProfileNameC(OpenMode(4, params), name, 0);
  EXPECT_EQ(std::string(name, 18), "First profile name");
}

TEST_F(CmatchAuxiliaryTest, OtherDeviceKindsRecordTheKindAndBuildNothing) {
  WC4Context* ctx = OpenMode(4, Job());
  EXPECT_EQ(WC4InitColorConversion(ctx, 1, nullptr), 4);
  EXPECT_EQ(ctx->auxiliary.kind, 1);
  EXPECT_EQ(ctx->auxiliary.table, nullptr);
  const uint16_t pixels[2] = {0x7FFF, 0x0421};
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(WC4BitmapColorConversion(4, 13, pixels, out, 2, 0, 0, 0, ctx), 0);
  EXPECT_TRUE(std::all_of(out, out + 8, [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(CmatchAuxiliaryTest, FourInkTablesHoldTheConversionOfEveryEntry) {
  SetDeviceKind(9);
  ReferenceTable ink = InkTable(4);
  JobParams params = Job();
  WC4Context* ctx = OpenMode(4, params, ink, Correction());

  // Kind 1: every 15-bit colour, red outermost.
  ASSERT_EQ(WC4InitColorConversion(ctx, 1, nullptr), 4);
  ASSERT_NE(ctx->auxiliary.table, nullptr);
  EXPECT_EQ(Entry(*ctx, 0x7FFF), ExpectedInks(*ctx, ink, 255, 255, 255));
  EXPECT_EQ(Entry(*ctx, 0x0421), ExpectedInks(*ctx, ink, 8, 8, 8));
  for (int i = 0; i < 32768; ++i) {
    Rgb c = Rgb555(i);
    ASSERT_EQ(Entry(*ctx, i), ExpectedInks(*ctx, ink, c.r, c.g, c.b)) << "entry " << i;
  }
  // The kernel: the low 15 bits pick the entry, written as C, M, Y, K from
  // pixel skip_start on; src_step 4 takes every other 16-bit pixel.
  const uint16_t pixels[] = {0x0000, 0xEEEE, 0xFFFF, 0xEEEE, 0x8421, 0xEEEE, 0x1234, 0xEEEE};
  std::vector<uint8_t> out(16, 0xEE);
  ASSERT_EQ(WC4BitmapColorConversion(4, 13, pixels, out.data(), 4, 1, 1, 4, ctx), 0);
  std::vector<uint8_t> expected(4, 0xEE);
  for (int index : {0x7FFF, 0x0421}) {
    std::vector<uint8_t> entry = Entry(*ctx, index);
    expected.insert(expected.end(), entry.begin(), entry.end());
  }
  expected.insert(expected.end(), 4, 0xEE);
  EXPECT_EQ(out, expected);

  // Kind 4: a 0 bit is white, a 1 bit black.
  ASSERT_EQ(WC4InitColorConversion(ctx, 4, nullptr), 4);
  std::vector<uint8_t> white = ExpectedInks(*ctx, ink, 255, 255, 255), black = ExpectedInks(*ctx, ink, 0, 0, 0);
  const uint8_t line[] = {0x80, 0x40};
  std::vector<uint8_t> dots(4 * 10, 0xEE);
  ASSERT_EQ(WC4BitmapColorConversion(10, 13, line, dots.data(), 8, 0, 0, 0, ctx), 0);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(std::vector<uint8_t>(dots.begin() + 4 * i, dots.begin() + 4 * i + 4), i == 0 ? black : white) << i;
  // Pixels 8 and 9 of the second byte: 9 is the 1 bit.
  ASSERT_EQ(WC4BitmapColorConversion(10, 15, line, dots.data(), 10, 8, 0, 0, ctx), 0);
  EXPECT_EQ(std::vector<uint8_t>(dots.begin() + 32, dots.begin() + 36), white);
  EXPECT_EQ(std::vector<uint8_t>(dots.begin() + 36, dots.begin() + 40), black);

  // Kinds 0 and 3 build nothing here; the table before is gone.
  EXPECT_EQ(WC4InitColorConversion(ctx, 3, nullptr), 4);
  EXPECT_EQ(ctx->auxiliary.table, nullptr);
}

TEST_F(CmatchAuxiliaryTest, PaletteTablesAreCorrectedFirstWithManualAdjustment) {
  SetDeviceKind(9);
  ReferenceTable ink = InkTable(4), correction = Correction();
  std::vector<uint8_t> record = PaletteRecord(300, 301);
  const void* palette = record.data();
  for (int16_t manual : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "manual adjustment " << manual);
    JobParams params = Job();
    params.manual_adjustment = manual;
    WC4Context* ctx = OpenMode(4, params, ink, correction);
    ASSERT_EQ(WC4InitColorConversion(ctx, 2, &palette), 4);
    // Highest index 300: the 256 entries an 8-bit index can reach.
    for (int i = 0; i < 256; ++i) {
      Rgb c = PaletteColour(record, i);
      if (manual == 1) {
        const uint8_t* curve = ctx->correction_input_curve;
        std::vector<uint8_t> corrected = correction.At(curve[c.r], curve[c.g], curve[c.b]);
        c = {corrected[0], corrected[1], corrected[2]};
      }
      ASSERT_EQ(Entry(*ctx, i), ExpectedInks(*ctx, ink, c.r, c.g, c.b)) << "entry " << i;
    }
    const uint8_t indexes[] = {255, 0, 7};
    std::vector<uint8_t> out(12);
    ASSERT_EQ(WC4BitmapColorConversion(7, 13, indexes, out.data(), 3, 0, 0, 0, ctx), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.end()), Entry(*ctx, 7));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), Entry(*ctx, 255));
  }

  // A short palette leaves the entries past it empty.
  WC4Context* ctx = OpenMode(4, Job(), ink, correction);
  std::vector<uint8_t> short_record = PaletteRecord(2, 3);
  const void* short_palette = short_record.data();
  ASSERT_EQ(WC4InitColorConversion(ctx, 2, &short_palette), 4);
  Rgb last = PaletteColour(short_record, 2);
  EXPECT_EQ(Entry(*ctx, 2), ExpectedInks(*ctx, ink, last.r, last.g, last.b));
  EXPECT_EQ(Entry(*ctx, 3), std::vector<uint8_t>(4, 0));
}

TEST_F(CmatchAuxiliaryTest, RgbOutputTablesWriteZeroThenRedGreenBlue) {
  SetDeviceKind(9);
  JobParams params = Job();
  params.rgb_output = 1;
  WC4Context* ctx = OpenMode(4, params);
  ASSERT_EQ(ctx->colour_mode, 3);

  EXPECT_EQ(WC4InitColorConversion(ctx, 0, nullptr), 3);
  EXPECT_EQ(ctx->auxiliary.table, nullptr);

  ASSERT_EQ(WC4InitColorConversion(ctx, 1, nullptr), 3);
  for (int i = 0; i < 32768; i += 97) ASSERT_EQ(Entry(*ctx, i), ExpectedRgb(*ctx, Rgb555(i))) << "entry " << i;
  EXPECT_EQ(Entry(*ctx, 0x7FFF), ExpectedRgb(*ctx, {255, 255, 255}));

  // Kind 3: gray input now reads the table, written in the order of layout 5.
  ASSERT_EQ(WC4InitColorConversion(ctx, 3, nullptr), 3);
  for (int v = 0; v < 256; ++v) {
    uint8_t v8 = static_cast<uint8_t>(v);
    ASSERT_EQ(Entry(*ctx, v), ExpectedRgb(*ctx, {v8, v8, v8})) << "gray " << v;
  }
  const uint8_t grays[] = {0, 77, 255};
  uint8_t out[12];
  ASSERT_EQ(WC4BitmapColorConversion(9, 5, grays, out, 3, 0, 0, 0, ctx), 0);
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> entry = Entry(*ctx, grays[i]);
    EXPECT_EQ(std::vector<uint8_t>(out + 4 * i, out + 4 * i + 4),
              (std::vector<uint8_t>{0, entry[0], entry[1], entry[2]}))
        << "gray " << int(grays[i]);
  }
  // A 3-byte output layout cannot take the 4-byte entries: nothing written.
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(WC4BitmapColorConversion(9, 3, grays, out, 3, 0, 0, 0, ctx), 0);
  EXPECT_TRUE(std::all_of(out, out + sizeof out, [](uint8_t b) { return b == 0xEE; }));

  ASSERT_EQ(WC4InitColorConversion(ctx, 4, nullptr), 3);
  EXPECT_EQ(Entry(*ctx, 0), ExpectedRgb(*ctx, {255, 255, 255}));
  EXPECT_EQ(Entry(*ctx, 1), ExpectedRgb(*ctx, {0, 0, 0}));
}

TEST_F(CmatchAuxiliaryTest, BlackTablesFromTheWeightedLuminance) {
  SetDeviceKind(9);
  WC4Context* ctx = OpenMode(1, Job());
  ASSERT_EQ(ctx->colour_mode, 1);

  ASSERT_EQ(WC4InitColorConversion(ctx, 0, nullptr), 1);
  const uint8_t* rows = ctx->auxiliary.table;
  for (int v : {0, 1, 100, 255}) {
    EXPECT_EQ(rows[v], (77 * v + 128) >> 8);
    EXPECT_EQ(rows[256 + v], (151 * v + 128) >> 8);
    EXPECT_EQ(rows[512 + v], (28 * v + 128) >> 8);
  }
  EXPECT_EQ(rows[255] + rows[256 + 255] + rows[512 + 255], 255);

  ASSERT_EQ(WC4InitColorConversion(ctx, 1, nullptr), 1);
  for (int i = 0; i < 32768; i += 31)
    ASSERT_EQ(Entry(*ctx, i), (std::vector<uint8_t>{0, 0, 0, ExpectedBlack(*ctx, Rgb555(i))})) << "entry " << i;

  ASSERT_EQ(WC4InitColorConversion(ctx, 3, nullptr), 1);
  for (int v = 0; v < 256; ++v)
    ASSERT_EQ(Entry(*ctx, v)[3], ctx->ink_curves[3][ctx->density_curve[v]]) << "gray " << v;

  std::vector<uint8_t> record = PaletteRecord(9, 10);
  const void* palette = record.data();
  ASSERT_EQ(WC4InitColorConversion(ctx, 2, &palette), 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Entry(*ctx, i)[3], ExpectedBlack(*ctx, PaletteColour(record, i))) << i;

  // Kind 4 through the one-channel family: 0, 0, 0, black per pixel, for
  // the 4-byte layout 12 only.
  ASSERT_EQ(WC4InitColorConversion(ctx, 4, nullptr), 1);
  uint8_t black = ExpectedBlack(*ctx, {0, 0, 0}), white = ExpectedBlack(*ctx, {255, 255, 255});
  ASSERT_NE(black, white);
  const uint8_t line[] = {0xA0};
  uint8_t out[12];
  ASSERT_EQ(WC4BitmapColorConversion(10, 12, line, out, 3, 0, 0, 0, ctx), 0);
  const uint8_t expected[] = {0, 0, 0, black, 0, 0, 0, white, 0, 0, 0, black};
  EXPECT_TRUE(std::equal(out, out + 12, expected));
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(WC4BitmapColorConversion(10, 11, line, out, 3, 0, 0, 0, ctx), 0);
  EXPECT_TRUE(std::all_of(out, out + sizeof out, [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(CmatchAuxiliaryTest, RefusedAndEmptyCombinations) {
  SetDeviceKind(9);
  for (int inks : {6, 7}) {
    SCOPED_TRACE(::testing::Message() << inks << " inks");
    WC4Context* ctx = OpenMode(inks, Job());
    for (LONG kind : {0, 3}) EXPECT_EQ(WC4InitColorConversion(ctx, kind, nullptr), inks) << kind;
    for (LONG kind : {1, 2, 4}) EXPECT_EQ(WC4InitColorConversion(ctx, kind, nullptr), WC4_ERR_INVALID) << kind;
    EXPECT_EQ(ctx->auxiliary.table, nullptr);
    // 1-bit input has no table to read.
    const uint8_t line[] = {0xFF};
    std::vector<uint8_t> out(8 * 7, 0xEE);
    EXPECT_EQ(WC4BitmapColorConversion(10, inks == 6 ? 16 : 19, line, out.data(), 8, 0, 0, 0, ctx), 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
  }

  WC4Context* ctx = OpenMode(4, Job());
  const uint16_t pixel = 0x1234;
  uint8_t out[4];
  auto converts = [&] {
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(WC4BitmapColorConversion(4, 13, &pixel, out, 1, 0, 0, 0, ctx), 0);
    return !std::all_of(out, out + 4, [](uint8_t b) { return b == 0xEE; });
  };
  ASSERT_EQ(WC4InitColorConversion(ctx, 1, nullptr), 4);
  EXPECT_TRUE(converts());
  // A kind of 5 or more is recorded and refused; the kernels no longer find
  // the kind they read.
  EXPECT_EQ(WC4InitColorConversion(ctx, 5, nullptr), WC4_ERR_INVALID);
  EXPECT_EQ(ctx->auxiliary.kind, 5);
  EXPECT_FALSE(converts());
  // Another kind built last: the 5-5-5 kernel converts nothing.
  ASSERT_EQ(WC4InitColorConversion(ctx, 4, nullptr), 4);
  EXPECT_FALSE(converts());
  // A palette table without a palette is refused, and no table is kept.
  EXPECT_EQ(WC4InitColorConversion(ctx, 2, nullptr), WC4_ERR_INVALID);
  EXPECT_EQ(ctx->auxiliary.table, nullptr);
  EXPECT_EQ(WC4InitColorConversion(ctx, -1, nullptr), WC4_ERR_INVALID);
}

}  // namespace
}  // namespace cmatch_testing
