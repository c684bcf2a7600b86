// Device contexts: memory contexts over bitmaps, contexts over a window's
// surface, their saved states, clipping, origin and colour settings.
#include <platform/error.h>

#include "core/last_error.h"
#include "gdi/gdi_internal.h"
#include "gdi/surface_dc.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace trsm::platform::gdi {
namespace {

// Owns every device context, keyed by its handle value. Each new context takes next_value, which
// then grows by 4, so a freed handle's value is not handed out again.
struct DcTable {
  std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>> contexts;
  uintptr_t next_value = 0x0D000000;
};

// Takes no lock itself. Every caller shown holds GdiLock, because the map is not synchronised. The
// table is never freed, so it outlives static destructors at exit.
DcTable& Contexts() {
  static DcTable* table = new DcTable;  // lives until exit: handles may be used from any thread
  return *table;
}

// The 1 x 1 monochrome bitmap a memory context starts with.
ObjectRef DefaultBitmap() {
  // Made once, on first use. It is marked permanent so that SelectObject lets it into any number
  // of memory contexts and DeleteObject leaves it alone. It is inserted into the object table so
  // HandleOf can name it when SelectObject returns it as the previous bitmap.
  static ObjectRef* bitmap = [] {
    ObjectRef object = NewBitmap(1, 1, true);
    object->permanent = true;
    InsertObject(object);
    return new ObjectRef(object);
  }();
  return *bitmap;
}

// Stock pen, brush and font for a fresh context. Colours, modes, position, viewport and clip keep
// the DcState defaults: black text, white background, opaque, no user clip.
DcState DefaultState() {
  DcState state;
  state.pen = StockObject(BLACK_PEN);
  state.brush = StockObject(WHITE_BRUSH);
  state.font = StockObject(SYSTEM_FONT);
  return state;
}

// Takes ownership of the context and returns its key as the handle. For example, the first call
// answers 0x0D000000 and the next 0x0D000004.
HDC AddContext(std::unique_ptr<DeviceContext> context) {
  DcTable& table = Contexts();
  uintptr_t value = table.next_value;
  table.next_value += 4;
  table.contexts.emplace(value, std::move(context));
  return reinterpret_cast<HDC>(value);
}

// Lets `state`'s bitmap go into other contexts, unless it has gone into one
// already (a saved state may name a bitmap that was replaced since).
void ReleaseBitmap(DcState& state, HDC holder) {
  // Permanent bitmaps never record a holder, so they are skipped.
  if (state.bitmap && !state.bitmap->permanent && state.bitmap->bitmap->selected_into == holder)
    state.bitmap->bitmap->selected_into = nullptr;
}

// An unknown handle is ignored without setting an error. Only the current state's bitmap is
// released here, so DeleteDC releases the saved states' bitmaps before calling this. Erasing the
// entry destroys the context and drops its references to pen, brush, font and bitmap.
void RemoveContext(HDC handle) {
  DcTable& table = Contexts();
  auto found = table.contexts.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.contexts.end()) return;
  ReleaseBitmap(found->second->state, handle);
  table.contexts.erase(found);
}

// Shared body of the colour and mode setters. It stores `value` in the named DcState field and
// returns the old one, or `failure` when FindDc rejects the handle.
template <class Value>
Value Exchange(HDC handle, Value DcState::*member, Value value, Value failure) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return failure;
  return std::exchange(dc->state.*member, value);
}

// Shared body of the getters. It returns `failure` for an unknown handle.
template <class Value>
Value Read(HDC handle, Value DcState::*member, Value failure) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  return dc ? dc->state.*member : failure;
}

}  // namespace

// Memory contexts draw onto whichever bitmap is selected, so selecting another bitmap redirects
// all later drawing. This relies on state.bitmap never being null for a memory context;
// CreateCompatibleDC starts it with the default bitmap.
cairo_surface_t* DeviceContext::surface() const { return memory ? state.bitmap->bitmap->surface : window_surface; }

bool DeviceContext::monochrome() const { return memory && state.bitmap->bitmap->monochrome; }

