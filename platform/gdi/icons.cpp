// Icons drawn with their transparency, and LoadImageA over the resource
// loaders.
#include <platform/error.h>
#include <platform/resource.h>

#include "core/last_error.h"
#include "gdi/gdi_internal.h"
#include "resource/resource_internal.h"

namespace trsm::platform::gdi {
namespace {

// The size a zero width or height takes under DI_DEFAULTSIZE in DrawIconEx, and every icon or
// cursor size under LR_DEFAULTSIZE in LoadImageA.
constexpr int kSystemIconSize = 32;

// Blends the picture's ARGB pixels over `dc`, stretched into the width x height box at (x, y). It
// returns false only when no drawing context can be made.
bool PaintPicture(DeviceContext& dc, const Picture& picture, int x, int y, int width, int height) {
  CairoPtr cr = DrawingContext(dc);
  if (!cr) return false;
  // The surface wraps `picture.argb` in place with a stride of width * 4 bytes, one uint32_t per
  // pixel; it is only read from.
  cairo_surface_t* image =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.argb.data())),
                                          CAIRO_FORMAT_ARGB32, picture.width, picture.height, picture.width * 4);
  // The translation comes first and the clip before the scale, so the clip box is width x height
  // in destination units and the scale works from the box's corner.
  cairo_translate(cr.get(), x, y);
  cairo_rectangle(cr.get(), 0, 0, width, height);
  cairo_clip(cr.get());
  cairo_scale(cr.get(), double(width) / picture.width, double(height) / picture.height);
  cairo_set_source_surface(cr.get(), image, 0, 0);
  // At 1:1 nearest sampling keeps the pixels exact; any resize smooths.
  cairo_pattern_set_filter(cairo_get_source(cr.get()), width == picture.width && height == picture.height
                                                           ? CAIRO_FILTER_NEAREST
                                                           : CAIRO_FILTER_GOOD);
  cairo_paint(cr.get());
  // The context is released before the surface it reads from is destroyed.
  cr.reset();
  cairo_surface_destroy(image);
  return true;
}

// A copy of `picture` scaled to `width` x `height`.
Picture Scaled(const Picture& picture, int width, int height) {
  // Copying keeps every other field of the picture; the pixels are then replaced by a zeroed,
  // fully transparent width x height buffer.
  Picture out = picture;
  out.width = width;
  out.height = height;
  out.argb.assign(static_cast<size_t>(width) * height, 0);
  cairo_surface_t* target = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out.argb.data()),
                                                                CAIRO_FORMAT_ARGB32, width, height, width * 4);
  cairo_surface_t* source =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.argb.data())),
                                          CAIRO_FORMAT_ARGB32, picture.width, picture.height, picture.width * 4);
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, double(width) / picture.width, double(height) / picture.height);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(source);
  cairo_surface_destroy(target);
  // The hotspot scales with truncating integers: hotspot 15 in a 32-wide picture scaled to 48
  // becomes 15 * 48 / 32 = 22.
  out.hotspot_x = picture.hotspot_x * width / picture.width;
  out.hotspot_y = picture.hotspot_y * height / picture.height;
  return out;
}

}  // namespace
}  // namespace trsm::platform::gdi

using namespace trsm::platform;
using namespace trsm::platform::gdi;

extern "C" BOOL WINAPI DrawIconEx(HDC handle, int x, int y, HICON icon, int width, int height, UINT, HBRUSH background,
                                  UINT flags) {
  auto picture = LookupPicture(icon);
  // Bitmap pictures are refused as invalid handles; the unnamed step argument is ignored.
  if (!picture || picture->kind == Picture::Kind::kBitmap) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  // A zero size means the picture's own size, or 32 with DI_DEFAULTSIZE: a 48x48 icon drawn at
  // width 0 with that flag comes out 32 wide.
  if (width == 0) width = (flags & DI_DEFAULTSIZE) ? kSystemIconSize : picture->width;
  if (height == 0) height = (flags & DI_DEFAULTSIZE) ? kSystemIconSize : picture->height;
  if (background) {
    ObjectRef brush = BrushFromHandle(background);
    if (!brush) return FailWith(ERROR_INVALID_HANDLE, FALSE);
    // 0xF0 is PATCOPY, so the box is filled with the brush first and shows through the icon's
    // transparent pixels.
    PatternBlit(*dc, dc->ToDevice(RECT{x, y, x + width, y + height}), 0xF0, brush.get());
  }
  if (!PaintPicture(*dc, *picture, x, y, width, height)) return FALSE;
  // On a monochrome DC the blended colours are snapped back to black and white.
  SnapToMonochrome(*dc);
  return TRUE;
}

extern "C" BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon) {
  // DrawIcon always draws at the default 32x32, with no background brush.
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

// Of `flags` only LR_DEFAULTSIZE is read, and only for icons and cursors; bitmaps keep their
// requested size.
extern "C" HANDLE WINAPI LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int width, int height, UINT flags) {
  if (type == IMAGE_BITMAP) {
    HBITMAP loaded = LoadBitmapA(module, name);
    // A failed load returns null, and a non-positive width or height keeps the loaded size.
    if (!loaded || width <= 0 || height <= 0) return loaded;
    BITMAP info;
    GetObjectA(loaded, sizeof info, &info);
    if (info.bmWidth == width && info.bmHeight == height) return loaded;
    // Resized as pictures are: averaged, not sampled.
    HDC source = CreateCompatibleDC(nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    // The resized copy is always 32 bits per pixel, whatever the source depth.
    HBITMAP resized = CreateBitmap(width, height, 1, 32, nullptr);
    HGDIOBJ old_source = SelectObject(source, loaded);
    HGDIOBJ old_target = SelectObject(target, resized);
    SetStretchBltMode(target, HALFTONE);
    StretchBlt(target, 0, 0, width, height, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // Both selections are undone before the DCs go, then the loaded bitmap is deleted, so the
    // caller receives only the resized one.
    SelectObject(source, old_source);
    SelectObject(target, old_target);
    DeleteDC(source);
    DeleteDC(target);
    DeleteObject(loaded);
    return resized;
  }
  if (type != IMAGE_ICON && type != IMAGE_CURSOR) return FailWith(ERROR_INVALID_PARAMETER, HANDLE{});
  // The loaders return shared handles, which are handed back unchanged when no resize is needed.
  HANDLE shared = type == IMAGE_ICON ? static_cast<HANDLE>(LoadIconA(module, name)) : LoadCursorA(module, name);
  if (!shared) return nullptr;
  if (flags & LR_DEFAULTSIZE) width = height = kSystemIconSize;
  auto picture = LookupPicture(shared);
  // A non-positive or matching size returns the shared handle itself; any other size makes a new
  // picture handle from a scaled copy, leaving the shared picture untouched.
  if (width <= 0 || height <= 0 || (picture->width == width && picture->height == height)) return shared;
  return InsertPicture(std::make_shared<const Picture>(Scaled(*picture, width, height)));
}
