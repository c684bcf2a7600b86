// The print-mode table: format word, search key, the three entry layouts,
// the component count rule and the table's errors.
#include "print_mode_image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace trsm::paramdb {
namespace {

using testing::JobWithKeys;
using testing::PrintModeTableBytes;
using testing::TableEntry;

// A low byte of 0 means format 0 with flags from bits 8-15 only. Otherwise the low 16 bits are the
// format and the high 16 bits the flags, so 0x00000107 is format 0x107 with no flags.
TEST(PrintModeTest, FormatWordGivesFormatAndFlags) {
  struct Case {
    uint32_t word;
    int32_t format;
    uint32_t flags;
  } cases[] = {
      {0x00020000, 0, 0},           // low byte 0: format 0, only bits 8-15 are flags
      {0x0000AB00, 0, 0xAB00},
      {0x00030001, 1, 0x00030000},  // extended profile and black balance off
      {0x000C0002, 2, 0x000C0000},  // density curve mode 3
      {0x00000107, 0x107, 0},       // unknown format, for the caller to refuse
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintModeFormat(c.word), c.format) << std::hex << c.word;
    EXPECT_EQ(PrintModeFlags(c.word), c.flags) << std::hex << c.word;
  }
  uint32_t flags = PrintModeFlags(0x00030001);
  // 0x30000 carries both named flags. 0x10000 alone is exactly kFlagBlackBalanceOff, as the format
  // 1 test shows.
  EXPECT_TRUE(flags & kFlagBlackBalanceOff);
  EXPECT_TRUE(flags & kFlagExtendedProfile);
  // The density curve mode sits in bits 18-19: 0xC0000 shifted right by 18 is 3.
  EXPECT_EQ(DensityCurveMode(PrintModeFlags(0x000C0002)), 3);
}

TEST(PrintModeTest, KeyTakesTheMaskedMembersOfEachFormat) {
  // Every member carries bits above its mask, which must not leak into the key.
  JobParams params = JobWithKeys(/*m14=*/0x0F01, /*m16=*/0x0006, /*m94=*/0x0063, /*m104=*/0x01A5,
                                 /*m106=*/0x0007, /*m108=*/0x0006);
  // Each member is masked before it is shifted. 0x0F01 gives 0x101 at bit 5, and 0x1A5 gives 0xA5
  // at bit 16 in formats 0 and 1 but only 0x05 in format 2, which packs two further members at
  // bits 21 and 23.
  uint32_t common = (2u << 14) | (0x101u << 5) | 0x03u;
  EXPECT_EQ(PrintModeKey(params, 0), (0xA5u << 16) | common);
  EXPECT_EQ(PrintModeKey(params, 1), (0xA5u << 16) | common);
  EXPECT_EQ(PrintModeKey(params, 2), (2u << 23) | (3u << 21) | (0x05u << 16) | common);
}

// Writes a 32- or 16-bit number at a position of the entry data (after the key).
void Put(std::vector<uint8_t>& table, int at, uint32_t value, int width) {
  // Entry data starts after the 12-byte table header and the 4-byte key, so position 100 is table
  // byte 116, which the memcpy calls below use directly.
  uint8_t* data = table.data() + kPrintModeTableHeaderBytes + 4 + at;
  width == 4 ? StoreU32(data, value) : StoreU16(data, static_cast<uint16_t>(value));
}

PrintModeRecord DecodeOnly(const std::vector<uint8_t>& table) {
  JobParams params{};  // key 0 matches the entry written with key 0
  // A zero-initialised job yields key 0, which matches the entries these tests write with key 0.
  auto record = SelectPrintMode(table, params);
  EXPECT_TRUE(record.ok());
  return record.ok() ? *record : PrintModeRecord{};
}

