// The short language-monitor message in both forms and the driver message.
#include <mailslot/short_message.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace trsm::mailslot;
using Bytes = std::vector<uint8_t>;

TEST(ShortMessage, PlainAndDataForms) {
  // Plain form is 9 bytes: u16 length 9, u16 type 769 (0x0301, little-endian), then five zero
  // bytes.
  auto plain = EncodeShortMessage(769);
  EXPECT_EQ(Bytes(plain.begin(), plain.end()), (Bytes{9, 0, 0x01, 0x03, 0, 0, 0, 0, 0}));

  const Bytes data = {0x01, 0x02, 0x03, 0x04};
  Bytes out(16, 0xEE);
  // Data form: u16 length 12 (8 header bytes plus 4 data bytes), type 752 (0x02F0), two zero
  // bytes, a u16 data count of 4, then the data.
  auto bytes = EncodeShortMessageWithData(752, data, out, 524);
  ASSERT_TRUE(bytes);
  out.resize(*bytes);
  EXPECT_EQ(out, (Bytes{12, 0, 0xF0, 0x02, 0, 0, 4, 0, 1, 2, 3, 4}));

  struct Case {
    const char* what;
    Bytes message;
    int16_t type;
    size_t data_bytes;
  };
  const Case cases[] = {
      {"plain form", Bytes(plain.begin(), plain.end()), 769, 0},
      {"data form", out, 752, 4},
      {"data form, two zero bytes (514)", {10, 0, 0x02, 0x02, 0, 0, 2, 0, 0, 0}, 514, 2},
  };
  for (const Case& c : cases) {
    auto decoded = DecodeShortMessage(c.message);
    ASSERT_TRUE(decoded) << c.what;
    EXPECT_EQ(decoded->type, c.type) << c.what;
    EXPECT_EQ(decoded->data.size(), c.data_bytes) << c.what;
  }
}

TEST(ShortMessage, LimitsAndRefusals) {
  const Bytes data(517, 0x41);
  Bytes out(1100, 0xEE);
  // 517 data bytes plus the 8-byte header make 525, which exceeds the 524 limit. Nothing is
  // written. 516 bytes give exactly 524 and fit.
  EXPECT_FALSE(EncodeShortMessageWithData(259, data, out, 524));  // 525 bytes
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_TRUE(EncodeShortMessageWithData(259, std::span(data).first(516), out, 524));

  EXPECT_FALSE(DecodeShortMessage(Bytes{9, 0, 1, 3, 0, 0, 0}));              // shorter than the header
  // A data count of 5 with only 4 data bytes present is refused.
  EXPECT_FALSE(DecodeShortMessage(Bytes{12, 0, 1, 3, 0, 0, 5, 0, 1, 2, 3, 4}));  // n beyond the message
}

TEST(ShortMessage, DriverMessageIs1610Then1) {
  auto message = EncodeDriverMessage();
  // Two little-endian u16 values: 0x064A = 1610, then 1.
  EXPECT_EQ(Bytes(message.begin(), message.end()), (Bytes{0x4A, 0x06, 0x01, 0x00}));
}

}  // namespace
