// The context's 256-entry curves: the four ink curves (density setting, then
// the ink's balance), the density curve that turns an RGB value into an ink
// amount, and the correction input curve chosen by the media class.
#include "cmatch_internal.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace cmatch {
namespace {

using Curve = std::array<uint8_t, kCurveSize>;

// A monotone curve through points at every sixteenth input (and 255),
// straight between them. `round_up` keeps a curve above the identity on the
// whole stretch between two points that are above it, rounding down keeps
// one below it.
constexpr Curve CurveThrough(const std::array<int, 17>& points, bool round_up) {
  Curve curve{};
  for (int v = 0; v < kCurveSize; ++v) {
    int segment = std::min(v / 16, 15);
    int x0 = segment * 16, x1 = segment == 15 ? 255 : x0 + 16;
    int span = x1 - x0, rise = points[segment + 1] - points[segment];
    int numerator = rise * (v - x0);
    int step = round_up ? (numerator + span - 1) / span : numerator / span;
    curve[v] = static_cast<uint8_t>(points[segment] + step);
  }
  return curve;
}

// Correction input curves: row 0 (media class 10) lies above the identity,
// row 1 is the identity, rows 2 (class 18) and 3 (class 22) lie below it.
constexpr Curve kCorrectionRow0 =
    CurveThrough({0, 35, 58, 77, 95, 111, 127, 142, 156, 170, 183, 196, 208, 220, 232, 244, 255}, true);
constexpr Curve kCorrectionRow2 =
    CurveThrough({0, 7, 18, 30, 43, 57, 73, 89, 105, 122, 140, 158, 177, 196, 216, 236, 255}, false);
constexpr Curve kCorrectionRow3 =
    CurveThrough({0, 3, 10, 18, 29, 41, 55, 70, 86, 104, 123, 142, 163, 185, 208, 232, 255}, false);

constexpr Curve Identity() {
  Curve curve{};
  for (int v = 0; v < kCurveSize; ++v) curve[v] = static_cast<uint8_t>(v);
  return curve;
}
constexpr Curve kCorrectionRow1 = Identity();

// The built-in density table: from 255 at 0 down to 0 at 252..255, through
// the given value at every sixteenth input up to 240, straight in between.
constexpr Curve DefaultDensity() {
  constexpr int kPoints[16] = {255, 212, 172, 139, 112, 92, 76, 64, 54, 44, 36, 29, 22, 16, 10, 4};
  Curve curve{};
  for (int v = 0; v < kCurveSize; ++v) {
    int value;
    if (v >= 252) {
      value = 0;
    } else if (v >= 240) {
      value = 4 - (v - 240) / 3;  // 4 at 240, down to 1 at 249..251
    } else {
      int segment = v / 16, offset = v % 16;
      value = kPoints[segment] - (kPoints[segment] - kPoints[segment + 1]) * offset / 16;
    }
    curve[v] = static_cast<uint8_t>(value);
  }
  return curve;
}
constexpr Curve kDefaultDensity = DefaultDensity();

int Clamp8(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 0, 255)); }

// Luminance of a corrected gray, at most 255.
int Luminance(const uint8_t* rgb) { return std::min((77 * rgb[0] + 151 * rgb[1] + 28 * rgb[2] + 128) / 256, 255); }

void BuildCorrectedDensity(WC4Context& ctx) {
  const trsm::paramdb::PixelLayout& rgb24 = *trsm::paramdb::FindPixelLayout(trsm::paramdb::kLayoutRgb24);
  uint8_t(&curve)[kCurveSize] = ctx.density_curve;
  for (int v = 0; v < kCurveSize; ++v) {
    // Each gray is corrected as a run of its own, in place.
    uint8_t pixel[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
    CorrectRun(ctx, rgb24, pixel, pixel, 1);
    curve[v] = static_cast<uint8_t>(255 - Luminance(pixel));
  }
  SpreadDensitySteps(curve);
}

// Steps D[i] = curve[i] - curve[i + 1], with D[255] = 0.
void StepsOf(const uint8_t (&curve)[kCurveSize], int (&steps)[kCurveSize]) {
  for (int i = 0; i < kCurveSize - 1; ++i) steps[i] = curve[i] - curve[i + 1];
  steps[kCurveSize - 1] = 0;
}

void Rebuild(uint8_t (&curve)[kCurveSize], const int (&steps)[kCurveSize]) {
  for (int i = 0; i < kCurveSize - 1; ++i) curve[i + 1] = static_cast<uint8_t>(Clamp8(curve[i] - steps[i]));
}

}  // namespace