// Memory contexts are bounded by the bitmap size, surface contexts by base_clip, and either is cut
// by the user clip. For example, a 100 x 50 bitmap with user clip {80, 40, 200, 200} gives {80,
// 40, 100, 50}.
RECT DeviceContext::Clip() const {
  RECT clip = memory ? RECT{0, 0, state.bitmap->bitmap->width, state.bitmap->bitmap->height} : base_clip;
  return state.user_clip ? Intersect(clip, *state.user_clip) : clip;
}

// Adds the surface placement (origin, which is non-zero only for surface contexts) and the
// viewport origin. For example, origin (10, 20) and viewport (5, 0) map logical (1, 1) to device
// (16, 21).
POINT DeviceContext::ToDevice(int x, int y) const {
  return POINT{x + origin.x + state.viewport.x, y + origin.y + state.viewport.y};
}

RECT DeviceContext::ToDevice(const RECT& logical) const {
  POINT shift = ToDevice(0, 0);
  return RECT{logical.left + shift.x, logical.top + shift.y, logical.right + shift.x, logical.bottom + shift.y};
}

// Returns null and sets ERROR_INVALID_HANDLE through FailWith when the handle is not in the table.
DeviceContext* FindDc(HDC handle) {
  DcTable& table = Contexts();
  auto found = table.contexts.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.contexts.end()) return FailWith(ERROR_INVALID_HANDLE, static_cast<DeviceContext*>(nullptr));
  return found->second.get();
}

// Disjoint rectangles collapse to all zeros rather than an inverted box. For example, {0,0,10,10}
// and {20,20,30,30} first give {20,20,10,10}, which is empty, so the result is {0,0,0,0}.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (IsEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

// COLORREF channel bytes are scaled to cairo's 0..1 range.
void SetSourceColour(cairo_t* cr, COLORREF colour) {
  cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
}

// Returns null for a missing or failed surface.
CairoPtr DrawingContext(const DeviceContext& dc) {
  cairo_surface_t* surface = dc.surface();
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  CairoPtr cr(cairo_create(surface));
  RECT clip = dc.Clip();
  // The clip is set before the translation, so it stays in device pixels while later drawing uses
  // logical coordinates. Translating first would shift the clip by the origin as well.
  cairo_rectangle(cr.get(), clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  cairo_clip(cr.get());
  POINT shift = dc.ToDevice(0, 0);
  cairo_translate(cr.get(), shift.x, shift.y);
  // Antialiasing off keeps shape edges on whole pixels, with no blended grey.
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
  return cr;
}

// A null surface or empty area leaves the window unmapped, so ok() is false. at() reads 32-bit
// pixels, which is why any other image format is unmapped at once and refused.
PixelWindow::PixelWindow(cairo_surface_t* surface, const RECT& area) : surface_(surface), area_(area) {
  if (!surface || IsEmpty(area)) return;
  cairo_rectangle_int_t extents{area.left, area.top, area.right - area.left, area.bottom - area.top};
  cairo_surface_t* image = cairo_surface_map_to_image(surface, &extents);
  cairo_format_t format = cairo_image_surface_get_format(image);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
      (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
    cairo_surface_unmap_image(surface, image);
    return;
  }
  image_ = image;
  data_ = cairo_image_surface_get_data(image);
  stride_ = cairo_image_surface_get_stride(image);
}

// The image is marked dirty before it is unmapped, so the pixels written through at() are copied
// back into the surface.
PixelWindow::~PixelWindow() {
  if (!image_) return;
  cairo_surface_mark_dirty(image_);
  cairo_surface_unmap_image(surface_, image_);
}

// The caller must hold GdiLock. For image surfaces the clip is clamped to the surface size; for
// example, clip {-5, 0, 800, 600} on a 640 x 480 image becomes {0, 0, 640, 480}. Other surface
// types keep the clip as given.
HDC CreateSurfaceDCLocked(cairo_surface_t* surface, POINT origin, const RECT& clip, HWND window) {
  auto context = std::make_unique<DeviceContext>();
  context->window = window;
  context->window_surface = surface;
  context->origin = origin;
  RECT bounds = clip;
  if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
    bounds =
        Intersect(clip, RECT{0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)});
  context->base_clip = bounds;
  context->state = DefaultState();
  return AddContext(std::move(context));
}

}  // namespace trsm::platform::gdi

