// Named colour models that fill colour tables: RGB correction tables for
// the media classes, and ink tables from a plausible printer model (RGB to
// CMY, gray-component replacement into black, light inks for six and seven
// channels). Every output is smooth; dark inks and black rise
// monotonically with darkness.
#include "description.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trsm::paramdb_tool {
namespace {

using paramdb::NodeList;

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
uint8_t ToByte(double v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0)); }

// Smooth rise from 0 at `start` to 1 at 1, with a gentle knee.
double Rise(double x, double start, double power) {
  return x <= start ? 0.0 : std::pow((x - start) / (1.0 - start), power);
}

// A light ink: carries the light tones alone, then hands over to its dark ink.
double LightShare(double density, double full_at, double gone_at) {
  if (density <= full_at) return std::sin(density / full_at * M_PI / 2);
  if (density >= gone_at) return 0.0;
  double t = (density - full_at) / (gone_at - full_at);
  return 0.5 * (1 + std::cos(t * M_PI));
}

using Rgb = std::array<double, 3>;

// RGB to RGB for a paper: saturation and tone adjustments around the luma.
Rgb Correct(const Rgb& in, double saturation, double gamma) {
  double luma = 0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2];
  Rgb out;
  for (int i = 0; i < 3; ++i) out[i] = std::pow(Clamp01(luma + (in[i] - luma) * saturation), gamma);
  return out;
}

struct Inks {
  double c, m, y, k;
};

// Subtractive primaries with gray-component replacement and an ink limit.
Inks InkModel(const Rgb& in) {
  double c = 1 - in[0], m = 1 - in[1], y = 1 - in[2];
  // Typical crosstalk of real inks: magenta absorbs some blue, cyan some green.
  m = Clamp01(m - 0.06 * c);
  y = Clamp01(y - 0.08 * m);
  double gray = std::min({c, m, y});
  double k = 0.95 * Rise(gray, 0.2, 1.3);
  double removal = 0.8 * k;
  c = Clamp01(c - removal);
  m = Clamp01(m - removal);
  y = Clamp01(y - removal);
  double total = c + m + y + k;
  if (total > 2.6) {
    double scale = (2.6 - k) / (c + m + y);
    c *= scale;
    m *= scale;
    y *= scale;
  }
  // Dot gain: the printer darkens midtones, so ask for a little less.
  auto gain = [](double v) { return std::pow(v, 1.15); };
  return {gain(c), gain(m), gain(y), gain(k)};
}

std::vector<double> Outputs(const std::string& model, const Rgb& rgb) {
  if (model == "correction-neutral") return {rgb[0], rgb[1], rgb[2]};
  if (model == "correction-plain") {
    Rgb out = Correct(rgb, 0.92, 0.95);
    return {out[0], out[1], out[2]};
  }
  if (model == "correction-photo") {
    Rgb out = Correct(rgb, 1.12, 1.03);
    return {out[0], out[1], out[2]};
  }
  if (model == "correction-matte") {
    Rgb out = Correct(rgb, 1.04, 0.98);
    return {out[0], out[1], out[2]};
  }
  Inks inks = InkModel(rgb);
  if (model == "ink4") return {inks.c, inks.m, inks.y, inks.k};
  // Dark inks start later and the light ones carry the highlights.
  double c = Rise(inks.c, 0.12, 1.25), m = Rise(inks.m, 0.12, 1.25);
  double lc = 0.85 * LightShare(inks.c, 0.35, 0.85), lm = 0.85 * LightShare(inks.m, 0.35, 0.85);
  if (model == "ink6") return {c, m, inks.y, inks.k, lc, lm};
  if (model == "ink7") {
    double k = Rise(inks.k, 0.15, 1.2), lk = 0.8 * LightShare(inks.k, 0.3, 0.8);
    return {c, m, inks.y, k, lc, lm, lk};
  }
  throw ToolError("unknown colour model '" + model + "'");
}

}  // namespace

std::vector<Bytes> ModelPlanes(const std::string& model, int channels, const NodeList& nodes) {
  size_t n = nodes.count;
  std::vector<Bytes> planes(size_t(channels), Bytes(n * n * n));
  for (size_t r = 0; r < n; ++r)
    for (size_t g = 0; g < n; ++g)
      for (size_t b = 0; b < n; ++b) {
        Rgb rgb = {nodes.positions[r] / 255.0, nodes.positions[g] / 255.0, nodes.positions[b] / 255.0};
        std::vector<double> out = Outputs(model, rgb);
        if (int(out.size()) != channels)
          throw ToolError("colour model '" + model + "' gives " + std::to_string(out.size()) + " channels");
        for (int c = 0; c < channels; ++c) planes[size_t(c)][r * n * n + g * n + b] = ToByte(out[size_t(c)]);
      }
  return planes;
}

}  // namespace trsm::paramdb_tool
