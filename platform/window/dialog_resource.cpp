// Dialogs made from templates in resource modules: dialog units become
// pixels with the dialog font's base units, controls are created in
// template order, then WM_INITDIALOG decides the focus.
#include <platform/dialog.h>
#include <platform/error.h>
#include <platform/gdi.h>
#include <platform/resource.h>
#include <platform/resource_templates.h>

#include "core/last_error.h"
#include "window/dialog_internal.h"
#include "window/window_manager.h"

#include <string>

namespace trsm::platform::window {
namespace {

// Base units are the 6 x 13 reference cell scaled by the template's point size and rounded to the
// nearest pixel. At 10 points x = (60 + 4) / 8 = 8 and y = (130 + 4) / 8 = 16. A template without
// a size counts as 8 points, which gives 6 x 13 exactly.
BaseUnits BaseUnitsFor(const DialogTemplate& dialog) {
  int points = dialog.font_point_size ? dialog.font_point_size : kDialogReferencePoints;
  return BaseUnits{(kDialogBaseWidth * points + kDialogReferencePoints / 2) / kDialogReferencePoints,
                   (kDialogBaseHeight * points + kDialogReferencePoints / 2) / kDialogReferencePoints};
}

// The template's font at the screen's resolution, or none when it names none.
HFONT FontFor(const DialogTemplate& dialog) {
  // Without both a size and a face no font is made, and neither the dialog nor its controls get
  // WM_SETFONT.
  if (!dialog.font_point_size || dialog.font_face.empty()) return nullptr;
  constexpr int kPointsPerInch = 72;
  HDC screen = GetDC(nullptr);
  const int resolution = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  // The negative height asks for the character height in pixels. At 9 points on a 96-per-inch
  // screen that is -(9 * 96 / 72) = -12. 96 is also the fallback when no screen device context is
  // available.
  return CreateFontA(-(dialog.font_point_size * resolution / kPointsPerInch), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, dialog.font_face.c_str());
}

// Null when the named RT_DIALOG resource is missing or cannot be locked; otherwise whatever the
// decoder makes of the resource's bytes.
std::optional<DialogTemplate> LoadTemplate(HINSTANCE instance, LPCSTR name) {
  HRSRC resource = FindResourceA(instance, name, RT_DIALOG);
  if (!resource) return std::nullopt;
  HGLOBAL loaded = LoadResource(instance, resource);
  const void* data = LockResource(loaded);
  if (!data) return std::nullopt;
  return DecodeDialogTemplate(data, SizeofResource(instance, resource));
}

HWND CreateFromTemplate(HINSTANCE instance, const DialogTemplate& dialog, HWND parent, DLGPROC procedure,
                        LPARAM parameter) {
  const BaseUnits base = BaseUnitsFor(dialog);
  RECT frame{0, 0, ToPixelsX(dialog.cx, base), ToPixelsY(dialog.cy, base)};
  // The window is created hidden, so controls and WM_INITDIALOG happen out of sight. The last step
  // shows it only if the template itself had WS_VISIBLE.
  DWORD style = dialog.style & ~WS_VISIBLE;
  // Grows the client size into the outer size, including the frame and caption this style implies.
  AdjustWindowRectEx(&frame, style, FALSE, dialog.ex_style);
  int x = ToPixelsX(dialog.x, base), y = ToPixelsY(dialog.y, base);
  // An owned top-level dialog is placed relative to its owner's window rectangle. A child dialog
  // uses the template position as coordinates in its parent directly.
  if (parent && !(style & WS_CHILD)) {
    RECT owner;
    if (GetWindowRect(parent, &owner)) {
      x += owner.left;
      y += owner.top;
    }
  }
  // A template without a class name gets the standard dialog class.
  const std::string class_name = dialog.class_name.empty() ? "#32770" : dialog.class_name;
  HWND handle = CreateWindowExA(dialog.ex_style, class_name.c_str(), dialog.caption.c_str(), style, x, y,
                                frame.right - frame.left, frame.bottom - frame.top, parent, nullptr, instance, nullptr);
  if (!handle) return nullptr;
  HFONT font = FontFor(dialog);
  {
    // The dialog state (procedure, base units, font) is stored under the manager's lock before
    // WM_SETFONT or any control creation sends messages to the window.
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    window->dialog = DialogState{procedure, false, 0, base.x, base.y, nullptr, font};
  }
  if (font) SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetWindowLongPtrA(handle, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));

  for (const DialogControl& control : dialog.controls) {
    HWND child = CreateWindowExA(control.ex_style, control.class_name.c_str(), control.text.c_str(),
                                 control.style | WS_CHILD, ToPixelsX(control.x, base), ToPixelsY(control.y, base),
                                 ToPixelsX(control.cx, base), ToPixelsY(control.cy, base), handle,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(control.id)), instance, nullptr);
    // A control whose window cannot be created tears down the whole dialog. The result is then
    // null with ERROR_CLASS_DOES_NOT_EXIST, whatever the cause was.
    if (!child) {
      DestroyWindow(handle);
      return FailWith(ERROR_CLASS_DOES_NOT_EXIST, HWND{});
    }
    if (font) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND first = FirstTabStop(handle);
  // WM_INITDIALOG gets the first tab stop as wParam. A nonzero answer asks for it to be focused,
  // done only if it still exists after the procedure ran. A zero answer leaves the focus to the
  // procedure.
  if (procedure && procedure(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), parameter) && first &&
      IsWindow(first))
    SetFocus(first);
  if (IsWindow(handle) && (dialog.style & WS_VISIBLE)) ShowWindow(handle, SW_SHOW);
  // The procedure may have destroyed the dialog during WM_INITDIALOG; the caller then gets null.
  return IsWindow(handle) ? handle : nullptr;
}

}  // namespace
}  // namespace trsm::platform::window

using namespace trsm::platform;
using namespace trsm::platform::window;

extern "C" HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR template_name, HWND parent, DLGPROC procedure,
                                          LPARAM parameter) {
  auto dialog = LoadTemplate(instance, template_name);
  // Modeless: the handle comes back at once, shown only if the template's own style says so.
  if (!dialog) return FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, HWND{});
  return CreateFromTemplate(instance, *dialog, parent, procedure, parameter);
}

// A modal dialog: the owner is disabled and a message loop of its own runs
// until EndDialog; other windows keep receiving their messages meanwhile.
extern "C" INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND parent, DLGPROC procedure,
                                          LPARAM parameter) {
  auto dialog = LoadTemplate(instance, template_name);
  if (!dialog) return FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, INT_PTR{-1});
  // A modal dialog is always shown, whatever the template's style.
  dialog->style |= WS_VISIBLE;
  // Only an owner that was enabled is disabled here, so an owner that was already disabled stays
  // disabled afterwards.
  bool owner_was_enabled = parent && IsWindowEnabled(parent);
  if (owner_was_enabled) EnableWindow(parent, FALSE);
  HWND handle = CreateFromTemplate(instance, *dialog, parent, procedure, parameter);
  // -1 is also the answer when the dialog could not be created.
  INT_PTR result = -1;
  if (handle) {
    result = RunModalLoop(handle);
    if (IsWindow(handle)) DestroyWindow(handle);
  }
  if (owner_was_enabled) {
    EnableWindow(parent, TRUE);
    // The owner is re-enabled before being activated, since activation of a disabled window is not
    // wanted here.
    SetActiveWindow(parent);
  }
  return result;
}

