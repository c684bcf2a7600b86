// Fuzz target for the device ID parser: any bytes as a printer's device ID,
// parsed into device ID information that already holds what earlier IDs
// said.
//
// Input: one byte picking the device mode the information starts with (0,
// 1, 16 or 32), then the device ID, which sits in a buffer of exactly its
// size so that a read past it is caught. The model stays NUL-terminated in
// its 260 bytes, the found flags stay within MDL, CMD and STA, and the mode
// is one the parser can set or the one it started with.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include "portcom/device_id.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace trsm::portcom;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1025) return 0;
  static const int32_t kStartModes[] = {0, 1, 16, 32};
  DeviceIdInfo info;
  info.device_mode = kStartModes[data[0] & 3];
  const int32_t start_mode = info.device_mode;
  const size_t length = size - 1;
  std::unique_ptr<char[]> id(new char[length ? length : 1]);
  if (length) std::memcpy(id.get(), data + 1, length);

  const int found = ParseDeviceId(id.get(), length, info);
  Require((found & ~(kFoundModel | kFoundCommandSet | kFoundState)) == 0);
  Require(std::memchr(info.model, '\0', sizeof info.model) != nullptr);
  Require(info.raster_level == 0 || info.raster_level == 1 || info.raster_level == 3);
  Require(info.haps <= 1 && info.bscc <= 1);
  const int32_t mode = info.device_mode;
  Require(mode == 1 || mode == 16 || mode == 32 || mode == start_mode);
  // A second parse of the same ID finds the same and changes nothing more.
  DeviceIdInfo again = info;
  Require(ParseDeviceId(id.get(), length, again) == found);
  Require(std::memcmp(&again, &info, sizeof info) == 0);
  return 0;
}
