// The container: directory look-up rules and the file errors of broken
// containers.
#include <paramdb/byte_order.h>
#include <paramdb/container.h>

#include <gtest/gtest.h>

namespace trsm::paramdb {
namespace {

// Lets a brace list of bytes be compared with the vectors that Read returns.
std::vector<uint8_t> Payload(std::initializer_list<uint8_t> bytes) { return bytes; }

// Turns any failed read into an empty vector and, when error is given, stores the failure there.
// An empty payload and a missing record therefore differ only in error.
std::vector<uint8_t> Read(std::span<const uint8_t> file, RecordKind kind, uint16_t number, Error* error = nullptr) {
  MemorySource source(file);
  auto payload = ReadRecord(source, kind, number);
  if (!payload.ok()) {
    if (error) *error = payload.error();
    return {};
  }
  return {payload->data(), payload->data() + payload->size()};
}

TEST(ContainerTest, CanonicalFileReadsBackEveryRecordByKindAndNumber) {
  // The last record has an empty payload and must still read back as empty. Numbers 7 and 1000
  // each appear under two kinds and must stay separate entries.
  std::vector<RecordImage> records = {
      {RecordKind::kPrintMode, 1000, Payload({1, 2, 3})},
      {RecordKind::kColourTable, 7, Payload({4})},
      {RecordKind::kHalftone, 7, Payload({5, 6})},
      {RecordKind::kColourTable, 1000, {}},
  };
  auto file = WriteCanonicalDatabase({}, records);
  for (const RecordImage& record : records) EXPECT_EQ(Read(file, record.kind, record.number), record.payload);
  Error error{};
  // There is no halftone record 8, and a missing record is a file error.
  EXPECT_TRUE(Read(file, RecordKind::kHalftone, 8, &error).empty());
  EXPECT_EQ(error, Error::kFile);
}

// When two directory entries share a kind and number, the look-up stops at the first one.
TEST(ContainerTest, FirstOfTwoEntriesWithTheSameKindAndNumberWins) {
  auto file = WriteCanonicalDatabase({}, std::vector<RecordImage>{{RecordKind::kColourTable, 3, Payload({1})},
                                                                  {RecordKind::kColourTable, 3, Payload({2})}});
  EXPECT_EQ(Read(file, RecordKind::kColourTable, 3), Payload({1}));
}

TEST(ContainerTest, EntryOfAnotherKindInTheDirectoryIsNotFound) {
  // One directory shared by kinds 8 and 16, listing a kind-16 record 1000.
  auto file = WriteCanonicalDatabase({}, std::vector<RecordImage>{{RecordKind::kColourTable, 1000, Payload({9})}});
  // Rewriting the header word at offset 8 with the colour-table directory's offset makes the
  // print-mode look-up walk a directory that lists only a colour-table entry. A matching number
  // alone must therefore not be enough.
  ContainerHeader header = DecodeHeader(std::span<const uint8_t, kHeaderBytes>(file.data(), kHeaderBytes));
  StoreU32(file.data() + 8, header.directory_offsets[DirectoryIndex(RecordKind::kColourTable)]);
  Error error{};
  EXPECT_TRUE(Read(file, RecordKind::kPrintMode, 1000, &error).empty());
  EXPECT_EQ(error, Error::kFile);
  EXPECT_EQ(Read(file, RecordKind::kColourTable, 1000), Payload({9}));
}

// Each case breaks one word of a one-record file; every one is a file error.
TEST(ContainerTest, BrokenContainersAreFileErrors) {
  auto good = WriteCanonicalDatabase({}, std::vector<RecordImage>{{RecordKind::kHalftone, 5, Payload({1, 2, 3, 4})}});
  // The halftone directory's offset is the header word at 20. The directory's first word is the
  // entry count, and the first entry starts 4 bytes later with its record offset 8 bytes into it.
  uint32_t directory = LoadU32(good.data() + 20);
  uint32_t record = LoadU32(good.data() + directory + 4 + 8);
  // size is the whole file length. It serves both as a truncation point and as an offset just past
  // the end.
  uint32_t size = static_cast<uint32_t>(good.size());
  struct Case {
    const char* what;
    uint32_t at;  // position of the word to replace; UINT32_MAX: truncate instead
    uint32_t value;
  } cases[] = {
      {"truncated header", UINT32_MAX, 16},
      {"truncated inside the record", UINT32_MAX, size - 1},
      {"directory offset past the end", 20, size},
      {"directory offset wraps", 20, 0xFFFFFFFE},
      {"negative directory count", directory, 0xFFFFFFFF},
      {"count larger than the file holds", directory, 0x10000000},
      {"record offset past the end", directory + 4 + 8, size + 100},
      {"record length past the end", record, 5},
      {"huge record length", record, 0x7FFFFFFF},
  };
  // Words such as 0xFFFFFFFE, 0xFFFFFFFF and 0x7FFFFFFF check that a count or length read as
  // signed, or an offset plus a length, cannot wrap past the size checks.
  for (const Case& c : cases) {
    auto file = good;
    if (c.at == UINT32_MAX)
      file.resize(c.value);
    else
      StoreU32(file.data() + c.at, c.value);
    Error error{};
    EXPECT_TRUE(Read(file, RecordKind::kHalftone, 5, &error).empty()) << c.what;
    EXPECT_EQ(error, Error::kFile) << c.what;
  }
}

}  // namespace
}  // namespace trsm::paramdb
