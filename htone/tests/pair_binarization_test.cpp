// Light and dark ink pairs binarized together (method 6): the pair's
// accepted and refused set-ups, hand-worked lines in both directions, the
// separation shift, the line call's ranges and refusals, and the method
// reached through HT2InitComponent and HT2BinaryComponent.
#include "../pair_binarization.h"
#include "../reference/plain_pair_binarization.h"
#include "ed_fixture.h"
#include "htone_database.h"

#include <htone/htone.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace trsm::htone {
namespace {

using testing::Build;
using testing::Built;
using testing::PutCode;
using testing::Ramp;

// Grid cells (i0 for the first ink, i1 for the second), codes of the first
// and second ink: the dark ink takes over as both values rise.
//   i1 = 0: (0,0) (0,1) (1,0)
//   i1 = 1: (0,1) (1,0) (1,1)
//   i1 = 2: (1,0) (1,1) (1,1)
const std::vector<int32_t> kCodes = {0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1};

struct PairTables {
  int kind = 0;
  int32_t value = 0;                      // kind 1: 0 with a grid and separation shifts, 1 without
  std::vector<int32_t> pair = {0, 4};
  bool word_noise = false;
  std::vector<int32_t> noise = std::vector<int32_t>(4, 0);  // 2 x 2
  std::vector<int32_t> weights = {8, 4, 2, 2};              // k = 4
  std::vector<int32_t> thresholds = {-128, 0, 128, 255, 383};
  std::vector<int32_t> codes = kCodes;
  int32_t separation_n = 2;
  std::vector<int32_t> separation = std::vector<int32_t>(512, 0);
};

BlockSpec PairSpec(const PairTables& t) {
  BlockSpec noise = BlockSpec::Named("HTNOISE000");
  const uint32_t cells = uint32_t(t.noise.size());
  noise.Add(EntrySpec::Immediate(2)).Add(EntrySpec::Immediate(int32_t(cells / 2))).Add(EntrySpec::Immediate(0));
  noise.Add(t.word_noise ? EntrySpec::Words(cells | 0x44000000u, t.noise) : EntrySpec::Bytes(cells | 0x40000000u, t.noise));
  BlockSpec grid = BlockSpec::Named("HTBINGRID000");
  grid.Add(EntrySpec::Immediate(2))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(2, {3, 3}))
      .Add(EntrySpec::Words(ArrayTypeWord(2, true, 6), {0, 128, 255, 0, 128, 255}))
      .Add(EntrySpec::Bytes(uint32_t(t.codes.size()), t.codes));
  BlockSpec shifts = BlockSpec::Named("HTTHRESHOLD002");
  shifts.Add(EntrySpec::Immediate(t.separation_n))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(0x40000000u | uint32_t(t.separation_n * 256),
                            std::vector<int32_t>(t.separation.begin(), t.separation.begin() + t.separation_n * 256)));

  BlockSpec s = BlockSpec::Named(t.kind == 0 ? "HTEDSEPTBL000" : "HTEDSEPTBL001");
  s.Add(EntrySpec::Bytes(uint32_t(t.pair.size()), t.pair));
  if (t.kind == 1) s.Add(EntrySpec::Immediate(t.value));
  s.Add(EntrySpec::Nested(noise)).Add(EntrySpec::Nested(testing::CoefficientSpec(t.weights)));
  if (t.kind == 0) s.Add(EntrySpec::Nested(testing::ThresholdShiftSpec()));
  s.Add(EntrySpec::Nested(testing::ThresholdsAndErrorsSpec(t.thresholds)));
  if (t.kind == 1 && t.value == 0) s.Add(EntrySpec::Nested(shifts));
  if (t.kind == 0 || t.value == 0) s.Add(EntrySpec::Nested(grid));
  return s;
}

struct PairOptions {
  int32_t component_count = 6;
  int32_t bits = 1;
  int32_t levels = 2;
  int32_t second_bits = 1;
  uint32_t mode_flags = 0;
  int32_t output_resolution_x = 600;
  int32_t output_resolution_y = 600;
  int32_t max_line_width = 32;
  int32_t lines_per_band = 0;
  int32_t curve_maximum = kToneScaleMax;
  bool first_block = true;
  bool second_block = true;
};

// The pair's two components set up through their component inits, the
// first ink's block and the second's as given (the same tables unless a
// test passes other ones).
class PairComponents {
 public:
  PairComponents(const PairOptions& o, const BlockSpec& first, const BlockSpec* second = nullptr)
      : main_(MainBlock(o.curve_maximum)), first_(Build(first)), second_(Build(second ? *second : first)) {
    common_.component_count = o.component_count;
    common_.input_resolution_x = common_.input_resolution_y = 600;
    common_.output_resolution_x = o.output_resolution_x;
    common_.output_resolution_y = o.output_resolution_y;
    common_.input_bits = 8;
    common_.max_line_width = o.max_line_width;
    common_.lines_per_band = o.lines_per_band;
    common_.constant_minus_128 = -128;
    common_.main_block = main_.bytes.data();
    for (HtComponentMode& mode : modes_) mode = {0, o.bits, o.levels, o.mode_flags, nullptr};
    modes_[4].output_bits = o.second_bits;
    if (o.first_block) modes_[0].component_block = first_.bytes.data();
    if (o.second_block) modes_[4].component_block = second_.bytes.data();
  }
  ~PairComponents() {
    PairRelease(&work_[0]);
    PairRelease(&work_[1]);
  }
  PairComponents(const PairComponents&) = delete;
  PairComponents& operator=(const PairComponents&) = delete;

