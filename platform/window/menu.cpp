// Menus: bars and pop-ups, items by position or by command, check marks and
// greyed items, and the window menu of a window.
#include <platform/error.h>
#include <platform/menu.h>

#include "core/last_error.h"
#include "window/menu_model.h"
#include "window/window_manager.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace trsm::platform::window {

// The table is allocated on first use and never deleted, so it outlives static destructors;
// callers take mutex() before using any other member.
MenuTable& MenuTable::Get() {
  static MenuTable* table = new MenuTable;
  return *table;
}

// A handle is the address of its Menu; the linear search compares addresses only, so a stale or
// null handle is never dereferenced and simply yields nullptr.
Menu* MenuTable::Find(HMENU handle) {
  for (auto& menu : menus_)
    if (reinterpret_cast<HMENU>(menu.get()) == handle) return menu.get();
  return nullptr;
}

// Each Menu sits in its own heap block owned by a unique_ptr, so its address, which is the handle,
// stays fixed when menus_ reallocates.
HMENU MenuTable::Add(bool popup) {
  auto menu = std::make_unique<Menu>();
  menu->is_popup = popup;
  HMENU handle = reinterpret_cast<HMENU>(menu.get());
  menus_.push_back(std::move(menu));
  return handle;
}

// Pop-up handles are copied out first because erasing the entry frees the Menu and its items. The
// recursion then destroys each pop-up and its own pop-ups; a pop-up already gone, or listed twice,
// is skipped by the Find check at the top.
void MenuTable::Destroy(HMENU handle) {
  Menu* menu = Find(handle);
  if (!menu) return;
  std::vector<HMENU> popups;
  for (const MenuItem& item : menu->items)
    if (item.popup) popups.push_back(item.popup);
  std::erase_if(menus_, [&](const auto& entry) { return entry.get() == menu; });
  for (HMENU popup : popups) Destroy(popup);
}

// By position only the named menu is looked at, and an index past its end fails. By command, this
// menu's own items are searched first, then each pop-up depth-first in item order, so a match in
// the outer menu wins over one nested deeper. Pop-up and separator items never match an id.
std::optional<MenuTable::Found> MenuTable::Locate(HMENU handle, UINT item, UINT flags) {
  Menu* menu = Find(handle);
  if (!menu) return std::nullopt;
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return std::nullopt;
    return Found{menu, item};
  }
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& entry = menu->items[i];
    if (!(entry.flags & MF_POPUP) && !(entry.flags & MF_SEPARATOR) && entry.id == item) return Found{menu, i};
  }
  for (const MenuItem& entry : menu->items)
    if (entry.popup)
      if (auto found = Locate(entry.popup, item, flags)) return found;
  return std::nullopt;
}

// Unlike Locate, each item is checked and its pop-up searched before the next item, so with
// duplicate ids the first match in item order, at any depth, wins.
HMENU MenuTable::HolderOf(HMENU handle, UINT id) {
  Menu* menu = Find(handle);
  if (!menu) return nullptr;
  for (const MenuItem& entry : menu->items) {
    if (!(entry.flags & (MF_POPUP | MF_SEPARATOR)) && entry.id == id) return handle;
    if (entry.popup)
      if (HMENU holder = HolderOf(entry.popup, id)) return holder;
  }
  return nullptr;
}

