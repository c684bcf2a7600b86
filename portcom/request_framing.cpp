// Reading the status request framing.
#include "portcom/request_framing.h"

#include <cstring>

namespace trsm::portcom {
namespace {

constexpr uint8_t kEscape[3] = {0x1B, 0x5B, 0x4B};
constexpr uint8_t kRequestMark[2] = {0x00, 0x1E};

}  // namespace

std::optional<size_t> AnnouncedRequestBytes(std::span<const uint8_t> head) {
  if (head.size() < kRequestLengthPrefixBytes || std::memcmp(head.data(), kEscape, 3) != 0) return std::nullopt;
  // n is least significant byte first, unlike m; with n = 11 the frame is 5 + 11 = 16 bytes, as
  // the closing commands are.
  const size_t n = head[3] | (static_cast<size_t>(head[4]) << 8);
  return kRequestLengthPrefixBytes + n;
}

std::optional<std::string_view> DecodeStatusRequest(std::span<const uint8_t> frame) {
  auto announced = AnnouncedRequestBytes(frame);
  // The announced length must match the frame exactly, and the frame must hold the whole 9-byte
  // header.
  if (!announced || *announced != frame.size() || frame.size() < kRequestHeaderBytes) return std::nullopt;
  if (std::memcmp(frame.data() + 5, kRequestMark, 2) != 0) return std::nullopt;
  const size_t m = (static_cast<size_t>(frame[7]) << 8) | frame[8];
  // m counts the text plus 2, so the 7-byte text of a closing command needs m = 9, which those
  // commands carry.
  if (m != frame.size() - kRequestHeaderBytes + 2) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(frame.data() + kRequestHeaderBytes),
                          frame.size() - kRequestHeaderBytes);
}

}  // namespace trsm::portcom
