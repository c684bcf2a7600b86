// Well-formed table blocks of every named table, for the tests to read and
// to break one rule at a time.
#pragma once

#include <htone/named_tables.h>
#include <htone/table_block.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace trsm::htone::testing {

// A block built and validated, with a view on it.
struct Built {
  ByteBuffer bytes;
  // The view reads the buffer in place, so it is valid only while bytes is.
  TableBlockView view() const { return TableBlockView(bytes.span()); }
};

// Reports build and validation failures as gtest expectations on the calling test, then returns
// the bytes.
inline Built Build(const BlockSpec& spec) {
  auto bytes = BuildTableBlock(spec);
  EXPECT_TRUE(bytes.ok());
  Built built{std::move(bytes.value())};
  EXPECT_TRUE(ValidateTableBlock(built.bytes.span()).ok());
  return built;
}

// Returns count values, each step apart. For example, Ramp(4, 32, 63) is 32, 95, 158 and 221.
inline std::vector<int32_t> Ramp(uint32_t count, int32_t first, int32_t step) {
  std::vector<int32_t> values(count);
  for (uint32_t i = 0; i < count; ++i) values[i] = first + int32_t(i) * step;
  return values;
}

// Holds the component, two zeros, the maximum and a 256-word ramp. The default step of 16 runs 0
// to 4080.
inline BlockSpec ToneCurveSpec(int32_t component, int32_t maximum = kToneScaleMax, int32_t step = 16) {
  BlockSpec curve = BlockSpec::Named("HTTRC000");
  curve.Add(EntrySpec::Immediate(component))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Immediate(maximum))
      .Add(EntrySpec::Words(kType256Words, Ramp(256, 0, step)));
  return curve;
}

// A count of curves followed by one nested curve per component, numbered from 0.
inline BlockSpec ToneCurveSetSpec(int32_t curves) {
  BlockSpec set = BlockSpec::Named("HTTCS000");
  set.Add(EntrySpec::Immediate(curves));
  for (int32_t c = 0; c < curves; ++c) set.Add(EntrySpec::Nested(ToneCurveSpec(c)));
  return set;
}

// Holds width, height, planes, two zeros and the maximum, then one signed-word plane per plane.
// For 8 x 8 each plane runs 32 to 4001 in steps of 63.
inline BlockSpec DitherSpec(int32_t width = 8, int32_t height = 8, int32_t planes = 1) {
  BlockSpec matrix = BlockSpec::Named("HTDTM000");
  matrix.Add(EntrySpec::Immediate(width))
      .Add(EntrySpec::Immediate(height))
      .Add(EntrySpec::Immediate(planes))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Immediate(kToneScaleMax));
  uint32_t cells = uint32_t(width * height);
  for (int32_t p = 0; p < planes; ++p)
    matrix.Add(EntrySpec::Words(ArrayTypeWord(2, true, cells), Ramp(cells, 32, 63)));
  return matrix;
}

// Holds width, height and a zero, then width x height values from -3. They are stored as words or
// bytes, as `words` chooses, with the count ORed into a fixed type word.
inline BlockSpec NoiseSpec(int32_t width, int32_t height, bool words) {
  uint32_t count = uint32_t(width * height);
  BlockSpec noise = BlockSpec::Named("HTNOISE000");
  noise.Add(EntrySpec::Immediate(width)).Add(EntrySpec::Immediate(height)).Add(EntrySpec::Immediate(0));
  auto values = Ramp(count, -3, 1);
  noise.Add(words ? EntrySpec::Words(count | 0x44000000u, values) : EntrySpec::Bytes(count | 0x40000000u, values));
  return noise;
}

// An immediate 0 and two 256-word ramps, with steps 1 and 2.
inline BlockSpec WordPairSpec(const char* name) {
  BlockSpec pair = BlockSpec::Named(name);
  pair.Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Words(kType256Words, Ramp(256, 0, 1)))
      .Add(EntrySpec::Words(kType256Words, Ramp(256, 0, 2)));
  return pair;
}

// A 5 x 3 word noise, then the threshold pair and the second named pair, each as its own nested
// block.
inline BlockSpec ModulationSpec() {
  BlockSpec tables = BlockSpec::Named("HTMDTBL000");
  tables.Add(EntrySpec::Nested(NoiseSpec(5, 3, true)))
      .Add(EntrySpec::Nested(WordPairSpec("HTTHRESHOLD000")))
      .Add(EntrySpec::Nested(WordPairSpec("HTERRISZERO000")));
  return tables;
}

