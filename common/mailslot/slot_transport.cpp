// One message at a time through the platform's mailslots.
#include <mailslot/slot_transport.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace trsm::mailslot {

ScopedHandle CreateSlot(const std::string& name) {
  return ScopedHandle(CreateMailslotA(name.c_str(), 0, MAILSLOT_WAIT_FOREVER, nullptr));
}

bool WriteToSlot(const std::string& name, std::span<const uint8_t> message, DWORD share_mode) {
  ScopedHandle slot(
      CreateFileA(name.c_str(), GENERIC_WRITE, share_mode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!slot.valid()) return false;
  DWORD written = 0;
  return WriteFile(slot.get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
         written == message.size();
}

int ReadNextMessage(HANDLE slot, std::span<uint8_t> buffer, size_t limit) {
  std::fill(buffer.begin(), buffer.end(), 0);
  buffer = buffer.first(std::min(limit, buffer.size()));
  if (slot == INVALID_HANDLE_VALUE || slot == nullptr) return 0;
  DWORD next_size = MAILSLOT_NO_MESSAGE;
  if (!GetMailslotInfo(slot, nullptr, &next_size, nullptr, nullptr) || next_size == MAILSLOT_NO_MESSAGE) return 0;

  DWORD read = 0;
  if (next_size <= buffer.size())
    return ReadFile(slot, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) ? 1 : 0;
  // A read into a smaller buffer would fail and leave the message first in
  // line for ever; take it whole and keep the limit.
  std::vector<uint8_t> whole(next_size);
  if (!ReadFile(slot, whole.data(), next_size, &read, nullptr)) return 0;
  std::memcpy(buffer.data(), whole.data(), std::min<size_t>(read, buffer.size()));
  return 1;
}

}  // namespace trsm::mailslot