TEST(PrintModeTest, Format0FieldsAtTheirPositions) {
  auto table = PrintModeTableBytes(0x00000000, {TableEntry{0, {}}});
  // Format 0 keeps 32-bit numbers: correction tables at 48 and 52, the ink table at 56, the main
  // halftone table at 60 and one word per component, with component 1's word at 68.
  Put(table, 48, 11, 4);
  Put(table, 52, 12, 4);
  Put(table, 56, 20, 4);
  Put(table, 60, 300, 4);
  // Component 1: flags 5, 9 levels, 2 bits, table 0x123, method 257.
  Put(table, 68, 5 | (9 << 3) | (2 << 8) | (0x123 << 11) | (257u << 23), 4);
  // Each component's arrangement is a nibble counted from the top, so 0x01200000 gives component 1
  // the value (x >> 24) & 0xF = 1 and component 2 the value (x >> 20) & 0xF = 2.
  Put(table, 96, 0x01200000, 4);  // arrangement 1 for component 1, 2 for component 2
  std::memcpy(table.data() + 16 + 100, "first", 5);
  Put(table, 148, 0xAABBCCDD, 4);
  Put(table, 156, 0x31323334, 4);

  PrintModeRecord r = DecodeOnly(table);
  EXPECT_EQ(r.correction_tables[0], 11);
  EXPECT_EQ(r.correction_tables[1], 12);
  EXPECT_EQ(r.correction_tables[2], 11);  // format 0 repeats its first number for method 3
  EXPECT_EQ(r.ink_table, 20);
  EXPECT_EQ(r.main_halftone_table, 300);
  const ComponentEntry& c = r.components[1];
  EXPECT_EQ(c.flag_field, 5);
  EXPECT_EQ(c.levels, 9);
  EXPECT_EQ(c.output_bits, 2);
  EXPECT_EQ(c.table_number, 0x123);
  EXPECT_EQ(c.method_code, 257);
  EXPECT_EQ(c.arrangement, 1);
  EXPECT_EQ(r.components[2].arrangement, 2);
  // Only component 1 has nonzero output bits, so the count is 1.
  EXPECT_EQ(r.component_count, 1);
  EXPECT_STREQ(r.first_profile_name, "first");
  EXPECT_EQ(r.first_search_value, 0xAABBCCDDu);
  EXPECT_EQ(r.profile_tag, 0x31323334u);
}

TEST(PrintModeTest, Format1FieldsAtTheirPositions) {
  auto table = PrintModeTableBytes(0x00010001, {TableEntry{0, {}}});
  // Format 1 puts three correction tables at 16, 20 and 24, the ink and halftone tables at 28 and
  // 32, and two words per component from 36. The first word holds flags, table and method; the
  // second holds levels in its low half and bits in its high half.
  Put(table, 16, 1, 4);
  Put(table, 20, 2, 4);
  Put(table, 24, 3, 4);
  Put(table, 28, 40, 4);
  Put(table, 32, 500, 4);
  // Component 0: flags 1, table 0xABC, method 306; 1000 levels, 4 bits.
  Put(table, 36, 1 | (0xABC << 3) | (306u << 15), 4);
  Put(table, 40, 1000 | (4u << 16), 4);
  // The top nibble is component 0's arrangement, 15 here.
  Put(table, 100, 0xF0000000, 4);
  std::memcpy(table.data() + 16 + 128, "second", 6);
  Put(table, 156, 77, 4);

  PrintModeRecord r = DecodeOnly(table);
  EXPECT_EQ(r.format, 1);
  // The format word's high half 0x0001 leaves only kFlagBlackBalanceOff set.
  EXPECT_EQ(r.flags, kFlagBlackBalanceOff);
  EXPECT_EQ(r.correction_tables[2], 3);
  EXPECT_EQ(r.ink_table, 40);
  EXPECT_EQ(r.main_halftone_table, 500);
  EXPECT_EQ(r.components[0].flag_field, 1);
  EXPECT_EQ(r.components[0].table_number, 0xABC);
  EXPECT_EQ(r.components[0].method_code, 306);
  EXPECT_EQ(r.components[0].levels, 1000);
  EXPECT_EQ(r.components[0].output_bits, 4);
  EXPECT_EQ(r.components[0].arrangement, 15);
  EXPECT_STREQ(r.second_profile_name, "second");
  EXPECT_EQ(r.second_search_value, 77u);
}

