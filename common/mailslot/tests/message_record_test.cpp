// The message record: the bytes each sender's length rule gives, records
// that must not be built, and messages that a decoder must refuse.
#include <mailslot/message_record.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace trsm::mailslot;
using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The span views the string's bytes, so the string must outlive it.
std::span<const uint8_t> Item(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The 0xEE fill shows any byte that the encoder leaves untouched; an empty result means the record
// was refused.
Bytes Encode(LengthRule rule, const RecordFields& fields) {
  Bytes out(kMaxMessageBytes, 0xEE);
  auto bytes = EncodeRecord(rule, fields, out);
  if (!bytes) return {};
  out.resize(*bytes);
  return out;
}

// Every record has a 12-byte header: length word at 0, type at 2, and the driver, port and item
// lengths at 6, 8 and 10. The driver, port and item follow, each name ending in a NUL. The status
// monitor counts no NUL after the item, while the port service always adds one, so its length is
// 12 + L1 + 1 + L2 + 1 + L3 + 1.
TEST(MessageRecord, LayoutsUnderEachSendersLengthRule) {
  const std::string status = "PID:0012;DJS:PR;";
  const std::string ab = "ab";
  const Bytes block = {0x31, 0x00, 0x00, 0x00, 0xD0, 0x07};
  struct Case {
    const char* what;
    LengthRule rule;
    RecordFields fields;
    Bytes expected;
  };
  const Case cases[] = {
      {"monitor, empty strings: NULs at 12 and 13, nothing after",
       LengthRule::kStatusMonitor, {515, "", "", {}},
       {14, 0, 0x03, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"service, no strings (769): 15 bytes ending in three NULs",
       LengthRule::kPortService, {769, "", "", {}},
       {15, 0, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"monitor with a binary block: no NUL counted after it",
       LengthRule::kStatusMonitor, {1, "Ulvar PX-01", "LPT1:", block},
       Join({{36, 0, 1, 0, 0, 0, 11, 0, 5, 0, 6, 0}, Text("Ulvar PX-01"), {0}, Text("LPT1:"), {0}, block})},
      {"service with a status text: L1 + L2 + L3 + 15",
       LengthRule::kPortService, {1, "Ulvar PX-01", "LPT1:", Item(status)},
       Join({{47, 0, 1, 0, 0, 0, 11, 0, 5, 0, 16, 0}, Text("Ulvar PX-01"), {0}, Text("LPT1:"), {0}, Text(status),
             {0}})},
      {"service without item 3: L1 + L2 + 15",
       LengthRule::kPortService, {262, "Ulvar PX-03 Printer", "TRUSBPRN01", {}},
       Join({{44, 0, 0x06, 0x01, 0, 0, 19, 0, 10, 0, 0, 0}, Text("Ulvar PX-03 Printer"), {0}, Text("TRUSBPRN01"),
             {0}, {0}})},
      {"empty strings with an item: item 3 starts at 14",
       LengthRule::kStatusMonitor, {3, "", "", Item(ab)},
       {16, 0, 3, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.rule, c.fields), c.expected) << c.what;
    auto decoded = DecodeRecord(c.expected);
    ASSERT_TRUE(decoded) << c.what;
    // In each case the length word equals the message size.
    EXPECT_EQ(decoded->length_word, static_cast<int16_t>(c.expected.size())) << c.what;
    EXPECT_EQ(decoded->type, c.fields.type) << c.what;
    EXPECT_EQ(decoded->driver, c.fields.driver) << c.what;
    EXPECT_EQ(decoded->port, c.fields.port) << c.what;
    EXPECT_EQ(Bytes(decoded->item.begin(), decoded->item.end()), Bytes(c.fields.item.begin(), c.fields.item.end()))
        << c.what;
  }
}

TEST(MessageRecord, RecordsBeyondTheSendersLimitsAreNotBuilt) {
  const std::string name255(255, 'n');
  // The text is 989 characters. With 10-character names, a service record takes 12 + 11 + 11 + 990
  // = 1024 bytes, and an 11-character driver makes it 1025.
  const std::string text(1024 - 15 - 20, 't');
  const std::string d10(10, 'd'), d11(11, 'd'), p10(10, 'p');
  // The explicit length keeps the NUL inside the string.
  const std::string x = "x", with_nul("a\0b", 3);
  struct Case {
    const char* what;
    LengthRule rule;
    RecordFields fields;
    bool built;
  };
  const Case cases[] = {
      {"monitor: two 255-character names fill 524 exactly", LengthRule::kStatusMonitor,
       {1, name255, name255, {}}, true},
      {"monitor: one byte of item 3 more is refused", LengthRule::kStatusMonitor,
       {1, name255, name255, Item(x)}, false},
      {"service: 1024 bytes exactly", LengthRule::kPortService, {1, d10, p10, Item(text)}, true},
      {"service: 1025 bytes", LengthRule::kPortService, {1, d11, p10, Item(text)}, false},
      {"a NUL inside the driver name", LengthRule::kStatusMonitor, {1, std::string_view("a\0b", 3), "LPT1:", {}},
       false},
      {"a NUL inside a service text", LengthRule::kPortService, {1, "d", "p", Item(with_nul)}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordBytes(c.rule, c.fields).has_value(), c.built) << c.what;
    EXPECT_EQ(!Encode(c.rule, c.fields).empty(), c.built) << c.what;
  }

  // A buffer too small for the record is not written at all.
  Bytes small(20, 0xEE);  // too small for the record: left as it was
  EXPECT_FALSE(EncodeRecord(LengthRule::kPortService, {1, "Ulvar PX-01", "LPT1:", {}}, small));
  EXPECT_EQ(small, Bytes(20, 0xEE));
}

TEST(MessageRecord, EncodingZeroesTheWholeBuffer) {
  Bytes buffer(kMonitorRecordBytes, 0xEE);
  auto bytes = EncodeRecord(LengthRule::kStatusMonitor, {0x0240, "Ulvar PX-01", "LPT1:", {}}, buffer);
  ASSERT_TRUE(bytes);
  for (size_t i = *bytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << i;
  // With the whole buffer zeroed, the length word can be widened to the full 524 bytes and the
  // type rewritten in place, and the record still decodes with its port intact.
  SetRecordLengthWord(buffer, static_cast<int16_t>(kMonitorRecordBytes));
  SetRecordType(buffer, 0x1000);
  auto decoded = DecodeRecord(buffer);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->length_word, 524);
  EXPECT_EQ(decoded->type, 0x1000);
  EXPECT_EQ(decoded->port, "LPT1:");
}

TEST(MessageRecord, EmptyDefaultStringsEncodeAsEmptyTexts) {
  Bytes buffer(kMaxMessageBytes, 0xEE);
  // Default-constructed views, whose data pointers are null, encode as empty strings.
  auto bytes = EncodeRecord(LengthRule::kPortService, {769, {}, {}, {}}, buffer);
  ASSERT_TRUE(bytes);
  auto decoded = DecodeRecord(std::span<const uint8_t>(buffer.data(), *bytes));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->type, 769);
  EXPECT_EQ(decoded->driver, "");
  EXPECT_EQ(decoded->port, "");
  EXPECT_TRUE(decoded->item.empty());
}

TEST(MessageRecord, DecoderRefusesLengthsThatDoNotFitTheMessage) {
  const std::string status = "PID:0012;";
  // The good message is 40 bytes: the 12-byte header, 12 for the driver, 6 for the port and 10 for
  // the item, which starts at 30.
  const Bytes good = Encode(LengthRule::kPortService, {1, "Ulvar PX-01", "LPT1:", Item(status)});
  ASSERT_FALSE(good.empty());
  // The lambda overwrites bytes in a copy of the good message, starting at offset.
  auto with = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    Bytes changed = good;
    for (uint8_t b : bytes) changed[offset++] = b;
    return changed;
  };
  struct Case {
    const char* what;
    Bytes message;
  };
  const Case cases[] = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 11)},
      {"L1 negative", with(6, {0xFF, 0xFF})},
      {"L2 negative", with(8, {0x00, 0x80})},
      {"L3 negative", with(10, {0xFE, 0xFF})},
      {"L3 one beyond the message (item 3 at 30, 40 bytes)", with(10, {11, 0})},
      {"L1 far beyond the message", with(6, {0xFF, 0x7F})},
      {"L1 one short: string 1 has no NUL where its length ends", with(6, {10, 0})},
      {"L2 one long: string 2's NUL falls inside it", with(8, {6, 0})},
      {"a NUL inside string 1", with(14, {0})},
      {"cut inside string 2", Bytes(good.begin(), good.begin() + 26)},
  };
  for (const Case& c : cases) EXPECT_FALSE(DecodeRecord(c.message)) << c.what;

  // A message cut after item 3 (the service's closing NUL missing) still reads.
  auto cut = DecodeRecord(std::span<const uint8_t>(good).first(good.size() - 1));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->ItemText(), "PID:0012;");
}

}  // namespace
