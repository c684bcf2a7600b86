// The print-mode table (record kind 8, number = JobParams print_mode_table
// + 1000) and the decoded print-mode record that colour matching and
// halftoning are set up from.
//
// Payload: format word, entry count, entry stride in 32-bit words, then the
// entries, each a 32-bit key followed by entry data in one of three formats.
// The entry layouts of the formats are described once, in kEntryLayouts of
// print_mode.cpp; decoding and encoding both go through them.
#pragma once

#include <paramdb/job_params.h>
#include <paramdb/result.h>

#include <cstdint>
#include <span>
#include <vector>

namespace trsm::paramdb {

inline constexpr int kComponentSlots = 8;
inline constexpr int kProfileNameBytes = 24;
inline constexpr int kDatabaseNameBytes = 20;
inline constexpr uint32_t kPrintModeTableHeaderBytes = 12;
inline constexpr int kPrintModeNumberBase = 1000;

// Flags of the format word (bit numbers of the word itself).
inline constexpr uint32_t kFlagBlackBalanceOff = 1u << 16;
inline constexpr uint32_t kFlagExtendedProfile = 1u << 17;
inline constexpr int kDensityCurveModeShift = 18;  // two bits

// A component whose method code is this, as component 0 of a four-component
// mode, makes the mode count as three components.
inline constexpr uint16_t kMethodCodeThreeOfFour = 256;

struct ComponentEntry {
  uint8_t flag_field = 0;     // 3 bits
  uint16_t levels = 0;        // number of output levels
  uint8_t output_bits = 0;    // output bits per pixel; 0 = component off
  uint16_t table_number = 0;  // halftone record of the component, 12 bits; 0 = none
  uint16_t method_code = 0;   // 9 bits
  uint8_t arrangement = 0;    // 4-bit matrix arrangement value
};

struct PrintModeRecord {
  int32_t format = 0;
  uint32_t flags = 0;
  int32_t correction_tables[3] = {};  // for matching methods 0/1 (and others), 2, 3
  int32_t ink_table = 0;
  int32_t main_halftone_table = 0;
  int32_t component_count = 0;
  ComponentEntry components[kComponentSlots] = {};
  char first_profile_name[kProfileNameBytes] = {};
  char second_profile_name[kProfileNameBytes] = {};
  uint32_t first_search_value = 0;
  uint32_t second_search_value = 0;
  uint32_t profile_tag = 0;  // the tag's four bytes, little-endian
  char database_name[kDatabaseNameBytes + 1] = {};  // from JobParams; always terminated
};

struct PrintModeTable {
  uint32_t format_word = 0;
  int32_t entry_count = 0;
  int32_t stride_words = 0;
  std::span<const uint8_t> entries;  // everything after the table header
};

// Format and flags from the format word: low byte 0 means format 0 with
// only bits 8-15 as flags; otherwise the low 16 bits are the format.
int32_t PrintModeFormat(uint32_t format_word);
uint32_t PrintModeFlags(uint32_t format_word);
inline int DensityCurveMode(uint32_t flags) { return static_cast<int>((flags >> kDensityCurveModeShift) & 3); }

bool IsKnownPrintModeFormat(int32_t format);
// Smallest entry stride (key included) that holds a format's entry; 0 for
// an unknown format.
int32_t MinimumStrideWords(int32_t format);

// The search key of the job parameters for a format.
uint32_t PrintModeKey(const JobParams& params, int32_t format);

// The record number of the job's print-mode table.
uint16_t PrintModeTableNumber(const JobParams& params);

// The table header; a payload shorter than the header is invalid.
Result<PrintModeTable> ParsePrintModeTable(std::span<const uint8_t> payload);

// Checks that the table's entries are decodable: a known format, a count
// that is not negative, a stride that holds the format's entry, and entries
// that fit in the payload. Any breach is kInvalid.
Status CheckPrintModeTable(const PrintModeTable& table);

// Decodes one entry (key included) of a known format. The database name is
// left empty.
PrintModeRecord DecodePrintModeEntry(const PrintModeTable& table, std::span<const uint8_t> entry);

// Writes a record's fields into an entry of `table_format` (key included);
// bytes that the format does not use are left as they are. The entry must
// hold MinimumStrideWords(format) words.
void EncodePrintModeEntry(int32_t format, uint32_t key, const PrintModeRecord& record, std::span<uint8_t> entry);

// The key word of entry `index`.
uint32_t PrintModeEntryKey(const PrintModeTable& table, int32_t index);
std::span<const uint8_t> PrintModeEntry(const PrintModeTable& table, int32_t index);

// Finds the entry whose key matches the job parameters (the first one) and
// decodes it, with the database name copied from the parameters. No match,
// an empty table or a table that CheckPrintModeTable refuses is kInvalid.
Result<PrintModeRecord> SelectPrintMode(std::span<const uint8_t> payload, const JobParams& params);

// The component count rule: components with output bits, except that four
// of them count as three when component 0's method code is 256.
int32_t CountComponents(const ComponentEntry (&components)[kComponentSlots]);

// The correction table number for a matching method.
int32_t CorrectionTableFor(const PrintModeRecord& record, int matching_method);

// The job's database name (member 28), at most 20 characters.
void CopyDatabaseName(const JobParams& params, char (&name)[kDatabaseNameBytes + 1]);

}  // namespace trsm::paramdb