  int InitFirst() { return PairComponentInit(0, &common_, modes_, &work_[0]); }
  int InitSecond() { return PairComponentInit(4, &common_, modes_, &work_[1]); }
  int Init(int32_t component, void** slot) { return PairComponentInit(component, &common_, modes_, slot); }
  PairWork& work() { return *static_cast<PairWork*>(work_[0]); }
  void** first_slot() { return &work_[0]; }
  void** second_slot() { return &work_[1]; }

  // Columns [start, end) of both inks, planes one byte per pixel; the
  // processed range comes back in the ranges.
  int Line(const uint8_t* f, uint8_t* out_f, const uint8_t* s, uint8_t* out_s, int32_t (&starts)[8],
           int32_t (&ends)[8], int32_t line, void** slot = nullptr) {
    const uint8_t* in[8] = {f, nullptr, nullptr, nullptr, s};
    uint8_t* out[8] = {out_f, nullptr, nullptr, nullptr, out_s};
    return PairComponentBinary(in, out, ends, starts, line, 1, slot ? slot : &work_[0]);
  }
  int16_t Error(int ink, int32_t column) { return work().inks[ink].errors[column]; }

 private:
  static Built MainBlock(int32_t maximum) {
    BlockSpec set = BlockSpec::Named("HTTCS000");
    set.Add(EntrySpec::Immediate(8));
    for (int32_t c = 0; c < 8; ++c) set.Add(EntrySpec::Nested(testing::ToneCurveSpec(c, maximum)));
    return Build(set);
  }

  Built main_;
  Built first_;
  Built second_;
  HtCommonSetup common_{};
  HtComponentMode modes_[kComponents]{};
  void* work_[2] = {nullptr, nullptr};
};

TEST(PairInitTest, AcceptedAndRefusedSetUps) {
  struct Case {
    const char* what;
    PairTables tables;
    PairOptions options;
    int expected;
  };
  PairTables words;
  words.word_noise = true;
  PairTables no_grid;
  no_grid.kind = 1;
  no_grid.value = 1;
  PairTables three_shift_rows;
  three_shift_rows.kind = 1;
  three_shift_rows.separation_n = 3;
  three_shift_rows.separation.resize(768, 0);
  PairTables level_two = {};
  level_two.codes[17] = 2;  // a level the two reconstruction values do not have
  PairTables heavy;
  heavy.weights = {64, 32, 16, 16};  // 2^7
  PairTables reversed;
  reversed.pair = {4, 0};
  reversed.kind = 1;
  const Case cases[] = {
      {"first layout", {}, {}, HT2_SUCCESS},
      {"second layout with separation shifts", {.kind = 1}, {}, HT2_SUCCESS},
      {"2 bits, 4 levels", {}, {.bits = 2, .levels = 4, .second_bits = 2}, HT2_SUCCESS},
      {"4 bits", {}, {.bits = 4, .levels = 2, .second_bits = 4}, HT2_SUCCESS},
      {"double resolution, 3 levels", {}, {.bits = 2, .levels = 3, .second_bits = 2, .output_resolution_x = 1200},
       HT2_SUCCESS},
      {"double resolution variant, 2 levels",
       {}, {.bits = 2, .levels = 2, .second_bits = 2, .mode_flags = 1, .output_resolution_x = 1200}, HT2_SUCCESS},
      {"matrix export", {}, {.mode_flags = kModeMatrixExport}, HT2_SUCCESS},
      {"16-bit noise", words, {}, HT2_ERR_INVALID},
      {"second layout without a grid", no_grid, {}, HT2_ERR_INVALID},
      {"separation shifts of three rows", three_shift_rows, {}, HT2_ERR_INVALID},
      {"a grid code without its reconstruction value", level_two, {.bits = 2, .levels = 3, .second_bits = 2},
       HT2_ERR_INVALID},
      {"weights summing to 128", heavy, {}, HT2_ERR_INVALID},
      {"second ink beyond the job's components", {}, {.component_count = 4}, HT2_ERR_INVALID},
      {"single component that is not black", {}, {.component_count = 1}, HT2_ERR_INVALID},
      {"component count 9", {}, {.component_count = 9}, HT2_ERR_INVALID},
      {"inks of different depths", {}, {.second_bits = 2}, HT2_ERR_INVALID},
      {"8 bits", {}, {.bits = 8, .levels = 2, .second_bits = 8}, HT2_ERR_INVALID},
      {"more levels than bits hold", {}, {.levels = 3}, HT2_ERR_INVALID},
      {"one level", {}, {.levels = 1}, HT2_ERR_INVALID},
      {"halftone kind 256", {}, {.mode_flags = kModeCallerDithers}, HT2_ERR_INVALID},
      {"vertical resolutions differ", {}, {.output_resolution_y = 1200}, HT2_ERR_INVALID},
      {"double resolution at 1 bit", {}, {.output_resolution_x = 1200}, HT2_ERR_INVALID},
      {"variant flag at single resolution", {}, {.mode_flags = 1}, HT2_ERR_INVALID},
      {"curve maximum not 255 x 2^q", {}, {.curve_maximum = 4000}, HT2_ERR_INVALID},
      {"curve maximum 255 x 2^6", {}, {.curve_maximum = 16320}, HT2_ERR_INVALID},
      {"first ink without a table", {}, {.first_block = false}, HT2_ERR_NOMEM},
      {"second ink without a table", {}, {.second_block = false}, HT2_ERR_NOMEM},
  };
  for (const Case& c : cases) {
    PairComponents pair(c.options, PairSpec(c.tables));
    EXPECT_EQ(pair.InitFirst(), c.expected) << c.what;
    if (c.expected != HT2_SUCCESS) {
      EXPECT_EQ(*pair.first_slot(), nullptr) << c.what;
    }
  }
  // A first component named second by its table is the follower; one that
  // the table does not name is refused.
  PairComponents swapped({}, PairSpec(reversed));
  EXPECT_EQ(swapped.InitFirst(), HT2_SUCCESS);
  EXPECT_EQ(static_cast<PairWork*>(*swapped.first_slot())->marker, kPairFollower);
  PairComponents unnamed({}, PairSpec({.pair = {1, 5}}));
  EXPECT_EQ(unnamed.InitFirst(), HT2_ERR_INVALID);
  EXPECT_EQ(*unnamed.first_slot(), nullptr);
  // Another method's table.
  PairComponents other({}, testing::CoefficientTablesSpec());
  EXPECT_EQ(other.InitFirst(), HT2_ERR_INVALID);
}

