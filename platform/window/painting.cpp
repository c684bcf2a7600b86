// Painting: invalid regions, WM_PAINT and device contexts on the surfaces of
// the display.
//
// A child window has no surface of its own: it paints on its top-level
// window's surface, with its client area's corner as logical (0, 0) and
// everything clipped to where it can be seen. An invalid region is kept as
// one rectangle per window; invalidating a window also invalidates its
// children under that rectangle, since the parent's background is painted
// over them. What a context drew is shown (presented) when it is released.
#include <platform/error.h>
#include <platform/gdi.h>
#include <platform/window.h>

#include "core/last_error.h"
#include "gdi/surface_dc.h"
#include "window/display_link.h"
#include "window/window_manager.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace trsm::platform::window {
namespace {

RECT Offset(RECT rect, POINT by) {
  OffsetRect(&rect, by.x, by.y);
  return rect;
}

RECT Intersection(const RECT& a, const RECT& b) {
  RECT out;
  IntersectRect(&out, &a, &b);
  return out;
}

// What each window context handed out must do when it is released.
struct WindowContext {
  HWND top;
  RECT shown;  // surface pixels to present
};

struct ContextTable {
  std::mutex mutex;
  std::map<HDC, WindowContext> contexts;
};

ContextTable& Contexts() {
  static ContextTable* table = new ContextTable;
  return *table;
}

// The screen's context (a window of null) measures text and answers device
// capabilities; nothing drawn on it is shown.
HDC NewScreenContext() {
  static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  HDC dc = CreateSurfaceDC(scratch, POINT{0, 0}, RECT{0, 0, 0, 0}, nullptr);
  if (!dc) return nullptr;
  ContextTable& table = Contexts();
  std::lock_guard lock(table.mutex);
  table.contexts[dc] = WindowContext{nullptr, RECT{0, 0, 0, 0}};
  return dc;
}

// A context on the window's surface, clipped to `area` (client coordinates,
// or window coordinates for the whole window) and to what can be seen.
HDC NewWindowContext(HWND handle, const RECT* area, bool client) {
  WindowManager& manager = WindowManager::Get();
  HWND top;
  POINT origin;
  RECT clip;
  {
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, HDC{});
    top = TopLevelOf(manager, handle);
    origin = OriginOnSurface(manager, *window, client);
    clip = VisibleOnSurface(manager, *window, client);
    if (area) clip = Intersection(clip, Offset(*area, origin));
  }
  cairo_surface_t* surface = Screen().Surface(top);
  if (!surface) return FailWith(ERROR_INVALID_WINDOW_HANDLE, HDC{});
  HDC dc = CreateSurfaceDC(surface, origin, clip, handle);
  if (!dc) return nullptr;
  ContextTable& table = Contexts();
  std::lock_guard lock(table.mutex);
  table.contexts[dc] = WindowContext{top, clip};
  return dc;
}

bool ReleaseWindowContext(HDC dc) {
  WindowContext context;
  {
    ContextTable& table = Contexts();
    std::lock_guard lock(table.mutex);
    auto it = table.contexts.find(dc);
    if (it == table.contexts.end()) return false;
    context = it->second;
    table.contexts.erase(it);
  }
  DestroySurfaceDC(dc);
  if (context.top && !IsRectEmpty(&context.shown)) Screen().Present(context.top, context.shown);
  return true;
}

}  // namespace

HWND TopLevelOf(WindowManager& manager, HWND handle) {
  Window* window = manager.Find(handle);
  while (window && window->parent) window = manager.Find(window->parent);
  return window ? window->handle : nullptr;
}

POINT OriginOnSurface(WindowManager& manager, const Window& window, bool client) {
  POINT origin{0, 0};
  if (window.parent) {
    if (Window* parent = manager.Find(window.parent)) origin = OriginOnSurface(manager, *parent, true);
    origin.x += window.rect.left;
    origin.y += window.rect.top;
  }
  if (client) {
    NonClient edges = NonClientOf(window);
    origin.x += edges.left;
    origin.y += edges.top;
  }
  return origin;
}

