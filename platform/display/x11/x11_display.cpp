// The X11 back end: each top-level window is a real X window showing its
// surface, which stays the place where everything is painted (so the screen
// and a headless snapshot hold the same pixels).
//
// One thread per process waits on the X connection (and on a wake-up
// descriptor) with poll(), turns X events into calls of the event sink and
// sleeps again: nothing polls while the user does nothing. Xlib runs in its
// thread-safe mode, so window threads present and move windows meanwhile; a
// call of theirs that read events off the connection wakes the thread.
#include "display/display.h"
#include "display/surface_table.h"
#include "display/x11/x11_keys.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <iconv.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace trsm::platform::display {
namespace {

// Titles are in the system code page; the desktop wants UTF-8.
std::string Utf8FromCodePage(const std::string& text) {
  iconv_t converter = iconv_open("UTF-8", "CP1252");
  if (converter == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 4 + 1, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  while (in_left > 0 && iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) {
    // A byte the code page leaves undefined becomes a question mark.
    ++in_ptr;
    --in_left;
    if (out_left == 0) break;
    *out_ptr++ = '?';
    --out_left;
  }
  iconv_close(converter);
  out.resize(out.size() - out_left);
  return out;
}

struct XWindowState {
  Window window = 0;
  cairo_surface_t* target = nullptr;  // the X window as a cairo surface
  RECT rect{};
  bool mapped = false;
  bool topmost = false;
};

class X11Backend final : public Backend {
 public:
  explicit X11Backend(Display* display) : display_(display) {
    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);
    screen_size_ = SIZE{DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
    wm_protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    wm_delete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    net_wm_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
    net_wm_state_ = XInternAtom(display_, "_NET_WM_STATE", False);
    net_wm_state_above_ = XInternAtom(display_, "_NET_WM_STATE_ABOVE", False);
    utf8_string_ = XInternAtom(display_, "UTF8_STRING", False);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    XSetIOErrorExitHandler(display_, &X11Backend::ConnectionLost, this);
    std::thread([this] { Pump(); }).detach();  // lives as long as the process
  }

  const char* Name() const override { return "x11"; }

  // Losing the X server (it ended, or the session did) leaves the windows
  // and their surfaces working without a screen, as headless; it is said
  // once on standard error instead of ending the process.
  static void ConnectionLost(Display*, void* backend) {
    auto* self = static_cast<X11Backend*>(backend);
    if (!self->lost_.exchange(true)) std::fputs("display: connection to the X server lost\n", stderr);
  }

  void CreateWindow(HWND top, const RECT& rect, const std::string& title, bool topmost) override {
    int width = std::max<int>(rect.right - rect.left, 1), height = std::max<int>(rect.bottom - rect.top, 1);
    surfaces_.Add(top, width, height);
    if (lost_) return;
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;  // the surface paints every pixel
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
    Window window = XCreateWindow(display_, root_, rect.left, rect.top, width, height, 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWBackPixmap | CWBitGravity | CWEventMask,
                                  &attributes);
    XSetWMProtocols(display_, window, &wm_delete_, 1);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = rect.left;
    hints.y = rect.top;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display_, window, &hints);
    XWindowState state;
    state.window = window;
    state.target = cairo_xlib_surface_create(display_, window, DefaultVisual(display_, screen_), width, height);
    state.rect = rect;
    {
      std::lock_guard lock(mutex_);
      windows_[top] = state;
      handles_[window] = top;
    }
    StoreTitle(window, title);
    if (topmost) SetTopmost(top, true);
    Flush();
  }

  void DestroyWindow(HWND top) override {
    XWindowState state;
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(top);
      if (it == windows_.end()) return;
      state = it->second;
      handles_.erase(state.window);
      windows_.erase(it);
      if (capture_ == top) capture_ = nullptr;
    }
    cairo_surface_destroy(state.target);
    if (!lost_) XDestroyWindow(display_, state.window);
    surfaces_.Remove(top);
    Flush();
  }

  cairo_surface_t* Surface(HWND top) override { return surfaces_.Find(top); }

