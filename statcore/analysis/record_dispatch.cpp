// The entry of every message record: copy it, find its model, dispatch by
// class and sub-code.
#include <analysis/status_analysis.h>
#include <catalogue/model_catalogue.h>

#include <cstdio>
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

StatusAnalyzer::CurrentRecordScope::CurrentRecordScope(StatusAnalyzer& owner) : owner_(owner) {
  std::memcpy(record_, owner.record_, sizeof record_);
  std::memcpy(port_, owner.port_, sizeof port_);
  std::memcpy(driver_, owner.driver_, sizeof driver_);
  std::memcpy(recorded_port_, owner.recorded_port_, sizeof recorded_port_);
}

StatusAnalyzer::CurrentRecordScope::~CurrentRecordScope() {
  std::memcpy(owner_.record_, record_, sizeof record_);
  std::memcpy(owner_.port_, port_, sizeof port_);
  std::memcpy(owner_.driver_, driver_, sizeof driver_);
  std::memcpy(owner_.recorded_port_, recorded_port_, sizeof recorded_port_);
  owner_.pair_ = PortPair{owner_.port_, owner_.driver_};
}

void StatusAnalyzer::SetCurrentPair(const char* port, const char* driver) {
  // Either name may point into the buffers being filled.
  char port_copy[kPortNameBytes];
  char driver_copy[kPortNameBytes];
  std::snprintf(port_copy, sizeof port_copy, "%s", port ? port : "");
  std::snprintf(driver_copy, sizeof driver_copy, "%s", driver ? driver : "");
  std::memcpy(port_, port_copy, sizeof port_);
  std::memcpy(driver_, driver_copy, sizeof driver_);
  pair_ = PortPair{port_, driver_};
}

int StatusAnalyzer::Analyse(const uint8_t* record) {
  if (!record) return 0;
  // A nested analysis (from inside a message to the monitor, or a replay)
  // leaves the outer one its record and pair.
  struct Depth {
    explicit Depth(int& depth) : depth_(depth) { ++depth_; }
    ~Depth() { --depth_; }
    int& depth_;
  } depth(analysis_depth_);
  if (analysis_depth_ > 1) {
    CurrentRecordScope scope(*this);
    return AnalyseRecord(record);
  }
  return AnalyseRecord(record);
}

// Models that ask for it keep their last reply, to be analysed again later.
void StatusAnalyzer::KeepReply() {
  const int index = FindPortEntry(port_);
  const catalogue::ModelRow* row = catalogue::FindModel(driver_);
  if (index < 0 || !row || row->keep_reply != 1) return;
  std::memcpy(entries_[index].replay_a, record_, kRecordBytes);
  entries_[index].replay_a_valid = 1;
}

int StatusAnalyzer::AnalyseRecord(const uint8_t* record) {
  std::memmove(record_, record, kRecordBytes);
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
    case 0x0000:
    case 0x1000: {
      const int result = StatusReply(item, item_bytes);
      KeepReply();
      return result;
    }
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
