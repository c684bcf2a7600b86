// The monitoring request block codec.
#include <mailslot/request_block.h>

#include "byte_order.h"

#include <algorithm>
#include <cstring>

namespace trsm::mailslot {
namespace {

// The block starts with a 16-bit length word at 0, a 32-bit interval at 4 and 32-bit flags at 8.
// Bytes 12 to 15 carry no field and stay zero, and the three 16-bit string lengths follow at 16,
// 18 and 20. The text starts at kRequestFixedBytes.
constexpr size_t kIntervalOffset = 4;
constexpr size_t kFlagsOffset = 8;
constexpr size_t kNameLengthOffset = 16;
constexpr size_t kShortLengthOffset = 18;
constexpr size_t kCommandLengthOffset = 20;
// The length word counts one byte more than the block holds.
constexpr size_t kLengthWordExtra = 1;

// A name is accepted only when a NUL follows it directly and none lies inside it. The caller must
// already have checked that offset + length lies inside the block.
std::optional<std::string_view> NameAt(std::span<const uint8_t> block, size_t offset, size_t length) {
  if (block[offset + length] != 0) return std::nullopt;
  std::string_view name(reinterpret_cast<const char*>(block.data() + offset), length);
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  return name;
}

}  // namespace

// A NUL inside either name would end that name early for a reader, so such requests are refused.
// The command may hold any bytes.
std::optional<size_t> RequestBlockBytes(const MonitoringRequest& request) {
  if (request.printer_name.find('\0') != std::string_view::npos) return std::nullopt;
  if (request.short_name.find('\0') != std::string_view::npos) return std::nullopt;
  // Each name is followed by one NUL and the command by none. With "Office" (6), "PX-03" (5) and
  // an empty command, the block takes kRequestFixedBytes + 13 bytes.
  size_t bytes = kRequestFixedBytes + request.printer_name.size() + 1 + request.short_name.size() + 1 +
                 request.command.size();
  // The stored length word is bytes + 1, and it must fit in 16 bits, so bytes can be at most
  // 0xFFFE.
  if (bytes + kLengthWordExtra > 0xFFFF) return std::nullopt;
  return bytes;
}

std::optional<size_t> EncodeRequestBlock(const MonitoringRequest& request, std::span<uint8_t> out) {
  std::optional<size_t> bytes = RequestBlockBytes(request);
  if (!bytes || *bytes > out.size()) return std::nullopt;
  // Only the block's own bytes are zeroed, and out past them is left as it was. The zeros supply
  // both name terminators and the unused header bytes.
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*bytes), 0);
  PutU16(out, 0, static_cast<uint16_t>(*bytes + kLengthWordExtra));
  PutU32(out, kIntervalOffset, request.poll_interval_ms);
  PutU32(out, kFlagsOffset, request.flags);
  PutU16(out, kNameLengthOffset, static_cast<uint16_t>(request.printer_name.size()));
  PutU16(out, kShortLengthOffset, static_cast<uint16_t>(request.short_name.size()));
  PutU16(out, kCommandLengthOffset, static_cast<uint16_t>(request.command.size()));
  size_t at = kRequestFixedBytes;
  std::memcpy(out.data() + at, request.printer_name.data(), request.printer_name.size());
  // The + 1 steps over the NUL that the fill already left.
  at += request.printer_name.size() + 1;
  std::memcpy(out.data() + at, request.short_name.data(), request.short_name.size());
  at += request.short_name.size() + 1;
  // The copy is skipped for an empty command, whose data pointer may be null.
  if (!request.command.empty()) std::memcpy(out.data() + at, request.command.data(), request.command.size());
  return bytes;
}

std::optional<MonitoringRequest> DecodeRequestBlock(std::span<const uint8_t> block) {
  // The decoder ignores the length word at offset 0 and places each part only from the three
  // length fields.
  if (block.size() < kRequestFixedBytes) return std::nullopt;
  size_t name_length = GetU16(block, kNameLengthOffset);
  size_t short_length = GetU16(block, kShortLengthOffset);
  size_t command_length = GetU16(block, kCommandLengthOffset);
  size_t short_at = kRequestFixedBytes + name_length + 1;
  size_t command_at = short_at + short_length + 1;
  // Both name terminators lie before command_at, so this one check keeps every read that NameAt
  // makes inside the block. The sums of 16-bit lengths cannot overflow size_t.
  if (command_at + command_length > block.size()) return std::nullopt;

  auto printer_name = NameAt(block, kRequestFixedBytes, name_length);
  auto short_name = NameAt(block, short_at, short_length);
  if (!printer_name || !short_name) return std::nullopt;
  MonitoringRequest request;
  request.poll_interval_ms = GetU32(block, kIntervalOffset);
  request.flags = GetU32(block, kFlagsOffset);
  request.printer_name = *printer_name;
  request.short_name = *short_name;
  // The names and the command are views into block, which must outlive the returned request.
  request.command = block.subspan(command_at, command_length);
  return request;
}

}  // namespace trsm::mailslot
