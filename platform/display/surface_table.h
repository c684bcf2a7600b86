// The surfaces of the top-level windows, keyed by window; both back ends keep
// their windows' pixels here.
#pragma once

#include "display/display.h"

#include <map>
#include <mutex>

namespace trsm::platform::display {

class SurfaceTable {
 public:
  ~SurfaceTable() {
    for (auto& [top, surface] : surfaces_) cairo_surface_destroy(surface);
  }

  void Add(HWND top, int width, int height) {
    std::lock_guard lock(mutex_);
    if (auto it = surfaces_.find(top); it != surfaces_.end()) cairo_surface_destroy(it->second);
    surfaces_[top] = NewWindowSurface(width, height);
  }

  void Remove(HWND top) {
    std::lock_guard lock(mutex_);
    if (auto it = surfaces_.find(top); it != surfaces_.end()) {
      cairo_surface_destroy(it->second);
      surfaces_.erase(it);
    }
  }

  cairo_surface_t* Find(HWND top) {
    std::lock_guard lock(mutex_);
    auto it = surfaces_.find(top);
    return it == surfaces_.end() ? nullptr : it->second;
  }

  // A new surface when the size changed, keeping what was painted.
  void Resize(HWND top, int width, int height) {
    std::lock_guard lock(mutex_);
    auto it = surfaces_.find(top);
    if (it == surfaces_.end()) return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (cairo_image_surface_get_width(it->second) == width && cairo_image_surface_get_height(it->second) == height)
      return;
    cairo_surface_t* resized = ResizedWindowSurface(it->second, width, height);
    cairo_surface_destroy(it->second);
    it->second = resized;
  }

  // Runs `action` on the surface with the table locked, so that a resize on
  // another thread cannot free it meanwhile.
  template <typename Action>
  bool With(HWND top, Action action) {
    std::lock_guard lock(mutex_);
    auto it = surfaces_.find(top);
    if (it == surfaces_.end()) return false;
    action(it->second);
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<HWND, cairo_surface_t*> surfaces_;
};

}  // namespace trsm::platform::display
