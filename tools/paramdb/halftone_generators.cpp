// Array generators of the description language: tone curves, dither
// matrices, noise and step tables, computed so that description files stay
// short and readable.
#include "description.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace trsm::paramdb_tool {
namespace {

double Arg(const std::vector<double>& args, size_t index, const char* kind) {
  if (index >= args.size()) throw ToolError(std::string("generator '") + kind + "' needs more arguments");
  return args[index];
}

// Deterministic pseudo-random numbers, the same on every machine.
struct Lcg {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// The rank of each cell of an N x N Bayer matrix (N a power of two).
std::vector<uint32_t> BayerRanks(uint32_t n) {
  std::vector<uint32_t> ranks(1, 0);
  for (uint32_t size = 1; size < n; size *= 2) {
    std::vector<uint32_t> next(size_t(size) * 2 * size * 2);
    static const uint32_t kQuadrant[2][2] = {{0, 2}, {3, 1}};
    for (uint32_t y = 0; y < 2 * size; ++y)
      for (uint32_t x = 0; x < 2 * size; ++x)
        next[y * 2 * size + x] = 4 * ranks[(y % size) * size + (x % size)] + kQuadrant[y / size][x / size];
    ranks = std::move(next);
  }
  return ranks;
}

// Clustered dot: cells ranked by distance from the cell's centre.
std::vector<uint32_t> ClusterRanks(uint32_t n) {
  std::vector<uint32_t> order(size_t(n) * n);
  std::iota(order.begin(), order.end(), 0u);
  double centre = (n - 1) / 2.0;
  auto key = [&](uint32_t cell) {
    double dx = cell % n - centre, dy = cell / n - centre;
    return std::make_pair(dx * dx + dy * dy, std::atan2(dy, dx));
  };
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
  std::vector<uint32_t> ranks(order.size());
  for (uint32_t r = 0; r < order.size(); ++r) ranks[order[r]] = r;
  return ranks;
}

std::vector<uint32_t> ShuffledRanks(uint32_t n, uint32_t seed) {
  std::vector<uint32_t> ranks(size_t(n) * n);
  std::iota(ranks.begin(), ranks.end(), 0u);
  Lcg lcg{seed};
  for (size_t i = ranks.size(); i > 1; --i) std::swap(ranks[i - 1], ranks[lcg.Next() % i]);
  return ranks;
}

// Thresholds spread evenly over (0, scale) in rank order.
std::vector<int32_t> Thresholds(const std::vector<uint32_t>& ranks, double scale) {
  std::vector<int32_t> values(ranks.size());
  for (size_t i = 0; i < ranks.size(); ++i)
    values[i] = int32_t(std::lround((2.0 * ranks[i] + 1) * scale / (2.0 * ranks.size())));
  return values;
}

uint32_t MatrixSide(const std::vector<double>& args, uint32_t count, const char* kind) {
  auto n = uint32_t(Arg(args, 0, kind));
  if (n == 0 || uint64_t(n) * n != count)
    throw ToolError(std::string("generator '") + kind + "' makes " + std::to_string(uint64_t(n) * n) +
                    " values for an array of " + std::to_string(count));
  return n;
}

}  // namespace

std::vector<int32_t> GenerateValues(const std::string& kind, const std::vector<double>& args, uint32_t count) {
  std::vector<int32_t> values(count);
  double last = count > 1 ? count - 1 : 1;
  if (kind == "tone") {  // gamma, maximum
    for (uint32_t i = 0; i < count; ++i)
      values[i] = int32_t(std::lround(Arg(args, 1, "tone") * std::pow(i / last, Arg(args, 0, "tone"))));
  } else if (kind == "ramp") {  // first, last
    for (uint32_t i = 0; i < count; ++i)
      values[i] = int32_t(std::lround(Arg(args, 0, "ramp") + (Arg(args, 1, "ramp") - args[0]) * i / last));
  } else if (kind == "fill") {
    std::fill(values.begin(), values.end(), int32_t(Arg(args, 0, "fill")));
  } else if (kind == "bayer") {  // side, scale
    uint32_t n = MatrixSide(args, count, "bayer");
    if (n & (n - 1)) throw ToolError("bayer matrices have a power-of-two side");
    values = Thresholds(BayerRanks(n), Arg(args, 1, "bayer"));
  } else if (kind == "cluster") {  // side, scale
    values = Thresholds(ClusterRanks(MatrixSide(args, count, "cluster")), Arg(args, 1, "cluster"));
  } else if (kind == "shuffle") {  // side, scale, seed
    uint32_t n = MatrixSide(args, count, "shuffle");
    values = Thresholds(ShuffledRanks(n, uint32_t(Arg(args, 2, "shuffle"))), Arg(args, 1, "shuffle"));
  } else if (kind == "noise") {  // seed, amplitude
    Lcg lcg{uint32_t(Arg(args, 0, "noise"))};
    auto amplitude = uint32_t(Arg(args, 1, "noise"));
    for (int32_t& v : values) v = int32_t(lcg.Next() % (2 * amplitude + 1)) - int32_t(amplitude);
  } else if (kind == "popcount") {  // scale, centre: (dots in the 8-bit history - centre) x scale
    for (uint32_t i = 0; i < count; ++i)
      values[i] = int32_t(std::lround((__builtin_popcount(i & 0xFF) - Arg(args, 1, "popcount")) *
                                      Arg(args, 0, "popcount")));
  } else if (kind == "steps") {  // value, run, value, run, ...
    size_t at = 0;
    for (size_t a = 0; a + 1 < args.size(); a += 2)
      for (int r = 0; r < int(args[a + 1]) && at < count; ++r) values[at++] = int32_t(args[a]);
    if (at != count) throw ToolError("generator 'steps' runs do not add up to " + std::to_string(count));
  } else {
    throw ToolError("unknown generator '" + kind + "'");
  }
  return values;
}

}  // namespace trsm::paramdb_tool
