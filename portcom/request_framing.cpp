// The status request framing, both ways.
#include "portcom/request_framing.h"

#include <cstring>

namespace trsm::portcom {
namespace {

constexpr uint8_t kEscape[3] = {0x1B, 0x5B, 0x4B};
constexpr uint8_t kRequestMark[2] = {0x00, 0x1E};

}  // namespace

std::optional<size_t> EncodeStatusRequest(std::string_view text, std::span<uint8_t> out) {
  const size_t n = 4 + text.size();
  const size_t total = kRequestLengthPrefixBytes + n;
  if (n > 0xFFFF || total > out.size()) return std::nullopt;
  std::memcpy(out.data(), kEscape, 3);
  out[3] = static_cast<uint8_t>(n & 0xFF);
  out[4] = static_cast<uint8_t>(n >> 8);
  std::memcpy(out.data() + 5, kRequestMark, 2);
  const size_t m = text.size() + 2;
  out[7] = static_cast<uint8_t>(m >> 8);
  out[8] = static_cast<uint8_t>(m & 0xFF);
  if (!text.empty()) std::memcpy(out.data() + kRequestHeaderBytes, text.data(), text.size());
  return total;
}

std::optional<size_t> AnnouncedRequestBytes(std::span<const uint8_t> head) {
  if (head.size() < kRequestLengthPrefixBytes || std::memcmp(head.data(), kEscape, 3) != 0) return std::nullopt;
  const size_t n = head[3] | (static_cast<size_t>(head[4]) << 8);
  return kRequestLengthPrefixBytes + n;
}

std::optional<std::string_view> DecodeStatusRequest(std::span<const uint8_t> frame) {
  auto announced = AnnouncedRequestBytes(frame);
  if (!announced || *announced != frame.size() || frame.size() < kRequestHeaderBytes) return std::nullopt;
  if (std::memcmp(frame.data() + 5, kRequestMark, 2) != 0) return std::nullopt;
  const size_t m = (static_cast<size_t>(frame[7]) << 8) | frame[8];
  if (m != frame.size() - kRequestHeaderBytes + 2) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(frame.data() + kRequestHeaderBytes),
                          frame.size() - kRequestHeaderBytes);
}

}  // namespace trsm::portcom
