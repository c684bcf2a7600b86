// What the library knows about each model, for other programs of the
// package: device records (names, status request, cartridge text) and
// configuration records (a short text per query kind).
#pragma once

#include <classification/classification.h>

#include <cstdint>

namespace trsm::statcore {

// Result codes written to the caller's error word.
constexpr uint32_t kDeviceInfoOk = 0;
constexpr uint32_t kDeviceInfoNoModel = 1;
constexpr uint32_t kDeviceInfoNoPrinter = 2;
constexpr uint32_t kDeviceInfoBufferTooSmall = 3;
constexpr uint32_t kDeviceInfoUnknownQuery = 4;

// Queries of DeviceInfo.
constexpr uint32_t kQueryAllModels = 1;
constexpr uint32_t kQueryDisplayName = 0x10000;
constexpr uint32_t kQueryPrinterName = 0x20000;
constexpr uint32_t kQueryShortName = 0x40000;

struct DeviceInfoOut {
  uint32_t count = 0;
  uint32_t size = 0;
  uint32_t error = 0;
};

// Fill `buffer` with device records; answers 1 on success, else 0 with the
// reason in out.error (and the needed size for kDeviceInfoBufferTooSmall).
// Cartridge names come from `strings` (the user-interface library).
int DeviceInfo(uint32_t query, const char* key, uint8_t* buffer, uint32_t buffer_size, DeviceInfoOut& out,
               const StringSource& strings);
// The same with configuration records of kind 0x201 to 0x204 (low 12 bits);
// bit 0x20000 of the kind makes the key a printer name. A null key asks for
// every model.
int ConfigurationInfo(uint32_t kind, const char* key, uint8_t* buffer, uint32_t buffer_size, DeviceInfoOut& out);

}  // namespace trsm::statcore
