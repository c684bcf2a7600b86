// LoadMenuA: a menu template of a resource module turned into menus.
#include <platform/error.h>
#include <platform/menu.h>
#include <platform/resource.h>
#include <platform/resource_templates.h>

#include "core/last_error.h"

namespace trsm::platform::window {
namespace {

// Maps the template's boolean flags onto item bits; an item with none of them set gets 0.
UINT StateFlags(const trsm::platform::MenuItem& item) {
  UINT flags = 0;
  if (item.checked) flags |= MF_CHECKED;
  if (item.grayed) flags |= MF_GRAYED;
  if (item.disabled) flags |= MF_DISABLED;
  if (item.is_default) flags |= MF_DEFAULT;
  return flags;
}

// Each pop-up is created and filled with its children, recursively, before it is appended, so the
// parent item always receives a complete pop-up; all items keep template order.
void Fill(HMENU menu, const std::vector<trsm::platform::MenuItem>& items) {
  for (const auto& item : items) {
    switch (item.kind) {
      case MenuItemKind::kSeparator: AppendMenuA(menu, MF_SEPARATOR, 0, nullptr); break;
      case MenuItemKind::kCommand: AppendMenuA(menu, MF_STRING | StateFlags(item), item.id, item.text.c_str()); break;
      case MenuItemKind::kPopup: {
        HMENU popup = CreatePopupMenu();
        Fill(popup, item.children);
        AppendMenuA(menu, MF_POPUP | StateFlags(item), reinterpret_cast<UINT_PTR>(popup), item.text.c_str());
        break;
      }
    }
  }
}

}  // namespace
}  // namespace trsm::platform::window

using namespace trsm::platform;

// A missing resource returns null without setting an error here; unreadable data or a template
// that fails to decode sets ERROR_RESOURCE_DATA_NOT_FOUND. The top menu is a bar made by
// CreateMenu.
extern "C" HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name) {
  HRSRC resource = FindResourceA(instance, name, RT_MENU);
  if (!resource) return nullptr;
  const void* data = LockResource(LoadResource(instance, resource));
  auto menu_template = data ? DecodeMenuTemplate(data, SizeofResource(instance, resource)) : std::nullopt;
  if (!menu_template) return FailWith(ERROR_RESOURCE_DATA_NOT_FOUND, HMENU{});
  HMENU menu = CreateMenu();
  window::Fill(menu, menu_template->items);
  return menu;
}
