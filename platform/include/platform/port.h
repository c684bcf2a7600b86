// Printer ports as devices: CreateFileA on parallel port names, the
// communication time-outs, the device ID control code, and the print monitor
// function table that the USB and IEEE 1394 port monitors fill.
//
// Every port name maps to a Linux device. The registry decides first: the
// text value named after the port (with or without its trailing colon) under
// HKEY_LOCAL_MACHINE\SOFTWARE\TRSM\Port Devices holds a Linux path. Without
// one, TRUSBPRNnn maps to /dev/usb/lp(nn-1) and LPTn: to /dev/lp(n-1); other
// names map to nothing. The path may name
//   - a socket of the printer simulator (sequenced packets, link below),
//   - a USB printer of the usblp driver (/dev/usb/lpN), whose IEEE 1284 device
//     ID comes from the driver's LPIOC_GET_DEVICE_ID ioctl,
//   - a parallel port (/dev/lpN), whose device ID is asked of the printer
//     through /dev/parportN at each request (the kernel's probe text, without
//     STA, only where that port cannot be claimed),
//   - any other character device, without a device ID.
// An absent device fails the open with ERROR_FILE_NOT_FOUND, one that refuses
// access with ERROR_ACCESS_DENIED, one in use by another opener with
// ERROR_SHARING_VIOLATION. A port is opened by one handle at a time. A write
// to a USB printer counts its bytes only once their transfer has ended.
//
// Reads and writes follow the communication time-outs as Windows serial and
// parallel ports do: a read ends when the buffer is full, when the total
// time-out (multiplier x bytes asked + constant) has passed, or when the
// interval time-out passes between two arrivals after the first; 0 means
// that time-out is not used. An interval of MAXDWORD with both read totals 0
// answers at once with what has arrived. A write ends when the device has
// taken everything or the write total time-out has passed; a time-out is not
// a failure, the count written tells. A new handle starts with the total
// constants at 5000 ms and everything else 0, so that nothing waits forever
// unless asked to.
#pragma once

#include <platform/types.h>

#include <string>
#include <string_view>
#include <vector>

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;

#define MAXDWORD 0xFFFFFFFFu

// DeviceIoControl code of a parallel port handle: the printer's IEEE 1284
// device ID text ("MFG:...;MDL:...;"), without the two length bytes that
// travel with it on the wire, not NUL-terminated; the count says its length.
#define PORT_CONTROL_DEVICE_ID 17u

// GetPrinterDataFromPort control codes of the two port monitors.
#define USB_MONITOR_CONTROL_DEVICE_ID 17u
#define FIREWIRE_MONITOR_CONTROL_DEVICE_ID 0x16000Cu
#define FIREWIRE_MONITOR_CONTROL_END_TRANSFER 0x222070u

extern "C" {
TRSM_API BOOL WINAPI GetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts);
TRSM_API BOOL WINAPI SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts);
TRSM_API BOOL WINAPI DeviceIoControl(HANDLE device, DWORD control_code, LPVOID in_buffer, DWORD in_size,
                                     LPVOID out_buffer, DWORD out_size, LPDWORD returned, LPOVERLAPPED overlapped);
}

// The print monitor interface: what InitializeMonitorEx(registry root, table)
// fills. Strings are narrow; a monitor answers TRUE or FALSE with the last
// error set.
struct PORT_INFO_2A {
  LPSTR pPortName;
  LPSTR pMonitorName;
  LPSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
};

struct DOC_INFO_2A {
  LPSTR pDocName;
  LPSTR pOutputFile;
  LPSTR pDatatype;
  DWORD dwMode;
  DWORD JobId;
};

#define PORT_TYPE_WRITE 0x0001u
#define PORT_TYPE_READ 0x0002u

