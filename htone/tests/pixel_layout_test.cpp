// The pixel layout tables: the 23 shared rows that colour matching and
// halftoning both read, and the line calls' rows, which must place every
// component where the shared row puts its ink.
#include "../htone_internal.h"

#include <paramdb/pixel_layout.h>

#include <gtest/gtest.h>

namespace trsm::htone {
namespace {

using paramdb::FindPixelLayout;
using paramdb::PixelLayout;

// Each row gives a code's seven channel offsets and its bytes per pixel exactly as the shared
// table must hold them. The value 255 is compared like any other value, both as an offset and, for
// code 10, as the byte count.
TEST(PixelLayoutTest, SharedRowsAsGiven) {
  struct Row {
    int code;
    PixelLayout layout;
  } rows[] = {
      {0, {{2, 1, 0, 0, 0, 0, 0}, 3}},
      {2, {{3, 2, 1, 0, 0, 0, 0}, 4}},
      {4, {{0, 0, 0, 255, 255, 255, 255}, 2}},
      {5, {{1, 2, 3, 0, 0, 0, 0}, 4}},
      {7, {{255, 255, 255, 255, 255, 255, 255}, 1}},
      {10, {{255, 255, 255, 255, 255, 255, 255}, 255}},
      {12, {{0, 0, 0, 3, 0, 0, 0}, 4}},
      {18, {{3, 2, 1, 0, 5, 4, 0}, 6}},
      {21, {{3, 2, 1, 0, 6, 5, 4}, 7}},
      {22, {{0, 0, 0, 3, 0, 0, 0}, 4}},
  };
  for (const Row& row : rows) {
    const PixelLayout* layout = FindPixelLayout(row.code);
    // ASSERT ends the test on a missing row, so the dereferences below never see null.
    ASSERT_NE(layout, nullptr) << row.code;
    for (int c = 0; c < paramdb::kPixelLayoutChannels; ++c)
      EXPECT_EQ(layout->offsets[c], row.layout.offsets[c]) << row.code << " channel " << c;
    EXPECT_EQ(layout->bytes_per_pixel, row.layout.bytes_per_pixel) << row.code;
  }
  // Only codes 0 to 22 have rows, so -1 and 23 find none.
  EXPECT_EQ(FindPixelLayout(-1), nullptr);
  EXPECT_EQ(FindPixelLayout(23), nullptr);
  // Code 10 has a row above yet is not supported, so having a row does not make a code supported.
  for (int code : {6, 8, 10, 14, 17, 20}) EXPECT_FALSE(paramdb::IsSupportedPixelLayout(code)) << code;
  for (int code : {0, 4, 7, 9, 13, 22}) EXPECT_TRUE(paramdb::IsSupportedPixelLayout(code)) << code;
}

// Every line-call row must match its shared row in bytes per pixel. Only the channels it places,
// those not equal to kAbsentOffset, must match the shared offset.
TEST(PixelLayoutTest, LineCallRowsAgreeWithTheSharedRows) {
  for (int code : {11, 12, 13, 15, 16, 18, 19, 21}) {
    const HtPixelLayout* row = FindHtPixelLayout(uint32_t(code));
    const PixelLayout* shared = FindPixelLayout(code);
    ASSERT_NE(row, nullptr) << code;
    EXPECT_EQ(row->bytes_per_pixel, shared->bytes_per_pixel) << code;
    for (int c = 0; c < paramdb::kPixelLayoutChannels; ++c) {
      if (row->offsets[c] != kAbsentOffset) {
        EXPECT_EQ(row->offsets[c], shared->offsets[c]) << code << " " << c;
      }
    }
    // The line-call rows carry an eighth offset, index 7, which every one of these codes leaves
    // absent.
    EXPECT_EQ(row->offsets[7], kAbsentOffset);
  }
  // The plane layout is one byte per pixel with every offset 0.
  const HtPixelLayout* plane = FindHtPixelLayout(HT2_LAYOUT_PLANE);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->bytes_per_pixel, 1);
  for (int16_t offset : plane->offsets) EXPECT_EQ(offset, 0);
  // Code 9 has no line-call row, although the shared table counts it as supported.
  EXPECT_EQ(FindHtPixelLayout(9), nullptr);
}

}  // namespace
}  // namespace trsm::htone
