// Device contexts on a surface owned by someone else: the window layer makes
// one in GetDC, GetWindowDC and BeginPaint to draw on a top-level window's
// surface.
#pragma once

#include <platform/gdi.h>

#include <cairo.h>

namespace trsm::platform {

// A context that draws on `surface` (which must outlive it) with logical
// (0, 0) at `origin` and every pixel clipped to `clip`, both in surface
// pixels. WindowFromDC answers `window`. (Exported for the tests only.)
TRSM_API HDC CreateSurfaceDC(cairo_surface_t* surface, POINT origin, const RECT& clip, HWND window);
// Flushes what was drawn to the surface and frees the context; objects
// selected into it are released, not deleted.
TRSM_API void DestroySurfaceDC(HDC dc);

}  // namespace trsm::platform
