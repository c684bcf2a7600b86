// One poll cycle and what it decides on the way: the port's kind, whether it
// may be polled, the device ID checks, the request, the reply, and the
// result code.
#pragma once

#include "portcom/poll_codes.h"
#include "portcom/port_channel.h"
#include "portcom/status_registry.h"

#include <cstdint>

namespace trsm::portcom {

enum PollMode : int {
  kModeWorker = 0,   // a worker's regular poll
  kModeClosing = 1,  // write the closing command
  kModeListQuery = 3 // a one-shot LST query
};

// The kind of a port name (letters compared without case). `hint` 1 makes
// an LPTn: name parallel at once; 2 makes it unknown unless infrared.
int32_t ClassifyPort(const char* port_name, int32_t hint, StatusRegistry& registry);

// 0 when the port may be polled, else the result code. Reads the printer's
// "Attributes" from the spooler's registry; without `missing_since` a
// missing printer key gives 259 at once, with it 2456 until more than
// 6000 ms have passed since it was first missed.
int32_t CheckPortUsable(uint32_t model_flags, const char* port_name, const char* printer_name,
                        DWORD* missing_since, int32_t hint, StatusRegistry& registry);

// Reads and parses the device ID into `info`, in up to two rounds (each
// with one retry after 100 ms). 1 when it is usable: it has MDL and, with
// model flag 0x4, STA.
int ReadDeviceId(HANDLE handle, DeviceIdInfo& info, PortChannel& channel);

// Opens the port again and again: at least twice and until 1000 ms (6000 ms
// for IEEE 1394) have passed, 100 ms apart.
bool OpenWithRetry(PortChannel& channel, const char* port_name, const char* printer_name, HANDLE* handle);

// Runs one cycle in `mode` and answers its result code. On code 1 the
// reply, its length word first, is in `reply` (kReplyBufferBytes, NUL after
// the reply) and its length in `reply_length`.
int32_t PollOnce(PortChannel& channel, uint8_t* reply, DWORD* reply_length, int mode, const char* port_name,
                 const char* printer_name, StatusRegistry& registry);

}  // namespace trsm::portcom
