// The modulated-threshold (method 4) and coefficient-table (method 5)
// kernels against straightforward kernels written pixel by pixel from the
// methods' rules: random tables, tone curves and input, segments of every
// length and position, both directions, every output depth. Output lines
// and error lines must agree bit for bit after every call.
#include "../ed_level_coefficients.h"
#include "../ed_modulated.h"
#include "ed_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace trsm::htone {
namespace {

using testing::Build;
using testing::Built;
using testing::MainBlockWithCurve;
using testing::PutCode;

constexpr int32_t kWidth = 61;

std::vector<int32_t> RandomValues(std::mt19937& rng, size_t count, int32_t low, int32_t high) {
  std::uniform_int_distribution<int32_t> value(low, high);
  std::vector<int32_t> values(count);
  for (int32_t& v : values) v = value(rng);
  return values;
}

// A rising curve around the usual 0..4080, now and then past either end.
std::vector<int32_t> RandomCurve(std::mt19937& rng) {
  std::vector<int32_t> curve(256);
  int32_t v = std::uniform_int_distribution<int32_t>(-40, 20)(rng);
  for (int32_t& c : curve) c = v += std::uniform_int_distribution<int32_t>(0, 33)(rng);
  return curve;
}

// Stretches of noisy input (with zero bytes, which never print) and runs
// of one byte (zero now and then), which the kernels walk apart.
std::vector<uint8_t> RandomInput(std::mt19937& rng, size_t count) {
  std::vector<uint8_t> in(count);
  for (size_t i = 0; i < count;) {
    const size_t length = std::min(count - i, size_t(1 + rng() % 24));
    if (rng() % 2 == 0) {
      const uint8_t value = rng() % 6 == 0 ? 0 : uint8_t(rng());
      std::fill_n(in.begin() + ptrdiff_t(i), length, value);
    } else {
      for (size_t j = i; j < i + length; ++j) in[j] = rng() % 5 == 0 ? 0 : uint8_t(rng());
    }
    i += length;
  }
  return in;
}

struct Depth {
  int32_t bits;
  int32_t levels;
  bool double_resolution;
  uint32_t flags;
};
constexpr Depth kDepths[] = {{1, 2, false, 0}, {2, 3, false, 0}, {2, 4, false, 0}, {4, 5, false, 0},
                             {4, 16, false, 0}, {2, 3, true, 0},  {2, 2, true, 1}};

void FillLevels(const Depth& d, HtLevelEntry (&table)[kLevelEntries]) {
  if (d.double_resolution)
    BuildDoubleResLevels(d.flags & 1, table);
  else
    BuildUniformLevels(d.levels, d.bits, table);
}

// ---- Method 4 ----

struct ModReference {
  std::vector<int32_t> curve;
  int32_t noise_width, noise_height;
  std::vector<int32_t> noise;
  std::vector<int32_t> shifts[2];    // left-to-right, right-to-left lines
  std::vector<int32_t> switches[2];  // 0 adds noise
  HtLevelEntry levels[kLevelEntries];
};

BlockSpec ModSpec(const ModReference& r) {
  const uint32_t cells = uint32_t(r.noise.size());
  BlockSpec noise = BlockSpec::Named("HTNOISE000");
  noise.Add(EntrySpec::Immediate(r.noise_width))
      .Add(EntrySpec::Immediate(r.noise_height))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Words(cells | 0x44000000u, r.noise));
  BlockSpec shifts = BlockSpec::Named("HTTHRESHOLD000");
  shifts.Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Words(kType256Words, r.shifts[0]))
      .Add(EntrySpec::Words(kType256Words, r.shifts[1]));
  BlockSpec switches = BlockSpec::Named("HTERRISZERO000");
  switches.Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Words(kType256Words, r.switches[0]))
      .Add(EntrySpec::Words(kType256Words, r.switches[1]));
  BlockSpec tables = BlockSpec::Named("HTMDTBL000");
  tables.Add(EntrySpec::Nested(noise)).Add(EntrySpec::Nested(shifts)).Add(EntrySpec::Nested(switches));
  return tables;
}

