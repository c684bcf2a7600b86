// Conversion of raw halftone records into table blocks.
#include "table_specs.h"

#include <htone/raw_records.h>

#include <paramdb/byte_order.h>

#include <gtest/gtest.h>

namespace trsm::htone {
namespace {

// Stores each value as a 16-bit word through StoreU16, two bytes per value. The cast to uint16_t
// wraps negatives, so -3 is stored as 0xFFFD.
std::vector<uint8_t> Words(const std::vector<int32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 2);
  for (size_t i = 0; i < words.size(); ++i) paramdb::StoreU16(bytes.data() + 2 * i, uint16_t(words[i]));
  return bytes;
}

// Concatenates the parts in the order given, so a record's header and tables can be written as
// separate ramps.
std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Two 256-word curves take 1024 bytes: the first is 0, 16, …, 4080 and the second is 100 to 355.
// The check is that immediate 1 counts 2 curves and that curve 1 carries the second ramp's values.
// No curve is found for 2.
TEST(RawRecordsTest, MainRecordBecomesOneCurvePerComponent) {
  auto raw = Words(Join({testing::Ramp(256, 0, 16), testing::Ramp(256, 100, 1)}));
  raw.push_back(0xEE);  // a stray byte after the last whole curve is not a curve
  ByteBuffer block = *ConvertMainRecord(raw);
  ASSERT_TRUE(ValidateTableBlock(block.span()).ok());
  TableBlockView view(block.span());
  EXPECT_EQ(view.total_size(), block.size());
  EXPECT_EQ(*view.ImmediateAt(1), 2);
  auto curve = FindToneCurve(view, 1);
  ASSERT_TRUE(curve.ok());
  EXPECT_EQ(curve->minimum, 0);
  EXPECT_EQ(curve->maximum, 4080);
  EXPECT_EQ(curve->values.Signed(0), 100);
  EXPECT_EQ(curve->values.Signed(255), 355);
  EXPECT_FALSE(FindToneCurve(view, 2).ok());
}

// 511 bytes is one byte short of a single 256-word curve, which needs 512 bytes.
TEST(RawRecordsTest, MainRecordWithoutAWholeCurveIsInvalid) {
  std::vector<uint8_t> raw(511, 1);
  EXPECT_EQ(ConvertMainRecord(raw).error(), Error::kInvalid);
}

// The header words are type 0 (dither), width 8, height 8 and 2 planes, followed by 64 words per
// plane. Plane 0 climbs by 64 to 4032 and plane 1 falls from 4032. The conversion sets the
// adjustment flag's top bit and a maximum of 4080.
TEST(RawRecordsTest, DitherRecordBecomesAnAdjustedMatrix) {
  auto raw = Words(Join({{0, 8, 8, 2}, testing::Ramp(64, 0, 64), testing::Ramp(64, 4032, -64)}));
  ByteBuffer block = *ConvertComponentRecord(raw);
  ASSERT_TRUE(ValidateTableBlock(block.span()).ok());
  auto matrix = ReadDitherMatrix(TableBlockView(block.span()));
  ASSERT_TRUE(matrix.ok());
  EXPECT_EQ(matrix->planes, 2);
  EXPECT_EQ(uint32_t(matrix->adjustment_flag), 0x80000000u);
  EXPECT_EQ(matrix->maximum, 4080);
  EXPECT_EQ(matrix->Plane(1).Signed(0), 4032);
  EXPECT_EQ(matrix->Plane(0).Signed(63), 63 * 64);
}

// The header is type 2, noise width 3, height 2, and a fourth word that must be 1. It is followed
// by 6 noise words from -3 and then four 256-word tables, read back as the threshold-shift pair
// and the noise-switch pair.
TEST(RawRecordsTest, ErrorDiffusionRecordBecomesModulationTables) {
  auto raw = Words(Join({{2, 3, 2, 1}, testing::Ramp(6, -3, 1), testing::Ramp(256, 0, 1), testing::Ramp(256, 5, 0),
                         testing::Ramp(256, 0, 0), testing::Ramp(256, 1, 0)}));
  ByteBuffer block = *ConvertComponentRecord(raw);
  ASSERT_TRUE(ValidateTableBlock(block.span()).ok());
  auto tables = ReadModulationTables(TableBlockView(block.span()));
  ASSERT_TRUE(tables.ok());
  EXPECT_EQ(tables->noise.width, 3);
  EXPECT_EQ(tables->noise.height, 2);
  EXPECT_EQ(tables->noise.values.Signed(0), -3);
  EXPECT_EQ(tables->threshold_shifts.first.Signed(200), 200);
  EXPECT_EQ(tables->threshold_shifts.second.Signed(0), 5);
  EXPECT_EQ(tables->noise_switches.second.Signed(9), 1);
}

TEST(RawRecordsTest, BadComponentRecordsAreInvalid) {
  // Four 256-word tables of zeros, the full set an error-diffusion record needs after its noise.
  std::vector<int32_t> tables(1024, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> raw;
  } cases[] = {
      {"unknown type", Words({1, 8, 8, 1})},
      {"shorter than its header", Words({0, 8, 8})},
      {"dither planes cut short", Words(Join({{0, 8, 8, 1}, testing::Ramp(63, 0, 1)}))},
      {"dither without planes", Words({0, 8, 8, 0})},
      {"dither of width 0", Words({0, 0, 8, 1})},
      {"error diffusion header not 1", Words(Join({{2, 1, 1, 2}, {0}, tables}))},
      {"error diffusion tables cut short", Words(Join({{2, 1, 1, 1}, {0}, testing::Ramp(1023, 0, 0)}))},
      {"error diffusion without noise", Words(Join({{2, 0, 4, 1}, tables}))},
      {"one byte", {0}},
  };
  // Each malformed record must give kInvalid rather than a block.
  for (const Case& c : cases) EXPECT_EQ(ConvertComponentRecord(c.raw).error(), Error::kInvalid) << c.what;
}

}  // namespace
}  // namespace trsm::htone