struct MONITOR {
  BOOL(WINAPI* pfnEnumPorts)(LPSTR server, DWORD level, LPBYTE ports, DWORD size, LPDWORD needed, LPDWORD returned);
  BOOL(WINAPI* pfnOpenPort)(LPSTR port_name, LPHANDLE port);
  BOOL(WINAPI* pfnOpenPortEx)(LPSTR port_name, LPSTR printer_name, LPHANDLE port, MONITOR* monitor);
  BOOL(WINAPI* pfnStartDocPort)(HANDLE port, LPSTR printer_name, DWORD job_id, DWORD level, LPBYTE doc_info);
  BOOL(WINAPI* pfnWritePort)(HANDLE port, LPBYTE buffer, DWORD size, LPDWORD written);
  BOOL(WINAPI* pfnReadPort)(HANDLE port, LPBYTE buffer, DWORD size, LPDWORD read);
  BOOL(WINAPI* pfnEndDocPort)(HANDLE port);
  BOOL(WINAPI* pfnClosePort)(HANDLE port);
  BOOL(WINAPI* pfnAddPort)(LPSTR server, HWND window, LPSTR monitor_name);
  BOOL(WINAPI* pfnConfigurePort)(LPSTR server, HWND window, LPSTR port_name);
  BOOL(WINAPI* pfnDeletePort)(LPSTR server, HWND window, LPSTR port_name);
  BOOL(WINAPI* pfnGetPrinterDataFromPort)(HANDLE port, DWORD control_id, LPSTR value_name, LPBYTE in_buffer,
                                          DWORD in_size, LPBYTE out_buffer, DWORD out_size, LPDWORD returned);
  BOOL(WINAPI* pfnSetPortTimeOuts)(HANDLE port, LPCOMMTIMEOUTS timeouts, DWORD reserved);
};
static_assert(sizeof(MONITOR) == 13 * sizeof(void*), "the monitor table has 13 entries");

typedef BOOL(WINAPI* InitializeMonitorExProc)(LPSTR registry_root, MONITOR* monitor);

namespace trsm::platform {

// Registry key (under HKEY_LOCAL_MACHINE) of the port-to-device settings.
inline constexpr const char* kPortDevicesKey = "SOFTWARE\\TRSM\\Port Devices";

// The Linux path a port name maps to; empty when it maps to nothing.
TRSM_API std::string PortDevicePath(std::string_view port_name);

// Opens the device of a port name for reading and writing, as CreateFileA
// does for LPTn: (which it hands here). INVALID_HANDLE_VALUE with the reason
// in the last error when the device is absent, refuses access or is in use.
TRSM_API HANDLE OpenPortDevice(const char* port_name);

// Every device of the machine that looks like a printer port: the mapped
// ports of the registry and the /dev/usb/lpN devices. Names as the ports are
// called (TRUSBPRN01, LPT1:, UVKV1394_001 ...), each once.
TRSM_API std::vector<std::string> PortNamesOfDevices();

}  // namespace trsm::platform

// The link between a port device and the printer simulator: a Unix
// sequenced-packet connection whose packets are one kind byte and a payload.
// It carries what a printer cable carries: bytes to the printer (answered
// with how many it took), bytes from the printer, and the device ID query.
namespace trsm::port_link {

enum Kind : uint8_t {
  kHello = 'H',            // printer -> host on connect: the port is yours
  kRefused = 'X',          // printer -> host on connect: in use; then it hangs up
  kWrite = 'W',            // host -> printer: 32-bit sequence, then the bytes
  kAccepted = 'A',         // printer -> host: 32-bit sequence, 32-bit count taken
  kDeviceIdQuery = 'Q',    // host -> printer: no payload
  kDeviceId = 'I',         // printer -> host: the device ID text (empty: none)
  kData = 'D',             // printer -> host: bytes the printer sends
};

// Largest packet either side sends; a longer write goes in several packets.
inline constexpr size_t kMaxPacketBytes = 4096;
inline constexpr size_t kWriteHeaderBytes = 5;

inline void PutUint32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t GetUint32(const uint8_t* in) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace trsm::port_link
