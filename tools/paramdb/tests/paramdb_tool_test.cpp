// The paramdb tool: the sample database read back through the libraries'
// readers, dump and build round trips, check reports and the language's
// errors.
#include "description.h"

#include <htone/halftone_record.h>
#include <htone/named_tables.h>

#include <paramdb/byte_order.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace trsm::paramdb_tool {
namespace {

using namespace paramdb;

// If the file cannot be opened, the failed expectation is recorded and an empty vector is
// returned, so the later checks fail instead of the test stopping here.
Bytes Sample() {
  std::ifstream in(TRSM_PARAMDB_SAMPLE, std::ios::binary);
  EXPECT_TRUE(in) << TRSM_PARAMDB_SAMPLE;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs dump, print, parse and build; when the result equals the input, the description language
// has lost nothing.
Bytes RoundTrip(const Bytes& file, std::string* text = nullptr) {
  std::string printed = PrintDescription(DumpDatabase(file));
  if (text) *text = printed;
  return BuildDatabase(ParseDescription(printed, "dump"));
}

// Print mode tables are stored as kPrintMode records numbered 1000 plus the table, so table 2 is
// record 1002. On failure it returns a default record, so the caller's expectations fail instead
// of reading a missing value.
PrintModeRecord Mode(const Bytes& file, int16_t table, JobParams params) {
  MemorySource source(file);
  auto payload = ReadRecord(source, RecordKind::kPrintMode, uint16_t(1000 + table));
  EXPECT_TRUE(payload.ok());
  auto record = SelectPrintMode(payload->span(), params);
  EXPECT_TRUE(record.ok()) << "table " << table;
  return record.ok() ? *record : PrintModeRecord{};
}

// Fills only the three key members a print mode table selects on; all other JobParams members stay
// zero.
JobParams Key(int16_t quality, int16_t media, int16_t m106 = 0) {
  JobParams params{};
  params.key_94 = quality;
  params.key_104 = media;
  params.key_106 = m106;
  return params;
}

TEST(ParamdbToolTest, SampleDatabaseServesEveryInkSetup) {
  Bytes file = Sample();
  EXPECT_EQ(CheckDatabase(file), std::vector<std::string>{});
  MemorySource source(file);

  // Each case gives a table, a key that should select an entry in it, and the format, component
  // count and ink channel count expected of that entry.
  struct Case {
    int16_t table;
    JobParams key;
    int32_t format, components, ink_channels;
  } cases[] = {
      {0, Key(1, 0), 1, 4, 4},
      {1, Key(2, 1, 1), 2, 6, 6},
      {2, Key(3, 1), 1, 7, 7},
      {3, Key(2, 0), 0, 1, 0},
  };
  for (const Case& c : cases) {
    PrintModeRecord mode = Mode(file, c.table, c.key);
    EXPECT_EQ(mode.format, c.format);
    EXPECT_EQ(mode.component_count, c.components);
    // A zero ink channel count skips the colour table check, as for the one-component table 3.
    if (c.ink_channels) {
      auto ink = ReadRecord(source, RecordKind::kColourTable, uint16_t(mode.ink_table));
      ASSERT_TRUE(ink.ok());
      auto header = ParseColourTableHeader(ink->span());
      ASSERT_TRUE(header.ok());
      // A node count of zero means the default grid. The grid holds one byte per node and channel,
      // so 9 nodes and 4 channels would give 9*9*9*4 = 2916 bytes after grid_offset.
      int n = header->node_count ? header->node_count : kDefaultNodeCount;
      EXPECT_EQ(ink->size() - header->grid_offset, size_t(n * n * n * c.ink_channels)) << c.table;
    }
    auto main = htone::ReadHalftoneRecord(source, mode.main_halftone_table);
    ASSERT_TRUE(main.ok());
    auto curves = htone::TableBlockOf(std::move(*main), htone::RecordUse::kMain);
    ASSERT_TRUE(curves.ok());
    // Only components with output bits must have a tone curve in the main halftone block.
    for (int i = 0; i < kComponentSlots; ++i) {
      if (mode.components[i].output_bits) {
        EXPECT_TRUE(htone::FindToneCurve(htone::TableBlockView(curves->span()), i).ok());
      }
    }
  }
  // The seven-ink modes carry extended profiles; the six-ink fine mode pairs
  // cyan with light cyan.
  EXPECT_TRUE(Mode(file, 2, Key(1, 1)).flags & kFlagExtendedProfile);
  PrintModeRecord pairs = Mode(file, 1, Key(2, 1, 1));
  // Component 4's table number names the halftone record that holds the separation tables.
  auto separation = htone::ReadHalftoneRecord(source, pairs.components[4].table_number);
  ASSERT_TRUE(separation.ok());
  auto tables = htone::ReadSeparationTables(htone::TableBlockView(separation->bytes.span()));
  ASSERT_TRUE(tables.ok());
  EXPECT_EQ(tables->pair[0], 0);
  EXPECT_EQ(tables->pair[1], 4);
}

TEST(ParamdbToolTest, DumpOfTheSampleIsStructuredAndRebuildsByteForByte) {
  Bytes file = Sample();
  std::string text;
  // Equality checks that the sample was dumped to text and rebuilt byte for byte.
  EXPECT_EQ(RoundTrip(file, &text), file);
  EXPECT_EQ(text.find("layout explicit"), std::string::npos);
  // A raw "record" line in the dump would mean one record was not understood and was printed as
  // plain bytes.
  EXPECT_EQ(text.find("\nrecord "), std::string::npos) << "a record fell back to raw bytes";
  EXPECT_NE(text.find("halftone 102 block \"HTTCS000\" scrambled"), std::string::npos);
  EXPECT_NE(text.find("halftone 101 words"), std::string::npos);
}

TEST(ParamdbToolTest, FilesOfOtherLayoutsRebuildByteForByte) {
  std::vector<RecordImage> records = {{RecordKind::kColourTable, 1000, {255, 0, 255, 0, 9}},  // unknown header type
                                      {RecordKind::kHalftone, 3, {1, 2, 3}}};
  Bytes canonical = WriteCanonicalDatabase({}, records);

  // Copying the 32-bit value at byte 16 to byte 8 makes two directory slots point to the same
  // place, and the appended bytes lie past the last record.
  Bytes shared = canonical;  // kinds 8 and 16 share one directory, junk after the end
  StoreU32(shared.data() + 8, LoadU32(shared.data() + 16));
  shared.insert(shared.end(), {0xDE, 0xAD, 0, 0, 0xBE, 0xEF});
  // Both this truncated copy and the three-byte file are too short to parse as they stand, so they
  // test the raw fallback.
  Bytes truncated(canonical.begin(), canonical.end() - 2);
  Bytes tiny = {1, 2, 3};

  // The printed text is attached to each failure, to show which construct did not survive the
  // round trip.
  for (const Bytes* file : {&canonical, &shared, &truncated, &tiny}) {
    std::string text;
    EXPECT_EQ(RoundTrip(*file, &text), *file) << text;
  }
  std::string text;
  RoundTrip(shared, &text);
  // Only the shared-directory file is expected to need an explicit layout.
  EXPECT_NE(text.find("layout explicit"), std::string::npos);
}

TEST(ParamdbToolTest, CheckNamesKindNumberAndOffsetOfEachProblem) {
  // The description is inconsistent on purpose: a method code of 9, an ink table 9 that is never
  // defined, and a halftone block that will not pass the check.
  Description d = ParseDescription(R"(
    printmodes 1000 word 0x00000001 {
      entry 0 { correction 5 5 5 ink 9 halftone 7
                component 0 method 9 bits 1 levels 2
                component 1 method 1 bits 1 levels 2 }
    }
    colourtable 5 channels 3 { header 1 nodes [0 128 128 255] model correction-neutral }
    halftone 7 block "HTTCS000" { value 2 }
  )", "test");
  Bytes file = BuildDatabase(d);
  auto problems = CheckDatabase(file);
  auto mentions = [&](const std::string& text) {
    for (const std::string& p : problems)
      if (p.find(text) != std::string::npos) return true;
    return false;
  };
  // Reads the value 12 bytes into the directory whose position is stored at byte 16; the check
  // report is expected to print that value as the colour table's offset.
  uint32_t colour_at = LoadU32(file.data() + LoadU32(file.data() + 16) + 4 + 8);
  char colour_where[64];
  // %X prints uppercase hex without leading zeros, so the expected text matches the report
  // exactly.
  std::snprintf(colour_where, sizeof colour_where, "kind 16 number 5 at offset 0x%X", colour_at);
  EXPECT_TRUE(mentions(std::string(colour_where) + ": node list 0")) << ::testing::PrintToString(problems);
  EXPECT_TRUE(mentions("ink table 9 is missing"));
  EXPECT_TRUE(mentions("kind 20 number 7"));
  EXPECT_TRUE(mentions("method code 9 has no method"));
}

TEST(ParamdbToolTest, LanguageErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"printmodes 1000 word 1 stride 10 {\n entry 0 { }\n}", "stride 10 is shorter"},
      {"colourtable 1 channels 3 {\n  header 1 nodes [0 255]\n  colour red\n}", "test:3: unknown colour table field"},
      {"halftone 1 block \"X\" {\n array 0x40000004 [1 2 3] }", "test:2: 3 values for an array of 4"},
      {"halftone 1 block \"X\" { array 0x40000100 generate steps 1 200 }", "do not add up to 256"},
      {"colourtable 1 channels 2 { model ink4 }", "gives 4 channels"},
      {"printmodes 1000 word 1 {\n entry m95=1 { } }", "member 95 is not part of the key"},
      // Hex data, numbers and escapes take digits only: no signs, no blanks.
      {"fill at 0 \"-1 f+f00\"", "'-1' is not hex"},
      {"fill at 0 \"0 ff\"", "'0 ' is not hex"},
      {"fill at +4 \"00\"", "expected a number, found '+4'"},
      {"fill at 0x+4 \"00\"", "expected a number, found '0x+4'"},
      {"halftone 1 block \"\\x-1\" { }", "test:1: \\x takes two hex digits"},
  };
  // Each text must throw a ToolError, from parsing or from building, and its message must contain
  // the expected substring; a text that is accepted fails the test.
  for (const Case& c : cases) {
    try {
      BuildDatabase(ParseDescription(c.text, "test"));
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ToolError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(ParamdbToolTest, AZeroByteInAWordIsRefusedNotLoopedOn) {
  // The explicit length puts the embedded zero byte, and the literal's closing zero as well, into
  // the string: 15 characters plus the terminator make 16. Without it the constructor would stop
  // at the first zero.
  const std::string text("fill at 0\0 \"00\"", 16);
  EXPECT_THROW(ParseDescription(text, "test"), ToolError);
}

TEST(ParamdbToolTest, InkModelIsMonotoneAlongTheGrayAndCyanAxes) {
  NodeList nodes = DefaultNodes();
  auto planes = ModelPlanes("ink7", 7, nodes);
  // The planes are indexed by channel, then by (r*17 + g)*17 + b over 17 nodes per axis, so white
  // at r = g = b = 16 is cell 4912, the last of 4913.
  auto at = [&](int channel, int r, int g, int b) { return planes[size_t(channel)][size_t((r * 17 + g) * 17 + b)]; };
  for (int i = 1; i < 17; ++i) {
    // darker and lighter are neighbouring nodes; for i = 1 they are 15 and 16.
    int darker = 16 - i, lighter = 17 - i;
    // Black and gray: black rises with darkness; cyan rises along the cyan axis.
    EXPECT_GE(at(3, darker, darker, darker), at(3, lighter, lighter, lighter)) << i;
    EXPECT_GE(at(0, darker, 16, 16), at(0, lighter, 16, 16)) << i;
  }
  EXPECT_EQ(at(0, 16, 16, 16), 0);       // white takes no ink
  EXPECT_GT(at(3, 0, 0, 0), 150);        // black is mostly black ink
  EXPECT_GT(at(4, 12, 16, 16), at(0, 12, 16, 16));  // light cyan carries light cyan tones
  EXPECT_GT(at(6, 12, 12, 12), 0);       // gray ink in light neutrals
}

TEST(ParamdbToolTest, GeneratedMatricesHoldEveryThresholdOnce) {
  for (const char* kind : {"bayer", "cluster", "shuffle"}) {
    // The arguments are side 8, scale 4080 and seed 3, and only shuffle reads the seed. The
    // thresholds are (2r+1)*4080/128, which runs from 32 at rank 0 to 4048 at rank 63 in steps of
    // 63.75, so rounding cannot merge two of them.
    auto values = GenerateValues(kind, {8, 4080, 3}, 64);
    std::set<int32_t> distinct(values.begin(), values.end());
    EXPECT_EQ(distinct.size(), 64u) << kind;
    EXPECT_GE(*distinct.begin(), 0) << kind;
    EXPECT_LE(*distinct.rbegin(), 4080) << kind;
  }
  // 36 is 6*6, so the side passes the size check, but 6 is not a power of two.
  EXPECT_THROW(GenerateValues("bayer", {6, 4080}, 36), ToolError);
}

}  // namespace
}  // namespace trsm::paramdb_tool
