// The modulated-threshold (method 4) and coefficient-table (method 5)
// kernels against the library's plain kernels, which follow the methods'
// rules pixel by pixel: random tables, tone curves and input, segments of
// every length and position, both directions, every output depth, input
// steps of 1, 4, 6 and 7 bytes. Output lines and error lines must agree bit
// for bit after every call. The tables the plain kernels read are checked
// against the test's own: the level tables built here from the rule, the
// curves, shifts, noise and weights as the test wrote them.
#include "../ed_level_coefficients.h"
#include "../ed_modulated.h"
#include "../reference/plain_error_diffusion.h"
#include "ed_fixture.h"

#include <platform/error.h>
#include <platform/registry.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace trsm::htone {
namespace {

using testing::Build;
using testing::Built;
using testing::MainBlockWithCurve;

// Width of every component in this file and the byte size of each output line; segments are drawn
// so that xs + count never passes it.
constexpr int32_t kWidth = 61;

// Fills count entries uniformly from low to high, both ends included. Every draw comes from the
// one shared generator, so a round's tables and inputs follow from the test's seed alone.
std::vector<int32_t> RandomValues(std::mt19937& rng, size_t count, int32_t low, int32_t high) {
  std::uniform_int_distribution<int32_t> value(low, high);
  std::vector<int32_t> values(count);
  for (int32_t& v : values) v = value(rng);
  return values;
}

// A rising curve around the usual 0..4080, now and then past either end.
std::vector<int32_t> RandomCurve(std::mt19937& rng) {
  std::vector<int32_t> curve(256);
  // The start lies in -40..20 and each entry, the first included, adds 0..33 to the one before, so
  // the curve never falls. The last entry ends between -40 and 20 + 256 x 33 = 8468, about 4200 on
  // average.
  int32_t v = std::uniform_int_distribution<int32_t>(-40, 20)(rng);
  for (int32_t& c : curve) c = v += std::uniform_int_distribution<int32_t>(0, 33)(rng);
  return curve;
}

// Stretches of noisy input (with zero bytes, which never print) and runs
// of one byte (zero now and then), which the kernels walk apart.
std::vector<uint8_t> RandomInput(std::mt19937& rng, size_t count) {
  std::vector<uint8_t> in(count);
  for (size_t i = 0; i < count;) {
    // A run takes 1..24 bytes, cut to what is left so the last run ends exactly at count; a count
    // of 0 gives an empty vector.
    const size_t length = std::min(count - i, size_t(1 + rng() % 24));
    if (rng() % 2 == 0) {
      // One fill run in six is all zeros.
      const uint8_t value = rng() % 6 == 0 ? 0 : uint8_t(rng());
      std::fill_n(in.begin() + ptrdiff_t(i), length, value);
    } else {
      // In noisy stretches about one byte in five is zero.
      for (size_t j = i; j < i + length; ++j) in[j] = rng() % 5 == 0 ? 0 : uint8_t(rng());
    }
    i += length;
  }
  return in;
}

// One output depth: bits a pixel, level count, double resolution or not, and the mode flags, whose
// bit 0 picks DoubleResLevel's first variant.
struct Depth {
  int32_t bits;
  int32_t levels;
  bool double_resolution;
  uint32_t flags;
};
// Rounds take these seven in turn by round % 7, so in 40 rounds every depth comes up at least five
// times.
constexpr Depth kDepths[] = {{1, 2, false, 0}, {2, 3, false, 0}, {2, 4, false, 0}, {4, 5, false, 0},
                             {4, 16, false, 0}, {2, 3, true, 0},  {2, 2, true, 1}};

// The level an input of value a takes, and its code and value, built here
// from the rules rather than by the library's builder.
struct Level {
  unsigned code;
  int value;
};

Level UniformLevel(int L, int bits, int a) {
  std::vector<int> p(size_t(2 * L + 1));
  // Builds 2L + 1 boundaries, and the division truncates toward zero. For L = 2 they are -127, 0,
  // 128, 255, 383, so inputs from 128 take level 1 with value p[3] = 255, and lower ones take
  // level 0 with value p[1] = 0.
  for (int i = 0; i <= 2 * L; ++i) p[size_t(i)] = (255 * i + (L - 1) - 255) / (2 * L - 2);
  int c = 0;
  // Inputs at or past p[2L - 1] take the top level, and those below p[0] stay at c = 0. The search
  // therefore only runs between the boundaries, where the rising p always holds a matching c.
  if (a >= p[size_t(2 * L - 1)]) {
    c = 2 * L - 1;
  } else if (a >= p[0]) {
    while (!(p[size_t(c)] <= a && a < p[size_t(c) + 1])) ++c;
  }
  // Boundaries come in pairs, so c / 2 is the level. For L = 3 the boundaries 64 and 191 split
  // levels 0, 1 and 2, whose values are 0, 128 and 255.
  const int level = c / 2;
  unsigned code = 0;
  // The level is repeated in each bits-wide slot of a byte, so at 2 bits level 1 gives 0x55 and
  // level 2 gives 0xAA.
  for (int slot = 0; slot < 8 / bits; ++slot) code = (code << bits) | unsigned(level);
  return {code & 0xFF, p[size_t(2 * level + 1)]};
}

Level DoubleResLevel(bool variant_one, int a) {
  // Variant one has two outputs split at 128. The other has three, split at 64 and 192, with the
  // middle one worth 128.
  if (variant_one) return a >= 128 ? Level{0xAA, 255} : Level{0, 0};
  if (a < 64) return {0, 0};
  return a < 192 ? Level{0xAA, 128} : Level{0xFF, 255};
}

// Every entry -384 .. 639 at its index a & 1023.
void ExpectLevels(const Depth& d, const HtLevelEntry (&table)[kLevelEntries]) {
  // Checks all 1024 values, the negative ones at the indexes 640..1023 that the mask wraps them
  // to. An ASSERT here returns only from this helper, so the calling test is marked failed but
  // runs on.
  for (int a = -384; a <= 639; ++a) {
    const Level want = d.double_resolution ? DoubleResLevel(d.flags & 1, a) : UniformLevel(d.levels, d.bits, a);
    const HtLevelEntry& got = table[a & kLevelIndexMask];
    ASSERT_EQ(got.code, want.code) << "a " << a << ", " << d.levels << " levels";
    ASSERT_EQ(got.value, want.value) << "a " << a << ", " << d.levels << " levels";
  }
}

constexpr int32_t kSteps[] = {1, 4, 6, 7};

// The segment's input at `step` bytes a pixel, other bytes random.
std::vector<uint8_t> Spread(std::mt19937& rng, const std::vector<uint8_t>& pixels, int32_t step) {
  std::vector<uint8_t> in(pixels.size() * size_t(step));
  // The filler bytes between pixels are random, so a kernel that read anything but each pixel's
  // first byte would see values the plain kernel never does.
  for (uint8_t& b : in) b = uint8_t(rng());
  for (size_t i = 0; i < pixels.size(); ++i) in[i * size_t(step)] = pixels[i];
  return in;
}

// ---- Method 4 ----

struct ModReference {
  std::vector<int32_t> curve;
  int32_t noise_width, noise_height;
  std::vector<int32_t> noise;
  std::vector<int32_t> shifts[2];    // left-to-right, right-to-left lines
  std::vector<int32_t> switches[2];  // 0 adds noise
};

BlockSpec ModSpec(const ModReference& r) {
  // The noise block holds the tile's width, its height, a zero, then the cells. The three blocks
  // nest in this order under HTMDTBL000, the record the test passes as the component block.
  const uint32_t cells = uint32_t(r.noise.size());
  BlockSpec noise = BlockSpec::Named("HTNOISE000");
  noise.Add(EntrySpec::Immediate(r.noise_width))
      .Add(EntrySpec::Immediate(r.noise_height))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Words(cells | 0x44000000u, r.noise));
  BlockSpec shifts = BlockSpec::Named("HTTHRESHOLD000");
  // The threshold and switch blocks each hold a zero, then one 256-word table for each direction,
  // left to right first.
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

TEST(EdKernelReferenceTest, ModulatedThresholdMatchesPixelByPixel) {
  std::mt19937 rng(4);
  for (int round = 0; round < 40; ++round) {
    const Depth& depth = kDepths[size_t(round) % std::size(kDepths)];
    ModReference r;
    r.curve = RandomCurve(rng);
    // Noise tiles of 1..9 by 1..4 cells, with values in -40..40.
    r.noise_width = 1 + int32_t(rng() % 9);
    r.noise_height = 1 + int32_t(rng() % 4);
    r.noise = RandomValues(rng, size_t(r.noise_width * r.noise_height), -40, 40);
    // Shifts now and then large enough to leave the tables.
    const int32_t spread = round % 4 == 3 ? 700 : 30;
    for (int t = 0; t < 2; ++t) {
      r.shifts[t] = RandomValues(rng, 256, -spread, spread);
      // Switches lie in 0..round % 3, so whenever round % 3 is 0 they are all 0.
      r.switches[t] = RandomValues(rng, 256, 0, round % 3);
    }

    const Built main = MainBlockWithCurve(r.curve);
    const Built tables = Build(ModSpec(r));
    // Taking component as round % 4 brings every direction pattern into use.
    testing::EdOptions options{.component = round % 4, .method_index = 4, .bits = depth.bits, .levels = depth.levels,
                               .mode_flags = depth.flags, .max_line_width = kWidth,
                               .double_resolution = depth.double_resolution};
    HtComponentSetup setup = testing::SetupFor(options, main.bytes.data());
    // The fixture's main block stays in the set-up, and this round's tables become the component
    // block. Both Built buffers are locals of the round and outlive the handle.
    setup.component_block = tables.bytes.data();
    void* slot = nullptr;
    // ModInit stores the handle in slot. The test reads it as ModWork and hands it back through
    // ModRelease at the round's end.
    ASSERT_EQ(ModInit(&setup, &slot), HT2_SUCCESS);
    ModWork& work = *static_cast<ModWork*>(slot);
    // The plain kernel's variant for each line is taken from this pattern at line & 3.
    const int16_t* pattern = DirectionPattern(options.component);
    // The tables the plain kernel reads are the test's.
    ExpectLevels(depth, work.levels);
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(work.tone_curve[i], r.curve[size_t(i)]);
      for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(work.shifts[t][i], r.shifts[t][size_t(i)]);
        ASSERT_EQ(work.switches[t][i], r.switches[t][size_t(i)]);
      }
    }
    // Compares r.noise.size() cells, the tile's full width x height.
    ASSERT_TRUE(std::equal(r.noise.begin(), r.noise.end(), work.noise));