TEST(PairInitTest, WorkBlockHoldsBothInksTables) {
  PairComponents pair({.bits = 2, .levels = 3, .second_bits = 2}, PairSpec({.kind = 1}));
  ASSERT_EQ(pair.InitFirst(), HT2_SUCCESS);
  // The follower needs no table of its own beyond the pair's name.
  ASSERT_EQ(pair.InitSecond(), HT2_SUCCESS);
  PairWork& work = pair.work();
  EXPECT_EQ(work.marker, kPairRecord);
  EXPECT_EQ(work.inks[0].component, 0);
  EXPECT_EQ(work.inks[1].component, 4);
  // k = 4 from the weights, q = 4 from the 4080 curve: t = 4, no error shift.
  EXPECT_EQ(work.inks[0].fraction_bits, 4);
  EXPECT_EQ(work.inks[0].error_shift, 0);
  EXPECT_EQ(work.inks[1].tone[10], 160);
  // Points 0, 128, 255: ties go to the upper point.
  const int nearest[][2] = {{-128, 0}, {-1, 0}, {0, 0}, {63, 0}, {64, 1}, {191, 1}, {192, 2}, {383, 2}};
  for (const auto& [value, index] : nearest) EXPECT_EQ(work.inks[0].nearest[value + 128], index) << value;
  // Codes replicated into every 2-bit slot; the clamp of the values.
  EXPECT_EQ(work.grid_codes[3], 0x55);
  EXPECT_EQ(work.inks[1].clamp_low, 0);
  EXPECT_EQ(work.inks[1].clamp_high, 511);
  EXPECT_EQ(work.lines_per_band, 0);
  EXPECT_EQ(work.bytes_per_pixel, -128);
}

TEST(PairInitTest, CurvesOfFewerFractionBitsAreCarriedToTwo) {
  // A curve up to 510 (q = 1) with weights of sum 2 (k = 1): t = 2, the
  // curve doubled, errors shifted by 1.
  PairTables t;
  t.weights = {1, 1, 0, 0};
  PairComponents pair({.curve_maximum = 510}, PairSpec(t));
  ASSERT_EQ(pair.InitFirst(), HT2_SUCCESS);
  EXPECT_EQ(pair.work().inks[0].fraction_bits, 2);
  EXPECT_EQ(pair.work().inks[0].error_shift, 1);
  EXPECT_EQ(pair.work().inks[0].tone[10], 320);
}

// Linear curves (u = 16 x input, t = 4), weights 8, 4, 2, 2, no noise, no
// separation, reconstruction values 0 and 255, grid points 0, 128, 255 on
// both axes: an ink's grid index is 0 below 64, 1 from 64, 2 from 192.
// Line 2 of component 0 runs left to right over columns 0..2:
//   x0: f 200 (V 200, index 2), s 100 (V 100, index 1): cell (2,1) = (1,1).
//       err f -55: E_f[-2] = -110, a -110, b -220, carry -440.
//       err s -155: E_s[-2] = -310, a -310, b -620, carry -1240.
//   x1: f 0: v = -440, V -28, fraction 8; s: v = 1600 - 1240 = 360, V 22,
//       fraction 8; cell (0,0) = (0,0).
//       err f -28: E_f[-1] = -56 - 110 = -166, a -276, b -112, carry -224.
//       err s 22: E_s[-1] = 44 - 310 = -266, a -576, b 88, carry 176.
//   x2: f: v = 1920 - 224 = 1696, V 106 (index 1); s 0: v = 176, V 11
//       (index 0); cell (1,0) = (0,1), but s's zero input prints nothing
//       and its error is taken against 0.
//       err f 106: E_f[0] = 212 - 276 = -64, a 100, b 424, carry 848.
//       err s 11: E_s[0] = 22 - 576 = -554, a 110, b 44, carry 88.
//   end: E_f[1] = 212 + 100 = 312, E_f[2] = 424 + 424 = 848, E_f[3] = 848;
//        E_s[1] = 22 + 110 = 132, E_s[2] = 44 + 44 = 88, E_s[3] = 88.
TEST(PairKernelTest, HandWorkedLineInBothDirections) {
  const std::vector<int16_t> expected_f = {-110, -166, -64, 312, 848, 848};
  const std::vector<int16_t> expected_s = {-310, -266, -554, 132, 88, 88};
  {
    PairComponents pair({}, PairSpec({}));
    ASSERT_EQ(pair.InitFirst(), HT2_SUCCESS);
    const uint8_t f[3] = {200, 0, 120}, s[3] = {100, 100, 0};
    uint8_t out_f[1] = {0x1F}, out_s[1] = {0x0F};
    int32_t starts[8] = {0, 0, 0, 0, 0}, ends[8] = {3, 0, 0, 0, 3};
    ASSERT_EQ(pair.Line(f, out_f, s, out_s, starts, ends, 2), HT2_SUCCESS);
    EXPECT_EQ(out_f[0], 0x9F);
    EXPECT_EQ(out_s[0], 0x8F);
    for (int32_t x = -2; x <= 3; ++x) {
      EXPECT_EQ(pair.Error(0, x), expected_f[size_t(x + 2)]) << x;
      EXPECT_EQ(pair.Error(1, x), expected_s[size_t(x + 2)]) << x;
    }
  }
  // Line 0 runs right to left: the mirror image over columns 5..7.
  PairComponents pair({}, PairSpec({}));
  ASSERT_EQ(pair.InitFirst(), HT2_SUCCESS);
  const uint8_t f[8] = {0, 0, 0, 0, 0, 120, 0, 200}, s[8] = {0, 0, 0, 0, 0, 0, 100, 100};
  uint8_t out_f[1] = {0xF8}, out_s[1] = {0xF0};
  int32_t starts[8] = {5, 0, 0, 0, 5}, ends[8] = {8, 0, 0, 0, 8};
  ASSERT_EQ(pair.Line(f, out_f, s, out_s, starts, ends, 0), HT2_SUCCESS);
  EXPECT_EQ(out_f[0], 0xF9);
  EXPECT_EQ(out_s[0], 0xF1);
  for (int32_t x = -2; x <= 3; ++x) {
    EXPECT_EQ(pair.Error(0, 7 - x), expected_f[size_t(x + 2)]) << x;
    EXPECT_EQ(pair.Error(1, 7 - x), expected_s[size_t(x + 2)]) << x;
  }
}

