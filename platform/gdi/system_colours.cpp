// The system colours: one fixed classic palette, grey faces with white and
// dark grey edges, and a shared solid brush for each.
#include <platform/error.h>

#include "core/last_error.h"
#include "gdi/gdi_internal.h"

#include <array>

namespace trsm::platform::gdi {
namespace {

constexpr std::array<COLORREF, COLOR_MENUBAR + 1> kPalette = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // 25: unused
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};

bool IsSysColour(int index) { return index >= 0 && index < static_cast<int>(kPalette.size()); }

}  // namespace

// A brush handle, or a system colour index plus one standing for its brush.
ObjectRef BrushFromHandle(HBRUSH brush) {
  auto value = reinterpret_cast<uintptr_t>(brush);
  if (value >= 1 && value <= kPalette.size())
    return FindObject(GetSysColorBrush(static_cast<int>(value - 1)), OBJ_BRUSH);
  return FindObject(brush, OBJ_BRUSH);
}

}  // namespace trsm::platform::gdi

using namespace trsm::platform;
using namespace trsm::platform::gdi;

extern "C" DWORD WINAPI GetSysColor(int index) { return IsSysColour(index) ? kPalette[index] : 0; }

extern "C" HBRUSH WINAPI GetSysColorBrush(int index) {
  if (!IsSysColour(index)) return FailWith(ERROR_INVALID_PARAMETER, static_cast<HBRUSH>(nullptr));
  std::lock_guard lock(GdiLock());
  static std::array<HBRUSH, kPalette.size()>* brushes = new std::array<HBRUSH, kPalette.size()>{};
  HBRUSH& brush = (*brushes)[index];
  if (!brush) {
    auto object = std::make_shared<GdiObject>();
    object->type = OBJ_BRUSH;
    object->permanent = true;
    object->brush = LOGBRUSH{BS_SOLID, kPalette[index], 0};
    brush = static_cast<HBRUSH>(InsertObject(std::move(object)));
  }
  return brush;
}
