// JobParams: the 190-byte job parameter block that the rendering caller hands
// to colour matching and halftoning. Members sit at fixed byte positions;
// the names say what the libraries use them for, "compared" members are not
// interpreted and only take part in the reset comparison of colour matching.
//
// The 32-bit member at 134 and the directory pointer at 150 are not aligned
// to their width, so they are byte arrays here and read through the
// accessors below (the pointer is a native 8-byte pointer, copied with
// memcpy; it ends before member 188).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct JobParams {
  int16_t compared_0;              // 0
  int16_t print_mode_table;        // 2: record number in the file is this + 1000
  int16_t compared_4;              // 4
  int16_t compared_6;              // 6
  int16_t compared_8;              // 8
  int16_t compared_10;             // 10
  int16_t compared_12;             // 12
  int16_t halftone_kind;           // 14: 256 = the caller dithers itself; low 9 bits in the key
  int16_t mode_switch;             // 16: low 2 bits in the key; non-zero: no balances
  int16_t input_resolution_x;      // 18
  int16_t input_resolution_y;      // 20
  int16_t output_resolution_x;     // 22
  int16_t output_resolution_y;     // 24
  int16_t band_switch;             // 26: must be 1 while lines_per_band is non-zero
  char database_name[20];          // 28: zero-terminated file name
  int16_t manual_adjustment;       // 48: 1 = on
  int16_t matching_method;         // 50: 0..3, only while manual_adjustment is non-zero
  int16_t media_class;             // 52
  int16_t unused_54;               // 54
  int16_t cyan_balance;            // 56: -50..50
  int16_t magenta_balance;         // 58
  int16_t yellow_balance;          // 60
  int16_t black_balance;           // 62
  int16_t density;                 // 64: -50..50
  int16_t rgb_output;              // 66: 1 = RGB output
  uint8_t unused_68[26];           // 68..93
  int16_t key_94;                  // 94: low 5 bits in the key
  uint8_t unused_96[8];            // 96..103
  int16_t key_104;                 // 104: 8 bits (formats 0, 1) or 5 bits (format 2) in the key
  int16_t key_106;                 // 106: low 2 bits in the format-2 key
  int16_t key_108;                 // 108: low 2 bits in the format-2 key
  uint8_t unused_110[14];          // 110..123
  int16_t max_line_width;          // 124: pixels
  int16_t lines_per_band;          // 126: 0 = no banding
  int16_t matrix_export;           // 128: 1 = matrix-export mode
  uint8_t unused_130[4];           // 130..133
  uint8_t compared_134[4];         // 134: 32 bits, see JobCompared134
  uint8_t unused_138[12];          // 138..149
  uint8_t database_directory[8];   // 150: native pointer, see DatabaseDirectory
  uint8_t unused_158[30];          // 158..187
  int16_t unused_188;              // 188
};

static_assert(sizeof(JobParams) == 190);
static_assert(offsetof(JobParams, print_mode_table) == 2);
static_assert(offsetof(JobParams, halftone_kind) == 14);
static_assert(offsetof(JobParams, mode_switch) == 16);
static_assert(offsetof(JobParams, input_resolution_x) == 18);
static_assert(offsetof(JobParams, output_resolution_y) == 24);
static_assert(offsetof(JobParams, band_switch) == 26);
static_assert(offsetof(JobParams, database_name) == 28);
static_assert(offsetof(JobParams, manual_adjustment) == 48);
static_assert(offsetof(JobParams, matching_method) == 50);
static_assert(offsetof(JobParams, media_class) == 52);
static_assert(offsetof(JobParams, cyan_balance) == 56);
static_assert(offsetof(JobParams, black_balance) == 62);
static_assert(offsetof(JobParams, density) == 64);
static_assert(offsetof(JobParams, rgb_output) == 66);
static_assert(offsetof(JobParams, key_94) == 94);
static_assert(offsetof(JobParams, key_104) == 104);
static_assert(offsetof(JobParams, key_106) == 106);
static_assert(offsetof(JobParams, key_108) == 108);
static_assert(offsetof(JobParams, max_line_width) == 124);
static_assert(offsetof(JobParams, lines_per_band) == 126);
static_assert(offsetof(JobParams, matrix_export) == 128);
static_assert(offsetof(JobParams, compared_134) == 134);
static_assert(offsetof(JobParams, database_directory) == 150);
static_assert(offsetof(JobParams, database_directory) + sizeof(void*) <= 188);
static_assert(offsetof(JobParams, unused_188) == 188);

namespace trsm::paramdb {

inline const char* DatabaseDirectory(const JobParams& params) {
  const char* directory;
  std::memcpy(&directory, params.database_directory, sizeof directory);
  return directory;
}

inline void SetDatabaseDirectory(JobParams& params, const char* directory) {
  std::memcpy(params.database_directory, &directory, sizeof directory);
}

inline uint32_t JobCompared134(const JobParams& params) {
  uint32_t value;
  std::memcpy(&value, params.compared_134, sizeof value);
  return value;
}

}  // namespace trsm::paramdb
