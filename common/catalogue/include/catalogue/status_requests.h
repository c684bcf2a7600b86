// The status request records: the commands the models understand, each
// written to the printer as it is to ask for its status.
//
// A command is ESC "[K", a 16-bit little-endian count n of what follows,
// then 0x00 0x1E, a 16-bit big-endian length (the text length + 2) and the
// request text; a record keeps the command zero-filled to 100 bytes and its
// byte count, 5 + n.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace trsm::catalogue {

inline constexpr size_t kRequestCommandBytes = 100;
inline constexpr int kStatusRequestCount = 10;

struct StatusRequest {
  uint8_t command[kRequestCommandBytes];
  uint32_t count;

  std::span<const uint8_t> bytes() const { return {command, count}; }
};
static_assert(sizeof(StatusRequest) == kRequestCommandBytes + 4, "command bytes followed by their count");

// The framing around a request text.
inline constexpr size_t kRequestHeaderBytes = 5;  // ESC "[K" and the count n
inline constexpr size_t kRequestTextOffset = 9;   // after 0x00 0x1E and the text length

constexpr StatusRequest MakeStatusRequest(std::string_view text) {
  StatusRequest request{};
  const size_t n = 4 + text.size();
  const size_t m = text.size() + 2;
  request.command[0] = 0x1B;
  request.command[1] = '[';
  request.command[2] = 'K';
  request.command[3] = static_cast<uint8_t>(n);
  request.command[4] = static_cast<uint8_t>(n >> 8);
  request.command[5] = 0x00;
  request.command[6] = 0x1E;
  request.command[7] = static_cast<uint8_t>(m >> 8);
  request.command[8] = static_cast<uint8_t>(m);
  for (size_t i = 0; i < text.size(); ++i) request.command[kRequestTextOffset + i] = static_cast<uint8_t>(text[i]);
  request.count = static_cast<uint32_t>(kRequestHeaderBytes + n);
  return request;
}

// Record `number` (1 to 10), null for any other number.
const StatusRequest* StatusRequestRecord(int number);

}  // namespace trsm::catalogue