// One segment; E addresses column 0. Sums wrap in 16 bits; values and
// errors outside the tables are held to their ends.
void ModReferenceLine(const ModReference& r, int32_t bits, const uint8_t* in, uint8_t* out, int32_t count,
                      int32_t xs, int32_t line, bool left_to_right, int16_t* E) {
  const int32_t xe = xs + count;
  const int t = left_to_right ? 0 : 1;
  int16_t carry = E[left_to_right ? xs - 1 : xe], a = 0, b = 0, f1 = 0, f2 = 0;
  int16_t m1 = 0, m3 = 0, m5 = 0;
  uint32_t h = 0;
  int32_t n = left_to_right ? xs - 1 : xe;
  const int32_t row = int32_t(uint32_t(line) % uint32_t(r.noise_height));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = left_to_right ? xs + i : xe - 1 - i;
    const uint8_t p = in[x - xs];
    const int16_t v = int16_t(r.curve[p] + E[x] + f2 + carry);
    f2 = f1;
    f1 = int16_t(v & 15);
    const int32_t V = v >> 4;
    int32_t D = r.shifts[t][h];
    if (r.switches[t][h] == 0) {
      n += left_to_right ? 1 : -1;
      D += r.noise[size_t(row * r.noise_width + n % r.noise_width)];
    }
    const HtLevelEntry& entry = p != 0 ? r.levels[std::clamp(V - D, -384, 639) & 1023] : r.levels[0];
    const int32_t err = std::clamp(V - entry.value, -256, 255);
    m1 = int16_t(err);
    m3 = int16_t((3 * err) & ~1);
    m5 = int16_t(5 * err);
    E[x + (left_to_right ? -2 : 2)] = int16_t(m1 + a);
    a = int16_t(m3 + b);
    b = m5;
    carry = int16_t(7 * err);
    const unsigned code = entry.code & ((1u << bits) - 1);
    PutCode(out, x, bits, code);
    h = left_to_right ? ((h << bits) | code) & 0xFF : (h >> bits) | (code << (8 - bits));
  }
  const int32_t last = left_to_right ? xe - 1 : xs, toward = left_to_right ? -1 : 1;
  E[last + toward] = int16_t(m1 + a);
  E[last] = int16_t(m3 + m1 + b);
  E[last - toward] = carry;
}

TEST(EdKernelReferenceTest, ModulatedThresholdMatchesPixelByPixel) {
  std::mt19937 rng(4);
  for (int round = 0; round < 40; ++round) {
    const Depth& depth = kDepths[size_t(round) % std::size(kDepths)];
    ModReference r;
    r.curve = RandomCurve(rng);
    r.noise_width = 1 + int32_t(rng() % 9);
    r.noise_height = 1 + int32_t(rng() % 4);
    r.noise = RandomValues(rng, size_t(r.noise_width * r.noise_height), -40, 40);
    // Shifts now and then large enough to leave the tables.
    const int32_t spread = round % 4 == 3 ? 700 : 30;
    for (int t = 0; t < 2; ++t) {
      r.shifts[t] = RandomValues(rng, 256, -spread, spread);
      r.switches[t] = RandomValues(rng, 256, 0, round % 3);
    }
    FillLevels(depth, r.levels);

    const Built main = MainBlockWithCurve(r.curve);
    const Built tables = Build(ModSpec(r));
    testing::EdOptions options{.component = round % 4, .method_index = 4, .bits = depth.bits, .levels = depth.levels,
                               .mode_flags = depth.flags, .max_line_width = kWidth,
                               .double_resolution = depth.double_resolution};
    HtComponentSetup setup = testing::SetupFor(options, main.bytes.data());
    setup.component_block = tables.bytes.data();
    void* slot = nullptr;
    ASSERT_EQ(ModInit(&setup, &slot), HT2_SUCCESS);
    ModWork& work = *static_cast<ModWork*>(slot);
    const int16_t* pattern = DirectionPattern(options.component);

    for (int32_t line = 1; line <= 12; ++line) {
      const int32_t xs = int32_t(rng() % kWidth);
      const int32_t count = int32_t(rng() % uint32_t(kWidth - xs + 1));
      const std::vector<uint8_t> in = RandomInput(rng, size_t(count) + 1);
      std::vector<uint8_t> out(kWidth, 0), expected_out(kWidth);
      for (uint8_t& o : out) o = uint8_t(rng());
      expected_out = out;
      std::vector<int16_t> expected_errors(ErrorLineOf(work), ErrorLineOf(work) + work.error_line_length);
      if (count != 0)
        ModReferenceLine(r, depth.double_resolution ? 2 : depth.bits, in.data(), expected_out.data(), count, xs, line,
                         pattern[line & 3] != 0, expected_errors.data() + 2);
      ASSERT_EQ(ModBinary(in.data(), out.data(), count, xs, line, 1, &slot), HT2_SUCCESS);
      ASSERT_EQ(out, expected_out) << "round " << round << " line " << line << " at " << xs << " + " << count;
      ASSERT_EQ(std::vector<int16_t>(ErrorLineOf(work), ErrorLineOf(work) + work.error_line_length), expected_errors)
          << "round " << round << " line " << line;
    }
    ModRelease(&slot);
  }
}