TEST(PrintModeTest, Format2NumbersAre16BitsWidenedWithTheirSign) {
  // Format 2 stores its numbers as 16-bit fields and widens them with their sign. Components start
  // at 20 with 8 bytes each, so component 7 sits at 20 + 56 = 76.
  auto table = PrintModeTableBytes(0x00000002, {TableEntry{0, {}}});
  Put(table, 8, 0xFFFF, 2);   // -1
  Put(table, 12, 9, 2);
  Put(table, 14, 0x8000, 2);  // -32768
  Put(table, 16, 0x7777, 2);  // not read
  Put(table, 18, 77, 2);
  Put(table, 20 + 8 * 7, 6u << 15, 4);  // component 7: method 6
  Put(table, 20 + 8 * 7 + 4, 2 | (1u << 16), 4);
  Put(table, 144, 0x41424344, 4);

  PrintModeRecord r = DecodeOnly(table);
  EXPECT_EQ(r.correction_tables[0], -1);
  EXPECT_EQ(r.correction_tables[2], 9);
  EXPECT_EQ(r.ink_table, -32768);
  EXPECT_EQ(r.main_halftone_table, 77);
  EXPECT_EQ(r.components[7].method_code, 6);
  // The high half of the component's second word, 1, is its output bits.
  EXPECT_EQ(r.components[7].output_bits, 1);
  EXPECT_EQ(r.profile_tag, 0x41424344u);
}

TEST(PrintModeTest, EncodedEntriesDecodeToTheSameRecord) {
  PrintModeRecord record;
  record.correction_tables[0] = 4;
  record.correction_tables[1] = 5;
  record.correction_tables[2] = 6;
  record.ink_table = 7;
  record.main_halftone_table = 8;
  // The fields are, in order, flag field, levels, output bits, table number, method code and
  // arrangement. Six components with 2 bits each give a count of 6.
  for (int i = 0; i < 6; ++i) record.components[i] = {3, 4, 2, uint16_t(100 + i), 5, uint8_t(i)};
  std::strcpy(record.first_profile_name, "profile one");
  record.profile_tag = 0x12345678;
  // There is one word per format, each with different flag bits, so every layout must round-trip
  // and the flags must not disturb decoding.
  for (uint32_t word : {0x00000000u, 0x00020001u, 0x00040002u}) {
    PrintModeRecord decoded = DecodeOnly(PrintModeTableBytes(word, {TableEntry{0, record}}));
    int32_t format = PrintModeFormat(word);
    // Format 0 has no third correction table, so it reports the first one, 4, instead of 6.
    EXPECT_EQ(decoded.correction_tables[2], format == 0 ? 4 : 6);
    EXPECT_EQ(decoded.ink_table, 7);
    EXPECT_EQ(decoded.component_count, 6);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(decoded.components[i].table_number, 100 + i);
      EXPECT_EQ(decoded.components[i].arrangement, i);
    }
    EXPECT_STREQ(decoded.first_profile_name, "profile one");
    EXPECT_EQ(decoded.profile_tag, 0x12345678u);
  }
}

TEST(PrintModeTest, ComponentCountRule) {
  // Builds components with 2 levels and the given bits and method, leaving the later slots zeroed.
  auto count = [](std::initializer_list<std::pair<uint8_t, uint16_t>> bits_and_methods) {
    ComponentEntry components[kComponentSlots] = {};
    int i = 0;
    for (auto [bits, method] : bits_and_methods) components[i++] = {0, 2, bits, 0, method, 0};
    return CountComponents(components);
  };
  // Components with nonzero output bits are counted, and a count of 4 becomes 3 when the first
  // component's method is 256. A 0-bit component is skipped even when its method is 256.
  EXPECT_EQ(count({{1, 256}, {1, 0}, {1, 0}, {1, 0}}), 3);
  EXPECT_EQ(count({{1, 0}, {1, 0}, {1, 0}, {1, 0}}), 4);
  EXPECT_EQ(count({{1, 256}, {1, 0}, {1, 0}, {1, 0}, {2, 0}}), 5);  // only a count of 4 drops to 3
  EXPECT_EQ(count({{0, 256}, {1, 0}, {0, 0}, {1, 0}}), 2);
}

