// The job and page headers byte by byte, and the page checksum.
#include "mlj_format.h"
#include "page_checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace imgstore;

TEST(MljFormatTest, JobHeaderBytes) {
  JobHeader header;
  header.page_count = 0x01020304;
  header.flags = 0xA0B0C0D0;
  std::strcpy(header.description, "To: Office");
  uint8_t bytes[kJobHeaderBytes];
  EncodeJobHeader(header, bytes);

  // Bytes 0-3 are the signature 'M','L','J',0x1A. Version 1 sits in bytes 4-5 and header size
  // 0x0110 (272) in bytes 6-7. page_count and flags follow in little-endian, bytes 16-23 are zero,
  // and the description starts at 24.
  const uint8_t expected_start[] = {'M', 'L', 'J', 0x1A, 1,    0,    0x10, 0x01, 0x04, 0x03, 0x02, 0x01,
                                    0xD0, 0xC0, 0xB0, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 'T',  'o',  ':'};
  EXPECT_EQ(std::memcmp(bytes, expected_start, sizeof expected_start), 0);
  // The header's last byte is the description's terminator.
  EXPECT_EQ(bytes[kJobHeaderBytes - 1], 0);

  auto decoded = DecodeJobHeader(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->page_count, header.page_count);
  EXPECT_EQ(decoded->flags, header.flags);
  EXPECT_STREQ(decoded->description, "To: Office");
}

TEST(MljFormatTest, RefusesWhatIsNotAJobHeader) {
  uint8_t good[kJobHeaderBytes];
  // A default JobHeader encodes as a valid header, the base each case breaks in one byte.
  EncodeJobHeader(JobHeader{}, good);
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  const Case cases[] = {
      {"signature", 3, 0x1B},
      {"version", kJobVersionOffset, 2},
      {"header size", kJobHeaderSizeOffset, 0x11},
      {"unterminated description", kJobHeaderBytes - 1, 'x'},
  };
  for (const Case& c : cases) {
    uint8_t bytes[kJobHeaderBytes];
    std::memcpy(bytes, good, sizeof bytes);
    // Filling the description to one byte short of full keeps it terminated, so only the case's
    // byte makes the header invalid. In the unterminated case that byte is the last one.
    std::memset(bytes + kJobDescriptionOffset, 'x', IMJOB_DESCRIPTION_BYTES - 1);  // long but terminated
    bytes[c.offset] = c.value;
    EXPECT_FALSE(DecodeJobHeader(bytes)) << c.what;
  }
}

TEST(MljFormatTest, PageHeaderBytes) {
  PageHeader header{2, 1000, 0xCAFEF00D, 1728, 2200, 204, 196, 1};
  uint8_t bytes[kPageHeaderBytes];
  EncodePageHeader(header, bytes);
  // "PAGE", then number 2, data_bytes 1000 (0x03E8), the checksum, width 1728 (0x06C0), height
  // 2200 (0x0898), the dpis and bits per pixel, each four bytes little-endian. Four zero bytes
  // bring it to 40.
  const uint8_t expected[kPageHeaderBytes] = {'P', 'A', 'G', 'E', 2,    0, 0, 0, 0xE8, 0x03, 0, 0, 0x0D, 0xF0,
                                              0xFE, 0xCA, 0xC0, 0x06, 0, 0, 0x98, 0x08, 0, 0, 204, 0, 0, 0,
                                              196, 0,    0,    0,    1,    0, 0, 0, 0,    0,    0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);

  auto decoded = DecodePageHeader(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->number, 2u);
  EXPECT_EQ(decoded->data_bytes, 1000u);
  EXPECT_EQ(decoded->checksum, 0xCAFEF00Du);
  EXPECT_EQ(decoded->width_pixels, 1728u);
  EXPECT_EQ(decoded->height_pixels, 2200u);
  EXPECT_EQ(decoded->x_dpi, 204u);
  EXPECT_EQ(decoded->y_dpi, 196u);
  EXPECT_EQ(decoded->bits_per_pixel, 1u);

  bytes[0] = 'p';
  EXPECT_FALSE(DecodePageHeader(bytes));
}

TEST(MljFormatTest, ChecksumIsCrc32InPieces) {
  const std::string text = "123456789";
  PageChecksum whole;
  whole.Add(text.data(), text.size());
  // 0xCBF43926 is the well-known CRC-32 check value for "123456789".
  EXPECT_EQ(whole.value(), 0xCBF43926u);

  PageChecksum pieces;
  pieces.Add(text.data(), 4);
  // A zero-length Add must leave the state untouched.
  pieces.Add(text.data() + 4, 0);
  pieces.Add(text.data() + 4, 5);
  EXPECT_EQ(pieces.value(), whole.value());
  // With no data the inverted start state gives 0.
  EXPECT_EQ(PageChecksum().value(), 0u);
}

}  // namespace
