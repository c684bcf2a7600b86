// The menus of the process: items with their flags, pop-ups nested in them.
#pragma once

#include <platform/menu.h>

#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace trsm::platform::window {

struct MenuItem {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP, MF_DEFAULT
  UINT_PTR id = 0;
  HMENU popup = nullptr;
  std::string text;
};

struct Menu {
  std::vector<MenuItem> items;
  bool is_popup = false;
};

// Runs `action(Menu*)` under the menu lock; the pointer is null for a handle
// that names no menu.
class MenuTable {
 public:
  static MenuTable& Get();
  std::mutex& mutex() { return mutex_; }
  // Called with mutex() held.
  Menu* Find(HMENU handle);
  HMENU Add(bool popup);
  void Destroy(HMENU handle);  // with the pop-ups it holds
  // The item named by position or command (searching pop-ups too).
  struct Found {
    Menu* menu;
    size_t index;
  };
  std::optional<Found> Locate(HMENU handle, UINT item, UINT flags);
  // The menu (bar or pop-up) that directly holds command `id`.
  HMENU HolderOf(HMENU handle, UINT id);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Menu>> menus_;
};

}  // namespace trsm::platform::window
