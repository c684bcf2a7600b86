// The error-diffusion kernels: small cases worked out by hand, then a golden
// test in which a fixed 64 x 64 plane goes through every kernel and is
// compared, bits and error line after every line, with a reference written
// here straight from the rules (one pixel at a time, 16-bit values, bits set
// one by one); the library's plain kernels go through the same lines. The
// hand cases pin the reference down as well.
#include "../reference/plain_table_diffusion.h"
#include "ed_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace trsm::htone {
namespace {

using testing::EdComponent;
using testing::EdOptions;
using testing::LinearCurve;

TEST(EdKernelTest, LinearCurveTwoLevelsGivesNoDotsForZeroAndAllDotsForFull) {
  EdComponent component({.component = 1, .max_line_width = 40});
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  const std::vector<uint8_t> zeros(40, 0), fulls(40, 255);
  // Component 1 runs lines 0..3 right to left, left to right, left to right,
  // right to left: both kernels, twice each.
  for (int line = 0; line < 4; ++line) {
    std::vector<uint8_t> out(5, 0xFF);
    ASSERT_EQ(component.Line(zeros.data(), out.data(), 40, 0, line), HT2_SUCCESS);
    EXPECT_EQ(out, std::vector<uint8_t>(5, 0x00)) << line;
  }
  for (int line = 4; line < 8; ++line) {
    std::vector<uint8_t> out(5, 0x00);
    ASSERT_EQ(component.Line(fulls.data(), out.data(), 40, 0, line), HT2_SUCCESS);
    EXPECT_EQ(out, std::vector<uint8_t>(5, 0xFF)) << line;
  }
  const std::vector<int16_t> line = component.ErrorLine();
  EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](int16_t e) { return e == 0; }));
}

TEST(EdKernelTest, OnePixelRightToLeftUpdatesItsColumnTheTwoBehindAndTheCarry) {
  // Component 0, line 0: right to left. Input 100 on the linear curve is
  // index 100, level 0, error t = 100: E[7] = t, then after the last pixel
  // E[6] = t + 3t, E[5] = 3t + t + 5t and the carry 7t goes to E[4].
  EdComponent component({.max_line_width = 16});
  const uint8_t in = 100;
  uint8_t out[2] = {0xFF, 0xFF};
  ASSERT_EQ(component.Line(&in, out, 1, 5, 0), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0xFB);  // column 5 cleared, every other bit kept
  EXPECT_EQ(out[1], 0xFF);
  std::vector<int16_t> expected(20, 0);
  expected[4 + 2] = 700;
  expected[5 + 2] = 900;
  expected[6 + 2] = 400;
  expected[7 + 2] = 100;
  EXPECT_EQ(component.ErrorLine(), expected);
}

TEST(EdKernelTest, ThreePixelsLeftToRightCarryErrorAndFractions) {
  // T[i] = 16 i + 9, so every value has the fraction 9. Line 2 of component
  // 0 runs left to right. By hand:
  //   x0: v = 1609, index 100, t = 100: E[-2] = 100, a = 300, b = 500, carry 700
  //   x1: v = 1609 + 700 = 2309, index 144 (level 1), t = -111:
  //       E[-1] = -111 + 300 = 189, a = -334 + 500 = 166, b = -555, carry -777
  //   x2: v = 1609 + 9 (fraction of x0) - 777 = 841, index 52, t = 52:
  //       E[0] = 52 + 166 = 218, a = 156 - 555 = -399, b = 260, carry 364
  //   end: E[1] = 52 - 399 = -347, E[2] = 156 + 52 + 260 = 468, E[3] = 364
  std::vector<int32_t> curve = testing::Ramp(256, 9, 16);
  EdComponent component({.max_line_width = 16}, curve);
  const uint8_t in[3] = {100, 100, 100};
  uint8_t out[2] = {0xFF, 0xFF};
  ASSERT_EQ(component.Line(in, out, 3, 0, 2), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0x5F);  // 0, 1, 0 then the untouched columns
  const int16_t expected[] = {100, 189, 218, -347, 468, 364, 0};
  for (int c = -2; c <= 4; ++c) EXPECT_EQ(component.Error(c), expected[c + 2]) << "column " << c;
}

// ---- The reference ----

struct RefEntry {
  int16_t e7, e5, e3, e1;
  int level;
};

RefEntry RefEntryOf(int t, int level) {
  auto sat = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
  return {sat(7 * t), sat(5 * t), int16_t(sat(3 * t) & ~1), int16_t(t), level};
}

