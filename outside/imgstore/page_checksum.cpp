// Table-driven CRC-32.
#include "page_checksum.h"

#include <array>

namespace imgstore {
namespace {

// Each entry is the byte value run through eight shifts, with the reflected polynomial XOR-ed in
// whenever the low bit is 1 before the shift. The table is built at compile time.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

void PageChecksum::Add(const void* data, size_t length_bytes) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Each byte is XOR-ed into the low eight bits of the state and looked up, and the result is
  // XOR-ed with the state shifted right by eight. value() inverts the state only when it is read.
  for (size_t i = 0; i < length_bytes; ++i) state_ = kTable[(state_ ^ bytes[i]) & 0xFFu] ^ (state_ >> 8);
}

}  // namespace imgstore
