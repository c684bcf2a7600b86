// Print-mode table: format word, key computation, the three entry formats.
#include <paramdb/byte_order.h>
#include <paramdb/print_mode.h>

#include <cstring>

namespace trsm::paramdb {
namespace {

// Where a format keeps each field, in bytes from the start of the entry data
// (after the key). Formats 0 and 1 store numbers in 32 bits, format 2 in 16
// bits widened with their sign.
struct EntryLayout {
  // 4 for formats 0 and 1, 2 for format 2; LoadNumber and StoreNumber choose 32-bit or 16-bit
  // access from this.
  int number_bytes;
  // On encoding, a -1 slot is not written at all, so format 0 keeps no third correction table.
  int correction[3];  // -1: repeats the first number
  int ink_table;
  int main_halftone;
  // Offset of component 0's first word. Component i starts 4 * component_words * i bytes later.
  int components;
  int component_words;  // 1 (format 0) or 2
  // Offset of one 32-bit word holding a 4-bit arrangement value per component, with component 0 in
  // the top nibble.
  int arrangement;
  int first_profile_name;
  int second_profile_name;
  int first_search_value;
  int second_search_value;
  int profile_tag;
  // The smallest stride, in 32-bit words and key included, that CheckPrintModeTable accepts.
  int32_t minimum_stride_words;
};

// Rows are indexed by format 0, 1, 2. For example, the format 1 ink table sits at data byte 28,
// which is entry byte 32 once the key is counted.
constexpr EntryLayout kEntryLayouts[] = {
    {4, {48, 52, -1}, 56, 60, 64, 1, 96, 100, 124, 148, 152, 156, 41},
    {4, {16, 20, 24}, 28, 32, 36, 2, 100, 104, 128, 152, 156, 160, 74},
    {2, {8, 10, 12}, 14, 18, 20, 2, 84, 88, 112, 136, 140, 144, 70},
};
// The key comes before the entry data, so every layout offset is counted from entry start + 4.
constexpr int kKeyBytes = 4;

// The entry data must fit in the minimum stride, key included.
static_assert(kKeyBytes + 156 + 4 <= 41 * 4);
static_assert(kKeyBytes + 160 + 4 + 128 <= 74 * 4);
static_assert(kKeyBytes + 144 + 4 + 128 <= 70 * 4);

// There is no range check, so callers must pass a format that IsKnownPrintModeFormat accepts.
const EntryLayout& LayoutOf(int32_t format) { return kEntryLayouts[format]; }

// 16-bit numbers are widened with their sign: bytes FF FF read as -1, not 65535.
int32_t LoadNumber(const EntryLayout& layout, const uint8_t* data, int at) {
  return layout.number_bytes == 4 ? LoadI32(data + at) : LoadI16(data + at);
}

// Format 2 keeps only the low 16 bits. For example, 70000 (0x11170) is stored as 0x1170, which
// reads back as 4464.
void StoreNumber(const EntryLayout& layout, uint8_t* data, int at, int32_t value) {
  if (layout.number_bytes == 4)
    StoreU32(data + at, static_cast<uint32_t>(value));
  else
    StoreU16(data + at, static_cast<uint16_t>(value));
}

// Format 0: one word per component.
ComponentEntry DecodeOneWordComponent(uint32_t word) {
  // Bits 0-2 hold the flag, 3-7 the levels (so at most 31), 8-10 the output bits, 11-22 the table
  // number and 23-31 the method code. The arrangement is filled in by the caller.
  ComponentEntry c;
  c.flag_field = word & 7;
  c.levels = (word >> 3) & 0x1F;
  c.output_bits = (word >> 8) & 7;
  c.table_number = (word >> 11) & 0xFFF;
  c.method_code = (word >> 23) & 0x1FF;
  return c;
}

// Each field is masked so that an oversized value loses its high bits instead of spilling into the
// next field.
uint32_t EncodeOneWordComponent(const ComponentEntry& c) {
  return (c.flag_field & 7u) | ((c.levels & 0x1Fu) << 3) | ((c.output_bits & 7u) << 8) |
         ((c.table_number & 0xFFFu) << 11) | ((c.method_code & 0x1FFu) << 23);
}

// Formats 1 and 2: two words per component.
ComponentEntry DecodeTwoWordComponent(uint32_t first, uint32_t second) {
  // In the first word, bits 0-2 hold the flag, 3-14 the table number and 15-23 the method code. In
  // the second word, the low 16 bits hold the levels and bits 16-23 the output bits. The top byte
  // of each word is not decoded.
  ComponentEntry c;
  c.flag_field = first & 7;
  c.table_number = (first >> 3) & 0xFFF;
  c.method_code = (first >> 15) & 0x1FF;
  c.levels = second & 0xFFFF;
  c.output_bits = (second >> 16) & 0xFF;
  return c;
}

void EncodeTwoWordComponent(const ComponentEntry& c, uint32_t& first, uint32_t& second) {
  // The undecoded top byte of each word is kept from the existing entry bytes.
  first = (first & 0xFF000000u) | (c.flag_field & 7u) | ((c.table_number & 0xFFFu) << 3) |
          ((c.method_code & 0x1FFu) << 15);
  // No masks are needed here: levels is 16 bits and output_bits is 8 bits, so they fill exactly
  // bits 0-15 and 16-23.
  second = (second & 0xFF000000u) | c.levels | (uint32_t{c.output_bits} << 16);
}

// Component 0 takes bits 28-31 and component 7 bits 0-3; for example, component 2 shifts by 20.
int ArrangementShift(int component) { return 28 - 4 * component; }

}  // namespace

int32_t PrintModeFormat(uint32_t format_word) {
  // For example, word 0x00030002 has a non-zero low byte and gives format 2. Word 0x00000100 gives
  // format 0.
  return (format_word & 0xFF) == 0 ? 0 : static_cast<int32_t>(format_word & 0xFFFF);
}

uint32_t PrintModeFlags(uint32_t format_word) {
  // A zero low byte keeps only bits 8-15 as flags, so such a word never carries black-balance-off,
  // extended-profile or density bits. For example, 0x00030002 gives flags 0x00030000, which sets
  // both high-half flags.
  return (format_word & 0xFF) == 0 ? format_word & 0xFF00u : format_word & 0xFFFF0000u;
}

bool IsKnownPrintModeFormat(int32_t format) { return format >= 0 && format <= 2; }

// Gives 41, 74 or 70 words.
int32_t MinimumStrideWords(int32_t format) {
  return IsKnownPrintModeFormat(format) ? LayoutOf(format).minimum_stride_words : 0;
}

uint32_t PrintModeKey(const JobParams& params, int32_t format) {
  // Going through uint16_t makes a negative member contribute its two's-complement low bits; for
  // example, -1 masked with 3 gives 3.
  auto bits = [](int16_t member, uint32_t mask) { return static_cast<uint32_t>(static_cast<uint16_t>(member)) & mask; };
  // key_94 fills bits 0-4, halftone_kind bits 5-13 and mode_switch bits 14-15. For example,
  // mode_switch 1, halftone_kind 256 and key_94 3 give 0x4000 | 0x2000 | 3 = 0x6003.
  uint32_t common = bits(params.mode_switch, 3) << 14 | bits(params.halftone_kind, 0x1FF) << 5 | bits(params.key_94, 0x1F);
  // Format 2 puts five bits of key_104 at 16-20, key_106 at 21-22 and key_108 at 23-24. The other
  // formats put eight bits of key_104 at 16-23.
  if (format == 2)
    return bits(params.key_108, 3) << 23 | bits(params.key_106, 3) << 21 | bits(params.key_104, 0x1F) << 16 | common;
  return bits(params.key_104, 0xFF) << 16 | common;
}

uint16_t PrintModeTableNumber(const JobParams& params) {
  // Wraps modulo 65536; for example, print_mode_table -1001 gives record 65535.
  return static_cast<uint16_t>(params.print_mode_table + kPrintModeNumberBase);
}

Result<PrintModeTable> ParsePrintModeTable(std::span<const uint8_t> payload) {
  // Only the header length is checked here; count and stride are left to CheckPrintModeTable.
  if (payload.size() < kPrintModeTableHeaderBytes) return Error::kInvalid;
  PrintModeTable table;
  table.format_word = LoadU32(payload.data());
  table.entry_count = LoadI32(payload.data() + 4);
  table.stride_words = LoadI32(payload.data() + 8);
  table.entries = payload.subspan(kPrintModeTableHeaderBytes);
  return table;
}

Status CheckPrintModeTable(const PrintModeTable& table) {
  int32_t format = PrintModeFormat(table.format_word);
  if (!IsKnownPrintModeFormat(format)) return Error::kInvalid;
  // A negative stride also fails, since it is below every minimum.
  if (table.entry_count < 0 || table.stride_words < MinimumStrideWords(format)) return Error::kInvalid;
  // Each factor is below 2^31, so the 64-bit product cannot overflow. For example, 3 entries of 74
  // words need 888 bytes.
  uint64_t needed = uint64_t(table.entry_count) * uint64_t(table.stride_words) * 4;
  if (needed > table.entries.size()) return Error::kInvalid;
  return Ok();
}

std::span<const uint8_t> PrintModeEntry(const PrintModeTable& table, int32_t index) {
  // No bounds check is made here. The table must have passed CheckPrintModeTable, and index must
  // stay below entry_count.
  size_t stride = size_t(table.stride_words) * 4;
  return table.entries.subspan(size_t(index) * stride, stride);
}

uint32_t PrintModeEntryKey(const PrintModeTable& table, int32_t index) {
  return LoadU32(PrintModeEntry(table, index).data());
}

PrintModeRecord DecodePrintModeEntry(const PrintModeTable& table, std::span<const uint8_t> entry) {
  PrintModeRecord record;
  record.format = PrintModeFormat(table.format_word);
  record.flags = PrintModeFlags(table.format_word);
  const EntryLayout& layout = LayoutOf(record.format);
  const uint8_t* data = entry.data() + kKeyBytes;

  for (int m = 0; m < 3; ++m) {
    // In format 0, slot 2 reads slot 0's offset 48, so both tables get the same number.
    int at = layout.correction[m] >= 0 ? layout.correction[m] : layout.correction[0];
    record.correction_tables[m] = LoadNumber(layout, data, at);
  }
  record.ink_table = LoadNumber(layout, data, layout.ink_table);
  record.main_halftone_table = LoadNumber(layout, data, layout.main_halftone);

  // The arrangement word is read once; each component then takes its own nibble from it.
  uint32_t arrangement = LoadU32(data + layout.arrangement);
  for (int i = 0; i < kComponentSlots; ++i) {
    const uint8_t* word = data + layout.components + i * 4 * layout.component_words;
    ComponentEntry& c = record.components[i];
    c = layout.component_words == 1 ? DecodeOneWordComponent(LoadU32(word))
                                    : DecodeTwoWordComponent(LoadU32(word), LoadU32(word + 4));
    c.arrangement = (arrangement >> ArrangementShift(i)) & 0xF;
  }
  // The count is derived from the components, not read from the file.
  record.component_count = CountComponents(record.components);

  // The 24 bytes are copied raw; no terminator is added.
  std::memcpy(record.first_profile_name, data + layout.first_profile_name, kProfileNameBytes);
  std::memcpy(record.second_profile_name, data + layout.second_profile_name, kProfileNameBytes);
  record.first_search_value = LoadU32(data + layout.first_search_value);
  record.second_search_value = LoadU32(data + layout.second_search_value);
  record.profile_tag = LoadU32(data + layout.profile_tag);
  return record;
}

void EncodePrintModeEntry(int32_t format, uint32_t key, const PrintModeRecord& record, std::span<uint8_t> entry) {
  const EntryLayout& layout = LayoutOf(format);
  StoreU32(entry.data(), key);
  uint8_t* data = entry.data() + kKeyBytes;

  // In format 0, correction_tables[2] has no slot and is dropped.
  for (int m = 0; m < 3; ++m)
    if (layout.correction[m] >= 0) StoreNumber(layout, data, layout.correction[m], record.correction_tables[m]);
  StoreNumber(layout, data, layout.ink_table, record.ink_table);
  StoreNumber(layout, data, layout.main_halftone, record.main_halftone_table);

  // The arrangement is rebuilt from all eight components, so the whole stored word is replaced.
  uint32_t arrangement = 0;
  for (int i = 0; i < kComponentSlots; ++i) {
    uint8_t* word = data + layout.components + i * 4 * layout.component_words;
    const ComponentEntry& c = record.components[i];
    if (layout.component_words == 1) {
      StoreU32(word, EncodeOneWordComponent(c));
    } else {
      // The existing words are read first so that EncodeTwoWordComponent can keep their top bytes.
      uint32_t first = LoadU32(word), second = LoadU32(word + 4);
      EncodeTwoWordComponent(c, first, second);
      StoreU32(word, first);
      StoreU32(word + 4, second);
    }
    arrangement |= uint32_t(c.arrangement & 0xF) << ArrangementShift(i);
  }
  StoreU32(data + layout.arrangement, arrangement);

  std::memcpy(data + layout.first_profile_name, record.first_profile_name, kProfileNameBytes);
  std::memcpy(data + layout.second_profile_name, record.second_profile_name, kProfileNameBytes);
  StoreU32(data + layout.first_search_value, record.first_search_value);
  StoreU32(data + layout.second_search_value, record.second_search_value);
  StoreU32(data + layout.profile_tag, record.profile_tag);
}

Result<PrintModeRecord> SelectPrintMode(std::span<const uint8_t> payload, const JobParams& params) {
  PrintModeTable table = PARAMDB_TRY(ParsePrintModeTable(payload));
  // This must run before any entry is read, since PrintModeEntry relies on it for bounds.
  PARAMDB_CHECK(CheckPrintModeTable(table));
  // The key is packed for the table's own format, so key_104 lands differently in format 2.
  uint32_t key = PrintModeKey(params, PrintModeFormat(table.format_word));
  for (int32_t i = 0; i < table.entry_count; ++i) {
    // The first matching entry wins; later duplicates are never read.
    if (PrintModeEntryKey(table, i) != key) continue;
    PrintModeRecord record = DecodePrintModeEntry(table, PrintModeEntry(table, i));
    CopyDatabaseName(params, record.database_name);
    return record;
  }
  // Reached on no match, including a table with zero entries.
  return Error::kInvalid;
}

int32_t CountComponents(const ComponentEntry (&components)[kComponentSlots]) {
  int32_t count = 0;
  for (const ComponentEntry& c : components) count += c.output_bits != 0;
  // For example, output bits in components 0-3 with method code 256 on component 0 count as 3.
  // Five components with that code stay at 5.
  if (count == 4 && components[0].method_code == kMethodCodeThreeOfFour) count = 3;
  return count;
}

int32_t CorrectionTableFor(const PrintModeRecord& record, int matching_method) {
  if (matching_method == 2) return record.correction_tables[1];
  if (matching_method == 3) return record.correction_tables[2];
  // Every method other than 2 and 3, negative ones included, uses table 0.
  return record.correction_tables[0];
}

void CopyDatabaseName(const JobParams& params, char (&name)[kDatabaseNameBytes + 1]) {
  // strnlen stops at 20, so an unterminated member copies 20 characters, and the 21-byte buffer
  // still holds the terminator.
  size_t length = strnlen(params.database_name, kDatabaseNameBytes);
  std::memcpy(name, params.database_name, length);
  name[length] = '\0';
}

}  // namespace trsm::paramdb