std::vector<RefEntry> RefUniform(int L, bool swap) {
  std::vector<RefEntry> q(512);
  const int h = ((256 - L) / 2) / (L - 1);
  int g = (256 - L) % (2 * (L - 1));
  const int g0 = g;
  const int upper = 511 - h - (g0 != 0 ? 1 : 0);
  const int top = h + 255;
  int next = h, m = 0, r = 0;
  for (int i = 0; i < 512; ++i) {
    if (i > top) {
      m = 0;
      r = i > upper ? 512 : i;
    } else if (i > next) {
      m = m + 1;
      r = next + h + 1 + (g != 0 ? 1 : 0);
      next = next + 2 * h + 1 + (g != 0 ? 1 : 0);
      if (g != 0) g = g - 1;
    }
    int s = i - r;
    int level = m;
    if (swap && L >= 4 && i <= top) {
      const int u = g0 == 0 ? -1 : 0;
      if (level == 1) {
        bool fired = false;
        if (s == -20) s = u - i - 39, fired = true;
        if (s == -10) s = u - i - 19, fired = true;
        if (s == -5) s = u - i - 9, fired = true;
        if (s == 0) s = u - i + 1, fired = true;
        if (s == 5) s = u - i + 11, fired = true;
        if (s == 10) s = u - i + 21, fired = true;
        if (s == 20) s = u - i + 41, fired = true;
        if (fired) level = 2;
      }
      if (level == 2) {
        bool fired = false;
        if (s == -20) s = (i + 20) / 2 + u - 19, fired = true;
        if (s == -10) s = (i + 10) / 2 + u - 9, fired = true;
        if (s == -5) s = (i + 5) / 2 + u - 4, fired = true;
        if (s == 0) s = (g0 != 0 ? 1 : 0) + i / 2, fired = true;
        if (s == 5) s = (i - 5) / 2 + u + 6, fired = true;
        if (s == 10) s = (i - 10) / 2 + u + 11, fired = true;
        if (s == 20) s = (i - 20) / 2 + u + 21, fired = true;
        if (fired) level = 1;
      }
    }
    q[i] = RefEntryOf(s, level);
  }
  return q;
}

std::vector<RefEntry> RefDoubleRes(bool d1) {
  std::vector<RefEntry> q(512);
  for (int i = 0; i < 512; ++i) {
    if (d1)
      q[i] = i < 128 ? RefEntryOf(i, 0) : i < 384 ? RefEntryOf(i - 255, 2) : RefEntryOf(i - 512, 0);
    else
      q[i] = i < 64    ? RefEntryOf(i, 0)
             : i < 192 ? RefEntryOf(i - 128, 2)
             : i <= 318 ? RefEntryOf(i - 255, 3)
             : i < 448  ? RefEntryOf(0, 0)
                        : RefEntryOf(i - 512, 0);
  }
  return q;
}

// Directions by component mod 4 and line mod 4 (0 = right to left).
constexpr int kRefDirections[4][4] = {{0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}};

void RefSetBits(std::vector<uint8_t>& out, int column, int bits, int level) {
  for (int k = 0; k < bits; ++k) {
    const int bit = column * bits + k;
    const int value = (level >> (bits - 1 - k)) & 1;
    uint8_t& byte = out[bit / 8];
    const uint8_t mask = uint8_t(0x80 >> (bit % 8));
    byte = value ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
  }
}

// One line segment; E holds columns -2 .. width + 1 at E[column + 2].
void RefLine(std::vector<int16_t>& E, const std::vector<int16_t>& T, const std::vector<RefEntry>& Q, int bits,
             const uint8_t* in, int step, std::vector<uint8_t>& out, int xs, int count, int direction) {
  auto e = [&](int column) -> int16_t& { return E[column + 2]; };
  const int xe = xs + count;
  int16_t a = 0, b = 0, f1 = 0, f2 = 0, carry;
  RefEntry q{};
  auto pixel = [&](int x, int behind) {
    const int16_t v = int16_t(T[in[(x - xs) * step]] + e(x) + f2 + carry);
    f2 = f1;
    f1 = int16_t(v & 15);
    q = Q[(v >> 4) & 511];
    RefSetBits(out, x, bits, q.level);
    e(x + behind) = int16_t(q.e1 + a);
    a = int16_t(q.e3 + b);
    b = q.e5;
    carry = q.e7;
  };
  if (direction == 0) {
    carry = e(xe);
    for (int x = xe - 1; x >= xs; --x) pixel(x, 2);
    e(xs + 1) = int16_t(q.e1 + a);
    e(xs) = int16_t(q.e3 + q.e1 + b);
    e(xs - 1) = carry;
  } else {
    carry = e(xs - 1);
    for (int x = xs; x < xe; ++x) pixel(x, -2);
    e(xe - 2) = int16_t(q.e1 + a);
    e(xe - 1) = int16_t(q.e3 + q.e1 + b);
    e(xe) = carry;
  }
}

// ---- The golden test ----

constexpr int kPlaneSize = 64;
constexpr int kWidth = 72;

// Gradients, a checker of extremes and a scrambled area, so that every level,
// both ends of the scale and long runs all occur.
uint8_t PlaneValue(int x, int y) {
  if (y < 16) return uint8_t((x * 4 + y * 3) & 255);
  if (y < 24) return ((x / 3 + y) & 1) ? 255 : 0;
  if (y < 40) return uint8_t((x * 73 + y * 151 + (x * y) % 29) & 255);
  return uint8_t(std::min(255, x * 2 + (y - 40) * 5));
}

