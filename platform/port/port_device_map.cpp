// Which Linux device a port name stands for: the registry setting first,
// then the default rule for USB printer and parallel port names.
#include <platform/machine.h>
#include <platform/port.h>
#include <platform/registry.h>

#include "core/io_object.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace trsm::platform {
namespace {

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The decimal number that makes up all of `digits`; none when it is empty,
// holds anything else, or is too long to be a port number.
std::optional<unsigned> WholeNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

std::string_view WithoutColon(std::string_view name) {
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  return name;
}

std::optional<std::string> RegistryDevice(std::string_view value_name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortDevicesKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  char path[1024];
  DWORD size = sizeof path - 1;
  DWORD type = 0;
  std::string name(value_name);
  LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(path), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  path[std::min<DWORD>(size, sizeof path - 1)] = '\0';
  if (!path[0]) return std::nullopt;
  return std::string(path);
}

std::string DefaultDevice(std::string_view port_name) {
  char path[64];
  if (StartsWithIgnoreCase(port_name, "TRUSBPRN")) {
    auto number = WholeNumber(port_name.substr(8));
    if (port_name.size() == 10 && number && *number >= 1) {
      std::snprintf(path, sizeof path, "/dev/usb/lp%u", *number - 1);
      return path;
    }
  }
  if (StartsWithIgnoreCase(port_name, "LPT")) {
    auto number = WholeNumber(WithoutColon(port_name.substr(3)));
    if (number && *number >= 1) {
      std::snprintf(path, sizeof path, "/dev/lp%u", *number - 1);
      return path;
    }
  }
  return {};
}

// LPTn and COMn, with or without the colon: the names CreateFileA treats as
// devices rather than files.
bool IsDeviceStyleName(std::string_view name) {
  if (!StartsWithIgnoreCase(name, "LPT") && !StartsWithIgnoreCase(name, "COM")) return false;
  return WholeNumber(WithoutColon(name.substr(3))).has_value();
}

}  // namespace

std::string PortDevicePath(std::string_view port_name) {
  if (port_name.empty()) return {};
  RegistryBatch batch;  // asked at every open: the look-ups share one read of the registry
  if (auto path = RegistryDevice(port_name)) return *path;
  if (WithoutColon(port_name) != port_name)
    if (auto path = RegistryDevice(WithoutColon(port_name))) return *path;
  return DefaultDevice(port_name);
}

bool IsPortDeviceName(const char* name) { return name && IsDeviceStyleName(name); }

std::vector<std::string> PortNamesOfDevices() {
  std::vector<std::string> names;
  auto add = [&](std::string name) {
    auto same = [&](const std::string& other) { return EqualsIgnoreCase(other, name); };
    if (std::none_of(names.begin(), names.end(), same)) names.push_back(std::move(name));
  };
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortDevicesKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    for (DWORD index = 0;; ++index) {
      char name[256];
      DWORD size = sizeof name;
      if (RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      add(name);
    }
    RegCloseKey(key);
  }
  if (DIR* directory = ::opendir("/dev/usb")) {
    while (dirent* entry = ::readdir(directory)) {
      std::string_view file = entry->d_name;
      if (file.substr(0, 2) != "lp") continue;
      auto number = WholeNumber(file.substr(2));
      if (!number || *number > 98) continue;
      char name[16];
      std::snprintf(name, sizeof name, "TRUSBPRN%02u", *number + 1);
      add(name);
    }
    ::closedir(directory);
  }
  return names;
}

}  // namespace trsm::platform
