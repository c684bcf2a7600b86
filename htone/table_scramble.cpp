// Unscrambling and scrambling of table block bodies (constants in the header).
#include <htone/table_scramble.h>

namespace trsm::htone {
namespace {

using paramdb::Error;
using paramdb::Ok;
using paramdb::Status;

// Bodies are handled as 4-byte groups. The final group stores the key mixed with the lane sums and
// checksum rather than data, so every loop below stops before it.
constexpr size_t kGroupBytes = 4;

uint32_t AssembleKey(const uint8_t (&k)[4]) {
  // From high to low, the key bytes are k[2], k[0], k[3], k[1]. The low byte, k[1], is the first
  // XOR mask.
  return uint32_t{k[2]} << 24 | uint32_t{k[0]} << 16 | uint32_t{k[3]} << 8 | k[1];
}

// Shifts left and feeds bit 31 XOR bit 28 into bit 0, so the whole stream is fixed by the starting
// key.
uint32_t NextKey(uint32_t key) { return key << 1 | (((key >> 31) ^ (key >> 28)) & 1); }

// Lane sums over every group but the last.
void LaneSums(std::span<const uint8_t> body, uint8_t (&sums)[4]) {
  for (uint8_t& s : sums) s = 0;
  // Lane j sums, modulo 256, the bytes at offsets j, j+4, … before the last group. For an 8-byte
  // body, the sums equal its first four bytes.
  for (size_t at = 0; at + kGroupBytes < body.size(); ++at) sums[at % kGroupBytes] += body[at];
}

uint32_t Checksum(std::span<const uint8_t> body) {
  uint32_t sum = kScrambleChecksumStart;
  for (size_t at = 0; at + kGroupBytes < body.size(); at += kGroupBytes) {
    const uint8_t* g = body.data() + at;
    sum += kScrambleWeights[0] * g[0] + kScrambleWeights[1] * (g[1] % kScrambleModulus) + kScrambleWeights[2] * g[2] +
           kScrambleWeights[3] * g[3] + kScrambleChecksumAddend;
  }
  return sum;
}

void ApplyKeyStream(std::span<uint8_t> body, uint32_t key) {
  for (size_t at = 0; at + kGroupBytes < body.size(); ++at) {
    // Only the low key byte masks each data byte. XOR with a key-fixed stream makes this one call
    // both scramble and undo.
    body[at] ^= static_cast<uint8_t>(key);
    key = NextKey(key);
  }
}

// A multiple of 8 means an empty body, or at least one data group ahead of the key group.
bool IsScramblable(std::span<const uint8_t> body) { return body.size() % 8 == 0; }

}  // namespace

Status UnscrambleBody(std::span<uint8_t> body) {
  if (!IsScramblable(body)) return Error::kInvalid;
  if (body.empty()) return Ok();
  uint8_t* last = body.data() + body.size() - kGroupBytes;
  uint8_t k[4];
  // The sums must come from the still-scrambled bytes, as in ScrambleBody after its stream. XOR
  // with the last group then gives back the key bytes it stored.
  LaneSums(body, k);
  for (int j = 0; j < 4; ++j) k[j] ^= last[j];
  ApplyKeyStream(body, AssembleKey(k));
  uint32_t checksum = Checksum(body);
  // The checksum is over the restored plain bytes, the same value ScrambleBody added, so
  // subtracting it byte by byte restores the original last group.
  for (int j = 0; j < 4; ++j) last[j] = static_cast<uint8_t>(k[j] - (checksum >> (8 * j)));
  return Ok();
}

Status ScrambleBody(std::span<uint8_t> body) {
  if (!IsScramblable(body)) return Error::kInvalid;
  if (body.empty()) return Ok();
  uint8_t* last = body.data() + body.size() - kGroupBytes;
  uint32_t checksum = Checksum(body);
  uint8_t k[4];
  // The checksum is taken before the stream is applied, which is what UnscrambleBody relies on
  // after removing it.
  for (int j = 0; j < 4; ++j) k[j] = static_cast<uint8_t>(last[j] + (checksum >> (8 * j)));
  ApplyKeyStream(body, AssembleKey(k));
  uint8_t sums[4];
  LaneSums(body, sums);
  for (int j = 0; j < 4; ++j) last[j] = sums[j] ^ k[j];
  return Ok();
}

}  // namespace trsm::htone
