// The printer's reply as it travels back: one or more chunks, each a 16-bit
// length (most significant byte first) that counts the chunk with its two
// length bytes, then the chunk's bytes. Reassembled, a reply is the first
// chunk's length word followed by every chunk's payload; the reply text is
// everything after those two bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace trsm::portcom {

inline constexpr size_t kChunkLengthBytes = 2;

// Reassembles the bytes of one read in place and answers the reply's length,
// 0 when the read does not frame: fewer than 3 bytes, or a first length
// below 3 or beyond the bytes read. Later chunks are joined while each is
// at least 3 long and lies within the data; the first that does not ends
// the reply. Never touches a byte past `data`.
size_t AssembleReply(std::span<uint8_t> data);

// The keys a reply is expected to carry: a copy taken from a field table
// before the port is read, so that the read never looks at a table that the
// window thread may replace meanwhile.
struct ReplyKeys {
  static constexpr size_t kMaxKeys = 256;  // a request of 1026 bytes holds fewer
  size_t count = 0;
  char keys[kMaxKeys][3];
};

// Whether the bytes read so far hold a whole reply to a request for `keys`:
// they are nothing but complete chunks, and the text they make carries a
// field for every key. A printer gives no total length, so a reply that
// leaves a key out is never whole here and its read ends on its time-outs
// instead. False without keys. Allocates nothing.
bool IsWholeReply(std::span<const uint8_t> data, const ReplyKeys* keys);

// Splits `text` into chunks of at most `payload_bytes` (at least 1) behind
// their length words, into `out`. Answers the bytes written, or nothing when
// `out` is too small. An empty text gives one chunk of just its length word.
std::optional<size_t> EncodeReplyChunks(std::string_view text, size_t payload_bytes, std::span<uint8_t> out);

}  // namespace trsm::portcom
