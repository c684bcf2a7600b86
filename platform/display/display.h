// The display back end seen by the window layer: one drawing surface per
// top-level window, the window's place and state on the screen, and input
// from the user coming back as events.
//
// Every surface is a cairo ARGB32 image surface covering the whole window,
// frame included, in window pixels; painting goes there and Present() makes
// a painted rectangle visible. The headless back end keeps only the surfaces;
// the X11 one also copies them to real windows, so both show the same pixels.
//
// The window layer calls a back end without holding its own lock, and a back
// end calls its EventSink without holding any lock of its own.
#pragma once

#include <platform/window.h>

#include <cairo.h>

#include <memory>
#include <string>

namespace trsm::platform::display {

enum class ShowState { kHidden, kNormal, kMinimized };

// What the user did, in the terms the window layer understands. Points are
// in the top-level window's own pixels (0,0 is its top-left corner).
class EventSink {
 public:
  virtual ~EventSink() = default;
  // WM_MOUSEMOVE, WM_LBUTTONDOWN/UP or WM_RBUTTONDOWN/UP.
  virtual void MouseEvent(HWND top, UINT message, POINT point) = 0;
  // WM_KEYDOWN or WM_KEYUP with a virtual key.
  virtual void KeyEvent(HWND top, UINT message, WPARAM virtual_key) = 0;
  // The user asked to close the window (its close button).
  virtual void CloseRequest(HWND top) = 0;
  // The window got or lost the keyboard focus of the desktop.
  virtual void FocusEvent(HWND top, bool gained) = 0;
  // The user (or the desktop) moved the window; `screen` is its new top-left.
  virtual void Moved(HWND top, POINT screen) = 0;
  // `rect` of the window must be shown again from its surface, which still
  // holds it; presenting is left to the window's own thread, the only one
  // that paints on the surface.
  virtual void Exposed(HWND top, const RECT& rect) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual const char* Name() const = 0;

  // A top-level window's life: created hidden at `screen_rect`.
  virtual void CreateWindow(HWND top, const RECT& screen_rect, const std::string& title, bool topmost) = 0;
  virtual void DestroyWindow(HWND top) = 0;

  // The window's surface (whole window, ARGB32), or null when it has none.
  // Valid on the window's own thread until the window is resized or destroyed.
  virtual cairo_surface_t* Surface(HWND top) = 0;

  // Shows `rect` (window pixels) of the surface on the screen.
  virtual void Present(HWND top, const RECT& rect) = 0;

  // Moves and resizes; a new size gives a new surface holding the old pixels.
  virtual void SetPlace(HWND top, const RECT& screen_rect) = 0;
  virtual void SetTitle(HWND top, const std::string& title) = 0;
  virtual void SetTopmost(HWND top, bool topmost) = 0;
  virtual void SetShowState(HWND top, ShowState state) = 0;
  // Mouse input goes to this window until released (null releases).
  virtual void SetCapture(HWND top) = 0;

  // Screen size in pixels.
  virtual SIZE ScreenSize() = 0;

  // Writes `rect` (window pixels) of the window's surface as a PNG file.
  virtual bool SavePng(HWND top, const RECT& rect, const std::string& path) = 0;
};

// The back end of this process, chosen once: TRSM_DISPLAY=headless or x11
// when set, else x11 when DISPLAY is set and the display opens, else
// headless. Events go to `sink`, which lives as long as the process.
Backend& TheBackend();
void SetEventSink(EventSink* sink);
EventSink* TheEventSink();

std::unique_ptr<Backend> MakeHeadlessBackend();
// Null when the X display cannot be opened.
std::unique_ptr<Backend> MakeX11Backend(const char* display_name);

// The image surfaces both back ends paint into.
cairo_surface_t* NewWindowSurface(int width, int height);
// A copy of `old` on a surface of the new size (new area filled white).
cairo_surface_t* ResizedWindowSurface(cairo_surface_t* old, int width, int height);
bool WriteSurfacePng(cairo_surface_t* surface, const RECT& rect, const std::string& path);

}  // namespace trsm::platform::display
