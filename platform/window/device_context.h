// Device contexts handed out by BeginPaint and GetDC. Until windows are
// drawn a context only remembers its window; drawing will hang its surface
// here.
#pragma once

#include <platform/types.h>

namespace trsm::platform::window {

struct DeviceContext {
  HWND window;
};

HDC NewDeviceContext(HWND window);
DeviceContext* FindDeviceContext(HDC dc);
void DeleteDeviceContext(HDC dc);

}  // namespace trsm::platform::window
