// Error diffusion with modulated threshold (method 4): init's accepted and
// refused set-ups, a hand-worked line, zero input bytes, noise tiling, the
// shift by the last codes, and the clamping of sums outside the tables.
#include "../ed_modulated.h"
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

struct ModTables {
  int32_t noise_width = 5;
  std::vector<int32_t> noise = std::vector<int32_t>(5, 0);
  std::vector<int32_t> shifts = std::vector<int32_t>(256, 0);
  int32_t noise_switch = 1;  // 0 adds noise
};

BlockSpec TablesSpec(const ModTables& t) {
  const uint32_t count = uint32_t(t.noise.size());
  BlockSpec noise = BlockSpec::Named("HTNOISE000");
  noise.Add(EntrySpec::Immediate(t.noise_width))
      .Add(EntrySpec::Immediate(int32_t(count) / t.noise_width))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Words(count | 0x44000000u, t.noise));
  BlockSpec shifts = BlockSpec::Named("HTTHRESHOLD000");
  shifts.Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Words(kType256Words, t.shifts))
      .Add(EntrySpec::Words(kType256Words, t.shifts));
  BlockSpec switches = BlockSpec::Named("HTERRISZERO000");
  switches.Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Words(kType256Words, Ramp(256, t.noise_switch, 0)))
      .Add(EntrySpec::Words(kType256Words, Ramp(256, t.noise_switch, 0)));
  BlockSpec tables = BlockSpec::Named("HTMDTBL000");
  tables.Add(EntrySpec::Nested(noise)).Add(EntrySpec::Nested(shifts)).Add(EntrySpec::Nested(switches));
  return tables;
}

using ModComponent = testing::TableMethodComponent<ModWork, ModInit, ModBinary, ModRelease, 4>;

TEST(ModInitTest, AcceptedAndRefusedSetUps) {
  const BlockSpec tables = TablesSpec({});
  const BlockSpec other = testing::CoefficientTablesSpec();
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
      {"one level", {.levels = 1}, &tables, HT2_ERR_INVALID},
      {"more levels than bits hold", {.levels = 3}, &tables, HT2_ERR_INVALID},
      {"halftone kind 256", {.mode_flags = kModeCallerDithers}, &tables, HT2_ERR_INVALID},
      {"no component record", {}, nullptr, HT2_ERR_INVALID},
      {"another method's record", {}, &other, HT2_ERR_INVALID},
  };
  for (const Case& c : cases) {
    ModComponent component(c.options, c.block);
    EXPECT_EQ(component.init_result(), c.expected) << c.what;
    if (c.expected != HT2_SUCCESS) {
      EXPECT_EQ(*component.slot(), nullptr) << c.what;
    }
  }
}

