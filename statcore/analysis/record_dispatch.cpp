// The entry of every message record: copy it, find its model, dispatch by
// class and sub-code.
#include <analysis/status_analysis.h>
#include <catalogue/model_catalogue.h>

#include <cstring>

namespace trsm::statcore {
namespace {

constexpr size_t kTypeOffset = 2;
constexpr size_t kL1Offset = 6;
constexpr size_t kL2Offset = 8;
constexpr size_t kStringsOffset = 12;

int16_t ReadInt16(const uint8_t* bytes, size_t offset) {
  return static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Copies a NUL-terminated text of the record, never reading past its end.
size_t CopyRecordText(const uint8_t* record, size_t offset, char* out, size_t out_bytes) {
  size_t length = 0;
  while (offset + length < kRecordBytes && record[offset + length] != 0 && length < out_bytes - 1) {
    out[length] = static_cast<char>(record[offset + length]);
    ++length;
  }
  out[length] = '\0';
  return length;
}

}  // namespace

int StatusAnalyzer::Analyse(const uint8_t* record) {
  if (!record) return 0;
  std::memcpy(record_, record, kRecordBytes);
  size_t driver_length = CopyRecordText(record_, kStringsOffset, driver_, sizeof driver_);
  size_t port_offset = kStringsOffset + driver_length + 1;
  if (port_offset < kRecordBytes)
    CopyRecordText(record_, port_offset, port_, sizeof port_);
  else
    port_[0] = '\0';
  pair_ = PortPair{port_, driver_};

  const uint16_t type = static_cast<uint16_t>(ReadInt16(record_, kTypeOffset));
  const int sub_code = type & 0x00FF;
  if (!catalogue::FindModel(driver_) && type != 0x0207) return 0;

  // Item 3 lies after both strings as the lengths say; lengths that point
  // outside the record leave no item.
  int32_t l1 = ReadInt16(record_, kL1Offset);
  int32_t l2 = ReadInt16(record_, kL2Offset);
  const uint8_t* item = nullptr;
  size_t item_bytes = 0;
  int32_t item_offset = 14 + l1 + l2;
  if (l1 >= 0 && l2 >= 0 && item_offset < static_cast<int32_t>(kRecordBytes)) {
    item = record_ + item_offset;
    item_bytes = kRecordBytes - static_cast<size_t>(item_offset);
  }

  switch (type & 0xFF00) {
    case 0x0100:
      return PortEvent(sub_code);
    case 0x0200:
      return SetUpRequest(sub_code);
    case 0x0300:
      return JobInformation(sub_code, item, item_bytes);
    default:
      return 0;
  }
}

}  // namespace trsm::statcore
