// The port service's slots, sends and reads.
#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>
#include <mailslot/service_side.h>
#include <mailslot/short_message.h>

#include <algorithm>
#include <array>
#include <optional>

namespace trsm::mailslot {
namespace {

// Index i of ServiceSlots is the slot made for kIncoming[i], and slot(index) and ReadServiceSlot
// take that same index.
constexpr Channel kIncoming[kServiceSlotCount] = {Channel::kSmToCom, Channel::kLmToCom, Channel::kLstToCom};

// A text longer than a record holds (a status reply may carry up to 1025
// characters) is cut to what fits, so that the reader still gets the start of
// it rather than nothing.
std::string_view FittingText(int16_t type, std::string_view text, std::string_view driver, std::string_view port) {
  // The record is measured with an empty text, and the rest of kMaxMessageBytes is the text's
  // room. With an 11-character driver and the port "LPT1:", the empty-text record takes 31 bytes,
  // so a 1025-character text keeps 993 characters and fills 1024 bytes.
  const std::optional<size_t> without_text = RecordBytes(LengthRule::kPortService, {type, driver, port, {}});
  if (!without_text || *without_text >= kMaxMessageBytes) return text;  // refused anyway
  return text.substr(0, std::min(text.size(), kMaxMessageBytes - *without_text));
}

bool SendRecord(int16_t type, std::string_view text, std::string_view driver, std::string_view port,
                bool to_list_client) {
  // Cutting does not remove a NUL inside the text, and EncodeRecord still refuses such a record.
  text = FittingText(type, text, driver, port);
  std::array<uint8_t, kMaxMessageBytes> record{};
  std::span<const uint8_t> item(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  auto bytes = EncodeRecord(LengthRule::kPortService, {type, driver, port, item}, record);
  if (!bytes) return false;
  // A list client reads COMtoLST; any other message goes to the status monitor's COMtosm.
  Channel channel = to_list_client ? Channel::kComToLst : Channel::kComToSm;
  return WriteToSlot(ChannelName(channel), std::span<const uint8_t>(record).first(*bytes));
}

}  // namespace

bool ServiceSlots::Create() {
  // Any slots from an earlier Create are closed first.
  Close();
  for (int i = 0; i < kServiceSlotCount; ++i) {
    slots_[i] = CreateSlot(ChannelName(kIncoming[i]));
    if (!slots_[i].valid()) {
      // The error is saved before Close, which could overwrite it. A caller then sees why creation
      // failed, for instance ERROR_ALREADY_EXISTS when another reader holds one of the names.
      DWORD error = GetLastError();
      Close();
      SetLastError(error);
      return false;
    }
  }
  return true;
}

void ServiceSlots::Close() {
  for (ScopedHandle& slot : slots_) slot.Reset();
}

HANDLE ServiceSlots::slot(int index) const {
  // An index out of range or a slot that is not open gives INVALID_HANDLE_VALUE, and
  // ReadNextMessage returns 0 for that handle.
  if (index < 0 || index >= kServiceSlotCount) return INVALID_HANDLE_VALUE;
  return slots_[index].valid() ? slots_[index].get() : INVALID_HANDLE_VALUE;
}

int16_t ListClientType(int16_t type) {
  // Three types are renumbered for the list client and every other type passes unchanged.
  switch (type) {
    case 268: return 259;
    case 2454: return 1;
    case 269: return 257;
    default: return type;
  }
}

bool SendToClient(int16_t type, std::string_view driver, std::string_view port, bool to_list_client) {
  // Types are translated only here and only for the list client; SendTextToClient always sends its
  // type as given.
  return SendRecord(to_list_client ? ListClientType(type) : type, {}, driver, port, to_list_client);
}

bool SendTextToClient(int16_t type, std::string_view text, std::string_view driver, std::string_view port,
                      bool to_list_client) {
  return SendRecord(type, text, driver, port, to_list_client);
}

bool SendToLangmonFromService(int16_t type, std::string_view port) {
  // The fixed-size short message goes to the port's COMtolm slot, and the write fails when nobody
  // has created that slot.
  return WriteToSlot(ServiceToLangmonName(port), EncodeShortMessage(type));
}

int ReadServiceSlot(const ServiceSlots& slots, std::span<uint8_t, kServiceReadBytes> buffer, int index) {
  // The result is 1 for a message read and 0 for none or a failure. The limit leaves the bytes
  // past kMaxMessageBytes zero, so the text read is always NUL-terminated.
  return ReadNextMessage(slots.slot(index), buffer, kMaxMessageBytes);
}

}  // namespace trsm::mailslot