    // The lines are consecutive, so no line jump clears the error line and each line starts from
    // the errors of the one before.
    for (int32_t line = 1; line <= 12; ++line) {
      const int32_t step = kSteps[size_t(line) % std::size(kSteps)];
      // xs is 0..60 and count is 0..61 - xs, so the segment never passes column 61 and is now and
      // then empty.
      const int32_t xs = int32_t(rng() % kWidth);
      const int32_t count = int32_t(rng() % uint32_t(kWidth - xs + 1));
      const std::vector<uint8_t> in = Spread(rng, RandomInput(rng, size_t(count) + 1), step);
      // Output starts random, so every bit outside the segment must come through unchanged.
      std::vector<uint8_t> out(kWidth, 0), expected_out(kWidth);
      for (uint8_t& o : out) o = uint8_t(rng());
      expected_out = out;
      // The plain kernel works on a copy of the error line, two entries in, while ModBinary
      // updates the handle's own; afterwards both are compared in full.
      std::vector<int16_t> expected_errors(ErrorLineOf(work), ErrorLineOf(work) + work.error_line_length);
      // For an empty segment the plain kernel is skipped, so ModBinary must leave the output and
      // the error line exactly as they were.
      if (count != 0)
        PlainModulatedKernel(pattern[line & 3] != 0)(work, in.data(), expected_out.data(), count, xs, line, step,
                                                     expected_errors.data() + 2);
      ASSERT_EQ(ModBinary(in.data(), out.data(), count, xs, line, step, &slot), HT2_SUCCESS);
      ASSERT_EQ(out, expected_out) << "round " << round << " line " << line << " at " << xs << " + " << count
                                   << " step " << step;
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
  // For each of the 256 input values, the index of the weight set it uses.
  std::vector<int32_t> level_sets;
  std::vector<int32_t> shifts;
};

BlockSpec LcSpec(const LcReference& r) {
  const uint32_t cells = uint32_t(r.noise.size());
  BlockSpec noise = BlockSpec::Named("HTNOISE000");
  noise.Add(EntrySpec::Immediate(r.noise_width))
      .Add(EntrySpec::Immediate(r.noise_height))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(cells | 0x40000000u, r.noise));
  BlockSpec coefficients = BlockSpec::Named("HTEDCOF000");
  // Two immediates, a fixed eight-byte entry, the weight sets, then one set index for each of the
  // 256 input values.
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
  // k is 1..8 in these tests, so the sum is at most 256.
  const int32_t sum = 1 << k;
  std::vector<int32_t> w(4);
  int32_t left = sum;
  // Each of the first three weights is drawn from 0..min(left, 255), so left never goes negative
  // and each weight fits a byte.
  for (int i = 0; i < 3; ++i) left -= w[size_t(i)] = int32_t(rng() % uint32_t(std::min(left, 255) + 1));
  w[3] = left;
  // The rest can pass 255 only when k = 8 and the first three draws were 0. The excess is then 1
  // and moves to w[0], so {0, 0, 0, 256} becomes {1, 0, 0, 255}, still summing to 256.
  if (w[3] > 255) {
    w[0] += w[3] - 255;
    w[3] = 255;
  }
  return w;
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
    // k cycles through 1..8, and each round draws 1..5 weight sets.
    r.k = 1 + round % 8;
    const int32_t sets = 1 + int32_t(rng() % 5);
    for (int32_t s = 0; s < sets; ++s) {
      const std::vector<int32_t> w = RandomWeights(rng, r.k);
      r.weights.insert(r.weights.end(), w.begin(), w.end());
    }
    r.level_sets = RandomValues(rng, 256, 0, sets - 1);
    r.shifts = RandomValues(rng, 256, -20, 20);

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
    // The tables the plain kernel reads are the test's.
    ExpectLevels(depth, work.levels);
    ASSERT_EQ(work.k, r.k);
    for (int i = 0; i < 256; ++i) {
      const int32_t c = r.curve[size_t(i)];
      // The curve's 4 fractional bits become k: an entry of 160 gives 160 >> 1 = 80 for k = 3 and
      // 160 x 4 = 640 for k = 6, while k = 4 leaves it as it is.
      ASSERT_EQ(work.tone[i], r.k >= 5 ? c * (1 << (r.k - 4)) : c >> (4 - r.k));
      const LcCoefficients& record = work.coefficients[i];
      ASSERT_EQ(record.shift, r.shifts[size_t(i)]);
      // The record for input value i holds the four weights of set level_sets[i].
      for (int w = 0; w < 4; ++w) ASSERT_EQ(record.w[w], r.weights[size_t(r.level_sets[size_t(i)] * 4 + w)]);
    }
    ASSERT_TRUE(std::equal(r.noise.begin(), r.noise.end(), work.noise));
    // Double resolution always runs the 2-bit kernel, whatever the depth's bits.
    ASSERT_EQ(work.kernel_bits, depth.double_resolution ? 2 : depth.bits);

