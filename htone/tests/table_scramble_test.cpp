// Scrambled table blocks: the body round trip, independent nested flags and
// the blocks that cannot be unscrambled.
#include "table_specs.h"

#include <htone/table_scramble.h>

#include <paramdb/byte_order.h>

#include <gtest/gtest.h>

#include <cstring>

namespace trsm::htone {
namespace {

using paramdb::LoadU32;
using paramdb::StoreU32;

TEST(TableScrambleTest, UnscramblingRestoresEveryBodySize) {
  for (size_t size : {8u, 16u, 64u, 1000u}) {
    std::vector<uint8_t> plain(size);
    for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 37 + 11);
    auto body = plain;
    ASSERT_TRUE(ScrambleBody(body).ok());
    EXPECT_NE(body, plain) << size;
    ASSERT_TRUE(UnscrambleBody(body).ok());
    EXPECT_EQ(body, plain) << size;
  }
}

TEST(TableScrambleTest, BodiesThatAreNotWholeDoubleWordsAreRefused) {
  std::vector<uint8_t> body(12, 1);
  EXPECT_EQ(UnscrambleBody(body).error(), Error::kInvalid);
  EXPECT_EQ(body, std::vector<uint8_t>(12, 1));
}

BlockSpec ScrambledSample(bool outer, bool inner) {
  BlockSpec curves = testing::ToneCurveSetSpec(2);
  curves.scrambled = outer;
  curves.entries[2].nested->scrambled = inner;
  return curves;
}

TEST(TableScrambleTest, NestedBlocksAreUnscrambledByTheirOwnFlag) {
  ByteBuffer plain = *BuildTableBlock(ScrambledSample(false, false));
  for (auto [outer, inner] : {std::pair{true, false}, {false, true}, {true, true}}) {
    ByteBuffer scrambled = *BuildTableBlock(ScrambledSample(outer, inner));
    ASSERT_EQ(scrambled.size(), plain.size());
    EXPECT_EQ(LoadU32(scrambled.data() + 12), outer ? kScrambledFlag : 0u);
    ASSERT_TRUE(ValidateTableBlock(scrambled.span()).ok()) << outer << inner;
    // Validation clears the flags, so the block is now the plain one.
    EXPECT_EQ(std::memcmp(scrambled.data(), plain.data(), plain.size()), 0) << outer << inner;
    auto curve = FindToneCurve(TableBlockView(scrambled.span()), 1);
    ASSERT_TRUE(curve.ok());
    EXPECT_EQ(curve->values.Signed(255), 255 * 16);
  }
}

TEST(TableScrambleTest, ScrambledBlocksThatDoNotUnscrambleAreInvalid) {
  ByteBuffer good = *BuildTableBlock(ScrambledSample(true, false));
  // Another key (a different last group) turns the body into noise.
  ByteBuffer other_key = *ByteBuffer::CopyOf(good.span());
  other_key.data()[other_key.size() - 3] ^= 0x5A;
  EXPECT_EQ(ValidateTableBlock(other_key.span()).error(), Error::kInvalid);
  // A scrambled block whose body is not a multiple of 8 bytes.
  ByteBuffer odd = *ByteBuffer::CopyOf(good.span());
  StoreU32(odd.data() + 4, static_cast<uint32_t>(odd.size()) - 4);
  EXPECT_EQ(ValidateTableBlock(odd.span()).error(), Error::kInvalid);
}

}  // namespace
}  // namespace trsm::htone