TEST(PairKernelTest, SeparationShiftFollowsTheCombinedDensity) {
  // f 100 and s 50 make a density of (1600 + 800) >> 4 = 150; a shift of 40
  // there moves f to 60 (index 0) and s to 10: no dot. Without it f stays
  // at index 1 and cell (1,0) gives s a dot; s 51 (density 151) misses the
  // shift.
  PairTables t;
  t.kind = 1;
  t.separation[150] = 40;
  struct Case {
    bool shifted_table;
    uint8_t s;
    uint8_t expected_s;
  };
  for (const Case& c : {Case{true, 50, 0x00}, Case{false, 50, 0x80}, Case{true, 51, 0x80}}) {
    PairComponents pair({}, PairSpec(c.shifted_table ? t : PairTables{.kind = 1}));
    ASSERT_EQ(pair.InitFirst(), HT2_SUCCESS);
    const uint8_t f[1] = {100}, s[1] = {c.s};
    uint8_t out_f[1] = {0}, out_s[1] = {0};
    int32_t starts[8] = {}, ends[8] = {1, 0, 0, 0, 1};
    ASSERT_EQ(pair.Line(f, out_f, s, out_s, starts, ends, 2), HT2_SUCCESS);
    EXPECT_EQ(out_f[0], 0x00);
    EXPECT_EQ(out_s[0], c.expected_s) << c.shifted_table << " " << int(c.s);
  }
}

TEST(PairBinaryTest, UnionOfRangesAndRefusals) {
  PairComponents pair({}, PairSpec({}));
  ASSERT_EQ(pair.InitFirst(), HT2_SUCCESS);
  ASSERT_EQ(pair.InitSecond(), HT2_SUCCESS);
  std::vector<uint8_t> f(32, 255), s(32, 255);
  uint8_t out_f[4] = {}, out_s[4] = {};
  // [2, 10) and [5, 20) are both processed over [2, 20). Full inks sit in
  // the grid's corner cell, which prints both, and leave no error: every
  // column of the union gets a dot in both planes, no other column does.
  int32_t starts[8] = {2, 0, 0, 0, 5}, ends[8] = {10, 0, 0, 0, 20};
  ASSERT_EQ(pair.Line(f.data(), out_f, s.data(), out_s, starts, ends, 1), HT2_SUCCESS);
  EXPECT_EQ(starts[0], 2);
  EXPECT_EQ(starts[4], 2);
  EXPECT_EQ(ends[0], 20);
  EXPECT_EQ(ends[4], 20);
  const uint8_t expected[4] = {0x3F, 0xFF, 0xF0, 0x00};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out_f[i], expected[i]) << i;
    EXPECT_EQ(out_s[i], expected[i]) << i;
  }
  EXPECT_EQ(pair.work().last_line, 1);
  EXPECT_EQ(pair.work().bytes_per_pixel, 1);

  // The follower's line call writes nothing.
  uint8_t untouched[4] = {0xAB, 0xAB, 0xAB, 0xAB};
  int32_t s_starts[8] = {0, 0, 0, 0, 0}, s_ends[8] = {8, 0, 0, 0, 8};
  EXPECT_EQ(pair.Line(f.data(), untouched, s.data(), untouched, s_starts, s_ends, 2, pair.second_slot()),
            HT2_SUCCESS);
  EXPECT_EQ(untouched[0], 0xAB);
  EXPECT_EQ(s_starts[4], 0);

  // A missing line while the other ink has columns is refused before
  // anything is written; so are outputs without inputs and ranges outside
  // the line.
  struct Case {
    const char* what;
    bool f_in, s_in, s_out;
    int32_t s_start, s_end, f_end;
  };
  const Case cases[] = {
      {"second line missing", true, false, false, 0, 0, 8},
      {"first line missing", false, true, true, 0, 8, 0},
      {"output without input", true, false, true, 0, 0, 8},
      {"missing line with a range", true, false, false, 0, 4, 8},
      {"range past the line", true, true, true, 0, 33, 8},
      {"start after end", true, true, true, 6, 5, 8},
      {"negative start", true, true, true, -1, 5, 8},
  };
  for (const Case& c : cases) {
    uint8_t of[4] = {}, os[4] = {};
    int32_t st[8] = {0, 0, 0, 0, c.s_start}, en[8] = {c.f_end, 0, 0, 0, c.s_end};
    EXPECT_EQ(pair.Line(c.f_in ? f.data() : nullptr, c.f_in ? of : nullptr, c.s_in ? s.data() : nullptr,
                        c.s_out ? os : nullptr, st, en, 2),
              HT2_ERR_INVALID)
        << c.what;
    EXPECT_EQ(of[0], 0) << c.what;
    EXPECT_EQ(pair.work().last_line, 1) << c.what;
  }
  // Both lines missing with nothing to do is accepted.
  int32_t st[8] = {}, en[8] = {};
  EXPECT_EQ(pair.Line(nullptr, nullptr, nullptr, nullptr, st, en, 2), HT2_SUCCESS);
  void* empty = nullptr;
  EXPECT_EQ(PairComponentBinary(nullptr, nullptr, nullptr, nullptr, 0, 1, &empty), HT2_ERR_INVALID);
}