RECT VisibleOnSurface(WindowManager& manager, const Window& window, bool client) {
  RECT own = client ? ClientRectOf(window)
                    : RECT{0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
  RECT visible = Offset(own, OriginOnSurface(manager, window, client));
  for (Window* parent = window.parent ? manager.Find(window.parent) : nullptr; parent;
       parent = parent->parent ? manager.Find(parent->parent) : nullptr)
    visible = Intersection(visible, Offset(ClientRectOf(*parent), OriginOnSurface(manager, *parent, true)));
  return visible;
}

bool ShownWithAncestors(WindowManager& manager, const Window& window) {
  for (const Window* at = &window; at; at = at->parent ? manager.Find(at->parent) : nullptr)
    if (!(at->style & WS_VISIBLE)) return false;
  return true;
}

void InvalidateTree(WindowManager& manager, Window& window, const RECT* rect, bool erase) {
  RECT client = ClientRectOf(window);
  RECT area = rect ? Intersection(*rect, client) : client;
  if (IsRectEmpty(&area)) return;
  if (window.needs_paint) {
    UnionRect(&window.invalid, &window.invalid, &area);
    // The background is erased over the whole merged rectangle, so every
    // child under it must paint again, not only those under the new part.
    area = window.invalid;
  } else {
    window.invalid = area;
  }
  window.needs_paint = true;
  window.erase = window.erase || erase;
  for (HWND handle : window.children) {
    Window* child = manager.Find(handle);
    if (!child || !(child->style & WS_VISIBLE)) continue;
    RECT covered = Intersection(area, child->rect);
    if (IsRectEmpty(&covered)) continue;
    // The child's part of the area, in its own client coordinates.
    NonClient edges = NonClientOf(*child);
    if (edges.left || edges.top || edges.right || edges.bottom) child->frame_needs_paint = true;
    RECT under = Offset(covered, POINT{-child->rect.left - edges.left, -child->rect.top - edges.top});
    InvalidateTree(manager, *child, &under, erase);
  }
  if (auto queue = manager.ExistingQueue(window.thread_id)) Wake(*queue);
}

void InvalidateUnder(WindowManager& manager, const Window& child) {
  if (!child.parent) return;
  if (Window* parent = manager.Find(child.parent)) InvalidateTree(manager, *parent, &child.rect, true);
}

}  // namespace trsm::platform::window

using namespace trsm::platform;
using namespace trsm::platform::window;

extern "C" BOOL WINAPI InvalidateRect(HWND handle, LPCRECT rect, BOOL erase) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  InvalidateTree(manager, *window, rect, erase != FALSE);
  return TRUE;
}

// The invalid region is one rectangle: validating a part of it keeps it
// whole unless the part covers it.
extern "C" BOOL WINAPI ValidateRect(HWND handle, LPCRECT rect) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  if (!rect || (rect->left <= window->invalid.left && rect->top <= window->invalid.top &&
                rect->right >= window->invalid.right && rect->bottom >= window->invalid.bottom)) {
    window->needs_paint = false;
    window->erase = false;
  }
  return TRUE;
}

extern "C" BOOL WINAPI GetUpdateRect(HWND handle, LPRECT rect, BOOL) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window || !window->needs_paint) {
    if (rect) *rect = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (rect) *rect = window->invalid;
  return TRUE;
}

extern "C" BOOL WINAPI UpdateWindow(HWND handle) {
  bool paint;
  std::vector<HWND> children;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    paint = window->needs_paint && ShownWithAncestors(manager, *window);
    children = window->children;
  }
  if (paint) SendMessageA(handle, WM_PAINT, 0, 0);
  // Children after their parent, which painted its background under them.
  for (HWND child : children) UpdateWindow(child);
  return TRUE;
}

extern "C" BOOL WINAPI RedrawWindow(HWND handle, LPCRECT rect, HANDLE, UINT flags) {
  if ((flags & RDW_INVALIDATE) && !InvalidateRect(handle, rect, (flags & RDW_ERASE) ? TRUE : FALSE)) return FALSE;
  if (flags & RDW_VALIDATE) ValidateRect(handle, rect);
  if (flags & RDW_UPDATENOW) UpdateWindow(handle);
  return TRUE;
}

// The frame first (WM_NCPAINT), then the background (WM_ERASEBKGND), both
// limited to what needs painting; the context then paints the invalid part.
extern "C" HDC WINAPI BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
  bool erase, frame;
  RECT invalid;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window || !paint) return FailWith(ERROR_INVALID_WINDOW_HANDLE, HDC{});
    invalid = window->needs_paint ? window->invalid : RECT{0, 0, 0, 0};
    erase = window->erase;
    frame = window->frame_needs_paint;
    window->needs_paint = false;
    window->erase = false;
    window->frame_needs_paint = false;
  }
  if (frame) SendMessageA(handle, WM_NCPAINT, 1, 0);
  *paint = PAINTSTRUCT{};
  paint->rcPaint = invalid;
  paint->hdc = NewWindowContext(handle, &invalid, true);
  if (!paint->hdc) return nullptr;
  paint->fErase = erase && !SendMessageA(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0);
  return paint->hdc;
}

extern "C" BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint && paint->hdc) ReleaseWindowContext(paint->hdc);
  return TRUE;
}

extern "C" HDC WINAPI GetDC(HWND handle) { return handle ? NewWindowContext(handle, nullptr, true) : NewScreenContext(); }

extern "C" HDC WINAPI GetWindowDC(HWND handle) { return NewWindowContext(handle, nullptr, false); }

extern "C" int WINAPI ReleaseDC(HWND, HDC dc) { return ReleaseWindowContext(dc) ? 1 : 0; }