// A curve with fractions everywhere (quadratic) and one that goes below 0
// and so drives the sums negative.
std::vector<int32_t> QuadraticCurve() {
  std::vector<int32_t> curve(256);
  for (int i = 0; i < 256; ++i) curve[i] = (i * i * 4080 + 32512) / 65025;
  return curve;
}
std::vector<int32_t> OffsetCurve() {
  std::vector<int32_t> curve(256);
  for (int i = 0; i < 256; ++i) curve[i] = i * 17 - 300;
  return curve;
}

struct GoldenCase {
  const char* name;
  EdOptions options;
  bool offset_curve;
  int step;
};

const GoldenCase kGoldenCases[] = {
    {"1 bit, 2 levels", {.component = 0, .method_index = 2, .bits = 1, .levels = 2}, false, 1},
    {"2 bits, 3 levels", {.component = 1, .method_index = 2, .bits = 2, .levels = 3}, true, 1},
    {"2 bits, 4 levels, swapped", {.component = 2, .method_index = 3, .bits = 2, .levels = 4}, false, 3},
    {"4 bits, 9 levels, swapped", {.component = 3, .method_index = 3, .bits = 4, .levels = 9}, false, 1},
    {"4 bits, 16 levels", {.component = 4, .method_index = 2, .bits = 4, .levels = 16}, true, 1},
    {"4 bits, 7 levels", {.component = 5, .method_index = 2, .bits = 4, .levels = 7}, false, 1},
    {"double resolution D0",
     {.component = 6, .method_index = 2, .bits = 2, .levels = 4, .mode_flags = 0, .double_resolution = true},
     false, 1},
    {"double resolution D1",
     {.component = 7, .method_index = 3, .bits = 2, .levels = 4, .mode_flags = 1, .double_resolution = true},
     true, 4},
};

TEST(EdKernelTest, GoldenPlaneThroughEveryKernel) {
  for (const GoldenCase& golden : kGoldenCases) {
    SCOPED_TRACE(golden.name);
    EdOptions options = golden.options;
    options.max_line_width = kWidth;
    const std::vector<int32_t> curve = golden.offset_curve ? OffsetCurve() : QuadraticCurve();
    EdComponent component(options, curve);
    ASSERT_EQ(component.init_result(), HT2_SUCCESS);
    // The library's plain kernels on a component of their own.
    EdComponent plain(options, curve);
    ASSERT_EQ(plain.init_result(), HT2_SUCCESS);
    for (int direction : {0, 1})
      plain.work().kernels[direction] = PlainTableKernel(options.double_resolution ? 2 : options.bits, direction);

    const int bits = options.double_resolution ? 2 : options.bits;
    const std::vector<RefEntry> table = options.double_resolution ? RefDoubleRes(options.mode_flags & 1)
                                                                 : RefUniform(options.levels, options.method_index == 3);
    const std::vector<int16_t> tone(curve.begin(), curve.end());
    std::vector<int16_t> ref_errors(kWidth + 4, 0);
    const int line_bytes = kWidth * bits / 8;

    for (int y = 0; y < kPlaneSize; ++y) {
      // Segments that start and end inside bytes, at a different place on
      // every line; the input holds `step` bytes per pixel, the wanted one first.
      const int xs = (y * 5) % 9;
      const int count = kPlaneSize - xs + (y % 7);
      std::vector<uint8_t> in(size_t(count) * golden.step, 0x5A);
      for (int i = 0; i < count; ++i) in[size_t(i) * golden.step] = PlaneValue((xs + i) % kPlaneSize, y);
      std::vector<uint8_t> out(line_bytes, uint8_t(0xA5 ^ y));
      std::vector<uint8_t> expected = out, plain_out = out;

      ASSERT_EQ(component.Line(in.data(), out.data(), count, xs, y, golden.step), HT2_SUCCESS);
      ASSERT_EQ(plain.Line(in.data(), plain_out.data(), count, xs, y, golden.step), HT2_SUCCESS);
      RefLine(ref_errors, tone, table, bits, in.data(), golden.step, expected, xs, count,
              kRefDirections[options.component % 4][y % 4]);
      ASSERT_EQ(out, expected) << "line " << y;
      ASSERT_EQ(component.ErrorLine(), ref_errors) << "line " << y;
      ASSERT_EQ(plain_out, expected) << "plain, line " << y;
      ASSERT_EQ(plain.ErrorLine(), ref_errors) << "plain, line " << y;
    }
  }
}

TEST(EdKernelTest, ReferenceAgreesWithTheHandWorkedCases) {
  // The reference itself on the three-pixel case worked out above.
  std::vector<int16_t> tone(256);
  for (int i = 0; i < 256; ++i) tone[i] = int16_t(16 * i + 9);
  std::vector<int16_t> errors(20, 0);
  std::vector<uint8_t> out(2, 0xFF);
  const uint8_t in[3] = {100, 100, 100};
  RefLine(errors, tone, RefUniform(2, false), 1, in, 1, out, 0, 3, 1);
  EXPECT_EQ(out[0], 0x5F);
  EXPECT_EQ(std::vector<int16_t>(errors.begin(), errors.begin() + 7),
            (std::vector<int16_t>{100, 189, 218, -347, 468, 364, 0}));
}

}  // namespace
}  // namespace trsm::htone