    for (int32_t line = 1; line <= 12; ++line) {
      const int32_t step = kSteps[size_t(line) % std::size(kSteps)];
      const int32_t xs = int32_t(rng() % kWidth);
      const int32_t count = int32_t(rng() % uint32_t(kWidth - xs + 1));
      const std::vector<uint8_t> in = Spread(rng, RandomInput(rng, size_t(count) + 1), step);
      std::vector<uint8_t> out(kWidth, 0), expected_out(kWidth);
      for (uint8_t& o : out) o = uint8_t(rng());
      expected_out = out;
      std::vector<int16_t> expected_errors(ErrorLineOf(work), ErrorLineOf(work) + work.error_line_length);
      // Method 5's plain kernel is chosen by line parity alone, with odd lines taking the variant
      // passed true; unlike method 4, no component pattern enters.
      if (count != 0)
        PlainCoefficientKernel((line & 1) != 0)(work, in.data(), expected_out.data(), count, xs, line, step,
                                                expected_errors.data() + 2);
      ASSERT_EQ(LcBinary(in.data(), out.data(), count, xs, line, step, &slot), HT2_SUCCESS);
      ASSERT_EQ(out, expected_out) << "round " << round << " line " << line << " at " << xs << " + " << count
                                   << " step " << step;
      ASSERT_EQ(std::vector<int16_t>(ErrorLineOf(work), ErrorLineOf(work) + work.error_line_length), expected_errors)
          << "round " << round << " line " << line;
    }
    LcRelease(&slot);
  }
}

