// The kernel's parallel-port autoprobe text turned back into an IEEE 1284
// device ID.
#pragma once

#include <string>
#include <string_view>

namespace trsm::platform {

// The parport driver keeps what the printer reported as lines such as
// "MODEL:PX-03;" and "COMMAND SET:KVRaster3,BSCC;". Answers the device ID
// with the short keys (MFG, MDL, CMD, CLS, DES), empty without a model.
std::string DeviceIdFromAutoprobe(std::string_view text);

}  // namespace trsm::platform
