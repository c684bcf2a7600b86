// The resource block codec: a sorted record table followed by the data.
#include <platform/resource_templates.h>

#include "resource/byte_codec.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace trsm::platform {
namespace {

constexpr char kBlockMagic[] = "TRSR";
constexpr size_t kDataAlignment = 8;  // so that a caller may read a record's data in place

// Orders by type, then by id; an equal pair compares false in both directions.
bool ComesBefore(WORD type_a, WORD id_a, WORD type_b, WORD id_b) {
  return std::tie(type_a, id_a) < std::tie(type_b, id_b);
}

// Rounds up to a multiple of 8: 13 gives 16, while 16 and 0 stay as they are.
size_t AlignUp(size_t value) { return (value + kDataAlignment - 1) / kDataAlignment * kDataAlignment; }

}  // namespace

std::optional<std::vector<uint8_t>> EncodeResourceBlock(std::vector<ResourceBlockEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return ComesBefore(a.type, a.id, b.type, b.id);
  });
  // After sorting, equal (type, id) pairs sit next to each other, so a single pass finds any
  // duplicate.
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].type == entries[i - 1].type && entries[i].id == entries[i - 1].id) return std::nullopt;

  // Data starts after the header and record table, rounded up: if these take 36 bytes, the first
  // data starts at 40, and a 5-byte entry there puts the next one at 48.
  size_t total = AlignUp(kResourceBlockHeaderBytes + entries.size() * kResourceRecordBytes);
  std::vector<size_t> offsets;
  for (const auto& entry : entries) {
    offsets.push_back(total);
    total = AlignUp(total + entry.data.size());
  }
  // Offsets and the total are stored as 32-bit values.
  if (total > std::numeric_limits<uint32_t>::max()) return std::nullopt;

  ByteWriter out;
  out.Raw(std::string_view(kBlockMagic, 4));
  out.U32(static_cast<uint32_t>(total));
  out.U32(static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    out.U16(entries[i].type);
    out.U16(entries[i].id);
    out.U32(static_cast<uint32_t>(offsets[i]));
    out.U32(static_cast<uint32_t>(entries[i].data.size()));
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    // Zero padding up to the planned offset keeps each entry's data exactly where its table record
    // says it is.
    out.bytes().resize(offsets[i], 0);
    out.Raw(entries[i].data);
  }
  out.bytes().resize(total, 0);
  return std::move(out.bytes());
}

std::optional<std::vector<ResourceBlockRecord>> DecodeResourceBlock(const void* data, size_t size) {
  ByteReader in(data, size);
  in.Expect(std::string_view(kBlockMagic, 4));
  uint32_t block_size = in.U32();
  uint32_t count = in.U32();
  // The block may be shorter than the buffer it lies in, but never longer.
  if (!in.ok() || block_size > size || block_size < kResourceBlockHeaderBytes) return std::nullopt;
  // Bounds the count by the table space before the vector is sized from it: if records took 12
  // bytes, 120 bytes after the header would allow at most 10.
  if (count > (block_size - kResourceBlockHeaderBytes) / kResourceRecordBytes) return std::nullopt;

  std::vector<ResourceBlockRecord> records(count);
  for (uint32_t i = 0; i < count; ++i) {
    ResourceBlockRecord& record = records[i];
    record.type = in.U16();
    record.id = in.U16();
    record.offset = in.U32();
    record.size = in.U32();
    // Compares the size with the room left after the offset rather than adding the two, so no sum
    // can wrap around.
    if (record.offset > block_size || record.size > block_size - record.offset) return std::nullopt;
    // Strictly ascending order rules out duplicates and keeps the records in the order that
    // FindModuleResource's binary searches depend on.
    if (i > 0 && !ComesBefore(records[i - 1].type, records[i - 1].id, record.type, record.id)) return std::nullopt;
  }
  if (!in.ok()) return std::nullopt;
  return records;
}

std::vector<uint8_t> EncodeCursorResource(WORD hotspot_x, WORD hotspot_y, std::span<const uint8_t> png) {
  ByteWriter out;
  out.U16(hotspot_x);
  out.U16(hotspot_y);
  out.bytes().insert(out.bytes().end(), png.begin(), png.end());
  return std::move(out.bytes());
}

std::optional<CursorResource> DecodeCursorResource(const void* data, size_t size) {
  ByteReader in(data, size);
  CursorResource cursor;
  cursor.hotspot_x = in.U16();
  cursor.hotspot_y = in.U16();
  if (!in.ok()) return std::nullopt;
  // The reader stays ok only when at least four bytes were present, so the PNG span after the
  // hotspots never runs past size.
  cursor.png = std::span<const uint8_t>(static_cast<const uint8_t*>(data) + 4, size - 4);
  return cursor;
}

}  // namespace trsm::platform
