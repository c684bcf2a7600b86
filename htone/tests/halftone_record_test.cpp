// Fetching halftone records: table blocks validated, raw records converted
// by their use, and the record errors; once through the database file.
#include "table_specs.h"

#include <htone/halftone_record.h>
#include <htone/halftone_record_file.h>

#include <paramdb/byte_order.h>

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace trsm::htone {
namespace {

using paramdb::RecordImage;
using paramdb::RecordKind;

// Copies a built table block into a vector, so it can be patched or stored as a record image.
std::vector<uint8_t> Bytes(const ByteBuffer& buffer) { return {buffer.data(), buffer.data() + buffer.size()}; }

// Builds one canonical database: record 10 is a scrambled block of four tone curves, 11 and 12 are
// raw records, 13 is a damaged block, and 14 is a colour table.
std::vector<uint8_t> Database() {
  BlockSpec curves = testing::ToneCurveSetSpec(4);
  curves.scrambled = true;
  std::vector<uint8_t> broken = Bytes(*BuildTableBlock(testing::DitherSpec()));
  // Zeroing this type word is what makes reading record 13 fail with kInvalid.
  paramdb::StoreU32(broken.data() + 16, 0);  // first entry's type word 0
  // 4 * 2 + 64 * 2 = 136 bytes, too short for a whole curve when read as a main record.
  std::vector<uint8_t> raw_dither(4 * 2 + 64 * 2, 0);
  raw_dither[2] = 8;
  raw_dither[4] = 8;
  raw_dither[6] = 1;
  std::vector<RecordImage> records = {
      {RecordKind::kHalftone, 10, Bytes(*BuildTableBlock(curves))},
      {RecordKind::kHalftone, 11, std::vector<uint8_t>(1024, 0)},  // raw: two curves
      {RecordKind::kHalftone, 12, raw_dither},
      {RecordKind::kHalftone, 13, broken},
      {RecordKind::kColourTable, 14, Bytes(*BuildTableBlock(testing::DitherSpec()))},
  };
  return paramdb::WriteCanonicalDatabase({}, records);
}

TEST(HalftoneRecordTest, BlocksAreValidatedAndRawRecordsConvertedByUse) {
  auto file = Database();
  paramdb::MemorySource source(file);

  auto block = ReadHalftoneRecord(source, 10);
  ASSERT_TRUE(block.ok());
  EXPECT_TRUE(block->is_table_block);
  // Record 10 was stored scrambled, so finding curve 3 shows that the reader unscrambles it.
  EXPECT_TRUE(FindToneCurve(TableBlockView(block->bytes.span()), 3).ok());  // unscrambled on the way

  // The 1024 zero bytes, converted for main use, give a block whose immediate 1 is 2, the curve
  // count.
  auto raw_curves = TableBlockOf(*ReadHalftoneRecord(source, 11), RecordUse::kMain);
  ASSERT_TRUE(raw_curves.ok());
  EXPECT_EQ(*TableBlockView(raw_curves->span()).ImmediateAt(1), 2);

  // The same raw record converts or is refused depending on the use asked for.
  auto raw_dither = TableBlockOf(*ReadHalftoneRecord(source, 12), RecordUse::kComponent);
  ASSERT_TRUE(raw_dither.ok());
  EXPECT_TRUE(ReadDitherMatrix(TableBlockView(raw_dither->span())).ok());
  // The same record read as a main record is 136 bytes: no whole curve.
  EXPECT_EQ(TableBlockOf(*ReadHalftoneRecord(source, 12), RecordUse::kMain).error(), Error::kInvalid);
}

TEST(HalftoneRecordTest, RecordErrors) {
  auto file = Database();
  paramdb::MemorySource source(file);
  EXPECT_EQ(ReadHalftoneRecord(source, 0).error(), Error::kInvalid);
  EXPECT_EQ(ReadHalftoneRecord(source, 13).error(), Error::kInvalid);
  // The record exists but is the wrong kind, which yields kFile rather than kInvalid.
  EXPECT_EQ(ReadHalftoneRecord(source, 14).error(), Error::kFile);  // a colour table, not a halftone record
  EXPECT_EQ(ReadHalftoneRecord(source, 10 + 65536).error(), Error::kFile);
}

TEST(HalftoneRecordTest, LoadsFromTheDatabaseFile) {
  trsm::testing::ScopedMachine machine;
  auto file = Database();
  // The file goes into the machine root, which the location "C:\\" below resolves to.
  std::ofstream(machine.root() + "/HT.PRM", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  paramdb::DatabaseLocation location{"C:\\", "HT.PRM"};
  auto block = LoadTableBlock(location, 11, RecordUse::kMain);
  ASSERT_TRUE(block.ok());
  EXPECT_TRUE(FindToneCurve(TableBlockView(block->span()), 1).ok());
  EXPECT_EQ(LoadTableBlock({"C:\\", "NONE.PRM"}, 11, RecordUse::kMain).error(), Error::kFile);
  // Record 0 gives kInvalid even though the file is missing, so the number is refused before any
  // file is opened.
  EXPECT_EQ(LoadTableBlock({"C:\\", "NONE.PRM"}, 0, RecordUse::kMain).error(), Error::kInvalid);
}

}  // namespace
}  // namespace trsm::htone
