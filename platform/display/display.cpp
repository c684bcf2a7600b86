// Choosing the back end of the process, and the image surfaces both use.
#include "display/display.h"

#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace trsm::platform::display {
namespace {

std::unique_ptr<Backend> ChooseBackend() {
  const char* wanted = std::getenv("TRSM_DISPLAY");
  const char* x_display = std::getenv("DISPLAY");
  // TRSM_DISPLAY=headless overrides everything. TRSM_DISPLAY=x11, or any non-empty DISPLAY, tries
  // X11 first.
  if (wanted && std::strcmp(wanted, "headless") == 0) return MakeHeadlessBackend();
  bool want_x = (wanted && std::strcmp(wanted, "x11") == 0) || (x_display && *x_display);
  if (want_x) {
    // When MakeX11Backend returns null, the choice falls through to headless.
    if (auto x11 = MakeX11Backend(x_display)) return x11;
  }
  return MakeHeadlessBackend();
}

std::atomic<EventSink*>& Sink() {
  // Starts null and is shared by every thread. Because it is atomic, SetEventSink and TheEventSink
  // can run on different threads without a lock.
  static std::atomic<EventSink*> sink{nullptr};
  return sink;
}

}  // namespace

Backend& TheBackend() {
  // Made once and kept until exit: windows of other threads may still use it.
  static Backend* backend = ChooseBackend().release();
  return *backend;
}

void SetEventSink(EventSink* sink) { Sink().store(sink); }
EventSink* TheEventSink() { return Sink().load(); }

cairo_surface_t* NewWindowSurface(int width, int height) {
  // Sizes below 1 are raised to 1, so a 0×0 request yields a 1×1 surface, painted white.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return surface;
}

cairo_surface_t* ResizedWindowSurface(cairo_surface_t* old, int width, int height) {
  cairo_surface_t* surface = NewWindowSurface(width, height);
  if (old) {
    cairo_t* cr = cairo_create(surface);
    // The old contents are drawn at the origin: growing leaves the new area white, and shrinking
    // crops the right and bottom. `old` is not destroyed here.
    cairo_set_source_surface(cr, old, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  return surface;
}

// The rectangle is clipped to the surface; an empty result writes nothing.
bool WriteSurfacePng(cairo_surface_t* surface, const RECT& rect, const std::string& path) {
  if (!surface) return false;
  // Flushing first makes pending drawing visible before the pixels are read.
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  // Example: rect {-5, 2, 50, 10} on a 20×8 surface clips to {0, 2, 20, 8}, giving a 20×6 PNG.
  RECT area{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, width),
            std::min<LONG>(rect.bottom, height)};
  if (area.right <= area.left || area.bottom <= area.top) return false;
  cairo_surface_t* part =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.right - area.left, area.bottom - area.top);
  cairo_t* cr = cairo_create(part);
  // The offset puts the area at the part's origin. SOURCE copies the pixels with their alpha
  // instead of blending them.
  cairo_set_source_surface(cr, surface, -area.left, -area.top);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // A failed write returns false, and the part is freed either way.
  bool written = cairo_surface_write_to_png(part, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(part);
  return written;
}

}  // namespace trsm::platform::display
