// Error diffusion with level-dependent coefficients (method 5): init's
// accepted and refused set-ups, the curve's fractional bits, hand-worked
// lines in both directions, zero input bytes, the noise tiling and the
// band rule.
#include "../ed_level_coefficients.h"
#include "ed_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace trsm::htone {
namespace {

using testing::Build;
using testing::Built;
using testing::LinearCurve;
using testing::MainBlockWithCurve;
using testing::Ramp;

struct LcTables {
  std::vector<int32_t> weights = {8, 4, 2, 2};  // next, below, one behind, two behind; k = 4
  int32_t noise_width = 5;
  std::vector<int32_t> noise = std::vector<int32_t>(5, 0);
  int32_t shift = 0;
};

BlockSpec TablesSpec(const LcTables& t) {
  BlockSpec noise = BlockSpec::Named("HTNOISE000");
  const uint32_t count = uint32_t(t.noise.size());
  noise.Add(EntrySpec::Immediate(t.noise_width))
      .Add(EntrySpec::Immediate(int32_t(count) / t.noise_width))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(count | 0x40000000u, t.noise));
  BlockSpec shifts = BlockSpec::Named("HTTHRESHOLD001");
  shifts.Add(EntrySpec::Immediate(0)).Add(EntrySpec::Bytes(kType256Bytes, Ramp(256, t.shift, 0)));
  BlockSpec tables = BlockSpec::Named("HTEDCOFTBL000");
  tables.Add(EntrySpec::Nested(noise))
      .Add(EntrySpec::Nested(testing::CoefficientSpec(t.weights)))
      .Add(EntrySpec::Nested(shifts));
  return tables;
}

using LcComponent = testing::TableMethodComponent<LcWork, LcInit, LcBinary, LcRelease, 5>;

TEST(LcInitTest, AcceptedAndRefusedSetUps) {
  const BlockSpec tables = TablesSpec({});
  const BlockSpec other = testing::ModulationSpec();
  struct Case {
    const char* what;
    testing::EdOptions options;
    const BlockSpec* block;
    int expected;
  };
  const Case cases[] = {
      {"1 bit", {}, &tables, HT2_SUCCESS},
      {"2 bits, 4 levels", {.bits = 2, .levels = 4}, &tables, HT2_SUCCESS},
      {"4 bits, 16 levels", {.bits = 4, .levels = 16}, &tables, HT2_SUCCESS},
      {"double resolution", {.bits = 2, .levels = 3, .double_resolution = true}, &tables, HT2_SUCCESS},
      {"matrix export", {.mode_flags = kModeMatrixExport}, &tables, HT2_SUCCESS},
      {"8 bits", {.bits = 8, .levels = 2}, &tables, HT2_ERR_INVALID},
      {"3 bits", {.bits = 3}, &tables, HT2_ERR_INVALID},
      {"one level", {.levels = 1}, &tables, HT2_ERR_INVALID},
      {"more levels than bits hold", {.levels = 3}, &tables, HT2_ERR_INVALID},
      {"halftone kind 256", {.mode_flags = kModeCallerDithers}, &tables, HT2_ERR_INVALID},
      {"no component record", {}, nullptr, HT2_ERR_INVALID},
      {"another method's record", {}, &other, HT2_ERR_INVALID},
  };
  for (const Case& c : cases) {
    LcComponent component(c.options, c.block);
    EXPECT_EQ(component.init_result(), c.expected) << c.what;
    if (c.expected != HT2_SUCCESS) {
      EXPECT_EQ(*component.slot(), nullptr) << c.what;
    }
  }
  LcComponent exported({.mode_flags = kModeMatrixExport}, &tables);
  EXPECT_EQ(exported.work().lines_per_band, -1);
}

TEST(LcInitTest, ToneCurveCarriesTheWeightSumsFractionBits) {
  struct Case {
    std::vector<int32_t> weights;
    int32_t k;
    int32_t tone_of_10;  // the file's 160
  };
  const Case cases[] = {{{4, 2, 1, 1}, 3, 80}, {{8, 4, 2, 2}, 4, 160}, {{32, 16, 8, 8}, 6, 640}};
  for (const Case& c : cases) {
    const BlockSpec tables = TablesSpec({.weights = c.weights});
    LcComponent component({}, &tables);
    ASSERT_EQ(component.init_result(), HT2_SUCCESS);
    EXPECT_EQ(component.work().k, c.k);
    EXPECT_EQ(component.work().tone[10], c.tone_of_10);
  }
}

