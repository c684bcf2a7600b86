// The tagged table block: validation, read-only access and writing.
#include <htone/table_block.h>
#include <htone/table_scramble.h>

#include <paramdb/byte_order.h>

#include <cstring>

namespace trsm::htone {

using paramdb::FitsIn;
using paramdb::LoadI16;
using paramdb::LoadU16;
using paramdb::LoadU32;
using paramdb::ignore_failure;
using paramdb::Ok;
using paramdb::StoreU16;
using paramdb::StoreU32;

// A clear top bit marks an array. Otherwise the top byte picks the kind: names keep their length
// in the low 24 bits, while immediate and nested words need a zero low part. A zero word is
// invalid.
EntryKind KindOfTypeWord(uint32_t type_word) {
  if (type_word == 0) return EntryKind::kInvalid;
  if (!(type_word & 0x80000000u)) return EntryKind::kArray;
  uint32_t top = type_word & 0xFF000000u;
  uint32_t low = type_word & 0x00FFFFFFu;
  if (top == kTypeName) return EntryKind::kName;
  if (top == kTypeImmediate && low == 0) return EntryKind::kImmediate;
  if (top == kTypeNested && low == 0) return EntryKind::kNested;
  return EntryKind::kInvalid;
}

bool StartsWithMagic(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && LoadU32(bytes.data()) == kTableBlockMagic;
}

// ---- Arrays ----

int32_t ArrayView::Signed(uint32_t index) const {
  // An element size of 1 reads signed bytes, anything else 16-bit words. index must be below
  // count().
  if (element_size() == 1) return static_cast<int8_t>(bytes[index]);
  return LoadI16(bytes.data() + 2 * size_t{index});
}

uint32_t ArrayView::Unsigned(uint32_t index) const {
  if (element_size() == 1) return bytes[index];
  return LoadU16(bytes.data() + 2 * size_t{index});
}

// ---- Validation ----

namespace {

// Bounds the work of one validation: a block of S bytes has room for at most
// S / 8 entries, nested ones included, unless blocks are shared.
struct ValidationBudget {
  uint64_t entries_left;
};

// A name needs its length plus a zero byte inside the block. E.g. length 5 at offset 40 needs
// bytes 40 to 45, with byte 45 zero.
Status ValidateName(std::span<const uint8_t> block, uint32_t type_word, uint32_t offset) {
  uint32_t length = type_word & 0x00FFFFFFu;
  if (!FitsIn(block.size(), offset, uint64_t{length} + 1)) return Error::kInvalid;
  if (block[offset + length] != 0) return Error::kInvalid;
  return Ok();
}

// The byte length comes from the type word's count and element size, multiplied in 64 bits.
Status ValidateArray(std::span<const uint8_t> block, uint32_t type_word, uint32_t offset) {
  ArrayView array{type_word, {}};
  uint64_t length = uint64_t{array.count()} * uint64_t(array.element_size());
  return FitsIn(block.size(), offset, length) ? Ok() : Status(Error::kInvalid);
}

Status ValidateBlock(std::span<uint8_t> bytes, int depth, ValidationBudget& budget);

Status ValidateNested(std::span<uint8_t> block, uint32_t offset, int depth, ValidationBudget& budget) {
  // A nested block lies strictly inside its parent, after the header, so
  // nesting always shrinks and cannot loop.
  if (offset < kTableBlockHeaderBytes || offset >= block.size()) return Error::kInvalid;
  // The child span runs to the parent's end, and the child's own total then trims it.
  return ValidateBlock(block.subspan(offset), depth + 1, budget);
}

Status ValidateBlock(std::span<uint8_t> bytes, int depth, ValidationBudget& budget) {
  // Depth counts from 0 at the outer block, so kMaxNestingDepth + 1 levels pass.
  if (depth > kMaxNestingDepth) return Error::kInvalid;
  if (bytes.size() < kTableBlockHeaderBytes || LoadU32(bytes.data()) != kTableBlockMagic) return Error::kInvalid;
  uint32_t total = LoadU32(bytes.data() + 4);
  uint32_t count = LoadU32(bytes.data() + 8);
  uint32_t flags = LoadU32(bytes.data() + 12);
  // total must cover the header and fit the span given. Bytes past total are ignored.
  if (total < kTableBlockHeaderBytes || total > bytes.size()) return Error::kInvalid;
  std::span<uint8_t> block = bytes.first(total);
  if (!FitsIn(total, kTableBlockHeaderBytes, uint64_t{count} * kTableBlockEntryBytes)) return Error::kInvalid;
  // One budget is shared by every block in the nesting. A nested block's count therefore comes out
  // of what the outer size allows.
  if (count > budget.entries_left) return Error::kInvalid;
  budget.entries_left -= count;

  // The body is unscrambled in place and the flag cleared, so validation rewrites the bytes.
  // Nested blocks lie inside this body, so they are plain before they are checked.
  if (flags & kScrambledFlag) {
    PARAMDB_CHECK(UnscrambleBody(block.subspan(kTableBlockHeaderBytes)));
    StoreU32(block.data() + 12, flags & ~kScrambledFlag);
  }

  // Entry offsets are relative to this block's start, as the views read them.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = block.data() + kTableBlockHeaderBytes + size_t{i} * kTableBlockEntryBytes;
    uint32_t type_word = LoadU32(entry);
    uint32_t value = LoadU32(entry + 4);
    switch (KindOfTypeWord(type_word)) {
      case EntryKind::kName: PARAMDB_CHECK(ValidateName(block, type_word, value)); break;
      case EntryKind::kImmediate: break;
      case EntryKind::kNested: PARAMDB_CHECK(ValidateNested(block, value, depth, budget)); break;
      case EntryKind::kArray: PARAMDB_CHECK(ValidateArray(block, type_word, value)); break;
      case EntryKind::kInvalid: return Error::kInvalid;
    }
  }
  return Ok();
}

}  // namespace