namespace {

// Only these bits are stored in an item; MF_BYPOSITION and any other bits passed by callers are
// dropped.
constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_DEFAULT;

// A pop-up item keeps the handle and leaves id at 0; any other item keeps the value as its id.
// Separators get no text, and a null text leaves it empty.
MenuItem MakeItem(UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
  MenuItem item;
  item.flags = flags & kStateFlags;
  if (flags & MF_POPUP) {
    item.popup = reinterpret_cast<HMENU>(id_or_popup);
  } else {
    item.id = id_or_popup;
  }
  if (text && !(flags & MF_SEPARATOR)) item.text = text;
  return item;
}

BOOL Insert(HMENU handle, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  Menu* menu = table.Find(handle);
  if (!menu) return FailWith(ERROR_INVALID_MENU_HANDLE, FALSE);
  MenuItem item = MakeItem(flags, id_or_popup, text);
  // An index past the end is clamped to the end, which is how AppendMenuA's position of 0xFFFFFFFF
  // appends.
  if (flags & MF_BYPOSITION) {
    size_t at = std::min<size_t>(position, menu->items.size());
    menu->items.insert(menu->items.begin() + static_cast<ptrdiff_t>(at), item);
    return TRUE;
  }
  // By command, the new item goes in front of the matching item in whichever menu holds it, which
  // can be a nested pop-up rather than handle itself.
  auto found = table.Locate(handle, position, MF_BYCOMMAND);
  if (!found) {
    menu->items.push_back(item);  // as Windows does for a missing command
    return TRUE;
  }
  found->menu->items.insert(found->menu->items.begin() + static_cast<ptrdiff_t>(found->index), item);
  return TRUE;
}

// destroy_popup separates DeleteMenu, which destroys a removed item's pop-up, from RemoveMenu,
// which leaves the pop-up alive for whoever still holds its handle.
BOOL Remove(HMENU handle, UINT position, UINT flags, bool destroy_popup) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  auto found = table.Locate(handle, position, flags);
  if (!found) return FailWith(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
  // The pop-up handle is read before the erase, since the erase destroys the item that holds it.
  HMENU popup = found->menu->items[found->index].popup;
  found->menu->items.erase(found->menu->items.begin() + static_cast<ptrdiff_t>(found->index));
  if (destroy_popup && popup) table.Destroy(popup);
  return TRUE;
}

// One window menu per window, with a lock of its own apart from the MenuTable lock.
struct SystemMenus {
  std::mutex mutex;
  std::map<HWND, HMENU> menus;
};

SystemMenus& TheSystemMenus() {
  static SystemMenus* menus = new SystemMenus;
  return *menus;
}

// Built through the public calls, which each take the MenuTable lock themselves, so this runs
// without that lock held.
HMENU MakeSystemMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(menu, MF_STRING, 0xF010, "&Move");
  AppendMenuA(menu, MF_STRING, 0xF000, "&Size");
  AppendMenuA(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close");
  return menu;
}

}  // namespace
}  // namespace trsm::platform::window

using namespace trsm::platform;
using namespace trsm::platform::window;

// Gives a bar; CreatePopupMenu differs only in the is_popup flag.
extern "C" HMENU WINAPI CreateMenu() {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  return table.Add(false);
}

extern "C" HMENU WINAPI CreatePopupMenu() {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  return table.Add(true);
}

extern "C" BOOL WINAPI DestroyMenu(HMENU menu) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  // The check is needed for the error, because Destroy silently ignores unknown handles.
  if (!table.Find(menu)) return FailWith(ERROR_INVALID_MENU_HANDLE, FALSE);
  table.Destroy(menu);
  return TRUE;
}

extern "C" BOOL WINAPI IsMenu(HMENU menu) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  return table.Find(menu) != nullptr;
}

extern "C" BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
  // Forcing MF_BYPOSITION with the largest position makes Insert clamp it to the end of the menu.
  return Insert(menu, 0xFFFFFFFFu, (flags & ~MF_BYCOMMAND) | MF_BYPOSITION, id_or_popup, text);
}

extern "C" BOOL WINAPI InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
  return Insert(menu, position, flags, id_or_popup, text);
}

extern "C" BOOL WINAPI ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  auto found = table.Locate(menu, position, flags);
  if (!found) return FailWith(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
  // The whole item is replaced, so check and grey bits not named in the new flags are cleared.
  found->menu->items[found->index] = MakeItem(flags, id_or_popup, text);
  return TRUE;
}

extern "C" BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
extern "C" BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