namespace trsm::platform {

HDC CreateSurfaceDC(cairo_surface_t* surface, POINT origin, const RECT& clip, HWND window) {
  std::lock_guard lock(gdi::GdiLock());
  return gdi::CreateSurfaceDCLocked(surface, origin, clip, window);
}

// Memory contexts are left alone here; they go through DeleteDC. The flush pushes pending drawing
// to the surface before the context is dropped.
void DestroySurfaceDC(HDC dc) {
  std::lock_guard lock(gdi::GdiLock());
  gdi::DeviceContext* context = gdi::FindDc(dc);
  if (!context || context->memory) return;
  if (context->window_surface) cairo_surface_flush(context->window_surface);
  gdi::RemoveContext(dc);
}

}  // namespace trsm::platform

using namespace trsm::platform;
using namespace trsm::platform::gdi;

// `source` is only checked for validity; a null source is allowed. An unknown non-null handle
// returns null with FindDc's error. The new context does not depend on the source: it is always a
// memory context holding the 1 x 1 monochrome bitmap.
extern "C" HDC WINAPI CreateCompatibleDC(HDC source) {
  std::lock_guard lock(GdiLock());
  if (source && !FindDc(source)) return nullptr;
  auto context = std::make_unique<DeviceContext>();
  context->memory = true;
  context->state = DefaultState();
  context->state.bitmap = DefaultBitmap();
  return AddContext(std::move(context));
}

// Only memory contexts can be deleted this way; a surface context fails with ERROR_INVALID_HANDLE.
// Bitmaps named only by saved states are released first, since RemoveContext frees only the
// current one. Without this, DeleteObject would keep refusing such a bitmap with ERROR_BUSY.
extern "C" BOOL WINAPI DeleteDC(HDC handle) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  if (!dc->memory) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  for (DcState& state : dc->saved) ReleaseBitmap(state, handle);
  RemoveContext(handle);
  return TRUE;
}

extern "C" int WINAPI SaveDC(HDC handle) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return 0;
  // The copied state shares its object references with the live state. The returned depth is
  // 1-based, so the first save answers 1.
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

extern "C" BOOL WINAPI RestoreDC(HDC handle, int saved) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  int depth = static_cast<int>(dc->saved.size());
  // A negative value counts back from the newest save. With depth 3, -1 targets 3 and -3 targets
  // 1; 0 or anything outside 1..depth fails.
  int target = saved < 0 ? depth + saved + 1 : saved;
  if (saved == 0 || target < 1 || target > depth) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  DcState restored = dc->saved[target - 1];
  // The bitmap of the restored state may have gone into another context
  // since; then the context keeps its current one.
  if (dc->memory && restored.bitmap != dc->state.bitmap) {
    Bitmap& bitmap = *restored.bitmap->bitmap;
    // The restored bitmap is taken only when it is permanent, free, or already held by this
    // context.
    if (!restored.bitmap->permanent && bitmap.selected_into && bitmap.selected_into != handle) {
      restored.bitmap = dc->state.bitmap;
    } else {
      // The current bitmap is released before the restored one is claimed.
      ReleaseBitmap(dc->state, handle);
      if (!restored.bitmap->permanent) bitmap.selected_into = handle;
    }
  }
  dc->state = std::move(restored);
  // The target state and every newer save are discarded.
  dc->saved.resize(target - 1);
  return TRUE;
}

// Memory contexts never set a window, so they answer null.
extern "C" HWND WINAPI WindowFromDC(HDC handle) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  return dc ? dc->window : nullptr;
}