// Four pixels of 100 on the linear curve, weights 8, 4, 2, 2 (k = 4), no
// noise or shift, two levels (a dot from 128, value 255). Left to right:
//   x0: V 100, no dot, err 100: E[-2] = 200, a 200, b 400, carry 800
//   x1: V (1600 + 800) >> 4 = 150, dot, err -105: E[-1] = -210 + 200 = -10,
//       a = 400 - 210 = 190, b -420, carry -840
//   x2: v 760, V 47, no dot, err 47: E[0] = 94 + 190 = 284, a -326, b 188,
//       carry 376; its fraction 8 goes to the pixel two on
//   x3: v 1976, V 123, no dot, err 123: E[1] = 246 - 326 = -80, a 434,
//       b 492, carry 984
//   end: E[2] = 246 + 434 = 680, E[3] = 4 x 123 + 492 = 984, E[4] = 984.
TEST(LcKernelTest, HandWorkedLineInBothDirections) {
  const BlockSpec tables = TablesSpec({});
  const std::vector<int16_t> expected = {200, -10, 284, -80, 680, 984, 984};
  for (int32_t component_index : {0, 1, 2, 3}) {
    LcComponent component({.component = component_index}, &tables);
    ASSERT_EQ(component.init_result(), HT2_SUCCESS);
    const uint8_t in[4] = {100, 100, 100, 100};
    uint8_t out[1] = {0x0F};
    ASSERT_EQ(component.Line(in, out, 4, 0, 1), HT2_SUCCESS);  // odd: left to right
    EXPECT_EQ(out[0], 0x4F) << component_index;
    for (int32_t x = -2; x <= 4; ++x) EXPECT_EQ(component.Error(x), expected[size_t(x + 2)]) << x;
  }
  // Even lines run right to left: the mirror image, at columns 4 .. 7.
  LcComponent component({}, &tables);
  const uint8_t in[4] = {100, 100, 100, 100};
  uint8_t out[1] = {0xF0};
  ASSERT_EQ(component.Line(in, out, 4, 4, 0), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0xF2);
  for (int32_t x = -2; x <= 4; ++x) EXPECT_EQ(component.Error(7 - x), expected[size_t(x + 2)]) << x;
}

TEST(LcKernelTest, ZeroInputPassesItsWholeValueOn) {
  const BlockSpec tables = TablesSpec({});
  LcComponent component({}, &tables);
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  component.work().last_line = 1;
  component.Error(1) = 4000;  // V 250: would print
  const uint8_t in[1] = {0};
  uint8_t out[1] = {0xFF};
  ASSERT_EQ(component.Line(in, out, 1, 1, 2), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0xBF);
  // err 250 right to left: E[3] = 500, then E[2] = 500 + 500, E[1] =
  // 4 x 250 + 1000, E[0] = the carry 2000.
  EXPECT_EQ(component.Error(3), 500);
  EXPECT_EQ(component.Error(2), 1000);
  EXPECT_EQ(component.Error(1), 2000);
  EXPECT_EQ(component.Error(0), 2000);
}

TEST(LcKernelTest, NoiseTilesByColumnInBothDirections) {
  // Noise 100 at noise column 2 only: column 12 (V 200) loses its dot.
  LcTables t;
  t.noise = {0, 0, 100, 0, 0};
  const BlockSpec tables = TablesSpec(t);
  const BlockSpec flat = TablesSpec({});
  for (int32_t line : {0, 3}) {
    for (const BlockSpec* block : {&tables, &flat}) {
      LcComponent component({}, block);
      ASSERT_EQ(component.init_result(), HT2_SUCCESS);
      const uint8_t in[1] = {200};
      uint8_t out[2] = {0, 0};
      ASSERT_EQ(component.Line(in, out, 1, 12, line), HT2_SUCCESS);
      EXPECT_EQ(out[1], block == &tables ? 0x00 : 0x08) << line;
    }
  }
  // A threshold shift moves the boundary as the noise does.
  const BlockSpec shifted = TablesSpec({.shift = 100});
  LcComponent component({}, &shifted);
  const uint8_t in[1] = {227};
  uint8_t out[1] = {0};
  ASSERT_EQ(component.Line(in, out, 1, 0, 1), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0x00);  // 227 - 100 < 128
  const uint8_t above[1] = {228};
  ASSERT_EQ(component.Line(above, out, 1, 0, 3), HT2_SUCCESS);  // line jump: error cleared
  EXPECT_EQ(out[0], 0x80);
}

