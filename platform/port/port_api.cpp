// The port calls: opening a port's device, its communication time-outs and
// its device ID.
#include <platform/port.h>

#include "core/last_error.h"
#include "port/port_device.h"

#include <sys/stat.h>

namespace trsm::platform {
namespace {

// Every port call below resolves its handle through here, so a closed handle or one that is not a
// port fails with ERROR_INVALID_HANDLE.
std::shared_ptr<PortDevice> LookupPort(HANDLE handle) {
  auto device = LookupHandleAs<PortDevice>(handle);
  if (!device) SetLastError(ERROR_INVALID_HANDLE);
  return device;
}

}  // namespace

HANDLE OpenPortDevice(const char* port_name) {
  if (!port_name || !*port_name) return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::string path = PortDevicePath(port_name);
  if (path.empty()) return FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    SetLastErrorFromErrno();
    // A missing directory in the mapped path is reported the same as a missing node, so callers
    // see one error for an absent printer.
    if (GetLastError() == ERROR_PATH_NOT_FOUND) SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // A Unix socket at the mapped path is the printer simulator; anything else is opened as a device
  // node.
  std::shared_ptr<PortDevice> device = S_ISSOCK(info.st_mode) ? OpenSimulatorLink(path) : OpenDeviceNode(path);
  if (!device) return INVALID_HANDLE_VALUE;
  HANDLE handle = InsertHandle(std::move(device));
  // Replaces any error the open steps left set, so a good handle always comes with ERROR_SUCCESS.
  SetLastError(ERROR_SUCCESS);
  return handle;
}

}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" BOOL WINAPI GetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts) {
  if (!timeouts) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  auto device = LookupPort(file);
  if (!device) return FALSE;
  *timeouts = device->Timeouts();
  return TRUE;
}

extern "C" BOOL WINAPI SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts) {
  if (!timeouts) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  auto device = LookupPort(file);
  if (!device) return FALSE;
  device->SetTimeouts(*timeouts);
  return TRUE;
}

extern "C" BOOL WINAPI DeviceIoControl(HANDLE handle, DWORD control_code, LPVOID, DWORD, LPVOID out_buffer,
                                       DWORD out_size, LPDWORD returned, LPOVERLAPPED) {
  // Zeroed first so that every failure below reports no bytes returned.
  if (returned) *returned = 0;
  auto device = LookupPort(handle);
  if (!device) return FALSE;
  // The device ID request is the only control code handled; the input buffer and overlapped
  // arguments are ignored.
  if (control_code != PORT_CONTROL_DEVICE_ID) return FailWith(ERROR_INVALID_FUNCTION, FALSE);
  // A null buffer passes only with a size of zero.
  if (!out_buffer && out_size) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  return device->ReadDeviceId(static_cast<char*>(out_buffer), out_size, returned);
}