// Creates the key if it is missing and writes wanted as the PlainKernels DWORD. A failed ASSERT
// returns only from this helper.
void SetPlainKernels(DWORD wanted) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\Halftoning", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "PlainKernels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wanted), sizeof wanted);
  RegCloseKey(key);
}

// The machine's setting puts the plain kernels in the tuned ones' place for
// handles set up after it, and only then.
TEST(EdKernelReferenceTest, MachineSettingSelectsThePlainKernels) {
  trsm::testing::ScopedMachine machine;
  std::mt19937 rng(6);
  ModReference mod;
  mod.curve = RandomCurve(rng);
  // Minimal tables: a 1 x 1 zero noise tile and zero shifts and switches. The method 5 tables
  // below use one weight set, {8, 4, 2, 2}, which sums to 16 and so gives k = 4.
  mod.noise_width = mod.noise_height = 1;
  mod.noise = {0};
  for (int t = 0; t < 2; ++t) mod.shifts[t] = mod.switches[t] = std::vector<int32_t>(256, 0);
  LcReference lc;
  lc.curve = mod.curve;
  lc.noise_width = lc.noise_height = 1;
  lc.noise = {0};
  lc.k = 4;
  lc.weights = {8, 4, 2, 2};
  lc.level_sets = std::vector<int32_t>(256, 0);
  lc.shifts = std::vector<int32_t>(256, 0);
  const Built main = MainBlockWithCurve(mod.curve);
  // Both records are built once and reused for both settings, so between passes only the machine
  // setting changes.
  const Built mod_tables = Build(ModSpec(mod)), lc_tables = Build(LcSpec(lc));

  // The setting is turned on first and off second, so a handle made after the second write must
  // not keep the plain kernels.
  for (DWORD wanted : {1u, 0u}) {
    SetPlainKernels(wanted);
    HtComponentSetup setup = testing::SetupFor({.method_index = 4, .max_line_width = kWidth}, main.bytes.data());
    setup.component_block = mod_tables.bytes.data();
    void* slot = nullptr;
    ASSERT_EQ(ModInit(&setup, &slot), HT2_SUCCESS);
    const ModWork& mod_work = *static_cast<ModWork*>(slot);
    // Each direction's kernel pointer must equal the plain one exactly when the setting is
    // nonzero.
    EXPECT_EQ(mod_work.kernels[0] == PlainModulatedKernel(false), wanted != 0);
    EXPECT_EQ(mod_work.kernels[1] == PlainModulatedKernel(true), wanted != 0);
    ModRelease(&slot);

    // The same slot is reused for method 5 once ModRelease has given the method 4 handle back.
    setup = testing::SetupFor({.method_index = 5, .max_line_width = kWidth}, main.bytes.data());
    setup.component_block = lc_tables.bytes.data();
    ASSERT_EQ(LcInit(&setup, &slot), HT2_SUCCESS);
    const LcWork& lc_work = *static_cast<LcWork*>(slot);
    EXPECT_EQ(lc_work.kernels[0] == PlainCoefficientKernel(false), wanted != 0);
    EXPECT_EQ(lc_work.kernels[1] == PlainCoefficientKernel(true), wanted != 0);
    LcRelease(&slot);
  }
}

}  // namespace
}  // namespace trsm::htone
