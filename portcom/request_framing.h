// The status request as it travels to the printer:
//
//   0x1B 0x5B 0x4B   escape, "[K"
//   n                16-bit, least significant byte first: the bytes after it (4 + text length)
//   0x00 0x1E
//   m                16-bit, most significant byte first: text length + 2
//   text             "SSR=" and three-letter keys separated by commas, ended by ";"
//
// The two closing commands are framed the same way around "SSR=NL;" and
// "SSR=DF;". Requests themselves are built by the model catalogue
// (MakeStatusRequest); this side reads them, as a printer does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace trsm::portcom {

inline constexpr size_t kRequestHeaderBytes = 9;
// The bytes before n, and n itself: enough to know the whole frame's length.
inline constexpr size_t kRequestLengthPrefixBytes = 5;
// A poll channel keeps at most this much of a request.
inline constexpr size_t kMaxRequestBytes = 1026;

using ClosingCommand = std::array<uint8_t, 16>;
inline constexpr ClosingCommand kClosingCommandNl = {0x1B, 0x5B, 0x4B, 0x0B, 0x00, 0x00, 0x1E, 0x00,
                                                     0x09, 'S',  'S',  'R',  '=',  'N',  'L',  ';'};
inline constexpr ClosingCommand kClosingCommandDf = {0x1B, 0x5B, 0x4B, 0x0B, 0x00, 0x00, 0x1E, 0x00,
                                                     0x09, 'S',  'S',  'R',  '=',  'D',  'F',  ';'};
static_assert(kClosingCommandNl.size() == kRequestHeaderBytes + 7);

// The whole frame's length as its first five bytes announce it (5 + n), or
// nothing when they do not start a status request.
std::optional<size_t> AnnouncedRequestBytes(std::span<const uint8_t> head);

// The text of one whole frame, or nothing when its fields disagree with
// each other or with the frame's length.
std::optional<std::string_view> DecodeStatusRequest(std::span<const uint8_t> frame);

}  // namespace trsm::portcom
