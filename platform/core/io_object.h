// Kernel objects that ReadFile and WriteFile work on: files, mailslots, and
// later the port devices. Each kind overrides what it supports; the rest
// fails with ERROR_INVALID_HANDLE as Windows does for the wrong kind.
#pragma once

#include "core/kernel_object.h"

#include <platform/error.h>

namespace trsm::platform {

class IoObject : public KernelObject {
 public:
  // Both answer TRUE or FALSE with the last error set, as the API calls do.
  virtual BOOL Read(void* /*buffer*/, DWORD /*to_read*/, DWORD* /*read*/) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  virtual BOOL Write(const void* /*buffer*/, DWORD /*to_write*/, DWORD* /*written*/) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
};

// Opens a \\.\mailslot\ name for writing (mailslot/).
HANDLE OpenMailslotForWriting(const char* name);
bool IsMailslotName(const char* name);
bool IsMailslotObject(const IoObject& object);

// LPTn: and COMn: (port/): CreateFileA opens their devices with OpenPortDevice.
bool IsPortDeviceName(const char* name);

}  // namespace trsm::platform