TEST(ModInitTest, UniformLevelsFollowThePoints) {
  // Five levels: boundaries 32, 96, 159, 223; values 0, 64, 128, 191, 255.
  HtLevelEntry table[kLevelEntries];
  BuildUniformLevels(5, 4, table);
  const struct {
    int32_t a;
    uint8_t code;
    int16_t value;
  } cases[] = {{-384, 0x00, 0}, {-1, 0x00, 0},    {31, 0x00, 0},     {32, 0x11, 64},   {95, 0x11, 64},
               {96, 0x22, 128}, {158, 0x22, 128}, {159, 0x33, 191}, {223, 0x44, 255}, {639, 0x44, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(table[c.a & kLevelIndexMask].code, c.code) << c.a;
    EXPECT_EQ(table[c.a & kLevelIndexMask].value, c.value) << c.a;
  }
  BuildUniformLevels(2, 1, table);
  EXPECT_EQ(table[127].code, 0x00);
  EXPECT_EQ(table[128].code, 0xFF);
  EXPECT_EQ(table[128].value, 255);
}

// Component 0 runs line 2 left to right. Inputs 101, 100 on the linear
// curve, no shift or noise, two levels:
//   x0: V 101, no dot, err 101: E[-2] = 101, a = 303 & ~1 = 302, b 505,
//       carry 707
//   x1: v 2307, V 144, dot, err -111: E[-1] = -111 + 302 = 191,
//       a = -334 + 505 = 171, b -555, carry -777
//   end: E[0] = -111 + 171 = 60, E[1] = -334 - 111 - 555 = -1000, E[2] = -777.
TEST(ModKernelTest, HandWorkedLine) {
  const BlockSpec tables = TablesSpec({});
  ModComponent component({}, &tables);
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  const uint8_t in[2] = {101, 100};
  uint8_t out[1] = {0x3F};
  ASSERT_EQ(component.Line(in, out, 2, 0, 2), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0x7F);
  const int16_t expected[] = {101, 191, 60, -1000, -777};
  for (int32_t x = -2; x <= 2; ++x) EXPECT_EQ(component.Error(x), expected[x + 2]) << x;
}

TEST(ModKernelTest, ZeroInputNeverPrintsAndPassesItsValueOn) {
  const BlockSpec tables = TablesSpec({});
  ModComponent component({}, &tables);
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  component.Error(0) = 4000;  // V 250
  const uint8_t in[1] = {0};
  uint8_t out[1] = {0};
  ASSERT_EQ(component.Line(in, out, 1, 0, 1), HT2_SUCCESS);  // line 1 keeps line 0's error; right to left
  EXPECT_EQ(out[0], 0x00);
  // err 250: E[2] = 250, then E[1] = 250 + 750, E[0] = 750 + 250 + 1250,
  // E[-1] = 1750.
  EXPECT_EQ(component.Error(2), 250);
  EXPECT_EQ(component.Error(1), 1000);
  EXPECT_EQ(component.Error(0), 2250);
  EXPECT_EQ(component.Error(-1), 1750);
}

TEST(ModKernelTest, NoiseTilesByColumnInBothDirections) {
  ModTables t;
  t.noise = {0, 0, 100, 0, 0};
  t.noise_switch = 0;
  const BlockSpec noisy = TablesSpec(t);
  const BlockSpec flat = TablesSpec({});
  for (int32_t line : {0, 2}) {  // right to left, left to right
    for (const BlockSpec* block : {&noisy, &flat}) {
      ModComponent component({}, block);
      ASSERT_EQ(component.init_result(), HT2_SUCCESS);
      const uint8_t in[1] = {200};
      uint8_t out[1] = {0};
      ASSERT_EQ(component.Line(in, out, 1, 7, line), HT2_SUCCESS);
      EXPECT_EQ(out[0], block == &noisy ? 0x00 : 0x01) << line;
    }
  }
}

TEST(ModKernelTest, ShiftFollowsTheLastCodes) {
  // Every history but the empty one raises the threshold by 100. x0 prints
  // (V 200); x1 has V (3200 - 385) >> 4 = 175, less 100: no dot.
  ModTables t;
  t.shifts.assign(256, 100);
  t.shifts[0] = 0;
  const BlockSpec tables = TablesSpec(t);
  ModComponent component({}, &tables);
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  const uint8_t in[2] = {200, 200};
  uint8_t out[1] = {0};
  ASSERT_EQ(component.Line(in, out, 2, 0, 2), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0x80);
}

TEST(ModKernelTest, SumsOutsideTheTablesAreClamped) {
  // An error line value far past the tables: V 2000 is held to 639 (top
  // level), the error 2000 - 255 to 255, whose multiples go on.
  const BlockSpec tables = TablesSpec({});
  ModComponent component({}, &tables);
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  component.Error(0) = 32000;
  const uint8_t in[1] = {1};
  uint8_t out[1] = {0};
  ASSERT_EQ(component.Line(in, out, 1, 0, 1), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(component.Error(-1), 7 * 255);
}

TEST(ModBinaryTest, Refusals) {
  const BlockSpec tables = TablesSpec({});
  ModComponent component({.max_line_width = 16}, &tables);
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  uint8_t in[20] = {}, out[4] = {};
  EXPECT_EQ(component.Line(in, out, 17, 0, 0), HT2_ERR_INVALID);
  EXPECT_EQ(component.Line(in, out, 1, -1, 0), HT2_ERR_INVALID);
  void* empty = nullptr;
  EXPECT_EQ(ModBinary(in, out, 1, 0, 0, 1, &empty), HT2_ERR_INVALID);
}

}  // namespace
}  // namespace trsm::htone