// ---- Method 5 ----

struct LcReference {
  std::vector<int32_t> curve;  // the file's curve, 4 fractional bits
  int32_t noise_width, noise_height;
  std::vector<int32_t> noise;
  std::vector<int32_t> weights;  // sets of four, each summing to 2^k
  int32_t k;
  std::vector<int32_t> level_sets;
  std::vector<int32_t> shifts;
  HtLevelEntry levels[kLevelEntries];
};

BlockSpec LcSpec(const LcReference& r) {
  const uint32_t cells = uint32_t(r.noise.size());
  BlockSpec noise = BlockSpec::Named("HTNOISE000");
  noise.Add(EntrySpec::Immediate(r.noise_width))
      .Add(EntrySpec::Immediate(r.noise_height))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(cells | 0x40000000u, r.noise));
  BlockSpec coefficients = BlockSpec::Named("HTEDCOF000");
  coefficients.Add(EntrySpec::Immediate(4))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(kType8Bytes, {1, 0, 0, 1, -1, 1, -2, 1}))
      .Add(EntrySpec::Bytes(uint32_t(r.weights.size()), r.weights))
      .Add(EntrySpec::Bytes(256, r.level_sets));
  BlockSpec shifts = BlockSpec::Named("HTTHRESHOLD001");
  shifts.Add(EntrySpec::Immediate(0)).Add(EntrySpec::Bytes(kType256Bytes, r.shifts));
  BlockSpec tables = BlockSpec::Named("HTEDCOFTBL000");
  tables.Add(EntrySpec::Nested(noise)).Add(EntrySpec::Nested(coefficients)).Add(EntrySpec::Nested(shifts));
  return tables;
}

// Four weights summing to 2^k.
std::vector<int32_t> RandomWeights(std::mt19937& rng, int32_t k) {
  const int32_t sum = 1 << k;
  std::vector<int32_t> w(4);
  int32_t left = sum;
  for (int i = 0; i < 3; ++i) left -= w[size_t(i)] = int32_t(rng() % uint32_t(std::min(left, 255) + 1));
  w[3] = left;
  if (w[3] > 255) {
    w[0] += w[3] - 255;
    w[3] = 255;
  }
  return w;
}

int16_t Saturated(int32_t value) { return int16_t(std::clamp(value, -32768, 32767)); }

void LcReferenceLine(const LcReference& r, const uint8_t* in, uint8_t* out, int32_t count, int32_t xs, int32_t line,
                     int32_t bits, int16_t* E) {
  const bool left_to_right = (line & 1) != 0;
  const int32_t xe = xs + count;
  std::vector<int32_t> T(256);
  for (int i = 0; i < 256; ++i) T[size_t(i)] = r.k >= 5 ? r.curve[size_t(i)] * (1 << (r.k - 4)) : r.curve[size_t(i)] >> (4 - r.k);
  int32_t carry = E[left_to_right ? xs - 1 : xe], a = 0, b = 0, f1 = 0, f2 = 0, err = 0;
  int32_t previous = T[in[left_to_right ? 0 : count - 1]];
  const int32_t* w = nullptr;
  const int32_t row = int32_t(uint32_t(line) % uint32_t(r.noise_height));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = left_to_right ? xs + i : xe - 1 - i;
    const uint8_t p = in[x - xs];
    const int32_t t = T[p];
    const int32_t v = t + E[x] + f2 + carry;
    f2 = f1;
    f1 = v & ((1 << r.k) - 1);
    const int32_t V = v >> r.k;
    const int32_t g = std::clamp((previous + t) >> (r.k + 1), 0, 255);
    previous = t;
    w = &r.weights[size_t(r.level_sets[size_t(g)]) * 4];
    const int32_t D = r.noise[size_t(row * r.noise_width + x % r.noise_width)] + r.shifts[size_t(g)];
    const HtLevelEntry& entry = p != 0 ? r.levels[std::clamp(V - D, -384, 639) & 1023] : r.levels[0];
    err = V - entry.value;
    E[x + (left_to_right ? -2 : 2)] = Saturated(w[3] * err + a);
    a = b + w[2] * err;
    b = w[1] * err;
    carry = w[0] * err;
    PutCode(out, x, bits, entry.code & ((1u << bits) - 1));
  }
  const int32_t last = left_to_right ? xe - 1 : xs, toward = left_to_right ? -1 : 1;
  E[last + toward] = Saturated(w[3] * err + a);
  E[last] = Saturated((w[2] + w[3]) * err + b);
  E[last - toward] = Saturated(carry);
}

