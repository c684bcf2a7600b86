// HtTableBlock: the self-describing tagged table block of the halftone
// records. A 16-byte header (magic, total size, entry count, flags) is
// followed by entries of two 32-bit words, a type word and a value word:
// a name string, an immediate integer, a nested block or an array.
//
// ValidateTableBlock checks a block read from a file (unscrambling it and
// its nested blocks in place); afterwards TableBlockView reads it without
// further bounds surprises. BuildTableBlock writes blocks in the library's
// own layout: header, entries, one 16-byte zero-padded slot per name, then
// the arrays and nested blocks in entry order.
#pragma once

#include <paramdb/byte_buffer.h>
#include <paramdb/result.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trsm::htone {

using paramdb::ByteBuffer;
using paramdb::Error;
using paramdb::Result;
using paramdb::Status;

inline constexpr uint32_t kTableBlockMagic = 0x50178516;
inline constexpr uint32_t kTableBlockHeaderBytes = 16;
inline constexpr uint32_t kTableBlockEntryBytes = 8;
inline constexpr uint32_t kScrambledFlag = 0x80000000u;
inline constexpr uint32_t kNameSlotBytes = 16;

inline constexpr uint32_t kTypeName = 0x9A000000u;       // | name length
inline constexpr uint32_t kTypeImmediate = 0xF8000000u;
inline constexpr uint32_t kTypeNested = 0xDC000000u;
inline constexpr uint32_t kArrayFlag = 0x40000000u;      // bit 30, required by most tables
inline constexpr int kArrayElementShift = 26;             // element size - 1, 4 bits
inline constexpr uint32_t kArrayCountMask = 0x03FFFFFFu;

// Type words that the tables use.
inline constexpr int32_t kToneScaleMax = 4080;  // 255 x 16
inline constexpr uint32_t kType256Words = 0x44000100u;
inline constexpr uint32_t kType256Bytes = 0x40000100u;
inline constexpr uint32_t kType8Bytes = 0x40000008u;

// Nesting deeper than this is refused; the named tables need three levels.
inline constexpr int kMaxNestingDepth = 8;

enum class EntryKind { kName, kImmediate, kNested, kArray, kInvalid };

EntryKind KindOfTypeWord(uint32_t type_word);
inline uint32_t ArrayTypeWord(int element_size, bool flag, uint32_t count) {
  return (flag ? kArrayFlag : 0) | (uint32_t(element_size - 1) << kArrayElementShift) | count;
}

// An array inside a validated block.
struct ArrayView {
  uint32_t type_word = 0;
  std::span<const uint8_t> bytes;

  int element_size() const { return int((type_word >> kArrayElementShift) & 0xF) + 1; }
  bool flag() const { return (type_word & kArrayFlag) != 0; }
  uint32_t count() const { return type_word & kArrayCountMask; }
  // Elements of 1 or 2 bytes, little-endian, as signed or unsigned values.
  int32_t Signed(uint32_t index) const;
  uint32_t Unsigned(uint32_t index) const;
};

// Read-only access to a block that ValidateTableBlock accepted.
class TableBlockView {
 public:
  TableBlockView() = default;
  explicit TableBlockView(std::span<const uint8_t> block) : bytes_(block) {}

  uint32_t total_size() const;
  uint32_t entry_count() const;
  uint32_t flags() const;
  std::span<const uint8_t> bytes() const { return bytes_; }

  uint32_t type_word(uint32_t index) const;
  uint32_t value_word(uint32_t index) const;
  EntryKind kind(uint32_t index) const { return KindOfTypeWord(type_word(index)); }

  // The block's name: its first entry's string, or empty.
  std::string_view name() const;
  bool Is(std::string_view expected) const { return entry_count() > 0 && name() == expected; }

  // Typed access; a missing entry or another kind is kInvalid.
  Result<std::string_view> NameAt(uint32_t index) const;
  Result<int32_t> ImmediateAt(uint32_t index) const;
  Result<TableBlockView> NestedAt(uint32_t index) const;
  // A nested block that must carry `name`.
  Result<TableBlockView> NestedAt(uint32_t index, std::string_view name) const;
  Result<ArrayView> ArrayAt(uint32_t index) const;

 private:
  std::span<const uint8_t> bytes_;
};

// Checks the block at the start of `bytes` (magic, sizes, every entry,
// nested blocks recursively) and unscrambles every scrambled block on the
// way. Any failure is kInvalid.
Status ValidateTableBlock(std::span<uint8_t> bytes);


// ---- Writing ----

struct BlockSpec;

// One entry of a block to write.
struct EntrySpec {
  EntryKind kind = EntryKind::kImmediate;
  std::string name;                     // kName
  int32_t immediate = 0;                // kImmediate
  std::shared_ptr<BlockSpec> nested;    // kNested
  uint32_t type_word = 0;               // kArray
  std::vector<uint8_t> data;            // kArray: count x element size bytes

  static EntrySpec Name(std::string text);
  static EntrySpec Immediate(int32_t value);
  static EntrySpec Nested(BlockSpec block);
  static EntrySpec Array(uint32_t type_word, std::vector<uint8_t> data);
  static EntrySpec Words(uint32_t type_word, const std::vector<int32_t>& values);  // 16-bit elements
  static EntrySpec Bytes(uint32_t type_word, const std::vector<int32_t>& values);  // 8-bit elements
};

struct BlockSpec {
  bool scrambled = false;
  std::vector<EntrySpec> entries;  // the name entry first, as written

  // A block whose first entry is `name`.
  static BlockSpec Named(std::string name);
  BlockSpec& Add(EntrySpec entry) {
    entries.push_back(std::move(entry));
    return *this;
  }
};

// Size of the block in the library's layout: arrays and nested blocks each
// start on a 4-byte boundary, and the total is a multiple of 8 so that any
// block may be scrambled.
uint32_t EncodedBlockSize(const BlockSpec& spec);

// Writes the block (scrambling what is marked), allocating exactly
// EncodedBlockSize bytes; writing any other number of bytes is kInvalid.
Result<ByteBuffer> BuildTableBlock(const BlockSpec& spec);

bool StartsWithMagic(std::span<const uint8_t> bytes);

}  // namespace trsm::htone
