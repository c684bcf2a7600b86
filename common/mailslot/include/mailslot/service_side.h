// The port service's end of the channels: its three incoming slots, the
// records it sends to the status monitor (COMtosm) and the list client
// (COMtoLST), and the short messages to the language monitor (COMtolm).
//
// Its records follow the port service's length rule: item 3 is a text with
// its NUL, and one NUL follows also when there is no item 3. Every sender
// answers whether the message was written; a slot that does not exist drops
// the message.
#pragma once

#include <mailslot/slot_transport.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace trsm::mailslot {

// Indexes of the incoming slots, as the service's readers number them.
enum ServiceSlotIndex : int {
  kFromMonitorSlot = 0,  // smtoCOM
  kFromLangmonSlot = 1,  // lmtoCOM
  kFromListSlot = 2,     // LSTtoCOM
};
inline constexpr int kServiceSlotCount = 3;
// Readers keep at most 1024 bytes in a buffer one byte longer, so what was
// read always ends in a NUL.
inline constexpr size_t kServiceReadBytes = 1025;

class ServiceSlots {
 public:
  // Creates smtoCOM, lmtoCOM and LSTtoCOM. When one of them cannot be
  // created, the ones already made are closed again and the answer is false
  // (GetLastError tells why: ERROR_ALREADY_EXISTS when another service runs).
  bool Create();
  void Close();
  // The slot's handle, INVALID_HANDLE_VALUE when it is not open.
  HANDLE slot(int index) const;

 private:
  ScopedHandle slots_[kServiceSlotCount];
};

// The type as the list client receives it: 268 becomes 259, 2454 becomes 1,
// 269 becomes 257; every other type is kept.
int16_t ListClientType(int16_t type);

// A record with the two strings (empty when not given) and no item 3, to
// COMtoLST (type translated) when `to_list_client`, else to COMtosm.
bool SendToClient(int16_t type, std::string_view driver, std::string_view port, bool to_list_client);

// The same with item 3 = `text` and no type translation.
bool SendTextToClient(int16_t type, std::string_view text, std::string_view driver, std::string_view port,
                      bool to_list_client);

// The 9-byte short message to <port>\COMtolm.
bool SendToLangmonFromService(int16_t type, std::string_view port);

// Reads the next message of slot `index` (ServiceSlotIndex) into `buffer`
// (zeroed here): 0 when none waits or the index is not a slot, else 1.
int ReadServiceSlot(const ServiceSlots& slots, std::span<uint8_t, kServiceReadBytes> buffer, int index);

}  // namespace trsm::mailslot
