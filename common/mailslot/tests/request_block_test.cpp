// The monitoring request block: its bytes, its place in a record, and
// blocks a decoder must refuse.
#include <mailslot/message_record.h>
#include <mailslot/request_block.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace trsm::mailslot;
using Bytes = std::vector<uint8_t>;

// The request text follows the 9 control bytes inside the command. It is 48 characters long, so
// the command totals 57 bytes.
const std::string kRequestText = "SSR=PID,CHD,CTK,CIL,TNK,DJS,DBS,DWS,DOC,DSC,LVR;";

Bytes Command() {
  // The explicit length of 9 is needed because the control bytes contain NULs, which would
  // otherwise end the string early.
  const std::string command = std::string("\x1B[K\x34\x00\x00\x1E\x00\x32", 9) + kRequestText;
  return Bytes(command.begin(), command.end());
}

Bytes Encode(const MonitoringRequest& request) {
  // The buffer is pre-filled with 0xEE so stray writes would show. The result is cut to the
  // returned byte count, or is empty when encoding fails.
  Bytes out(600, 0xEE);
  auto bytes = EncodeRequestBlock(request, out);
  if (!bytes) return {};
  out.resize(*bytes);
  return out;
}

TEST(RequestBlock, BytesOfTheStatusMonitorsRequest) {
  const Bytes command = Command();
  ASSERT_EQ(command.size(), 57u);
  MonitoringRequest request{kMonitorPollIntervalMs, 0x00480042, "My PX-01", "PX-01", command};
  // Fixed part, all little-endian: length word 95 (u32), interval 0x07D0 = 2000 (u32), flags
  // 0x00480042 (u32), four zero bytes, then the name, short-name and command lengths 8, 5 and 57
  // (u16). That is 22 bytes, followed by each NUL-terminated name and the command: 22 + 9 + 6 + 57
  // = 94.
  Bytes expected = {95, 0, 0, 0, 0xD0, 0x07, 0, 0, 0x42, 0x00, 0x48, 0x00, 0, 0, 0, 0, 8, 0, 5, 0, 57, 0};
  for (char c : std::string("My PX-01")) expected.push_back(static_cast<uint8_t>(c));
  expected.push_back(0);
  for (char c : std::string("PX-01")) expected.push_back(static_cast<uint8_t>(c));
  expected.push_back(0);
  expected.insert(expected.end(), command.begin(), command.end());

  const Bytes block = Encode(request);
  EXPECT_EQ(block, expected);
  EXPECT_EQ(block.size() + 1, 95u);  // the length word counts one more

  // Carried whole as item 3 of one record: L3 = the block length - 1.
  Bytes record(kMonitorRecordBytes);
  // The block travels unchanged as a record item, so the decoded item is the whole 94-byte block.
  auto record_bytes = EncodeRecord(LengthRule::kStatusMonitor, {1, "Ulvar PX-01", "LPT1:", block}, record);
  ASSERT_TRUE(record_bytes);
  auto decoded_record = DecodeRecord(std::span<const uint8_t>(record).first(*record_bytes));
  ASSERT_TRUE(decoded_record);
  EXPECT_EQ(decoded_record->item.size(), 94u);

  auto decoded = DecodeRequestBlock(decoded_record->item);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->poll_interval_ms, 2000u);
  EXPECT_EQ(decoded->flags, 0x00480042u);
  EXPECT_EQ(decoded->printer_name, "My PX-01");
  EXPECT_EQ(decoded->short_name, "PX-01");
  EXPECT_EQ(Bytes(decoded->command.begin(), decoded->command.end()), command);
}

TEST(RequestBlock, EmptyNamesAndCommand) {
  // With empty names and no command, the block is the 22-byte fixed part plus two NULs, 24 bytes.
  // The length word is 25, one more than the size.
  const Bytes block = Encode({kMonitorPollIntervalMs, 0, "", "", {}});
  ASSERT_EQ(block.size(), 24u);
  EXPECT_EQ(block[0], 25);
  EXPECT_EQ(block[22], 0);
  EXPECT_EQ(block[23], 0);
  auto decoded = DecodeRequestBlock(block);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->printer_name.empty());
  EXPECT_TRUE(decoded->command.empty());
}

TEST(RequestBlock, DecoderRefusesLengthsThatDoNotFit) {
  const Bytes command = Command();
  // In this block, "Office" occupies offsets 22 to 27 with its NUL at 28. "PX-03" sits at 29 to 33
  // with its NUL at 34. The 57-byte command fills 35 to 91.
  const Bytes good = Encode({kMonitorPollIntervalMs, 0x000F0057, "Office", "PX-03", command});
  ASSERT_FALSE(good.empty());
  auto with = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    Bytes changed = good;
    for (uint8_t b : bytes) changed[offset++] = b;
    return changed;
  };
  struct Case {
    const char* what;
    Bytes block;
  };
  // Offsets 16, 18 and 20 hold the three length words. A short-name length of 4 puts '3' where the
  // NUL should be. Offset 23 lies inside "Office".
  const Case cases[] = {
      {"shorter than the fixed part", Bytes(good.begin(), good.begin() + 21)},
      {"command one byte beyond the block", with(20, {58, 0})},
      {"printer name length far beyond", with(16, {0xFF, 0xFF})},
      {"short name without its NUL", with(18, {4, 0})},
      {"a NUL inside the printer name", with(23, {0})},
      {"cut inside the command", Bytes(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) EXPECT_FALSE(DecodeRequestBlock(c.block)) << c.what;
  EXPECT_TRUE(DecodeRequestBlock(with(0, {0, 0})));  // the length word is not relied on
}

TEST(RequestBlock, NamesWithANulAreNotEncoded) {
  // A name containing a NUL cannot be NUL-terminated in the block, so no size is reported for it.
  EXPECT_FALSE(RequestBlockBytes({kMonitorPollIntervalMs, 0, std::string_view("a\0b", 3), "PX-01", {}}));
  Bytes small(30, 0xEE);
  // This block needs 22 + 7 + 6 = 35 bytes. The 30-byte buffer is refused and left untouched.
  EXPECT_FALSE(EncodeRequestBlock({kMonitorPollIntervalMs, 0, "Office", "PX-03", {}}, small));
  EXPECT_EQ(small, Bytes(30, 0xEE));
}

}  // namespace