TEST(PairBinaryTest, BandRuleClearsBothErrorLines) {
  PairComponents pair({.lines_per_band = 4}, PairSpec({}));
  ASSERT_EQ(pair.InitFirst(), HT2_SUCCESS);
  const uint8_t f[2] = {200, 200}, s[2] = {100, 100};
  uint8_t out_f[1] = {}, out_s[1] = {};
  int32_t starts[8] = {}, ends[8] = {2, 0, 0, 0, 2};
  ASSERT_EQ(pair.Line(f, out_f, s, out_s, starts, ends, 3), HT2_SUCCESS);
  const int16_t f_error = pair.Error(0, 2), s_error = pair.Error(1, 2);
  ASSERT_NE(f_error, 0);
  ASSERT_NE(s_error, 0);
  // The band's last line to line 0 keeps the errors; a jump clears both.
  int32_t none[8] = {};
  ASSERT_EQ(pair.Line(f, out_f, s, out_s, none, none, 0), HT2_SUCCESS);
  EXPECT_EQ(pair.Error(0, 2), f_error);
  ASSERT_EQ(pair.Line(f, out_f, s, out_s, none, none, 2), HT2_SUCCESS);
  EXPECT_EQ(pair.Error(0, 2), 0);
  EXPECT_EQ(pair.Error(1, 2), 0);
}

// ---- Against a pixel-by-pixel kernel ----

// Random tables for both inks of a pair (components 0 and 4) and a kernel
// written column by column from the method's rules, with the holds the
// library adds: grid values to -128 .. 383, the combined density to its 512
// shifts, the average level to 0..255.
struct RandomInk {
  std::vector<int32_t> curve;  // 256 values, maximum field 4080
  int32_t k;
  std::vector<int32_t> weights;     // sets of four summing to 2^k
  std::vector<int32_t> level_sets;  // 256
  int32_t noise_width, noise_height;
  std::vector<int32_t> noise;
  std::vector<int32_t> thresholds;  // 2n + 1, rising
};

struct RandomPair {
  RandomInk inks[2];
  int32_t counts[2];
  std::vector<int32_t> points;  // both axes
  std::vector<int32_t> codes;   // 2 x c0 x c1
  std::vector<int32_t> separation = std::vector<int32_t>(512, 0);
};

std::vector<int32_t> Rising(std::mt19937& rng, size_t count, int32_t first, int32_t max_step) {
  std::vector<int32_t> values(count);
  int32_t v = first;
  for (int32_t& x : values) x = v += 1 + int32_t(rng() % uint32_t(max_step));
  return values;
}

// What the random tables may hold beyond the usual draws.
struct RandomLimits {
  int32_t fixed_k = 0;  // 0: each ink's k is drawn
  int32_t threshold_first = -200;
  int32_t threshold_step = 120;
};

RandomPair MakeRandomPair(std::mt19937& rng, int32_t bits, const RandomLimits& limits) {
  RandomPair p;
  int32_t levels_of_codes = 1 << bits;
  for (RandomInk& ink : p.inks) {
    ink.curve = Rising(rng, 256, -20, 24);
    ink.k = limits.fixed_k != 0 ? limits.fixed_k : 1 + int32_t(rng() % 6);
    const int32_t sets = 1 + int32_t(rng() % 3);
    for (int32_t set = 0; set < sets; ++set) {
      int32_t left = 1 << ink.k;
      for (int w = 0; w < 3; ++w) {
        const int32_t weight = int32_t(rng() % uint32_t(left + 1));
        ink.weights.push_back(weight);
        left -= weight;
      }
      ink.weights.push_back(left);
    }
    for (int level = 0; level < 256; ++level) ink.level_sets.push_back(int32_t(rng() % uint32_t(sets)));
    ink.noise_width = 1 + int32_t(rng() % 6);
    ink.noise_height = 1 + int32_t(rng() % 3);
    for (int32_t i = 0; i < ink.noise_width * ink.noise_height; ++i) ink.noise.push_back(int32_t(rng() % 41) - 20);
    const int32_t n = 2 + int32_t(rng() % 3);
    ink.thresholds = Rising(rng, size_t(2 * n + 1), limits.threshold_first, limits.threshold_step);
    levels_of_codes = std::min(levels_of_codes, n);
  }
  for (int axis = 0; axis < 2; ++axis) {
    p.counts[axis] = 2 + int32_t(rng() % 3);
    const std::vector<int32_t> axis_points = Rising(rng, size_t(p.counts[axis]), -129, 140);
    p.points.insert(p.points.end(), axis_points.begin(), axis_points.end());
  }
  for (int32_t i = 0; i < 2 * p.counts[0] * p.counts[1]; ++i) p.codes.push_back(int32_t(rng() % uint32_t(levels_of_codes)));
  for (int32_t& shift : p.separation) shift = int32_t(rng() % 41) - 20;
  return p;
}

