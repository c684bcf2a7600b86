// Scrambling of table block bodies: the one place that fixes the key
// arrangement, the key feedback and the checksum shared by the reader and
// the database tool.
//
// The body (everything after the 16-byte header, a multiple of 8 bytes) is
// taken as 32-bit groups. Reading:
//  1. lane sums S0..S3: byte j of every group but the last, summed mod 256;
//  2. key bytes Kj = Sj xor (byte j of the last group); the key word is
//     K2 << 24 | K0 << 16 | K3 << 8 | K1;
//  3. every body byte but the last four is xor-ed with the key's low byte,
//     after which the key shifts left by one and bit 31 xor bit 28 of the
//     old key enters at bit 0;
//  4. checksum C = 0x5A17C3E1, plus for every group but the last
//     3 b0 + 5 (b1 mod 13) + 7 b2 + 11 b3 + 0x9E37 over the plain bytes;
//  5. the last group's byte j becomes Kj - byte j of C (C little-endian).
// Writing runs the same steps backwards, so the last group's plain bytes
// come back exactly.
#pragma once

#include <paramdb/result.h>

#include <cstdint>
#include <span>

namespace trsm::htone {

inline constexpr uint32_t kScrambleChecksumStart = 0x5A17C3E1u;
inline constexpr uint32_t kScrambleChecksumAddend = 0x9E37u;
inline constexpr uint32_t kScrambleWeights[4] = {3, 5, 7, 11};
inline constexpr uint32_t kScrambleModulus = 13;  // applied to byte 1 of a group

// Both require a body whose size is a multiple of 8 (0 included); other
// sizes are kInvalid and leave the body unchanged.
paramdb::Status UnscrambleBody(std::span<uint8_t> body);
paramdb::Status ScrambleBody(std::span<uint8_t> body);

}  // namespace trsm::htone
