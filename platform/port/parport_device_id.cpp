// Rebuilds a device ID from the parport autoprobe lines.
#include "port/parport_device_id.h"

#include <array>
#include <utility>

namespace trsm::platform {
namespace {

// Autoprobe names and the device ID keys they came from, in device ID order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kKeys = {{
    {"MANUFACTURER", "MFG"},
    {"MODEL", "MDL"},
    {"COMMAND SET", "CMD"},
    {"CLASS", "CLS"},
    {"DESCRIPTION", "DES"},
}};

}  // namespace

std::string DeviceIdFromAutoprobe(std::string_view text) {
  std::array<std::string_view, kKeys.size()> values{};
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.back() == ';') value.remove_suffix(1);
    for (size_t i = 0; i < kKeys.size(); ++i)
      if (line.substr(0, colon) == kKeys[i].first) values[i] = value;
  }
  if (values[1].empty()) return {};
  std::string id;
  for (size_t i = 0; i < kKeys.size(); ++i) {
    if (values[i].empty()) continue;
    id.append(kKeys[i].second).append(":").append(values[i]).append(";");
  }
  return id;
}

}  // namespace trsm::platform
