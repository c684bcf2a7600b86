// The error-diffusion method around its kernels: what init accepts, the
// direction of every component's lines, and when the error line survives
// from one call to the next.
#include "ed_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trsm::htone {
namespace {

using testing::EdComponent;
using testing::EdOptions;

TEST(EdMethodTest, InitRefusesWhatItCannotHalftone) {
  struct Case {
    const char* what;
    EdOptions options;
  } cases[] = {
      {"8 bits outside double resolution", {.bits = 8, .levels = 2}},
      {"more levels than the bits hold", {.bits = 2, .levels = 5}},
      {"3 bits", {.bits = 3, .levels = 2}},
      {"one level", {.bits = 1, .levels = 1}},
      {"not an error-diffusion method", {.method_index = 4}},
      {"halftone kind 256", {.mode_flags = kModeCallerDithers}},
      {"no tone curve for the component", {.component = 8}},
  };
  for (const Case& c : cases) {
    EdComponent component(c.options);
    EXPECT_EQ(component.init_result(), HT2_ERR_INVALID) << c.what;
  }
}

TEST(EdMethodTest, DoubleResolutionTakesTheTwoBitKernelsWhateverTheBits) {
  // Eight bits and a single level pass, since double resolution does not
  // consult them; the output is 2 bits per pixel: 11 for full ink (D0).
  EdComponent component({.bits = 8, .levels = 1, .double_resolution = true});
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  const uint8_t in[4] = {255, 255, 255, 255};
  uint8_t out[1] = {0};
  ASSERT_EQ(component.Line(in, out, 4, 0, 0), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0xFF);
}

TEST(EdMethodTest, MatrixExportModeIsAccepted) {
  EdComponent component({.mode_flags = kModeMatrixExport});
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  EXPECT_EQ(component.work().lines_per_band, -1);
}

TEST(EdMethodTest, EveryComponentFollowsItsDirectionPattern) {
  // A one-pixel segment leaves its carry (7 x 100 for input 100) one column
  // beyond the path's end: column 9 when the line runs right to left, 11
  // when it runs left to right.
  constexpr int kDirections[4][4] = {{0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}};
  const uint8_t in = 100;
  for (int c = 0; c < 8; ++c) {
    for (int line = 0; line < 8; ++line) {
      EdComponent component({.component = c, .max_line_width = 16});
      uint8_t out[2] = {};
      ASSERT_EQ(component.Line(&in, out, 1, 10, line), HT2_SUCCESS);
      const bool left_to_right = kDirections[c % 4][line % 4] == 1;
      EXPECT_EQ(component.Error(left_to_right ? 11 : 9), 700) << "component " << c << " line " << line;
      EXPECT_EQ(component.Error(left_to_right ? 9 : 11), 400) << "component " << c << " line " << line;
    }
  }
}

// Runs `lines` (each with an empty segment after the first) and answers
// whether the error left by the first line is still there at the end.
bool ErrorSurvives(const EdOptions& options, std::initializer_list<int> lines) {
  EdComponent component(options);
  const std::vector<uint8_t> gray(16, 100);
  uint8_t out[8] = {};
  auto it = lines.begin();
  EXPECT_EQ(component.Line(gray.data(), out, 16, 0, *it), HT2_SUCCESS);
  const std::vector<int16_t> left = component.ErrorLine();
  EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](int16_t e) { return e != 0; }));
  for (++it; it != lines.end(); ++it) EXPECT_EQ(component.Line(gray.data(), out, 0, 0, *it), HT2_SUCCESS);
  const std::vector<int16_t> now = component.ErrorLine();
  if (now == left) return true;
  EXPECT_TRUE(std::all_of(now.begin(), now.end(), [](int16_t e) { return e == 0; }));
  return false;
}

TEST(EdMethodTest, BandRuleKeepsOrClearsTheErrorLine) {
  struct Case {
    const char* what;
    EdOptions options;
    std::initializer_list<int> lines;
    bool survives;
  } cases[] = {
      {"consecutive lines", {}, {0, 1, 2}, true},
      {"a gap", {}, {0, 1, 2, 4}, false},
      {"the same line again", {}, {3, 3}, false},
      {"back to line 0 without bands", {}, {0, 1, 2, 3, 0}, false},
      {"band of 4: last line to line 0", {.lines_per_band = 4}, {0, 1, 2, 3, 0}, true},
      {"band of 4: line 2 to line 0", {.lines_per_band = 4}, {0, 1, 2, 0}, false},
      {"matrix-export mode never clears", {.mode_flags = kModeMatrixExport}, {0, 5, 2, 0, 9}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorSurvives(c.options, c.lines), c.survives) << c.what;
}

TEST(EdMethodTest, EmptyWorkSlotIsRefused) {
  void* empty = nullptr;
  uint8_t out[1] = {};
  EXPECT_EQ(EdBinary(out, out, 1, 0, 0, 1, &empty), HT2_ERR_INVALID);
  EXPECT_EQ(EdRelease(&empty), HT2_SUCCESS);
}

}  // namespace
}  // namespace trsm::htone