TEST(EdKernelReferenceTest, CoefficientTableMatchesPixelByPixel) {
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    const Depth& depth = kDepths[size_t(round) % std::size(kDepths)];
    LcReference r;
    r.curve = RandomCurve(rng);
    // Now and then a curve steep enough that sums leave the level table's
    // -384 .. 639 (held to its ends) and errors leave 16 bits (saturated).
    if (round % 5 == 4)
      for (int32_t& c : r.curve) c *= 6;
    r.noise_width = 1 + int32_t(rng() % 9);
    r.noise_height = 1 + int32_t(rng() % 4);
    r.noise = RandomValues(rng, size_t(r.noise_width * r.noise_height), -30, 30);
    r.k = 1 + round % 8;
    const int32_t sets = 1 + int32_t(rng() % 5);
    for (int32_t s = 0; s < sets; ++s) {
      const std::vector<int32_t> w = RandomWeights(rng, r.k);
      r.weights.insert(r.weights.end(), w.begin(), w.end());
    }
    r.level_sets = RandomValues(rng, 256, 0, sets - 1);
    r.shifts = RandomValues(rng, 256, -20, 20);
    FillLevels(depth, r.levels);

    const Built main = MainBlockWithCurve(r.curve);
    const Built tables = Build(LcSpec(r));
    testing::EdOptions options{.component = round % 4, .method_index = 5, .bits = depth.bits, .levels = depth.levels,
                               .mode_flags = depth.flags, .max_line_width = kWidth,
                               .double_resolution = depth.double_resolution};
    HtComponentSetup setup = testing::SetupFor(options, main.bytes.data());
    setup.component_block = tables.bytes.data();
    void* slot = nullptr;
    ASSERT_EQ(LcInit(&setup, &slot), HT2_SUCCESS) << "round " << round;
    LcWork& work = *static_cast<LcWork*>(slot);

    for (int32_t line = 1; line <= 12; ++line) {
      const int32_t xs = int32_t(rng() % kWidth);
      const int32_t count = int32_t(rng() % uint32_t(kWidth - xs + 1));
      const std::vector<uint8_t> in = RandomInput(rng, size_t(count) + 1);
      std::vector<uint8_t> out(kWidth, 0), expected_out(kWidth);
      for (uint8_t& o : out) o = uint8_t(rng());
      expected_out = out;
      std::vector<int16_t> expected_errors(ErrorLineOf(work), ErrorLineOf(work) + work.error_line_length);
      if (count != 0)
        LcReferenceLine(r, in.data(), expected_out.data(), count, xs, line, depth.double_resolution ? 2 : depth.bits,
                        expected_errors.data() + 2);
      ASSERT_EQ(LcBinary(in.data(), out.data(), count, xs, line, 1, &slot), HT2_SUCCESS);
      ASSERT_EQ(out, expected_out) << "round " << round << " line " << line << " at " << xs << " + " << count;
      ASSERT_EQ(std::vector<int16_t>(ErrorLineOf(work), ErrorLineOf(work) + work.error_line_length), expected_errors)
          << "round " << round << " line " << line;
    }
    LcRelease(&slot);
  }
}

}  // namespace
}  // namespace trsm::htone