Status ValidateTableBlock(std::span<uint8_t> bytes) {
  // E.g. a 4096-byte input allows 4096 / kTableBlockEntryBytes entries across all levels together.
  ValidationBudget budget{bytes.size() / kTableBlockEntryBytes};
  return ValidateBlock(bytes, 0, budget);
}

// ---- Reading a validated block ----

uint32_t TableBlockView::total_size() const { return LoadU32(bytes_.data() + 4); }
uint32_t TableBlockView::entry_count() const { return LoadU32(bytes_.data() + 8); }
uint32_t TableBlockView::flags() const { return LoadU32(bytes_.data() + 12); }

// These accessors read without checks and hold only for a block that ValidateTableBlock accepted.
uint32_t TableBlockView::type_word(uint32_t index) const {
  return LoadU32(bytes_.data() + kTableBlockHeaderBytes + size_t{index} * kTableBlockEntryBytes);
}

uint32_t TableBlockView::value_word(uint32_t index) const {
  return LoadU32(bytes_.data() + kTableBlockHeaderBytes + size_t{index} * kTableBlockEntryBytes + 4);
}

std::string_view TableBlockView::name() const {
  auto name = NameAt(0);
  return name.ok() ? *name : std::string_view();
}

// The text ends at its first zero byte or its stored length, whichever comes first.
Result<std::string_view> TableBlockView::NameAt(uint32_t index) const {
  if (index >= entry_count() || kind(index) != EntryKind::kName) return Error::kInvalid;
  uint32_t length = type_word(index) & 0x00FFFFFFu;
  const char* text = reinterpret_cast<const char*>(bytes_.data() + value_word(index));
  return std::string_view(text, strnlen(text, length));
}

Result<int32_t> TableBlockView::ImmediateAt(uint32_t index) const {
  if (index >= entry_count() || kind(index) != EntryKind::kImmediate) return Error::kInvalid;
  return static_cast<int32_t>(value_word(index));
}

Result<TableBlockView> TableBlockView::NestedAt(uint32_t index) const {
  if (index >= entry_count() || kind(index) != EntryKind::kNested) return Error::kInvalid;
  std::span<const uint8_t> rest = bytes_.subspan(value_word(index));
  // The nested view spans the total read from the nested block's own header.
  return TableBlockView(rest.first(LoadU32(rest.data() + 4)));
}

// Fails unless the nested block's name entry matches name.
Result<TableBlockView> TableBlockView::NestedAt(uint32_t index, std::string_view name) const {
  TableBlockView nested = PARAMDB_TRY(NestedAt(index));
  if (!nested.Is(name)) return Error::kInvalid;
  return nested;
}

Result<ArrayView> TableBlockView::ArrayAt(uint32_t index) const {
  if (index >= entry_count() || kind(index) != EntryKind::kArray) return Error::kInvalid;
  ArrayView array{type_word(index), {}};
  array.bytes = bytes_.subspan(value_word(index), size_t{array.count()} * size_t(array.element_size()));
  return array;
}

// ---- Writing ----

EntrySpec EntrySpec::Name(std::string text) {
  EntrySpec e;
  e.kind = EntryKind::kName;
  e.name = std::move(text);
  return e;
}

EntrySpec EntrySpec::Immediate(int32_t value) {
  EntrySpec e;
  e.kind = EntryKind::kImmediate;
  e.immediate = value;
  return e;
}

EntrySpec EntrySpec::Nested(BlockSpec block) {
  EntrySpec e;
  e.kind = EntryKind::kNested;
  e.nested = std::make_shared<BlockSpec>(std::move(block));
  return e;
}

EntrySpec EntrySpec::Array(uint32_t type_word, std::vector<uint8_t> data) {
  EntrySpec e;
  e.kind = EntryKind::kArray;
  e.type_word = type_word;
  e.data = std::move(data);
  return e;
}

// Each value keeps its low 16 bits, so -1 is stored as 0xFFFF.
EntrySpec EntrySpec::Words(uint32_t type_word, const std::vector<int32_t>& values) {
  std::vector<uint8_t> data(values.size() * 2);
  for (size_t i = 0; i < values.size(); ++i) StoreU16(data.data() + 2 * i, static_cast<uint16_t>(values[i]));
  return Array(type_word, std::move(data));
}