// Weight sets as given; offsets in the required order; every level uses
// set (level mod number of sets).
inline BlockSpec CoefficientSpec(const std::vector<int32_t>& weights,
                                 std::vector<int32_t> offsets = {1, 0, 0, 1, -1, 1, -2, 1}) {
  // Four weights make one set. Weights beyond a multiple of four do not add a set.
  uint32_t sets = uint32_t(weights.size() / 4);
  std::vector<int32_t> level_sets(256);
  // With no sets every level uses set 0, which avoids a division by zero. With two sets, levels
  // alternate 0, 1, 0, 1.
  for (int32_t v = 0; v < 256; ++v) level_sets[v] = sets ? v % int32_t(sets) : 0;
  BlockSpec c = BlockSpec::Named("HTEDCOF000");
  // Holds the immediates 4 and 0, then the eight offsets, the weights as a byte array of their own
  // count, and the 256 per-level set numbers.
  c.Add(EntrySpec::Immediate(4))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(kType8Bytes, offsets))
      .Add(EntrySpec::Bytes(uint32_t(weights.size()), weights))
      .Add(EntrySpec::Bytes(256, level_sets));
  return c;
}

inline BlockSpec ThresholdShiftSpec() {
  BlockSpec t = BlockSpec::Named("HTTHRESHOLD001");
  // All 256 byte shifts are -8.
  t.Add(EntrySpec::Immediate(0)).Add(EntrySpec::Bytes(kType256Bytes, Ramp(256, -8, 0)));
  return t;
}

// A 7 x 7 byte noise and the two weight sets {7, 5, 3, 1} and {8, 4, 2, 2}, then the shifts.
inline BlockSpec CoefficientTablesSpec() {
  BlockSpec tables = BlockSpec::Named("HTEDCOFTBL000");
  tables.Add(EntrySpec::Nested(NoiseSpec(7, 7, false)))
      .Add(EntrySpec::Nested(CoefficientSpec({7, 5, 3, 1, 8, 4, 2, 2})))
      .Add(EntrySpec::Nested(ThresholdShiftSpec()));
  return tables;
}

inline BlockSpec ThresholdsAndErrorsSpec(std::vector<int32_t> values = {-128, 0, 128, 255, 383}) {
  BlockSpec t = BlockSpec::Named("HTTHANDE0000");
  // The first immediate is half the value count, rounded down: five values give 2.
  t.Add(EntrySpec::Immediate(int32_t(values.size() / 2)))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Words(ArrayTypeWord(2, true, uint32_t(values.size())), values));
  return t;
}

// Two axes of 3 points each, codes for both components per cell.
inline BlockSpec GridSpec(std::vector<int32_t> points = {0, 128, 255, 0, 128, 255}) {
  // Two axes, each of 3 points, then six signed-word points and 18 zero code bytes: 3 x 3 cells
  // times two components.
  BlockSpec g = BlockSpec::Named("HTBINGRID000");
  g.Add(EntrySpec::Immediate(2))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Bytes(2, {3, 3}))
      .Add(EntrySpec::Words(ArrayTypeWord(2, true, uint32_t(points.size())), points))
      .Add(EntrySpec::Bytes(18, Ramp(18, 0, 0)));
  return g;
}

inline BlockSpec SeparationShiftSpec() {
  BlockSpec t = BlockSpec::Named("HTTHRESHOLD002");
  // Holds the immediates 2 and 0, then 512 zero bytes.
  t.Add(EntrySpec::Immediate(2)).Add(EntrySpec::Immediate(0)).Add(EntrySpec::Bytes(0x40000200u, Ramp(512, 0, 0)));
  return t;
}

inline BlockSpec SeparationSpec(int kind, int32_t value = 0, std::vector<int32_t> pair = {0, 4}) {
  // Any kind other than 0 takes the 001 name, but only kind 1 adds the value immediate.
  BlockSpec s = BlockSpec::Named(kind == 0 ? "HTEDSEPTBL000" : "HTEDSEPTBL001");
  s.Add(EntrySpec::Bytes(uint32_t(pair.size()), pair));
  if (kind == 1) s.Add(EntrySpec::Immediate(value));
  s.Add(EntrySpec::Nested(NoiseSpec(4, 4, false))).Add(EntrySpec::Nested(CoefficientSpec({8, 4, 2, 2})));
  // Kind 0 always has the shifts, the thresholds and the grid.
  if (kind == 0) s.Add(EntrySpec::Nested(ThresholdShiftSpec()));
  s.Add(EntrySpec::Nested(ThresholdsAndErrorsSpec()));
  if (kind == 0) s.Add(EntrySpec::Nested(GridSpec()));
  // Kind 1 adds the separation shifts and the grid only when its value is 0. Any other kind keeps
  // just the common entries.
  if (kind == 1 && value == 0)
    s.Add(EntrySpec::Nested(SeparationShiftSpec())).Add(EntrySpec::Nested(GridSpec()));
  return s;
}

}  // namespace trsm::htone::testing
