// X key symbols to the virtual keys window procedures expect.
#include "display/x11/x11_keys.h"

#include <X11/keysym.h>

namespace trsm::platform::display {

// Letters map to the uppercase ASCII code whatever their case, so XK_a and XK_A both give 'A', and
// digits give '0' to '9'. Any symbol not listed gives 0, which the event handler treats as no key
// event at all.
WPARAM VirtualKeyOf(unsigned long keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return 'A' + (keysym - XK_a);
  if (keysym >= XK_A && keysym <= XK_Z) return 'A' + (keysym - XK_A);
  if (keysym >= XK_0 && keysym <= XK_9) return '0' + (keysym - XK_0);
  switch (keysym) {
    case XK_BackSpace: return VK_BACK;
    // Both tab symbols, and below both Enter keys and the left and right Shift, Control and Alt
    // keys, collapse onto one generic virtual key each.
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R: return VK_MENU;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    default: return 0;
  }
}

}  // namespace trsm::platform::display