// Each value keeps its low 8 bits, so 300 is stored as 44.
EntrySpec EntrySpec::Bytes(uint32_t type_word, const std::vector<int32_t>& values) {
  std::vector<uint8_t> data(values.size());
  for (size_t i = 0; i < values.size(); ++i) data[i] = static_cast<uint8_t>(values[i]);
  return Array(type_word, std::move(data));
}

BlockSpec BlockSpec::Named(std::string name) {
  BlockSpec spec;
  spec.entries.push_back(EntrySpec::Name(std::move(name)));
  return spec;
}

namespace {

// E.g. RoundUp(13, 8) = 16, while multiples of step stay as they are.
uint32_t RoundUp(uint32_t value, uint32_t step) { return (value + step - 1) / step * step; }

// A name slot holds the text plus a terminating zero, rounded up to kNameSlotBytes.
uint32_t NameSlotBytes(const EntrySpec& e) { return RoundUp(static_cast<uint32_t>(e.name.size()) + 1, kNameSlotBytes); }

// Arrays are padded to 4 bytes. A nested block takes its whole encoded size, which is already a
// multiple of 8.
uint32_t DataBytes(const EntrySpec& e) {
  if (e.kind == EntryKind::kArray) return RoundUp(static_cast<uint32_t>(e.data.size()), 4);
  if (e.kind == EntryKind::kNested) return EncodedBlockSize(*e.nested);
  return 0;
}

// Writes `spec` at the start of `out` (exactly its encoded size); answers
// the number of bytes written.
uint32_t WriteBlock(const BlockSpec& spec, std::span<uint8_t> out) {
  uint32_t total = EncodedBlockSize(spec);
  uint32_t count = static_cast<uint32_t>(spec.entries.size());
  uint8_t* base = out.data();
  StoreU32(base, kTableBlockMagic);
  StoreU32(base + 4, total);
  StoreU32(base + 8, count);
  StoreU32(base + 12, 0);

  // Data starts right after the entry table. All names are laid out first, then arrays and nested
  // blocks in entry order. These pieces must stay in step with EncodedBlockSize, which sums the
  // same sizes.
  uint32_t at = kTableBlockHeaderBytes + count * kTableBlockEntryBytes;
  auto entry_at = [&](size_t i) { return base + kTableBlockHeaderBytes + i * kTableBlockEntryBytes; };
  for (size_t i = 0; i < spec.entries.size(); ++i) {
    const EntrySpec& e = spec.entries[i];
    if (e.kind == EntryKind::kName) {
      StoreU32(entry_at(i), kTypeName | static_cast<uint32_t>(e.name.size()));
      StoreU32(entry_at(i) + 4, at);
      std::memcpy(base + at, e.name.data(), e.name.size());
      at += NameSlotBytes(e);
    } else if (e.kind == EntryKind::kImmediate) {
      StoreU32(entry_at(i), kTypeImmediate);
      StoreU32(entry_at(i) + 4, static_cast<uint32_t>(e.immediate));
    }
  }
  for (size_t i = 0; i < spec.entries.size(); ++i) {
    const EntrySpec& e = spec.entries[i];
    if (e.kind == EntryKind::kArray) {
      StoreU32(entry_at(i), e.type_word);
      StoreU32(entry_at(i) + 4, at);
      if (!e.data.empty()) std::memcpy(base + at, e.data.data(), e.data.size());
      at += DataBytes(e);
    } else if (e.kind == EntryKind::kNested) {
      StoreU32(entry_at(i), kTypeNested);
      StoreU32(entry_at(i) + 4, at);
      // The nested block is written at its own offset with offsets relative to its own start. Its
      // returned length is its encoded size, which matches what DataBytes reserved.
      at += WriteBlock(*e.nested, out.subspan(at));
    }
  }
  // The end is rounded to 8 as EncodedBlockSize does, so a nested call returns exactly the space
  // its parent set aside.
  at = RoundUp(at, 8);
  // Scrambling covers everything after the header, including nested blocks already written. The
  // flag then replaces the 0 stored earlier.
  if (spec.scrambled) {
    ignore_failure(ScrambleBody(out.subspan(kTableBlockHeaderBytes, at - kTableBlockHeaderBytes)));
    StoreU32(base + 12, kScrambledFlag);
  }
  return at;
}

}  // namespace

uint32_t EncodedBlockSize(const BlockSpec& spec) {
  uint32_t size = kTableBlockHeaderBytes + static_cast<uint32_t>(spec.entries.size()) * kTableBlockEntryBytes;
  for (const EntrySpec& e : spec.entries)
    if (e.kind == EntryKind::kName) size += NameSlotBytes(e);
  for (const EntrySpec& e : spec.entries) size += DataBytes(e);
  return RoundUp(size, 8);
}

Result<ByteBuffer> BuildTableBlock(const BlockSpec& spec) {
  uint32_t size = EncodedBlockSize(spec);
  ByteBuffer block = PARAMDB_TRY(ByteBuffer::Allocate(size));
  // A written length that differs from the computed size fails the build rather than returning a
  // short block.
  if (WriteBlock(spec, block.span()) != size) return Error::kInvalid;
  return block;
}

}  // namespace trsm::htone
