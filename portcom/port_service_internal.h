// What the handler files of the port service share.
#pragma once

#include "portcom/port_service.h"

#include <mailslot/message_record.h>
#include <mailslot/request_block.h>

#include <cstring>
#include <optional>
#include <string_view>

namespace trsm::portcom {

// A failure the service deliberately goes on after: a message that cannot
// be sent is lost, as any mailslot message to a reader that has gone.
inline void ignore_failure(bool) {}

// A message record taken apart, with its names as NUL-terminated copies.
struct MessageParts {
  int16_t type = 0;
  char driver[kNameBytes] = {};
  char port[kPortNameBytes] = {};
  std::span<const uint8_t> item;  // into the message
  std::optional<trsm::mailslot::MonitoringRequest> request;  // when item 3 is a request block
  // Item 3 as a text, up to its first NUL.
  std::string_view ItemText() const;
};

// Nothing when the record does not decode or a name is too long; the
// request block is read only when `with_request` (and must then decode).
std::optional<MessageParts> TakeApart(std::span<const uint8_t> message, bool with_request);

// Copies a text into a fixed buffer, cutting it to fit.
template <size_t N>
void CopyName(char (&out)[N], std::string_view text) {
  const size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

// The status text rebuilt from a channel's table (under its result lock).
size_t RebuildText(const PortChannel& channel, std::span<char> out);

// USB port names: more than nine characters, "TRUSBPRN" and two digits.
bool IsUsbPortName(const char* port);

// Pauses a port's worker for a scope when it runs and is not paused yet.
class QuietPort {
 public:
  explicit QuietPort(PortEntry* entry);
  ~QuietPort();
  QuietPort(const QuietPort&) = delete;
  QuietPort& operator=(const QuietPort&) = delete;

 private:
  PortEntry* entry_ = nullptr;
};

}  // namespace trsm::portcom
