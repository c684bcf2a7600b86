// The message record codec.
#include <mailslot/message_record.h>

#include "byte_order.h"

#include <algorithm>

namespace trsm::mailslot {
namespace {

constexpr size_t kL1Offset = 6;
constexpr size_t kL2Offset = 8;
constexpr size_t kL3Offset = 10;

// A NUL inside a string would make DecodeRecord's StringAt refuse it, so the senders refuse it
// first.
bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool HasNul(std::span<const uint8_t> bytes) { return std::find(bytes.begin(), bytes.end(), 0) != bytes.end(); }

// 524 for the status monitor's buffer, 1024 for the port service.
size_t LimitOf(LengthRule rule) {
  return rule == LengthRule::kStatusMonitor ? kMonitorRecordBytes : kMaxMessageBytes;
}

// The string of `length` bytes at `offset`, when its NUL follows it and it
// holds no other.
std::optional<std::string_view> StringAt(std::span<const uint8_t> message, size_t offset, size_t length) {
  // The caller must have checked that offset + length lies inside `message`; the span index is not
  // checked.
  if (message[offset + length] != 0) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(message.data() + offset), length);
  // A NUL earlier than the length says is refused as well as a missing one.
  if (HasNul(text)) return std::nullopt;
  return text;
}

}  // namespace

std::string_view DecodedRecord::ItemText() const {
  std::string_view text(reinterpret_cast<const char*>(item.data()), item.size());
  // find answers npos when the item holds no NUL, and substr then keeps all L3 bytes.
  return text.substr(0, text.find('\0'));
}

std::optional<size_t> RecordBytes(LengthRule rule, const RecordFields& fields) {
  if (HasNul(fields.driver) || HasNul(fields.port)) return std::nullopt;
  if (rule == LengthRule::kPortService && HasNul(fields.item)) return std::nullopt;
  // Example: driver "ABC", port "LPT1", empty item give 12 + 4 + 5 + 0 = 21 bytes under
  // kStatusMonitor, and 22 under kPortService with its NUL after item 3.
  size_t bytes = kRecordHeaderBytes + fields.driver.size() + 1 + fields.port.size() + 1 + fields.item.size();
  if (rule == LengthRule::kPortService) ++bytes;
  // Since bytes is at most 1024, every length that EncodeRecord writes fits its 16-bit field.
  if (bytes > LimitOf(rule)) return std::nullopt;
  return bytes;
}

std::optional<size_t> EncodeRecord(LengthRule rule, const RecordFields& fields, std::span<uint8_t> out) {
  std::optional<size_t> bytes = RecordBytes(rule, fields);
  if (!bytes || *bytes > out.size()) return std::nullopt;
  // The whole of `out` is zeroed so that the NULs after strings 1 and 2, and under kPortService
  // the one after item 3, need no writes of their own.
  std::fill(out.begin(), out.end(), 0);
  // The length word is the rule's count, not the size of `out`.
  PutU16(out, 0, static_cast<uint16_t>(*bytes));
  PutU16(out, kRecordTypeOffset, static_cast<uint16_t>(fields.type));
  PutU16(out, kL1Offset, static_cast<uint16_t>(fields.driver.size()));
  PutU16(out, kL2Offset, static_cast<uint16_t>(fields.port.size()));
  PutU16(out, kL3Offset, static_cast<uint16_t>(fields.item.size()));
  // std::copy, not memcpy: an empty default string has no data pointer at all.
  auto at = out.begin() + kRecordStringsOffset;
  // The + 1 steps over the NUL that the fill left.
  at = std::copy(fields.driver.begin(), fields.driver.end(), at) + 1;
  at = std::copy(fields.port.begin(), fields.port.end(), at) + 1;
  std::copy(fields.item.begin(), fields.item.end(), at);
  return bytes;
}

void SetRecordLengthWord(std::span<uint8_t> record, int16_t length_word) {
  // `record` must hold at least 2 bytes; the int16 is stored by its bit pattern.
  PutU16(record, 0, static_cast<uint16_t>(length_word));
}

void SetRecordType(std::span<uint8_t> record, int16_t type) {
  PutU16(record, kRecordTypeOffset, static_cast<uint16_t>(type));
}

std::optional<DecodedRecord> DecodeRecord(std::span<const uint8_t> message) {
  if (message.size() < kRecordHeaderBytes) return std::nullopt;
  auto length = [&](size_t offset) { return static_cast<int16_t>(GetU16(message, offset)); };
  int16_t l1 = length(kL1Offset), l2 = length(kL2Offset), l3 = length(kL3Offset);
  // Lengths are read as int16, so a word of 0x8000 or above is negative and refused; each is at
  // most 32767, so the sums below cannot overflow.
  if (l1 < 0 || l2 < 0 || l3 < 0) return std::nullopt;
  size_t driver_at = kRecordStringsOffset;
  size_t port_at = driver_at + static_cast<size_t>(l1) + 1;
  size_t item_at = port_at + static_cast<size_t>(l2) + 1;
  // Example: L1 = 3, L2 = 4, L3 = 0 give port_at 16 and item_at 21, so the message needs at least
  // 21 bytes; this bound also covers both strings' NULs, which StringAt reads.
  if (item_at + static_cast<size_t>(l3) > message.size()) return std::nullopt;

  auto driver = StringAt(message, driver_at, static_cast<size_t>(l1));
  auto port = StringAt(message, port_at, static_cast<size_t>(l2));
  if (!driver || !port) return std::nullopt;
  DecodedRecord record;
  // The length word is kept as sent but not checked against the message size, since the two
  // senders count it differently.
  record.length_word = length(0);
  record.type = length(kRecordTypeOffset);
  record.driver = *driver;
  record.port = *port;
  // The item is a view into `message` and is valid only while `message` lives.
  record.item = message.subspan(item_at, static_cast<size_t>(l3));
  return record;
}

}  // namespace trsm::mailslot
