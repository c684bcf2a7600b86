// Device ID fields: model, command sets and state.
#include "portcom/device_id.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace trsm::portcom {
namespace {

// A value of STA that holds anything but hexadecimal digits.
constexpr uint32_t kUnreadableState = 240;

// The value of the first field whose first three characters are `key`;
// nothing when no such field ends with ";". The value starts four characters
// after the field (the colon is not checked).
bool FindField(std::string_view text, std::string_view key, std::string_view& value) {
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) return false;
    std::string_view field = text.substr(start, end - start);
    if (field.substr(0, 3) == key) {
      value = field.substr(std::min<size_t>(4, field.size()));
      return true;
    }
    start = end + 1;
  }
}

void ReadCommandSets(std::string_view list, DeviceIdInfo& info) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    if (item == "KVRaster") info.raster_level = 1;
    if (item == "KVRaster3") info.raster_level = 3;
    if (item == "HAPS") info.haps = 1;
    if (item == "BSCC") info.bscc = 1;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

uint32_t ReadState(std::string_view value) {
  uint32_t number = 0;
  for (char c : value) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return kUnreadableState;
    }
    number = number * 16 + digit;
  }
  return number;
}

}  // namespace

int ParseDeviceId(const char* text, size_t length, DeviceIdInfo& info) {
  const std::string_view id(text, text ? length : 0);
  int found = 0;
  std::string_view value;
  if (FindField(id, "MDL", value)) {
    const size_t count = std::min(value.size(), sizeof info.model - 1);
    std::memcpy(info.model, value.data(), count);
    info.model[count] = '\0';
    found |= kFoundModel;
  }
  if (FindField(id, "CMD", value)) {
    ReadCommandSets(value, info);
    found |= kFoundCommandSet;
  }
  uint32_t state = 0;
  if (FindField(id, "STA", value)) {
    state = ReadState(value);
    found |= kFoundState;
  }
  if (state == 32 || state == 16) {
    info.device_mode = static_cast<int32_t>(state);
  } else if (state & 1) {
    info.device_mode = 1;
  } else if (state == 0 && info.device_mode == 0) {
    info.device_mode = 32;
  }
  return found;
}

}  // namespace trsm::portcom