TEST(PrintModeTest, FirstEntryWithTheJobsKeyIsSelected) {
  PrintModeRecord a, b, c;
  a.ink_table = 1;
  b.ink_table = 2;
  c.ink_table = 3;
  JobParams params = JobWithKeys(0, 1, 2, 3);
  uint32_t key = PrintModeKey(params, 1);
  std::strcpy(params.database_name, "DB.PRM");
  // Stride 80 is above format 1's minimum, so entries must be stepped by the stride. The first
  // entry's key differs, and of the two matching entries the earlier one, b, wins.
  auto table = PrintModeTableBytes(0x00000001, {{key + 1, a}, {key, b}, {key, c}}, 80);
  auto record = SelectPrintMode(table, params);
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->ink_table, 2);
  // The selected record takes its database name from the job.
  EXPECT_STREQ(record->database_name, "DB.PRM");
}

TEST(PrintModeTest, UnterminatedDatabaseNameIsCutAt20Characters) {
  JobParams params{};
  std::memset(params.database_name, 'N', sizeof params.database_name);
  // The copy must stop at the end of the name array rather than run into this member.
  params.manual_adjustment = 0x4141;  // the bytes after the name
  char name[kDatabaseNameBytes + 1];
  CopyDatabaseName(params, name);
  EXPECT_EQ(std::string(name), std::string(20, 'N'));
}

TEST(PrintModeTest, TablesThatCannotBeSearchedAreInvalid) {
  JobParams params{};
  PrintModeRecord any;
  // Every case but the first two starts from this one valid entry and breaks one header word.
  auto one_entry = PrintModeTableBytes(0x00000001, {TableEntry{0, any}});
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
  } cases[] = {
      {"empty table", PrintModeTableBytes(0x00000001, {})},
      {"no matching key", PrintModeTableBytes(0x00000001, {TableEntry{1, any}})},
      {"shorter than its header", std::vector<uint8_t>(one_entry.begin(), one_entry.begin() + 11)},
      {"unknown format", [&] { auto t = one_entry; StoreU32(t.data(), 3); return t; }()},
      {"negative count", [&] { auto t = one_entry; StoreU32(t.data() + 4, 0xFFFFFFFF); return t; }()},
      {"count past the payload", [&] { auto t = one_entry; StoreU32(t.data() + 4, 2); return t; }()},
      {"stride shorter than format 1 needs", [&] { auto t = one_entry; StoreU32(t.data() + 8, 73); return t; }()},
      {"negative stride", [&] { auto t = one_entry; StoreU32(t.data() + 8, 0x80000000); return t; }()},
      {"format 0 stride too short", [&] {
         // These strides, 40 words for format 0 and 69 for format 2, are below what each format
         // needs for one entry.
         auto t = PrintModeTableBytes(0x00000000, {TableEntry{0, any}});
         StoreU32(t.data() + 8, 40);
         return t;
       }()},
      {"format 2 stride too short", [&] {
         auto t = PrintModeTableBytes(0x00000002, {TableEntry{0, any}});
         StoreU32(t.data() + 8, 69);
         return t;
       }()},
  };
  // Every table that cannot be searched is kInvalid, including an empty table and one with no
  // matching key.
  for (const Case& c : cases) {
    auto record = SelectPrintMode(c.table, params);
    ASSERT_FALSE(record.ok()) << c.what;
    EXPECT_EQ(record.error(), Error::kInvalid) << c.what;
  }
}

}  // namespace
}  // namespace trsm::paramdb
