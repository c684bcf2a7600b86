// Building print-mode table payloads for the reader's tests.
#pragma once

#include <paramdb/byte_order.h>
#include <paramdb/print_mode.h>

#include <cstdint>
#include <vector>

namespace trsm::paramdb::testing {

// One entry to write: its search key goes first, then the record in the format's layout.
struct TableEntry {
  uint32_t key;
  PrintModeRecord record;
};

// A table with the given format word and stride (0: the format's minimum).
inline std::vector<uint8_t> PrintModeTableBytes(uint32_t format_word, const std::vector<TableEntry>& entries,
                                                int32_t stride_words = 0) {
  // The table header holds three words: the format word, the entry count and the stride in 4-byte
  // words. Entries follow back to back at that stride.
  int32_t format = PrintModeFormat(format_word);
  if (stride_words == 0) stride_words = MinimumStrideWords(format);
  // A stride of s words gives each entry 4 * s bytes, so a stride of 80 gives 320.
  std::vector<uint8_t> bytes(kPrintModeTableHeaderBytes + entries.size() * size_t(stride_words) * 4);
  StoreU32(bytes.data(), format_word);
  StoreU32(bytes.data() + 4, static_cast<uint32_t>(entries.size()));
  StoreU32(bytes.data() + 8, static_cast<uint32_t>(stride_words));
  for (size_t i = 0; i < entries.size(); ++i) {
    std::span<uint8_t> entry(bytes.data() + kPrintModeTableHeaderBytes + i * size_t(stride_words) * 4,
                             size_t(stride_words) * 4);
    EncodePrintModeEntry(format, entries[i].key, entries[i].record, entry);
  }
  return bytes;
}

// Sets only the six members that the key tests vary and leaves every other member zeroed.
inline JobParams JobWithKeys(int16_t m14, int16_t m16, int16_t m94, int16_t m104, int16_t m106 = 0,
                             int16_t m108 = 0) {
  JobParams params{};
  params.halftone_kind = m14;
  params.mode_switch = m16;
  params.key_94 = m94;
  params.key_104 = m104;
  params.key_106 = m106;
  params.key_108 = m108;
  return params;
}

}  // namespace trsm::paramdb::testing
