// The printer's IEEE 1284 device ID as the poll cycle reads it: a run of
// fields, each a key, a colon, a value and a semicolon. Three keys matter:
// MDL (the model), CMD (the command sets) and STA (the printer's state).
#pragma once

#include <cstddef>
#include <cstdint>

namespace trsm::portcom {

// What the device IDs of one port have said; a parse only ever sets fields.
struct DeviceIdInfo {
  char model[260] = {};     // the MDL value, at most 259 bytes, NUL-terminated
  int32_t raster_level = 0; // 1 for the command set "KVRaster", 3 for "KVRaster3"
  int32_t haps = 0;         // the command set "HAPS"
  int32_t bscc = 0;         // the command set "BSCC"
  int32_t device_mode = 0;  // from STA: 16, 32, or 1 for an odd value (busy)
};

enum DeviceIdFound : int {
  kFoundModel = 1,
  kFoundCommandSet = 2,
  kFoundState = 4,
};

// Parses `length` bytes of `text` (no NUL needed) into `info` and answers
// which of MDL, CMD and STA were found. Each key is looked for by a scan
// from the start that compares the first three characters of every field;
// a field without its closing ";" does not count. Then the device mode:
// STA 16 or 32 is kept, an odd STA becomes 1, STA 0 (or none) makes the
// mode 32 while it is still 0, any other even value leaves it.
int ParseDeviceId(const char* text, size_t length, DeviceIdInfo& info);

}  // namespace trsm::portcom
