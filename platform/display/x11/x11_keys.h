// X key symbols to virtual keys (0 for keys the programs do not use).
#pragma once

#include <platform/window.h>

namespace trsm::platform::display {

WPARAM VirtualKeyOf(unsigned long keysym);

}  // namespace trsm::platform::display