// A parameter file whose sums leave the level table: a dark line whose
// V - D is 1700 and more. Held to the table's end every pixel prints; a
// wrapped index would fall on level 0 and print nothing. With weights
// summing to 256 the error line's entries pass 16 bits and must saturate
// rather than flip sign.
TEST(LcKernelTest, SumsPastTheTableHoldToItsEnds) {
  struct Case {
    std::vector<int32_t> weights;
  };
  const Case cases[] = {{{8, 4, 2, 2}}, {{128, 64, 32, 32}}};
  for (const Case& c : cases) {
    const BlockSpec tables = TablesSpec({.weights = c.weights});
    LcComponent component({.max_line_width = 16}, &tables, std::vector<int32_t>(256, 1700 * 16));
    ASSERT_EQ(component.init_result(), HT2_SUCCESS);
    const std::vector<uint8_t> in(16, 255);
    uint8_t out[2] = {};
    ASSERT_EQ(component.Line(in.data(), out, 16, 0, 1), HT2_SUCCESS);
    EXPECT_EQ(out[0], 0xFF) << c.weights[0];
    EXPECT_EQ(out[1], 0xFF) << c.weights[0];
    for (int32_t x = -2; x <= 16; ++x) EXPECT_GT(component.Error(x), 0) << c.weights[0] << " column " << x;
  }
}

TEST(LcKernelTest, DoubleResolutionCodes) {
  const BlockSpec tables = TablesSpec({});
  struct Case {
    uint32_t flags;
    uint8_t input;
    uint8_t expected;
  };
  const Case cases[] = {{1, 127, 0x00}, {1, 128, 0x80}, {1, 255, 0x80}, {0, 63, 0x00},
                        {0, 64, 0x80},  {0, 191, 0x80}, {0, 192, 0xC0}};
  for (const Case& c : cases) {
    LcComponent component({.bits = 2, .levels = 3, .mode_flags = c.flags, .double_resolution = true}, &tables);
    ASSERT_EQ(component.init_result(), HT2_SUCCESS);
    const uint8_t in[1] = {c.input};
    uint8_t out[1] = {0};
    ASSERT_EQ(component.Line(in, out, 1, 0, 1), HT2_SUCCESS);
    EXPECT_EQ(out[0], c.expected) << c.flags << " " << int(c.input);
  }
}

TEST(LcBinaryTest, BandRuleAndRefusals) {
  const BlockSpec tables = TablesSpec({});
  LcComponent component({.max_line_width = 16, .lines_per_band = 4}, &tables);
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  const uint8_t in[4] = {100, 100, 100, 100};
  uint8_t out[2] = {};
  ASSERT_EQ(component.Line(in, out, 4, 0, 3), HT2_SUCCESS);
  ASSERT_EQ(component.Error(-2), 200);
  // The band's last line to line 0 keeps the error; a jump clears it.
  ASSERT_EQ(component.Line(in, out, 0, 0, 0), HT2_SUCCESS);
  EXPECT_EQ(component.Error(-2), 200);
  ASSERT_EQ(component.Line(in, out, 0, 0, 2), HT2_SUCCESS);
  EXPECT_EQ(component.Error(-2), 0);

  EXPECT_EQ(component.Line(in, out, 17, 0, 3), HT2_ERR_INVALID);
  EXPECT_EQ(component.Line(in, out, 4, -1, 3), HT2_ERR_INVALID);
  void* empty = nullptr;
  EXPECT_EQ(LcBinary(in, out, 1, 0, 0, 1, &empty), HT2_ERR_INVALID);
}

}  // namespace
}  // namespace trsm::htone