  void Present(HWND top, const RECT& rect) override {
    cairo_surface_t* target = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(top);
      if (it == windows_.end() || !it->second.mapped || lost_) return;
      target = cairo_surface_reference(it->second.target);
    }
    surfaces_.With(top, [&](cairo_surface_t* surface) {
      cairo_surface_flush(surface);
      cairo_t* cr = cairo_create(target);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(cr, surface, 0, 0);
      cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
      cairo_fill(cr);
      cairo_destroy(cr);
      cairo_surface_flush(target);
    });
    cairo_surface_destroy(target);
    Flush();
  }

  void SetPlace(HWND top, const RECT& rect) override {
    int width = std::max<int>(rect.right - rect.left, 1), height = std::max<int>(rect.bottom - rect.top, 1);
    Window window;
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(top);
      if (it == windows_.end()) return;
      it->second.rect = rect;
      window = it->second.window;
      cairo_xlib_surface_set_size(it->second.target, width, height);
    }
    surfaces_.Resize(top, width, height);
    if (lost_) return;
    XMoveResizeWindow(display_, window, rect.left, rect.top, width, height);
    Flush();
  }

  void SetTitle(HWND top, const std::string& title) override {
    if (lost_) return;
    if (Window window = WindowOf(top)) {
      StoreTitle(window, title);
      Flush();
    }
  }

  // Kept as a window property for the window manager to read when the window
  // is mapped, and asked of it at once when the window is already shown.
  void SetTopmost(HWND top, bool topmost) override {
    Window window;
    bool mapped;
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(top);
      if (it == windows_.end()) return;
      it->second.topmost = topmost;
      window = it->second.window;
      mapped = it->second.mapped;
    }
    if (lost_) return;
    if (topmost) {
      XChangeProperty(display_, window, net_wm_state_, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&net_wm_state_above_), 1);
    } else {
      XDeleteProperty(display_, window, net_wm_state_);
    }
    if (mapped) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = net_wm_state_;
      event.xclient.format = 32;
      event.xclient.data.l[0] = topmost ? 1 : 0;  // add or remove
      event.xclient.data.l[1] = static_cast<long>(net_wm_state_above_);
      event.xclient.data.l[3] = 1;  // from a normal application
      XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    Flush();
  }

  void SetShowState(HWND top, ShowState show) override {
    Window window;
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(top);
      if (it == windows_.end()) return;
      window = it->second.window;
      it->second.mapped = show == ShowState::kNormal;
    }
    if (lost_) return;
    switch (show) {
      case ShowState::kNormal: XMapRaised(display_, window); break;
      case ShowState::kMinimized:
        XMapWindow(display_, window);
        XIconifyWindow(display_, window, screen_);
        break;
      case ShowState::kHidden: XWithdrawWindow(display_, window, screen_); break;
    }
    Flush();
  }

  void SetCapture(HWND top) override {
    Window window = top ? WindowOf(top) : 0;
    {
      std::lock_guard lock(mutex_);
      capture_ = window ? top : nullptr;
    }
    if (lost_) return;
    if (window) {
      XGrabPointer(display_, window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime);
    } else {
      XUngrabPointer(display_, CurrentTime);
    }
    Flush();
  }

  SIZE ScreenSize() override { return screen_size_; }

  bool SavePng(HWND top, const RECT& rect, const std::string& path) override {
    bool written = false;
    surfaces_.With(top, [&](cairo_surface_t* surface) { written = WriteSurfacePng(surface, rect, path); });
    return written;
  }

 private:
  Window WindowOf(HWND top) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(top);
    return it == windows_.end() ? 0 : it->second.window;
  }

  HWND HandleOf(Window window) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(window);
    return it == handles_.end() ? nullptr : it->second;
  }

  void StoreTitle(Window window, const std::string& title) {
    XStoreName(display_, window, title.c_str());
    std::string utf8 = Utf8FromCodePage(title);
    XChangeProperty(display_, window, net_wm_name_, utf8_string_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  }

  // Sends what was asked. A reply this thread waited for may have brought
  // events along, read off the connection already: the event thread would
  // not see the connection become readable for them, so wake it.
  void Flush() {
    XFlush(display_);
    if (XEventsQueued(display_, QueuedAfterReading) > 0) {
      uint64_t one = 1;
      ignore_result(::write(wake_fd_, &one, sizeof one));
    }
  }

  static void ignore_result(ssize_t) {}

  // Sleeps only after a pass found nothing: handling events may itself read
  // more off the connection (a round trip), and those would not wake poll().
  void Pump() {
    pollfd waits[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    bool idle = false;
    for (;;) {
      if (idle) {
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
        if (waits[1].revents & POLLIN) {
          uint64_t count;
          ignore_result(::read(wake_fd_, &count, sizeof count));
        }
      }
      std::vector<XEvent> events;
      XLockDisplay(display_);
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        events.push_back(event);
      }
      XUnlockDisplay(display_);
      if (lost_) return;
      idle = events.empty();
      // The sink takes the window layer's lock; no lock of ours is held here.
      for (XEvent& event : events) Handle(event);
    }
  }

  void Handle(XEvent& event) {
    EventSink* sink = TheEventSink();
    HWND top = HandleOf(event.xany.window);
    if (!sink || !top) return;
    switch (event.type) {
      case Expose: {
        RECT rect{event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                  event.xexpose.y + event.xexpose.height};
        sink->Exposed(top, rect);
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        bool down = event.type == ButtonPress;
        UINT message = 0;
        if (event.xbutton.button == Button1) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (event.xbutton.button == Button3) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        if (message) sink->MouseEvent(top, message, POINT{event.xbutton.x, event.xbutton.y});
        break;
      }
      case MotionNotify:
        sink->MouseEvent(top, WM_MOUSEMOVE, POINT{event.xmotion.x, event.xmotion.y});
        break;
      case KeyPress:
      case KeyRelease: {
        KeySym keysym = XLookupKeysym(&event.xkey, 0);
        if (WPARAM key = VirtualKeyOf(keysym))
          sink->KeyEvent(top, event.type == KeyPress ? WM_KEYDOWN : WM_KEYUP, key);
        break;
      }
      case FocusIn:
      case FocusOut: sink->FocusEvent(top, event.type == FocusIn); break;
      case ConfigureNotify: Configured(top, event.xconfigure); break;
      case MapNotify:
      case UnmapNotify: {
        std::lock_guard lock(mutex_);
        if (auto it = windows_.find(top); it != windows_.end()) it->second.mapped = event.type == MapNotify;
        break;
      }
      case ClientMessage:
        if (event.xclient.message_type == wm_protocols_ &&
            static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_)
          sink->CloseRequest(top);
        break;
      default: break;
    }
  }

  // A window manager that frames the window reports its place in the frame;
  // where it is on the screen is asked of the server.
  void Configured(HWND top, const XConfigureEvent& configure) {
    int x = configure.x, y = configure.y;
    if (!configure.send_event) {
      Window child;
      XTranslateCoordinates(display_, configure.window, root_, 0, 0, &x, &y, &child);
    }
    bool moved = false;
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(top);
      if (it == windows_.end()) return;
      RECT& rect = it->second.rect;
      moved = rect.left != x || rect.top != y;
      rect = RECT{x, y, x + rect.right - rect.left, y + rect.bottom - rect.top};
    }
    if (moved) TheEventSink()->Moved(top, POINT{x, y});
  }

  Display* display_;
  int screen_;
  Window root_;
  SIZE screen_size_;
  Atom wm_protocols_, wm_delete_, net_wm_name_, net_wm_state_, net_wm_state_above_, utf8_string_;
  int wake_fd_;
  std::atomic<bool> lost_{false};
  std::mutex mutex_;
  std::map<HWND, XWindowState> windows_;
  std::map<Window, HWND> handles_;
  HWND capture_ = nullptr;
  SurfaceTable surfaces_;
};

}  // namespace

std::unique_ptr<Backend> MakeX11Backend(const char* display_name) {
  XInitThreads();
  // Xlib's own handler ends the process; ours returns so that the
  // connection's exit handler (ConnectionLost) decides.
  XSetIOErrorHandler([](Display*) { return 0; });
  Display* display = XOpenDisplay(display_name);
  if (!display) return nullptr;
  return std::make_unique<X11Backend>(display);
}

}  // namespace trsm::platform::display