BlockSpec RandomPairSpec(const RandomPair& p, int ink) {
  const RandomInk& r = p.inks[ink];
  BlockSpec noise = BlockSpec::Named("HTNOISE000");
  noise.Add(EntrySpec::Immediate(r.noise_width))
      .Add(EntrySpec::Immediate(r.noise_height))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(uint32_t(r.noise.size()) | 0x40000000u, r.noise));
  BlockSpec coefficients = BlockSpec::Named("HTEDCOF000");
  coefficients.Add(EntrySpec::Immediate(4))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(kType8Bytes, {1, 0, 0, 1, -1, 1, -2, 1}))
      .Add(EntrySpec::Bytes(uint32_t(r.weights.size()), r.weights))
      .Add(EntrySpec::Bytes(256, r.level_sets));
  BlockSpec grid = BlockSpec::Named("HTBINGRID000");
  grid.Add(EntrySpec::Immediate(2))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(2, {p.counts[0], p.counts[1]}))
      .Add(EntrySpec::Words(ArrayTypeWord(2, true, uint32_t(p.points.size())), p.points))
      .Add(EntrySpec::Bytes(uint32_t(p.codes.size()), p.codes));
  BlockSpec shifts = BlockSpec::Named("HTTHRESHOLD002");
  shifts.Add(EntrySpec::Immediate(2)).Add(EntrySpec::Immediate(0)).Add(EntrySpec::Bytes(0x40000200u, p.separation));
  BlockSpec s = BlockSpec::Named("HTEDSEPTBL001");
  s.Add(EntrySpec::Bytes(2, {0, 4}))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Nested(noise))
      .Add(EntrySpec::Nested(coefficients))
      .Add(EntrySpec::Nested(testing::ThresholdsAndErrorsSpec(r.thresholds)))
      .Add(EntrySpec::Nested(shifts))
      .Add(EntrySpec::Nested(grid));
  return s;
}

struct ReferenceInk {
  std::vector<int32_t> tone;
  int32_t t, es;
  std::vector<int32_t> nearest;
  std::vector<int16_t> errors;  // columns -2 .. width + 2
  int16_t* E() { return errors.data() + 2; }
};

std::vector<int32_t> NearestPoints(const int32_t* points, int32_t count) {
  std::vector<int32_t> map(512);
  for (int32_t e = 0; e < 512; ++e) {
    const int32_t x = e - 128;
    int32_t index = 0;
    if (x >= points[count - 1]) {
      index = count - 1;
    } else if (x >= points[0]) {
      int32_t i = 0;
      while (!(points[i] <= x && x < points[i + 1])) ++i;
      index = x - points[i] >= points[i + 1] - x ? i + 1 : i;
    }
    map[size_t(e)] = index;
  }
  return map;
}

void ReferencePairLine(const RandomPair& p, ReferenceInk (&ref)[2], const uint8_t* const (&planes)[2],
                       uint8_t* const (&out)[2], int32_t lo, int32_t hi, int32_t line, int32_t bits, bool l2r,
                       int32_t pixel_step) {
  auto in = [&](int i) { return [&planes, i, pixel_step](int32_t x) { return planes[i][ptrdiff_t(x) * pixel_step]; }; };
  const int behind = l2r ? -2 : 2;
  int32_t carry[2], a[2] = {}, b[2] = {}, f1[2] = {}, f2[2] = {}, previous[2], err[2] = {};
  const int32_t* w[2] = {};
  for (int i = 0; i < 2; ++i) {
    carry[i] = ref[i].E()[l2r ? lo - 1 : hi];
    previous[i] = ref[i].tone[in(i)(l2r ? lo : hi - 1)];
  }
  for (int32_t step = 0; step < hi - lo; ++step) {
    const int32_t x = l2r ? lo + step : hi - 1 - step;
    int32_t u[2], V[2], Q[2];
    for (int i = 0; i < 2; ++i) {
      u[i] = ref[i].tone[in(i)(x)];
      const int32_t v = u[i] + ((ref[i].E()[x] + carry[i]) << ref[i].es) + f2[i];
      f2[i] = f1[i];
      f1[i] = v & ((1 << ref[i].t) - 1);
      V[i] = v >> ref[i].t;
    }
    const int32_t S = p.separation[size_t(std::clamp((u[0] + u[1]) >> ref[0].t, 0, 511))];
    for (int i = 0; i < 2; ++i) {
      const RandomInk& ink = p.inks[i];
      const int32_t level = std::clamp((previous[i] + u[i]) >> (ref[i].t + 1), 0, 255);
      w[i] = &ink.weights[size_t(ink.level_sets[size_t(level)]) * 4];
      previous[i] = u[i];
      const int32_t row = int32_t(uint32_t(line) % uint32_t(ink.noise_height));
      const int32_t n = ink.noise[size_t(row * ink.noise_width + x % ink.noise_width)];
      const int32_t low = std::clamp(ink.thresholds.front() + 128, 0, 511);
      const int32_t high = std::clamp(ink.thresholds.back() + 128, 0, 511);
      Q[i] = std::clamp(V[i] - n - S + 128, low, high);
    }
    const int32_t c = ref[1].nearest[size_t(Q[1])] * p.counts[0] + ref[0].nearest[size_t(Q[0])];
    for (int i = 0; i < 2; ++i) {
      const int32_t code = in(i)(x) != 0 ? p.codes[size_t(2 * c + i)] : 0;
      err[i] = V[i] - p.inks[i].thresholds[size_t(2 * code + 1)];
      ref[i].E()[x + behind] = int16_t(w[i][3] * err[i] + a[i]);
      a[i] = b[i] + w[i][2] * err[i];
      b[i] = w[i][1] * err[i];
      carry[i] = w[i][0] * err[i];
      PutCode(out[i], x, bits, unsigned(code));
    }
  }
  const int32_t last = l2r ? hi - 1 : lo, toward = l2r ? -1 : 1;
  for (int i = 0; i < 2; ++i) {
    ref[i].E()[last + toward] = int16_t(w[i][3] * err[i] + a[i]);
    ref[i].E()[last] = int16_t((w[i][2] + w[i][3]) * err[i] + b[i]);
    ref[i].E()[last - toward] = int16_t(carry[i]);
  }
}

