// The short language-monitor message and driver message codecs.
#include <mailslot/message_record.h>
#include <mailslot/short_message.h>

#include "byte_order.h"

#include <algorithm>
#include <cstring>

namespace trsm::mailslot {
namespace {

// The total length is a 16-bit word at 0 and the type is at 2. The data count sits at 6, and the
// data follows the header at kShortMessageHeaderBytes, with bytes 4 and 5 left zero.
constexpr size_t kTypeOffset = 2;
constexpr size_t kCountOffset = 6;

}  // namespace

// A plain message has no data: its length word is the fixed size and every byte after the type
// stays zero.
std::array<uint8_t, kPlainShortMessageBytes> EncodeShortMessage(int16_t type) {
  std::array<uint8_t, kPlainShortMessageBytes> message{};
  PutU16(message, 0, kPlainShortMessageBytes);
  PutU16(message, kTypeOffset, static_cast<uint16_t>(type));
  return message;
}

std::optional<size_t> EncodeShortMessageWithData(int16_t type, std::span<const uint8_t> data,
                                                 std::span<uint8_t> out, size_t limit) {
  size_t bytes = kShortMessageHeaderBytes + data.size();
  // The bound is the smallest of the caller's limit, kMaxMessageBytes and the output size, and
  // nothing is written when the message would exceed it.
  if (bytes > std::min(limit, kMaxMessageBytes) || bytes > out.size()) return std::nullopt;
  // Only the header is zeroed. The data is copied after it, and out past the message is left
  // untouched.
  std::fill(out.begin(), out.begin() + kShortMessageHeaderBytes, 0);
  PutU16(out, 0, static_cast<uint16_t>(bytes));
  PutU16(out, kTypeOffset, static_cast<uint16_t>(type));
  PutU16(out, kCountOffset, static_cast<uint16_t>(data.size()));
  if (!data.empty()) std::memcpy(out.data() + kShortMessageHeaderBytes, data.data(), data.size());
  return bytes;
}

std::optional<ShortMessage> DecodeShortMessage(std::span<const uint8_t> message) {
  if (message.size() < kShortMessageHeaderBytes) return std::nullopt;
  size_t count = GetU16(message, kCountOffset);
  // The count alone bounds the data, and the length word is not checked. The returned data is a
  // view into message.
  if (kShortMessageHeaderBytes + count > message.size()) return std::nullopt;
  ShortMessage decoded;
  decoded.type = static_cast<int16_t>(GetU16(message, kTypeOffset));
  decoded.data = message.subspan(kShortMessageHeaderBytes, count);
  return decoded;
}

std::array<uint8_t, 4> EncodeDriverMessage() {
  std::array<uint8_t, 4> message{};
  // The message is four bytes: the driver message code at 0 and the value 1 at 2.
  PutU16(message, 0, kDriverMessageCode);
  PutU16(message, 2, 1);
  return message;
}

}  // namespace trsm::mailslot
