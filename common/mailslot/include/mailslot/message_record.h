// The message record: the datagram of every mailslot channel except the
// short language-monitor and driver messages. Little-endian:
//
//   offset 0        int16   length as the sender counts it (no receiver relies on it)
//   offset 2        int16   message type
//   offset 4        uint16  0
//   offset 6        int16   L1, length of string 1 (the printer driver name)
//   offset 8        int16   L2, length of string 2 (the port name)
//   offset 10       int16   L3, length of item 3
//   offset 12       L1 + 1  string 1 with its NUL
//   offset 13 + L1  L2 + 1  string 2 with its NUL
//   offset 14 + L1 + L2     item 3: a binary block, a text or nothing, by type
//
// The two senders count the length differently; see LengthRule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace trsm::mailslot {

inline constexpr size_t kRecordHeaderBytes = 12;
inline constexpr size_t kRecordTypeOffset = 2;
inline constexpr size_t kRecordStringsOffset = 12;
// No reader takes more than this of a message, and no sender writes more.
inline constexpr size_t kMaxMessageBytes = 1024;
// The status monitor builds its records in a zeroed buffer of this size.
inline constexpr size_t kMonitorRecordBytes = 524;

enum class LengthRule {
  // The status monitor: 12 + (L1 + 1) + (L2 + 1) + L3. Item 3 is binary and
  // no NUL follows it; the record fits the 524-byte buffer.
  kStatusMonitor,
  // The port service: 12 + (L1 + 1) + (L2 + 1) + (L3 + 1). Item 3 is a text
  // and one NUL always follows it, also when it is empty.
  kPortService,
};

struct RecordFields {
  int16_t type = 0;
  std::string_view driver;  // string 1
  std::string_view port;    // string 2
  std::span<const uint8_t> item;  // item 3; a text without its NUL
};

struct DecodedRecord {
  int16_t length_word = 0;
  int16_t type = 0;
  std::string_view driver;
  std::string_view port;
  std::span<const uint8_t> item;  // L3 bytes

  // Item 3 as a text: up to its first NUL.
  std::string_view ItemText() const;
};

// Bytes the record takes under `rule`, or nothing when it cannot be sent:
// a string holds a NUL (so do texts under kPortService), or the record is
// longer than the sender's limit (524 or 1024 bytes).
std::optional<size_t> RecordBytes(LengthRule rule, const RecordFields& fields);

// Writes the record to the start of `out`, zero-filling the rest of `out`,
// with the length word as the sender counts it. Answers the bytes of the
// message, or nothing (and `out` untouched) when RecordBytes refuses it or
// `out` is too small.
std::optional<size_t> EncodeRecord(LengthRule rule, const RecordFields& fields, std::span<uint8_t> out);

// Overwrites the length word of an encoded record (records handed straight
// to the analysis carry 524). `record` holds at least the header.
void SetRecordLengthWord(std::span<uint8_t> record, int16_t length_word);
// Overwrites the type word of an encoded record.
void SetRecordType(std::span<uint8_t> record, int16_t type);

// Reads a record without reading past `message`. Refused: a message shorter
// than the header, a negative length, lengths that point beyond the message,
// and strings whose NUL is not where their length says.
std::optional<DecodedRecord> DecodeRecord(std::span<const uint8_t> message);

}  // namespace trsm::mailslot
