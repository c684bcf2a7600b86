// What the halftoning and colour-matching fuzz targets share: a throwaway
// machine whose C:\PARAMS receives each input's database, and the job
// parameters read from the input's first bytes.
//
// Input: kJobBytes of job parameters, then the database file.
//   0 print-mode table          8  pixel layout choice
//   1 quality (member 94)       9  matching method
//   2 media (member 104)        10 media class
//   3 members 106 | 108 << 2    11 device kind choice
//   4 0xFF: the caller dithers  12 density (signed)
//   5 flags, see below          13 auxiliary table kind
//   6 line width - 1            14, 15 seed of the pixel values
//   7 lines - 1 (of 8)
#pragma once

#include "fuzz_machine.h"

#include <paramdb/job_params.h>
#include <platform/win32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace trsm::fuzz {

inline constexpr size_t kJobBytes = 16;
inline constexpr uint8_t kDoubleResolution = 1;  // output twice the input's horizontal resolution
inline constexpr uint8_t kMatrixExport = 2;
inline constexpr uint8_t kComponentCalls = 4;  // HT2InitComponent and HT2BinaryComponent
inline constexpr uint8_t kManualAdjustment = 8;
inline constexpr uint8_t kModeSwitch = 16;

struct RenderJob {
  JobParams params{};
  uint8_t flags = 0;
  int width = 0;
  int lines = 0;
  uint8_t layout_choice = 0;
  DWORD device_kind = 2;
  int auxiliary_kind = 0;
  uint32_t pixel_seed = 0;
};

// One machine for the whole run; each input's database replaces the last.
class FuzzMachine : public ScratchMachine {
 public:
  void WriteDatabase(std::span<const uint8_t> bytes) const { Store("params/FUZZ.PRM", bytes); }

  // The colour library reads the device kind from the registry; it is
  // written only when it changes, as each write is a database commit.
  void SetDeviceKind(DWORD kind) {
    if (kind == device_kind_) return;
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\ColourMatching", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
      std::abort();
    RegSetValueExA(key, "DeviceKind", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kind), sizeof kind);
    RegCloseKey(key);
    device_kind_ = kind;
  }

  const char* directory() const { return "C:\\PARAMS"; }

 private:
  DWORD device_kind_ = 0;
};

inline RenderJob ReadJob(const uint8_t* bytes, const FuzzMachine& machine) {
  static constexpr DWORD kDeviceKinds[] = {2, 1, 9, 10, 11, 12};
  RenderJob job;
  JobParams& p = job.params;
  p.print_mode_table = bytes[0] % 4;
  p.key_94 = bytes[1];
  p.key_104 = bytes[2];
  p.key_106 = bytes[3] & 3;
  p.key_108 = (bytes[3] >> 2) & 3;
  p.halftone_kind = bytes[4] == 0xFF ? 256 : 0;
  job.flags = bytes[5];
  job.width = 1 + bytes[6];
  job.lines = 1 + bytes[7] % 8;
  job.layout_choice = bytes[8];
  p.matching_method = bytes[9] % 4;
  p.media_class = bytes[10];
  job.device_kind = kDeviceKinds[bytes[11] % std::size(kDeviceKinds)];
  p.density = static_cast<int16_t>(static_cast<int8_t>(bytes[12]) % 51);
  job.auxiliary_kind = bytes[13] % 5;
  job.pixel_seed = uint32_t(bytes[14]) << 8 | bytes[15];
  p.manual_adjustment = job.flags & kManualAdjustment ? 1 : 0;
  p.mode_switch = job.flags & kModeSwitch ? 1 : 0;
  p.matrix_export = job.flags & kMatrixExport ? 1 : 0;
  p.input_resolution_x = p.input_resolution_y = 360;
  p.output_resolution_x = job.flags & kDoubleResolution ? 720 : 360;
  p.output_resolution_y = 360;
  p.max_line_width = static_cast<int16_t>(job.width);
  std::snprintf(p.database_name, sizeof p.database_name, "FUZZ.PRM");
  paramdb::SetDatabaseDirectory(p, machine.directory());
  return job;
}

// Pixel values from a small generator: smooth ramps with noise, so that
// lines hold both flat runs and edges.
inline std::vector<uint8_t> Pixels(uint32_t seed, size_t count) {
  std::vector<uint8_t> pixels(count);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    pixels[i] = static_cast<uint8_t>((i * 7 + (state >> 16 & 0x3F)) & 0xFF);
  }
  return pixels;
}

}  // namespace trsm::fuzz
