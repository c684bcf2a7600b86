// Reading the container: header, directories, length-prefixed records.
#include <paramdb/byte_order.h>
#include <paramdb/container.h>

#include <cstring>

namespace trsm::paramdb {

// The read is all-or-nothing: a range past the end copies nothing. The memcpy is skipped for an
// empty span, whose data pointer may be null.
bool MemorySource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (!FitsIn(bytes_.size(), offset, out.size())) return false;
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

namespace {

// A failed or short read of the word becomes kFile.
Result<uint32_t> ReadU32At(ByteSource& source, uint64_t offset) {
  uint8_t word[4];
  if (!source.ReadAt(offset, word)) return Error::kFile;
  return LoadU32(word);
}

// Each entry is a u32 kind, u16 number, u16 reserved and u32 offset, in the same order
// EncodeDirectory writes them.
DirectoryEntry DecodeEntry(const uint8_t* bytes) {
  return {LoadU32(bytes), LoadU16(bytes + 4), LoadU16(bytes + 6), LoadU32(bytes + 8)};
}

// The raw entries of the directory at `offset`, bounded by the file's size.
Result<ByteBuffer> ReadDirectoryBytes(ByteSource& source, uint32_t offset) {
  uint32_t count = PARAMDB_TRY(ReadU32At(source, offset));
  // Counts above INT32_MAX are refused.
  if (count > INT32_MAX) return Error::kFile;  // a negative count
  uint64_t length = uint64_t{count} * kDirectoryEntryBytes;
  // The entry bytes must fit in the file after the 4-byte count. The size is checked before
  // allocating, so a corrupt count cannot cause a huge allocation.
  if (!FitsIn(source.size(), uint64_t{offset} + 4, length)) return Error::kFile;
  ByteBuffer entries = PARAMDB_TRY(ByteBuffer::Allocate(length));
  if (!source.ReadAt(uint64_t{offset} + 4, entries.span())) return Error::kFile;
  return entries;
}

}  // namespace

// The header stores each kind's directory offset at the byte offset equal to that kind's value.
Result<uint32_t> ReadDirectoryOffset(ByteSource& source, RecordKind kind) {
  return ReadU32At(source, static_cast<uint32_t>(kind));
}

Result<std::vector<DirectoryEntry>> ReadDirectoryAt(ByteSource& source, uint32_t offset) {
  ByteBuffer bytes = PARAMDB_TRY(ReadDirectoryBytes(source, offset));
  std::vector<DirectoryEntry> entries;
  entries.reserve(bytes.size() / kDirectoryEntryBytes);
  for (size_t at = 0; at < bytes.size(); at += kDirectoryEntryBytes) entries.push_back(DecodeEntry(bytes.data() + at));
  return entries;
}

// A record is a u32 length followed by the payload. The length is checked against the file size
// before any allocation.
Result<ByteBuffer> ReadRecordAt(ByteSource& source, uint32_t offset) {
  uint32_t length = PARAMDB_TRY(ReadU32At(source, offset));
  uint64_t payload_at = uint64_t{offset} + kRecordLengthBytes;
  if (!FitsIn(source.size(), payload_at, length)) return Error::kFile;
  ByteBuffer payload = PARAMDB_TRY(ByteBuffer::Allocate(length));
  if (!source.ReadAt(payload_at, payload.span())) return Error::kFile;
  return payload;
}

// Searches linearly, and the first entry matching both kind and number wins, so later duplicates
// are never reached. No match gives kFile.
Result<ByteBuffer> ReadRecord(ByteSource& source, RecordKind kind, uint16_t number) {
  uint32_t directory = PARAMDB_TRY(ReadDirectoryOffset(source, kind));
  ByteBuffer entries = PARAMDB_TRY(ReadDirectoryBytes(source, directory));
  for (size_t at = 0; at < entries.size(); at += kDirectoryEntryBytes) {
    DirectoryEntry entry = DecodeEntry(entries.data() + at);
    if (entry.kind == static_cast<uint32_t>(kind) && entry.number == number) return ReadRecordAt(source, entry.offset);
  }
  return Error::kFile;
}

// Accepts only 0 to 65535. Anything else gives no record number.
std::optional<uint16_t> RecordNumber(int64_t number) {
  if (number < 0 || number > UINT16_MAX) return std::nullopt;
  return static_cast<uint16_t>(number);
}

int DirectoryIndex(RecordKind kind) {
  switch (kind) {
    case RecordKind::kPrintMode: return 0;
    case RecordKind::kColourTable: return 1;
    case RecordKind::kHalftone: return 2;
  }
  // Values outside the three kinds fall back to index 0.
  return 0;
}

ContainerHeader DecodeHeader(std::span<const uint8_t, kHeaderBytes> bytes) {
  ContainerHeader header;
  std::memcpy(header.signature, bytes.data(), 8);
  std::memcpy(header.reserved, bytes.data() + 12, 4);
  // Each directory offset is read from the header position named by its kind.
  for (RecordKind kind : kRecordKinds)
    header.directory_offsets[DirectoryIndex(kind)] = LoadU32(bytes.data() + static_cast<uint32_t>(kind));
  return header;
}

std::vector<uint8_t> EncodeHeader(const ContainerHeader& header) {
  std::vector<uint8_t> bytes(kHeaderBytes);
  std::memcpy(bytes.data(), header.signature, 8);
  std::memcpy(bytes.data() + 12, header.reserved, 4);
  // Header bytes that are not written stay zero.
  for (RecordKind kind : kRecordKinds)
    StoreU32(bytes.data() + static_cast<uint32_t>(kind), header.directory_offsets[DirectoryIndex(kind)]);
  return bytes;
}

std::vector<uint8_t> EncodeDirectory(std::span<const DirectoryEntry> entries) {
  std::vector<uint8_t> bytes(4 + entries.size() * kDirectoryEntryBytes);
  StoreU32(bytes.data(), static_cast<uint32_t>(entries.size()));
  uint8_t* at = bytes.data() + 4;
  for (const DirectoryEntry& entry : entries) {
    StoreU32(at, entry.kind);
    StoreU16(at + 4, entry.number);
    StoreU16(at + 6, entry.reserved);
    StoreU32(at + 8, entry.offset);
    at += kDirectoryEntryBytes;
  }
  return bytes;
}

std::vector<uint8_t> EncodeRecord(std::span<const uint8_t> payload) {
  std::vector<uint8_t> bytes(kRecordLengthBytes + payload.size());
  StoreU32(bytes.data(), static_cast<uint32_t>(payload.size()));
  if (!payload.empty()) std::memcpy(bytes.data() + kRecordLengthBytes, payload.data(), payload.size());
  return bytes;
}

// Works in two passes. The first assigns offsets: the three directories follow the header, then
// the records follow in input order, whatever their kind. The second writes the bytes in that same
// order.
std::vector<uint8_t> WriteCanonicalDatabase(const ContainerHeader& header_in, std::span<const RecordImage> records) {
  ContainerHeader header = header_in;
  std::vector<DirectoryEntry> directories[3];
  for (const RecordImage& record : records)
    directories[DirectoryIndex(record.kind)].push_back({static_cast<uint32_t>(record.kind), record.number, 0, 0});

  // Offsets first: directories follow the header, records follow them.
  uint32_t at = kHeaderBytes;
  for (int d = 0; d < 3; ++d) {
    header.directory_offsets[d] = at;
    // Each directory takes 4 bytes for its count plus one entry per record. For example, with 2, 1
    // and 0 entries of size E, the directories start at H, H + 4 + 2E and H + 8 + 3E.
    at += 4 + static_cast<uint32_t>(directories[d].size()) * kDirectoryEntryBytes;
  }
  // next[d] walks each directory's entries in the order the first loop appended them, so every
  // entry gets the offset of its own record.
  size_t next[3] = {};
  for (const RecordImage& record : records) {
    int d = DirectoryIndex(record.kind);
    directories[d][next[d]++].offset = at;
    at += kRecordLengthBytes + static_cast<uint32_t>(record.payload.size());
  }

  std::vector<uint8_t> file = EncodeHeader(header);
  file.reserve(at);
  for (const auto& directory : directories) {
    std::vector<uint8_t> bytes = EncodeDirectory(directory);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  for (const RecordImage& record : records) {
    std::vector<uint8_t> bytes = EncodeRecord(record.payload);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  return file;
}

}  // namespace trsm::paramdb
