// The tagged table block: the library's layout, reading entries back, and
// the blocks that validation refuses.
#include "table_specs.h"

#include <paramdb/byte_order.h>

#include <gtest/gtest.h>

#include <vector>

namespace trsm::htone {
namespace {

using paramdb::LoadU32;
using paramdb::StoreU32;
using testing::Build;
using testing::Built;

// The name becomes entry 0, so the outer block has five entries: the name, immediate 4080, three
// signed words, the nested block and five unsigned bytes.
BlockSpec Sample() {
  BlockSpec inner = BlockSpec::Named("INNER");
  inner.Add(EntrySpec::Immediate(-7));
  BlockSpec outer = BlockSpec::Named("OUTER000");
  outer.Add(EntrySpec::Immediate(4080))
      .Add(EntrySpec::Words(ArrayTypeWord(2, true, 3), std::vector<int32_t>{-1, 2, 300}))
      .Add(EntrySpec::Nested(std::move(inner)))
      .Add(EntrySpec::Bytes(ArrayTypeWord(1, false, 5), std::vector<int32_t>{1, 2, 3, 4, 5}));
  return outer;
}

// The header is 16 bytes, with the magic at 0 and the total size at 4. Entries are 8 bytes each, a
// type word then a value word. The name slot takes 16 bytes, so the 6-byte array pads to 8 and the
// nested block starts at 80.
TEST(TableBlockTest, LibraryLayoutIsHeaderEntriesNameSlotsThenData) {
  Built built = Build(Sample());
  TableBlockView block = built.view();
  EXPECT_EQ(LoadU32(built.bytes.data()), kTableBlockMagic);
  EXPECT_EQ(block.total_size(), built.bytes.size());
  EXPECT_EQ(block.total_size() % 8, 0u);
  ASSERT_EQ(block.entry_count(), 5u);
  // The name's type word carries its length of 8.
  EXPECT_EQ(block.type_word(0), kTypeName | 8);
  EXPECT_EQ(block.value_word(0), 16u + 5 * 8);            // the name slot right after the entries
  EXPECT_EQ(block.value_word(2), 16u + 5 * 8 + 16);       // first array after the slot
  EXPECT_EQ(block.value_word(3), 16u + 5 * 8 + 16 + 8);   // nested block after the array (padded to 4)
  EXPECT_EQ(block.type_word(3), kTypeNested);

  EXPECT_EQ(block.name(), "OUTER000");
  EXPECT_EQ(*block.ImmediateAt(1), 4080);
  ArrayView words = *block.ArrayAt(2);
  EXPECT_EQ(words.element_size(), 2);
  EXPECT_TRUE(words.flag());
  EXPECT_EQ(words.Signed(0), -1);
  EXPECT_EQ(words.Signed(2), 300);
  auto inner = block.NestedAt(3, "INNER");
  ASSERT_TRUE(inner.ok());
  EXPECT_EQ(*inner->ImmediateAt(1), -7);
  EXPECT_FALSE(block.NestedAt(3, "INNER0").ok());  // names compare exactly
  EXPECT_FALSE(block.ImmediateAt(2).ok());         // an array is not an immediate
  EXPECT_FALSE(block.ArrayAt(5).ok());             // no such entry
  // Byte entries read back as unsigned.
  EXPECT_EQ(block.ArrayAt(4)->Unsigned(4), 5u);
}

// Breaks one word of the sample block; every case must be refused.
TEST(TableBlockTest, MalformedBlocksAreInvalid) {
  Built good = Build(Sample());
  uint32_t size = static_cast<uint32_t>(good.bytes.size());
  // The offset of the nested block, which the last cases use to reach its header words.
  uint32_t nested = good.view().value_word(3);
  // Gives the offset of entry i's type word (16 + 8 i), or of its value word 4 bytes later.
  auto entry = [](uint32_t i, bool value) { return 16 + 8 * i + (value ? 4 : 0); };
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
  } cases[] = {
      {"wrong magic", 0, kTableBlockMagic + 1},
      {"total size past the record", 4, size + 8},
      {"total size below the header", 4, 12},
      {"entries past the block", 8, size / 8},
      {"type word 0", entry(1, false), 0},
      {"unknown top byte", entry(1, false), 0x9B000000},
      {"immediate with low bits", entry(1, false), kTypeImmediate | 1},
      {"nested with low bits", entry(3, false), kTypeNested | 4},
      {"name past the block", entry(0, true), size - 2},
      {"name without its terminator", entry(0, false), kTypeName | 16},
      {"array past the block", entry(2, true), size - 4},
      {"array count past the block", entry(2, false), ArrayTypeWord(2, true, size)},
      {"nested block at offset 0 (itself)", entry(3, true), 0},
      {"nested block inside the header", entry(3, true), 8},
      {"nested block past the end", entry(3, true), size},
      {"nested block larger than its room", nested + 4, size},
      {"nested block without magic", nested, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so exactly one word differs from the good block.
    ByteBuffer bytes = *ByteBuffer::CopyOf(good.bytes.span());
    StoreU32(bytes.data() + c.at, c.value);
    Status status = ValidateTableBlock(bytes.span());
    ASSERT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.error(), Error::kInvalid) << c.what;
  }
  // 15 bytes cannot hold the 16-byte header.
  EXPECT_FALSE(ValidateTableBlock(good.bytes.span().first(15)).ok());
}

TEST(TableBlockTest, NestingDeeperThanTheLimitIsInvalid) {
  // Wraps a LEAF block in depth NODE blocks, so the chain nests depth levels below the top.
  auto chain = [](int depth) {
    BlockSpec block = BlockSpec::Named("LEAF");
    for (int i = 0; i < depth; ++i) {
      BlockSpec parent = BlockSpec::Named("NODE");
      parent.Add(EntrySpec::Nested(std::move(block)));
      block = std::move(parent);
    }
    return *BuildTableBlock(block);
  };
  ByteBuffer deepest = chain(kMaxNestingDepth);
  // Exactly kMaxNestingDepth levels pass, and one more is refused.
  EXPECT_TRUE(ValidateTableBlock(deepest.span()).ok());
  ByteBuffer too_deep = chain(kMaxNestingDepth + 1);
  EXPECT_EQ(ValidateTableBlock(too_deep.span()).error(), Error::kInvalid);
}

TEST(TableBlockTest, SharedNestedBlocksCannotMultiplyTheWork) {
  // 60 entries that all point at one nested block of 60 entries, twice over,
  // would visit 60^3 entries; the budget of one entry per 8 bytes stops it.
  BlockSpec leaf = BlockSpec::Named("LEAF");
  // Each block gets the name plus 59 entries, 60 in all.
  for (int i = 0; i < 59; ++i) leaf.Add(EntrySpec::Immediate(i));
  BlockSpec middle = BlockSpec::Named("MIDDLE");
  middle.Add(EntrySpec::Nested(std::move(leaf)));
  for (int i = 0; i < 58; ++i) middle.Add(EntrySpec::Immediate(i));
  BlockSpec top = BlockSpec::Named("TOP");
  top.Add(EntrySpec::Nested(std::move(middle)));
  for (int i = 0; i < 58; ++i) top.Add(EntrySpec::Immediate(i));
  ByteBuffer bytes = *BuildTableBlock(top);
  TableBlockView view(bytes.span());
  // The value word of the top block's entry 1 is the offset of MIDDLE.
  uint32_t middle_at = view.value_word(1);
  // Nested offsets are relative to the block that holds them. Adding middle_at gives LEAF's offset
  // in the whole buffer, and the loop stores it back relative to MIDDLE.
  uint32_t leaf_at = middle_at + TableBlockView(bytes.span().subspan(middle_at)).value_word(1);
  // Entries 2 to 59 of TOP and MIDDLE are rewritten from immediates into further references to
  // MIDDLE and LEAF.
  for (uint32_t i = 2; i < 60; ++i) {
    StoreU32(bytes.data() + 16 + 8 * i, kTypeNested);
    StoreU32(bytes.data() + 16 + 8 * i + 4, middle_at);
    StoreU32(bytes.data() + middle_at + 16 + 8 * i, kTypeNested);
    StoreU32(bytes.data() + middle_at + 16 + 8 * i + 4, leaf_at - middle_at);
  }
  EXPECT_EQ(ValidateTableBlock(bytes.span()).error(), Error::kInvalid);
}

}  // namespace
}  // namespace trsm::htone
