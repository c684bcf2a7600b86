// The device ID of a parallel printer, read from the printer itself through
// the kernel's ppdev interface (/dev/parportN) by IEEE 1284 negotiation.
#pragma once

#include "port/device_calls.h"
#include "port/port_device.h"

#include <string>

namespace trsm::platform {

enum class ParallelIdResult {
  kRead,         // `id` holds what the printer sent just now
  kNoAnswer,     // the port was ours but the printer did not answer: switched off or gone
  kCannotClaim,  // the port could not be had (no ppdev, no access, no such port)
};

// Claims parport `port_number`, negotiates nibble mode with the device ID
// flag, reads the length-prefixed ID by the deadline, and gives the port back.
ParallelIdResult ReadIeee1284DeviceId(DeviceCalls& calls, unsigned port_number, const PortDeadline& deadline,
                                      std::string& id);

}  // namespace trsm::platform