// Stretches of noisy input and of runs of one byte per ink (zero now and
// then), in both inks at once or in the first only, which the kernels walk
// apart.
void FillPlanes(std::mt19937& rng, std::vector<uint8_t> (&planes)[2], int32_t width) {
  for (std::vector<uint8_t>& plane : planes) plane.assign(size_t(width), 0);
  for (int32_t x = 0; x < width;) {
    const int32_t length = std::min(width - x, 1 + int32_t(rng() % 20));
    const unsigned kind = rng() % 3;  // 0: noise, 1: runs in both inks, 2: a run in the first ink
    for (int i = 0; i < 2; ++i) {
      const bool run = kind == 1 || (kind == 2 && i == 0);
      const uint8_t value = rng() % 5 == 0 ? 0 : uint8_t(rng());
      for (int32_t j = x; j < x + length; ++j)
        planes[i][size_t(j)] = run ? value : rng() % 6 == 0 ? 0 : uint8_t(rng());
    }
    x += length;
  }
}

constexpr int32_t kPixelSteps[] = {1, 4, 6, 7};

void CompareWithColumnKernel(uint32_t seed, const RandomLimits& limits) {
  std::mt19937 rng(seed);
  std::mt19937 filler(seed + 1);  // the bytes between pixels, apart from the tables' draws
  constexpr int32_t kWidth = 45;
  for (int round = 0; round < 30; ++round) {
    const int32_t bits = round % 3 == 2 ? 4 : 1 + round % 2;
    const RandomPair p = MakeRandomPair(rng, bits, limits);
    BlockSpec curves = BlockSpec::Named("HTTCS000");
    curves.Add(EntrySpec::Immediate(8));
    for (int32_t c = 0; c < 8; ++c) {
      BlockSpec curve = BlockSpec::Named("HTTRC000");
      curve.Add(EntrySpec::Immediate(c))
          .Add(EntrySpec::Immediate(0))
          .Add(EntrySpec::Immediate(0))
          .Add(EntrySpec::Immediate(kToneScaleMax))
          .Add(EntrySpec::Words(kType256Words, c == 4 ? p.inks[1].curve : p.inks[0].curve));
      curves.Add(EntrySpec::Nested(curve));
    }
    const Built main = Build(curves), first = Build(RandomPairSpec(p, 0)), second = Build(RandomPairSpec(p, 1));
    HtCommonSetup common{};
    common.component_count = 6;
    common.input_resolution_x = common.input_resolution_y = common.output_resolution_x = common.output_resolution_y = 600;
    common.input_bits = 8;
    common.max_line_width = kWidth;
    common.main_block = main.bytes.data();
    HtComponentMode modes[kComponents]{};
    for (HtComponentMode& mode : modes) mode = {0, bits, 2, 0, nullptr};
    modes[0].component_block = first.bytes.data();
    modes[4].component_block = second.bytes.data();
    void* slot = nullptr;
    ASSERT_EQ(PairComponentInit(0, &common, modes, &slot), HT2_SUCCESS) << "round " << round;
    PairWork& work = *static_cast<PairWork*>(slot);
    // The library's plain kernels on a record of their own.
    void* plain_slot = nullptr;
    ASSERT_EQ(PairComponentInit(0, &common, modes, &plain_slot), HT2_SUCCESS);
    PairWork& plain = *static_cast<PairWork*>(plain_slot);
    plain.kernels[0] = PlainPairKernel(false);
    plain.kernels[1] = PlainPairKernel(true);

    ReferenceInk ref[2];
    for (int i = 0; i < 2; ++i) {
      const RandomInk& ink = p.inks[i];
      ref[i].t = std::max(ink.k, 4);  // the curves' maximum is 4080: q = 4
      ref[i].es = ref[i].t - ink.k;
      for (int32_t v : ink.curve) ref[i].tone.push_back(v * (1 << (ref[i].t - 4)));
      ref[i].nearest = NearestPoints(p.points.data() + (i == 0 ? 0 : p.counts[0]), p.counts[i]);
      ref[i].errors.assign(size_t(kWidth) + 5, 0);
    }
    const int16_t* pattern = DirectionPattern(0);
    for (int32_t line = 1; line <= 10; ++line) {
      int32_t starts[8] = {}, ends[8] = {};
      for (int c : {0, 4}) {
        starts[c] = int32_t(rng() % kWidth);
        ends[c] = starts[c] + 1 + int32_t(rng() % uint32_t(kWidth - starts[c]));
      }
      const int32_t lo = std::min(starts[0], starts[4]), hi = std::max(ends[0], ends[4]);
      const int32_t pixel_step = kPixelSteps[size_t(line) % std::size(kPixelSteps)];
      std::vector<uint8_t> planes[2], outs[2], plain_outs[2], expected[2];
      FillPlanes(rng, planes, kWidth);
      for (int i = 0; i < 2; ++i) {
        for (int32_t x = 0; x < kWidth; ++x) outs[i].push_back(uint8_t(rng()));
        expected[i] = plain_outs[i] = outs[i];
        // Each ink's pixels `pixel_step` bytes apart, other bytes random.
        std::vector<uint8_t> spread(planes[i].size() * size_t(pixel_step));
        for (uint8_t& b : spread) b = uint8_t(filler());
        for (size_t x = 0; x < planes[i].size(); ++x) spread[x * size_t(pixel_step)] = planes[i][x];
        planes[i] = spread;
      }
      ReferencePairLine(p, ref, {planes[0].data(), planes[1].data()}, {expected[0].data(), expected[1].data()}, lo,
                        hi, line, bits, pattern[line & 3] != 0, pixel_step);
      const uint8_t* in[8] = {planes[0].data(), nullptr, nullptr, nullptr, planes[1].data()};
      uint8_t* out[8] = {outs[0].data(), nullptr, nullptr, nullptr, outs[1].data()};
      uint8_t* plain_out[8] = {plain_outs[0].data(), nullptr, nullptr, nullptr, plain_outs[1].data()};
      int32_t plain_starts[8], plain_ends[8];
      std::copy(std::begin(starts), std::end(starts), plain_starts);
      std::copy(std::begin(ends), std::end(ends), plain_ends);
      ASSERT_EQ(PairComponentBinary(in, out, ends, starts, line, pixel_step, &slot), HT2_SUCCESS);
      ASSERT_EQ(PairComponentBinary(in, plain_out, plain_ends, plain_starts, line, pixel_step, &plain_slot),
                HT2_SUCCESS);
      for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(::testing::Message() << "round " << round << " line " << line << " ink " << i << " step "
                                          << pixel_step);
        ASSERT_EQ(outs[i], expected[i]);
        ASSERT_EQ(plain_outs[i], expected[i]);
        const std::vector<int16_t> errors(work.inks[i].errors - 2, work.inks[i].errors + kWidth + 3);
        ASSERT_EQ(errors, ref[i].errors);
        const std::vector<int16_t> plain_errors(plain.inks[i].errors - 2, plain.inks[i].errors + kWidth + 3);
        ASSERT_EQ(plain_errors, ref[i].errors);
      }
    }
    PairRelease(&slot);
    PairRelease(&plain_slot);
  }
}

