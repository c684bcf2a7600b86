// Drawing inside the platform: the objects behind pen, brush, font and bitmap
// handles, the device contexts, and pixel access to a context's surface.
//
// Every drawing call holds one process-wide lock (GdiLock) for its whole run:
// contexts are usually used by one thread, but objects, the font system and
// the surfaces they share are not safe to touch from two threads at once.
#pragma once

#include <platform/gdi.h>

#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trsm::platform {
struct Picture;
}

namespace trsm::platform::gdi {

std::recursive_mutex& GdiLock();

// --- colours ---
// Surface pixels are 0xAARRGGBB (alpha always 0xFF); COLORREF is 0x00BBGGRR.
inline uint32_t PixelFromColour(COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF ColourFromPixel(uint32_t p) { return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16); }
inline constexpr uint32_t kBlackPixel = 0xFF000000u;
inline constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;
void SetSourceColour(cairo_t* cr, COLORREF colour);

// --- objects ---
struct Font {
  LOGFONTA logical{};
  PangoFontDescription* description = nullptr;
  TEXTMETRICA metrics{};
  ~Font();
};

struct Bitmap {
  cairo_surface_t* surface = nullptr;  // ARGB32, opaque
  int width = 0;
  int height = 0;
  bool monochrome = false;
  HDC selected_into = nullptr;  // the memory context holding it, if any
  ~Bitmap();
};

struct GdiObject {
  DWORD type = 0;          // OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP
  bool permanent = false;  // stock and system-colour objects: never freed
  LOGPEN pen{};
  LOGBRUSH brush{};
  std::unique_ptr<Font> font;
  std::unique_ptr<Bitmap> bitmap;
};
using ObjectRef = std::shared_ptr<GdiObject>;

// nullptr for a handle that is not a live object (of `type`, when non-zero).
ObjectRef FindObject(HGDIOBJ handle, DWORD type = 0);
HGDIOBJ InsertObject(ObjectRef object);
HGDIOBJ HandleOf(const GdiObject* object);
ObjectRef StockObject(int index);
// A brush handle or (HBRUSH)(COLOR_x + 1).
ObjectRef BrushFromHandle(HBRUSH brush);
// A new, black bitmap; nullptr when the size is not positive.
ObjectRef NewBitmap(int width, int height, bool monochrome);
std::unique_ptr<Font> NewFont(const LOGFONTA& logical);

// --- device contexts ---
struct DcState {
  ObjectRef pen;
  ObjectRef brush;
  ObjectRef font;
  ObjectRef bitmap;  // memory contexts only
  COLORREF text_colour = 0x000000;
  COLORREF bk_colour = 0xFFFFFF;
  int bk_mode = OPAQUE;
  int stretch_mode = BLACKONWHITE;
  POINT position{};
  POINT viewport{};
  std::optional<RECT> user_clip;  // device pixels
};

struct DeviceContext {
  bool memory = false;
  HWND window = nullptr;
  cairo_surface_t* window_surface = nullptr;  // surface contexts only; not owned
  POINT origin{};                             // logical (0, 0) in surface pixels
  RECT base_clip{};                           // surface contexts only
  DcState state;
  std::vector<DcState> saved;

  cairo_surface_t* surface() const;
  bool monochrome() const;
  // Everything drawn lands inside this rectangle of surface pixels.
  RECT Clip() const;
  POINT ToDevice(int x, int y) const;
  RECT ToDevice(const RECT& logical) const;
};

// nullptr with ERROR_INVALID_HANDLE for an unknown context.
DeviceContext* FindDc(HDC dc);

// A cairo context on the context's surface, clipped, with logical units as
// user space and antialiasing off; null when the surface is unusable.
struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
CairoPtr DrawingContext(const DeviceContext& dc);

// Direct access to a rectangle of a surface's pixels (surface coordinates),
// written back when it goes away.
class PixelWindow {
 public:
  PixelWindow(cairo_surface_t* surface, const RECT& area);
  ~PixelWindow();
  PixelWindow(const PixelWindow&) = delete;
  PixelWindow& operator=(const PixelWindow&) = delete;

  bool ok() const { return image_ != nullptr; }
  uint32_t& at(int x, int y) {
    return reinterpret_cast<uint32_t*>(data_ + static_cast<ptrdiff_t>(y - area_.top) * stride_)[x - area_.left];
  }

 private:
  cairo_surface_t* surface_;
  cairo_surface_t* image_ = nullptr;
  RECT area_;
  unsigned char* data_ = nullptr;
  int stride_ = 0;
};

RECT Intersect(const RECT& a, const RECT& b);
inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The three-operand raster operation `rop` (its truth-table byte) on whole
// pixels; alpha stays opaque.
uint32_t ApplyRop(uint8_t rop, uint32_t pattern, uint32_t source, uint32_t destination);
// Nearest black or white (by luminance), as monochrome bitmaps hold them.
uint32_t ToMonochrome(uint32_t pixel);
// After cairo has drawn on a monochrome bitmap (text, curves, icons, whose
// edges may stray past their boxes): every pixel back to black or white.
// Monochrome bitmaps are masks, small enough to go over whole.
void SnapToMonochrome(DeviceContext& dc);
// Pattern pixel of the context's brush as its surface stores it.
uint32_t PatternPixel(const DeviceContext& dc, const GdiObject* brush);
// Applies `rop` to the pixels of `area` (device pixels, clipped) with the
// context's brush as the pattern and no source.
bool PatternBlit(DeviceContext& dc, RECT area, uint8_t rop, const GdiObject* brush);

// --- text ---
// Windows-1252 bytes as UTF-8.
std::string Utf8FromCodePage(const char* text, size_t length);
PangoContext* TextContext();
const Font& CurrentFont(const DeviceContext& dc);

// --- resources ---
// A bitmap with the pixels of a decoded resource picture.
HBITMAP BitmapFromPicture(const Picture& picture);

}  // namespace trsm::platform::gdi