extern "C" int WINAPI GetDeviceCaps(HDC handle, int index) {
  // The screen's size comes from the window layer, asked before taking the
  // drawing lock so that the two locks are never held the other way round.
  const int screen_width = GetSystemMetrics(SM_CXSCREEN), screen_height = GetSystemMetrics(SM_CYSCREEN);
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return 0;
  constexpr int kDotsPerInch = 96;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return kDotsPerInch;
    case HORZRES:
      return screen_width;
    case VERTRES:
      return screen_height;
    case HORZSIZE:
      // The screen width in pixels is converted to millimetres at 96 dpi. For example, 1024 pixels
      // gives 1024 * 254 / 960 = 270 after integer division.
      return screen_width * 254 / (kDotsPerInch * 10);
    case VERTSIZE:
      return screen_height * 254 / (kDotsPerInch * 10);
    case BITSPIXEL:
      // Surface contexts always report 32, since monochrome() is false for them.
      return dc->monochrome() ? 1 : 32;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT;
    default:
      return 0;
  }
}

extern "C" int WINAPI IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return 0;
  // The user clip is stored in device pixels, so a later viewport change does not move it. Each
  // call can only shrink it.
  RECT area = dc->ToDevice(RECT{left, top, right, bottom});
  dc->state.user_clip = dc->state.user_clip ? Intersect(*dc->state.user_clip, area) : area;
  // Returns 1 when the resulting clip is empty and 2 otherwise.
  return IsEmpty(dc->Clip()) ? 1 : 2;
}

extern "C" int WINAPI GetClipBox(HDC handle, LPRECT rect) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc || !rect) return 0;
  RECT clip = dc->Clip();
  POINT shift = dc->ToDevice(0, 0);
  *rect = IsEmpty(clip) ? RECT{0, 0, 0, 0}
                        : RECT{clip.left - shift.x, clip.top - shift.y, clip.right - shift.x, clip.bottom - shift.y};
  return IsEmpty(clip) ? 1 : 2;
}

extern "C" BOOL WINAPI SetViewportOrgEx(HDC handle, int x, int y, LPPOINT previous) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.viewport;
  // The viewport is part of DcState, so SaveDC and RestoreDC carry it. It moves later drawing but
  // not an existing user clip.
  dc->state.viewport = POINT{x, y};
  return TRUE;
}

extern "C" BOOL WINAPI OffsetViewportOrgEx(HDC handle, int dx, int dy, LPPOINT previous) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.viewport;
  dc->state.viewport.x += dx;
  dc->state.viewport.y += dy;
  return TRUE;
}

extern "C" BOOL WINAPI GetViewportOrgEx(HDC handle, LPPOINT origin) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc || !origin) return FALSE;
  *origin = dc->state.viewport;
  return TRUE;
}

extern "C" COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour) {
  // Only the low 24 bits are kept. An unknown handle answers CLR_INVALID.
  return Exchange(dc, &DcState::text_colour, colour & 0xFFFFFFu, CLR_INVALID);
}
extern "C" COLORREF WINAPI GetTextColor(HDC dc) { return Read(dc, &DcState::text_colour, CLR_INVALID); }
extern "C" COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour) {
  return Exchange(dc, &DcState::bk_colour, colour & 0xFFFFFFu, CLR_INVALID);
}
extern "C" COLORREF WINAPI GetBkColor(HDC dc) { return Read(dc, &DcState::bk_colour, CLR_INVALID); }

extern "C" int WINAPI SetBkMode(HDC dc, int mode) {
  // The mode is checked before the handle, so a bad mode fails with ERROR_INVALID_PARAMETER
  // whatever the handle is.
  if (mode != TRANSPARENT && mode != OPAQUE) return FailWith(ERROR_INVALID_PARAMETER, 0);
  return Exchange(dc, &DcState::bk_mode, mode, 0);
}
extern "C" int WINAPI GetBkMode(HDC dc) { return Read(dc, &DcState::bk_mode, 0); }

extern "C" int WINAPI SetStretchBltMode(HDC dc, int mode) {
  // Accepts the inclusive range BLACKONWHITE..HALFTONE.
  if (mode < BLACKONWHITE || mode > HALFTONE) return FailWith(ERROR_INVALID_PARAMETER, 0);
  return Exchange(dc, &DcState::stretch_mode, mode, 0);
}
extern "C" int WINAPI GetStretchBltMode(HDC dc) { return Read(dc, &DcState::stretch_mode, 0); }
