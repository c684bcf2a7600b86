// The database container: a header of directory offsets, one directory of
// (kind, number, offset) entries per record kind, and length-prefixed
// records. A record is addressed only by its kind and number.
//
// Reading never trusts a count or length further than the source's size:
// a directory or record that would reach past the end is a file error, and
// nothing is allocated for it.
#pragma once

#include <paramdb/byte_buffer.h>
#include <paramdb/result.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace trsm::paramdb {

// The record kinds; each value is also the header position of the kind's
// directory offset. Inside the libraries they are requested as "KVDB",
// "KVWC" and "KVHT"; the file does not carry those tags.
enum class RecordKind : uint32_t {
  kPrintMode = 8,     // print-mode tables
  kColourTable = 16,  // colour tables and extended profiles
  kHalftone = 20,     // halftone table blocks
};

inline constexpr RecordKind kRecordKinds[] = {RecordKind::kPrintMode, RecordKind::kColourTable,
                                              RecordKind::kHalftone};

inline constexpr uint32_t kHeaderBytes = 24;
inline constexpr uint32_t kDirectoryEntryBytes = 12;
inline constexpr uint32_t kRecordLengthBytes = 4;

struct DirectoryEntry {
  uint32_t kind = 0;
  uint16_t number = 0;
  uint16_t reserved = 0;  // not read by the libraries
  uint32_t offset = 0;
};

// Random access to the bytes of one database file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Fills `out` from `offset`; false when any byte cannot be read.
  virtual bool ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;
};

// A database held in memory (tests, the fuzz target, the tool).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) override;

 private:
  std::span<const uint8_t> bytes_;
};

// The offset that the header holds for `kind`'s directory.
Result<uint32_t> ReadDirectoryOffset(ByteSource& source, RecordKind kind);

// All entries of the directory at `offset`, in file order. A negative count
// or one that the file cannot hold is a file error.
Result<std::vector<DirectoryEntry>> ReadDirectoryAt(ByteSource& source, uint32_t offset);

// The payload of the record whose length word is at `offset`.
Result<ByteBuffer> ReadRecordAt(ByteSource& source, uint32_t offset);

// The payload of record (kind, number): the first entry of kind's directory
// whose kind and number match wins. No such entry is a file error.
Result<ByteBuffer> ReadRecord(ByteSource& source, RecordKind kind, uint16_t number);

// Record numbers are 16 bits in the file; a wider number names no record.
std::optional<uint16_t> RecordNumber(int64_t number);

// ---- Writing ----

// The header: 8 bytes and 4 bytes that the libraries do not read, and the
// three directory offsets.
struct ContainerHeader {
  uint8_t signature[8] = {'T', 'R', 'S', 'M', 'P', 'D', 'B', '1'};
  uint8_t reserved[4] = {};
  uint32_t directory_offsets[3] = {};  // kinds 8, 16, 20
};

ContainerHeader DecodeHeader(std::span<const uint8_t, kHeaderBytes> bytes);
std::vector<uint8_t> EncodeHeader(const ContainerHeader& header);
std::vector<uint8_t> EncodeDirectory(std::span<const DirectoryEntry> entries);
std::vector<uint8_t> EncodeRecord(std::span<const uint8_t> payload);
int DirectoryIndex(RecordKind kind);

struct RecordImage {
  RecordKind kind;
  uint16_t number;
  std::vector<uint8_t> payload;
};

// The layout the tool writes: header, the directories of kinds 8, 16 and 20
// (each listing its records in the given order), then the records in the
// given order.
std::vector<uint8_t> WriteCanonicalDatabase(const ContainerHeader& header, std::span<const RecordImage> records);

}  // namespace trsm::paramdb