int DensityFunction(int density_setting, int v) {
  int64_t s = (int64_t{density_setting} * 127) / 50;  // toward zero
  if (s == 0) return v;
  if (s > 0) return Clamp8(((s + 256) * v * 85) / 21760);
  return Clamp8((((12800 + 14 * s) * v) + 2755 * s) / 12800);
}

int BalanceFunction(int balance_setting, int v) {
  int64_t s = (int64_t{balance_setting} * 127) / 50;
  if (s > 0 && s < 128) return Clamp8(((s + 128) * v * 127) / 16256);
  if (s >= -128 && s < 0) return Clamp8((v * (127 * s + 32640)) / 32640);
  return v;
}

void BuildInkCurves(uint8_t (&curves)[4][kCurveSize], const WorkingSetup& setup) {
  for (int ink = 0; ink < 4; ++ink)
    for (int v = 0; v < kCurveSize; ++v)
      curves[ink][v] = static_cast<uint8_t>(BalanceFunction(setup.balance[ink], DensityFunction(setup.density, v)));
}

const uint8_t* CorrectionInputRow(int media_class) {
  switch (media_class) {
    case 10: return kCorrectionRow0.data();
    case 18: return kCorrectionRow2.data();
    case 22: return kCorrectionRow3.data();
    default: return kCorrectionRow1.data();
  }
}

const uint8_t* DefaultDensityTable() { return kDefaultDensity.data(); }

int EffectiveDensityCurveMode(const WorkingSetup& setup) {
  if (setup.params.manual_adjustment != 0) return 2;
  int mode = setup.density_curve_mode;
  if (mode == 1 && setup.correction_table == 0) return 0;
  if (mode == 3) return 0;  // no curve of its own: the built-in one
  return mode;
}

void BuildDensityCurve(WC4Context& ctx, const WorkingSetup& setup) {
  switch (EffectiveDensityCurveMode(setup)) {
    case 1:
      BuildCorrectedDensity(ctx);
      break;
    case 2:
      for (int v = 0; v < kCurveSize; ++v) ctx.density_curve[v] = static_cast<uint8_t>(255 - v);
      break;
    default:
      std::memcpy(ctx.density_curve, kDefaultDensity.data(), kCurveSize);
      break;
  }
}

void SpreadDensitySteps(uint8_t (&curve)[kCurveSize]) {
  int steps[kCurveSize];
  StepsOf(curve, steps);
  // Backwards: a drop of two or more after a flat step lends units to the
  // flat steps before it.
  for (int i = 0; i < kCurveSize - 1; ++i) {
    if (steps[i] != 0 || steps[i + 1] < 2) continue;
    int bound = steps[i + 1] - 2;
    for (int j = 0; j <= bound; ++j) {
      if (i - j < 0 || steps[i - j] != 0 || steps[i + 1] == 0) break;
      steps[i - j] = 1;
      --steps[i + 1];
    }
  }
  Rebuild(curve, steps);
  StepsOf(curve, steps);
  // Forwards: a drop of two or more before a flat step lends units to the
  // flat steps after it.
  for (int i = 0; i < kCurveSize - 1; ++i) {
    if (steps[i + 1] != 0 || steps[i] < 2) continue;
    int bound = steps[i] - 2;
    for (int j = 0; j <= bound; ++j) {
      if (i + j + 1 > kCurveSize - 1 || steps[i + j + 1] != 0 || steps[i] == 0) break;
      steps[i + j + 1] = 1;
      --steps[i];
    }
  }
  Rebuild(curve, steps);
}

}  // namespace cmatch
