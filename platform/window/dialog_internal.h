// What the dialog manager and the template loader share.
#pragma once

#include <platform/dialog.h>

namespace trsm::platform::window {

// Headless dialog font: at 8 points an average character is 6 x 13 pixels;
// other sizes scale in proportion.
constexpr int kDialogBaseWidth = 6;
constexpr int kDialogBaseHeight = 13;
constexpr int kDialogReferencePoints = 8;

struct BaseUnits {
  int x;
  int y;
};

inline int ToPixelsX(int units, const BaseUnits& base) { return units * base.x / 4; }
inline int ToPixelsY(int units, const BaseUnits& base) { return units * base.y / 8; }

// A control the Tab key can reach: a visible, enabled tab stop by its styles.
bool IsTabStop(HWND control);
// The first such control of a dialog.
HWND FirstTabStop(HWND dialog);

// Dispatches messages (through the dialog manager) until EndDialog; answers
// the dialog's result. A quit message ends the loop and is posted again for
// the outer loop.
INT_PTR RunModalLoop(HWND dialog);

}  // namespace trsm::platform::window
