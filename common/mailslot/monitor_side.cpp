// The status monitor's sends and reads.
#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>
#include <mailslot/monitor_side.h>
#include <mailslot/short_message.h>
#include <mailslot/slot_transport.h>

#include <array>

namespace trsm::mailslot {

bool SendToPortService(int16_t type, std::string_view driver, std::string_view port,
                       std::span<const uint8_t> block) {
  // The record is built in the 524-byte buffer, and EncodeRecord under kStatusMonitor refuses
  // anything longer, so false can mean an over-long record as well as a missing slot.
  std::array<uint8_t, kMonitorRecordBytes> record{};
  auto bytes = EncodeRecord(LengthRule::kStatusMonitor, {type, driver, port, block}, record);
  if (!bytes) return false;
  // Only the counted bytes are written, not the whole 524-byte buffer.
  return WriteToSlot(ChannelName(Channel::kSmToCom), std::span<const uint8_t>(record).first(*bytes));
}

bool SendToLangmon(int16_t type, std::string_view port) {
  // The 9-byte array converts to the span that WriteToSlot takes.
  return WriteToSlot(MonitorToLangmonName(port), EncodeShortMessage(type));
}

bool SendToLangmonWithData(int16_t type, std::span<const uint8_t> data, std::string_view port) {
  std::array<uint8_t, kMonitorRecordBytes> message{};
  // The 524 limit caps the message at 8 header bytes plus 516 data bytes.
  auto bytes = EncodeShortMessageWithData(type, data, message, kMonitorRecordBytes);
  if (!bytes) return false;
  return WriteToSlot(MonitorToLangmonName(port), std::span<const uint8_t>(message).first(*bytes));
}

bool SendToDriver(std::string_view port) {
  // Unlike the other senders, this one opens the driver's slot sharing writes as well as reads.
  return WriteToSlot(MonitorToDriverName(port), EncodeDriverMessage(), FILE_SHARE_READ | FILE_SHARE_WRITE);
}

std::optional<int16_t> AnalysisType(int16_t type, bool alternative_offline) {
  switch (type) {
    case 1: return 0x1000;
    case 257:
    case 258: return alternative_offline ? 0x10C : 0x101;
    case 259: return 0x101;
    case 260: return 0x11F;
    case 261: return 0x11E;
    case 262: return 0x108;
    case 263: return 0x115;
    case 264: return 0x116;
    // 0x109 is 265 and 0x10C is 268, so these types pass unchanged; 257 or 258 with the
    // alternative code thus become the same type as 268.
    case 265: return 0x109;
    case 268: return 0x10C;
    case 269: return 0x117;
    default: return std::nullopt;
  }
}

int ReadStatusSlot(HANDLE com_to_sm, std::span<uint8_t, kMonitorReadBytes> buffer) {
  // The buffer and the limit are both 1024 bytes, so a message of 1024 bytes or more fills the
  // buffer with no NUL after it.
  return ReadNextMessage(com_to_sm, buffer, kMaxMessageBytes);
}

int ReadLangmonSlot(HANDLE lm_to_sm, std::span<uint8_t, kMonitorReadBytes> buffer) {
  return ReadNextMessage(lm_to_sm, buffer, kMaxMessageBytes);
}

}  // namespace trsm::mailslot