// Returns the old MF_CHECKED bit, 0 when unchecked, or 0xFFFFFFFF for a missing item; only the
// MF_CHECKED bit of flags enters the item, so MF_BYPOSITION is not stored.
extern "C" DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  auto found = table.Locate(menu, item, flags);
  if (!found) return 0xFFFFFFFFu;
  UINT& state = found->menu->items[found->index].flags;
  DWORD previous = state & MF_CHECKED;
  state = (state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

// Works like CheckMenuItem on the grey and disabled bits together; returns the previous pair of
// bits, or -1 for a missing item.
extern "C" BOOL WINAPI EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  auto found = table.Locate(menu, item, flags);
  if (!found) return -1;
  UINT& state = found->menu->items[found->index].flags;
  UINT previous = state & (MF_GRAYED | MF_DISABLED);
  state = (state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

// A pop-up's state carries its item count in the high byte.
extern "C" UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  auto found = table.Locate(menu, item, flags);
  if (!found) return 0xFFFFFFFFu;
  const MenuItem& entry = found->menu->items[found->index];
  UINT state = entry.flags;
  if (entry.popup)
    if (Menu* popup = table.Find(entry.popup)) state |= static_cast<UINT>(popup->items.size() & 0xFF) << 8;
  return state;
}

extern "C" int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  auto found = table.Locate(menu, item, flags);
  if (!found) return 0;
  const std::string& text = found->menu->items[found->index].text;
  // With no buffer or a non-positive size, the full text length is returned and nothing is
  // written.
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  // One byte is kept for the terminator: size 5 and text "Open file" copy "Open" and return 4;
  // size 1 copies nothing and writes only the terminator.
  size_t copied = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int>(copied);
}

extern "C" HMENU WINAPI GetSubMenu(HMENU menu, int position) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  Menu* found = table.Find(menu);
  // Null for an unknown menu, an index out of range, or an item that has no pop-up.
  if (!found || position < 0 || static_cast<size_t>(position) >= found->items.size()) return nullptr;
  return found->items[static_cast<size_t>(position)].popup;
}

extern "C" int WINAPI GetMenuItemCount(HMENU menu) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  Menu* found = table.Find(menu);
  return found ? static_cast<int>(found->items.size()) : FailWith(ERROR_INVALID_MENU_HANDLE, -1);
}

extern "C" UINT WINAPI GetMenuItemID(HMENU menu, int position) {
  MenuTable& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  Menu* found = table.Find(menu);
  if (!found || position < 0 || static_cast<size_t>(position) >= found->items.size()) return 0xFFFFFFFFu;
  const MenuItem& item = found->items[static_cast<size_t>(position)];
  // 0xFFFFFFFF marks a pop-up item as well as a bad position, since a pop-up has no command id.
  return item.popup ? 0xFFFFFFFFu : static_cast<UINT>(item.id);
}

extern "C" BOOL WINAPI SetMenu(HWND handle, HMENU menu) {
  // IsMenu takes and releases the menu lock before the window lock is taken, so the two are never
  // held together here; a null menu passes and removes the bar.
  if (menu && !IsMenu(menu)) return FailWith(ERROR_INVALID_MENU_HANDLE, FALSE);
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  // Child windows, those with a parent, cannot have a menu bar.
  if (!window || window->parent) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  window->menu = menu;
  return TRUE;
}

extern "C" HMENU WINAPI GetMenu(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  return window && !window->parent ? window->menu : nullptr;
}

// Only the window handle is checked; nothing is redrawn.
extern "C" BOOL WINAPI DrawMenuBar(HWND handle) { return IsWindow(handle); }

extern "C" HMENU WINAPI GetSystemMenu(HWND handle, BOOL revert) {
  if (!IsWindow(handle)) return nullptr;
  SystemMenus& menus = TheSystemMenus();
  std::lock_guard lock(menus.mutex);
  auto it = menus.menus.find(handle);
  // revert destroys the window's menu and returns null; the next call without revert builds a
  // fresh one.
  if (revert) {
    if (it != menus.menus.end()) {
      DestroyMenu(it->second);
      menus.menus.erase(it);
    }
    return nullptr;
  }
  // A menu destroyed elsewhere through DestroyMenu fails IsMenu, and a new default menu replaces
  // it in the same map slot.
  if (it != menus.menus.end() && IsMenu(it->second)) return it->second;
  return menus.menus[handle] = MakeSystemMenu();
}