TEST(PairKernelTest, MatchesPixelByPixelKernelOnRandomTables) { CompareWithColumnKernel(6, {}); }

// Both inks with k = t (4, 5 and 6 here, the curves giving q = 4) take the
// kernels with the fraction bits built in; the draws above reach them only
// now and then.
TEST(PairKernelTest, FixedFractionKernelsMatchPixelByPixelKernel) {
  for (int32_t k : {4, 5, 6}) {
    SCOPED_TRACE(k);
    CompareWithColumnKernel(60 + uint32_t(k), {.fixed_k = k});
  }
}

// Reconstruction values thousands of levels out leave errors that carry
// the grid values far beyond the nearest-point maps, past the held steps'
// table too.
TEST(PairKernelTest, FarReconstructionValuesMatchPixelByPixelKernel) {
  CompareWithColumnKernel(7, {.threshold_first = -4000, .threshold_step = 2000});
}

// ---- Through the library's exports ----

class PairModeTest : public ::testing::Test {
 protected:
  PairModeTest() { EXPECT_EQ(HT2Open(&handle_), HT2_SUCCESS); }
  ~PairModeTest() override { HT2Close(handle_); }

  JobParams WriteDatabase(const PairTables& tables) {
    using testing::Component;
    const Component pair{.method_code = 306, .table = 140};
    return testing::TestDatabase(machine_)
        .Components({pair, {}, {}, {}, pair, {}})
        .HalftoneRecord(140, PairSpec(tables))
        .Write();
  }

  trsm::testing::ScopedMachine machine_;
  HT2HANDLE handle_ = nullptr;
};

TEST_F(PairModeTest, PairsSetUpAndRunThroughTheComponentInterface) {
  const JobParams params = WriteDatabase({});
  EXPECT_EQ(HT2Init(&params, handle_), HT2_ERR_PLANE_API_ONLY);
  ASSERT_EQ(HT2InitComponent(&params, handle_), 1 * 256 + 6);

  // Six planes; cyan and light cyan full over columns 0..7 take the grid's
  // corner cell, a dot in both; the other inks are empty.
  std::vector<std::vector<uint8_t>> planes(6, std::vector<uint8_t>(64, 0));
  std::fill(planes[0].begin(), planes[0].begin() + 8, 255);
  std::fill(planes[4].begin(), planes[4].begin() + 8, 255);
  std::vector<std::vector<uint8_t>> outs(6, std::vector<uint8_t>(8, 0));
  const BYTE* in[8] = {};
  BYTE* out[8] = {};
  LONG starts[8] = {}, ends[8] = {};
  for (int i = 0; i < 6; ++i) {
    in[i] = planes[size_t(i)].data();
    out[i] = outs[size_t(i)].data();
    ends[i] = 8;
  }
  ASSERT_EQ(HT2BinaryComponent(in, out, HT2_LAYOUT_PLANE, ends, starts, 1, handle_), HT2_SUCCESS);
  EXPECT_EQ(outs[0][0], 0xFF);
  EXPECT_EQ(outs[4][0], 0xFF);
  EXPECT_EQ(outs[1][0], 0x00);
  EXPECT_EQ(outs[5][0], 0x00);

  // The light ink's line missing: the pair's call refuses it.
  in[4] = nullptr;
  EXPECT_EQ(HT2BinaryComponent(in, out, HT2_LAYOUT_PLANE, ends, starts, 2, handle_), HT2_ERR_INVALID);
  // A layout without the light ink gives it no line either.
  in[4] = planes[4].data();
  EXPECT_EQ(HT2BinaryComponent(in, out, HT2_LAYOUT_CMYK, ends, starts, 2, handle_), HT2_ERR_INVALID);
  // HT2Binary cannot reach the pair.
  EXPECT_EQ(HT2Binary(in[0], out[0], HT2_LAYOUT_PLANE, 0, 8, 0, 0, 0, 0, 0, 3, handle_), HT2_ERR_INVALID);
}

TEST_F(PairModeTest, RefusedPairLeavesTheHandleNotSetUp) {
  PairTables words;
  words.word_noise = true;
  const JobParams params = WriteDatabase(words);
  EXPECT_EQ(HT2InitComponent(&params, handle_), HT2_ERR_INVALID);
  EXPECT_EQ(handle_->state, kStateNone);
  for (void* work : handle_->work) EXPECT_EQ(work, nullptr);
}

}  // namespace
}  // namespace trsm::htone
