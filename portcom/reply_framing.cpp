// Reply chunks: reassembly on the port service's side, splitting on the
// printer's.
#include "portcom/reply_framing.h"

#include <algorithm>
#include <cstring>

namespace trsm::portcom {
namespace {

// Reads a chunk's 16-bit length, most significant byte first; every caller first checks that both
// bytes lie inside the data.
size_t ChunkLength(const uint8_t* at) { return (static_cast<size_t>(at[0]) << 8) | at[1]; }

}  // namespace

// Joins the chunks in place: the first chunk stays whole with its length word, and each later
// chunk's payload moves down over its own length word, so out never passes at. For example, chunks
// of 8 and 7 bytes (15 read) give 8 + 5 = 13.
size_t AssembleReply(std::span<uint8_t> data) {
  const size_t size = data.size();
  if (size < 3) return 0;
  const size_t first = ChunkLength(data.data());
  if (first < 3 || first > size) return 0;
  size_t out = first;
  size_t at = first;
  while (size - at >= 3) {
    const size_t length = ChunkLength(data.data() + at);
    // A tail shorter than 3 bytes, or a chunk that breaks the framing, is left behind and not
    // counted.
    if (length < 3 || length > size - at) break;
    std::memmove(data.data() + out, data.data() + at + kChunkLengthBytes, length - kChunkLengthBytes);
    out += length - kChunkLengthBytes;
    at += length;
  }
  return out;
}

namespace {

// Whether the reply text has a field "KEY:" at its start or after a ";".
bool HasField(std::string_view text, const char* key) {
  // Tests three characters and a colon at each field start, then jumps past the next ";", so a key
  // inside a value never matches; at + 4 <= size keeps the colon in range.
  for (size_t at = 0; at + 4 <= text.size();) {
    if (text.compare(at, 3, key, 3) == 0 && text[at + 3] == ':') return true;
    const size_t end = text.find(';', at);
    if (end == std::string_view::npos) return false;
    at = end + 1;
  }
  return false;
}

}  // namespace

bool IsWholeReply(std::span<const uint8_t> data, const ReplyKeys* keys) {
  if (!keys || keys->count == 0) return false;
  // Every byte must belong to a complete chunk: a chunk cut short means more is on its way.
  size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < kChunkLengthBytes) return false;
    const size_t length = ChunkLength(data.data() + at);
    if (length < 3 || length > data.size() - at) return false;
    at += length;
  }
  // The chunks are joined in a copy, so the caller's bytes stay as read; more than 1024 bytes
  // never count as whole.
  uint8_t joined[1024];
  if (data.size() < 3 || data.size() > sizeof joined) return false;
  std::memcpy(joined, data.data(), data.size());
  const size_t length = AssembleReply(std::span(joined, data.size()));
  if (length < kChunkLengthBytes) return false;
  const std::string_view text(reinterpret_cast<const char*>(joined) + kChunkLengthBytes, length - kChunkLengthBytes);
  for (size_t i = 0; i < std::min(keys->count, ReplyKeys::kMaxKeys); ++i)
    if (!HasField(text, keys->keys[i])) return false;
  return true;
}

std::optional<size_t> EncodeReplyChunks(std::string_view text, size_t payload_bytes, std::span<uint8_t> out) {
  // The upper clamp keeps each chunk's length, payload plus two length bytes, within 16 bits; the
  // do-while still writes one 2-byte chunk for an empty text.
  payload_bytes = std::clamp<size_t>(payload_bytes, 1, 0xFFFF - kChunkLengthBytes);
  size_t written = 0;
  size_t taken = 0;
  do {
    const size_t piece = std::min(payload_bytes, text.size() - taken);
    if (out.size() - written < kChunkLengthBytes + piece) return std::nullopt;
    const size_t length = kChunkLengthBytes + piece;
    out[written] = static_cast<uint8_t>(length >> 8);
    out[written + 1] = static_cast<uint8_t>(length & 0xFF);
    if (piece) std::memcpy(out.data() + written + kChunkLengthBytes, text.data() + taken, piece);
    written += length;
    taken += piece;
  } while (taken < text.size());
  return written;
}

}  // namespace trsm::portcom
