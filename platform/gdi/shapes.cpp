// Lines, rectangles and ellipses. Thin lines are stepped pixel by pixel so
// that they land exactly where programs put them; filled shapes leave out
// the right column and bottom row of their rectangle.
#include <platform/error.h>

#include "core/last_error.h"
#include "gdi/gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace trsm::platform::gdi {
namespace {

// On and off run lengths of the styled thin pens.
std::vector<int> DashesOf(UINT style) {
  // Each list alternates on and off lengths in pixels, starting with an on run. An empty list, as
  // for PS_SOLID, makes ThinLine draw every pixel.
  switch (style) {
    case PS_DASH:
      return {18, 6};
    case PS_DOT:
      return {3, 3};
    case PS_DASHDOT:
      return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
      return {9, 3, 3, 3, 3, 3};
    default:
      return {};
  }
}

// Only PS_NULL counts as no pen; every other style, PS_INSIDEFRAME included, draws.
bool PenDraws(const LOGPEN& pen) { return pen.lopnStyle != PS_NULL; }

uint32_t PenPixel(const DeviceContext& dc) {
  // A throwaway brush object carries the pen colour, so PatternPixel turns it into the surface's
  // pixel value the same way it does for brushes.
  GdiObject pattern;
  pattern.brush.lbColor = dc.state.pen->pen.lopnColor;
  return PatternPixel(dc, &pattern);
}

// A one-pixel line from `from` to `to` (device pixels), `to` left out.
void ThinLine(DeviceContext& dc, POINT from, POINT to) {
  // The line's bounding box takes in both ends and is clipped first, so a line wholly outside the
  // clip returns before any pixel window is opened.
  RECT bounds{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1, std::max(from.y, to.y) + 1};
  RECT area = Intersect(bounds, dc.Clip());
  if (IsEmpty(area)) return;
  PixelWindow window(dc.surface(), area);
  if (!window.ok()) return;
  uint32_t colour = PenPixel(dc);
  std::vector<int> dashes = DashesOf(dc.state.pen->pen.lopnStyle);
  size_t dash = 0;
  // dash_left counts the pixels left in the current run; it is unused when dashes is empty.
  int dash_left = dashes.empty() ? 0 : dashes[0];

  // The line is stepped with an integer error term, with dy stored negative so that dx + dy
  // balances the two axes. From (0,1) to (2,3) it visits (0,1), then (1,2), and stops on reaching
  // (2,3).
  int dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
  int step_x = from.x < to.x ? 1 : -1, step_y = from.y < to.y ? 1 : -1;
  int error = dx + dy;
  POINT at = from;
  // The loop exits on reaching `to`, so the end pixel is never drawn, and from == to draws
  // nothing.
  while (at.x != to.x || at.y != to.y) {
    bool on = dashes.empty() || dash % 2 == 0;
    // Pixels outside the clipped area are still stepped and still count towards the dash runs, so
    // a clipped dashed line keeps its phase.
    if (on && at.x >= area.left && at.x < area.right && at.y >= area.top && at.y < area.bottom)
      window.at(at.x, at.y) = colour;
    if (!dashes.empty() && --dash_left == 0) {
      dash = (dash + 1) % dashes.size();
      dash_left = dashes[dash];
    }
    // Both tests use the error value from before either update, so a diagonal step moves x and y
    // together.
    int twice = 2 * error;
    if (twice >= dy) error += dy, at.x += step_x;
    if (twice <= dx) error += dx, at.y += step_y;
  }
}

void WideLine(DeviceContext& dc, POINT from, POINT to) {
  CairoPtr cr = DrawingContext(dc);
  if (!cr) return;
  // The identity matrix makes the coordinates device pixels; the half-pixel offsets put the stroke
  // on pixel centres.
  cairo_identity_matrix(cr.get());
  SetSourceColour(cr.get(), dc.state.pen->pen.lopnColor);
  cairo_set_line_width(cr.get(), dc.state.pen->pen.lopnWidth.x);
  cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr.get(), from.x + 0.5, from.y + 0.5);
  cairo_line_to(cr.get(), to.x + 0.5, to.y + 0.5);
  cairo_stroke(cr.get());
  // The cairo context is released before SnapToMonochrome runs on the device context.
  cr.reset();
  SnapToMonochrome(dc);
}

// The pen's outline of [left, right) x [top, bottom) in device pixels: a
// band `width` wide centred on the outermost pixels, or inside them for
// PS_INSIDEFRAME.
void PenFrame(DeviceContext& dc, const RECT& r) {
  const LOGPEN& pen = dc.state.pen->pen;
  // A width of 0 is drawn as 1.
  int width = std::max<int>(pen.lopnWidth.x, 1);
  // A thin styled pen goes round with four lines, each leaving out its end, so every corner is
  // drawn once by the edge that starts there. For [0,5) x [0,4), the top covers x 0 to 3 and the
  // right edge covers y 0 to 2 at x 4.
  if (width == 1 && pen.lopnStyle != PS_SOLID && pen.lopnStyle != PS_INSIDEFRAME) {
    ThinLine(dc, POINT{r.left, r.top}, POINT{r.right - 1, r.top});
    ThinLine(dc, POINT{r.right - 1, r.top}, POINT{r.right - 1, r.bottom - 1});
    ThinLine(dc, POINT{r.right - 1, r.bottom - 1}, POINT{r.left, r.bottom - 1});
    ThinLine(dc, POINT{r.left, r.bottom - 1}, POINT{r.left, r.top});
    return;
  }
  // The band straddles the edge with (width - 1) / 2 pixels outside. Width 3 puts one pixel
  // outside, one on the edge and one inside, while PS_INSIDEFRAME keeps the whole band inside.
  int outside = pen.lopnStyle == PS_INSIDEFRAME ? 0 : (width - 1) / 2;
  RECT outer{r.left - outside, r.top - outside, r.right + outside, r.bottom + outside};
  GdiObject brush;
  brush.brush.lbColor = pen.lopnColor;
  // 0xF0 is the PATCOPY operation, so each band is painted in the pen colour.
  auto band = [&](LONG l, LONG t, LONG rr, LONG b) { PatternBlit(dc, RECT{l, t, rr, b}, 0xF0, &brush); };
  // The top and bottom bands span the full width, and the side bands fill only the rows between
  // them.
  band(outer.left, outer.top, outer.right, outer.top + width);
  band(outer.left, outer.bottom - width, outer.right, outer.bottom);
  band(outer.left, outer.top + width, outer.left + width, outer.bottom - width);
  band(outer.right - width, outer.top + width, outer.right, outer.bottom - width);
}

template <class Draw>
BOOL WithDc(HDC handle, Draw draw) {
  // The GDI lock is held for the lookup and for the whole drawing call; an unknown handle gives
  // FALSE without running draw.
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  return draw(*dc) ? TRUE : FALSE;
}

RECT Ordered(RECT r) {
  // Swapped edges are put in order, so a rectangle given right to left draws the same as one given
  // left to right.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

}  // namespace trsm::platform::gdi

using namespace trsm::platform;
using namespace trsm::platform::gdi;

extern "C" BOOL WINAPI MoveToEx(HDC handle, int x, int y, LPPOINT previous) {
  return WithDc(handle, [&](DeviceContext& dc) {
    // Positions are kept in logical coordinates; LineTo converts them when it draws.
    if (previous) *previous = dc.state.position;
    dc.state.position = POINT{x, y};
    return true;
  });
}

extern "C" BOOL WINAPI LineTo(HDC handle, int x, int y) {
  return WithDc(handle, [&](DeviceContext& dc) {
    // Both ends are converted before the position moves, and the position moves even when the pen
    // draws nothing.
    POINT from = dc.ToDevice(dc.state.position.x, dc.state.position.y);
    POINT to = dc.ToDevice(x, y);
    dc.state.position = POINT{x, y};
    const LOGPEN& pen = dc.state.pen->pen;
    if (!PenDraws(pen)) return true;
    // Widths 0 and 1 go through the pixel stepper with its dashes; wider pens are stroked solid
    // with round caps.
    if (pen.lopnWidth.x <= 1)
      ThinLine(dc, from, to);
    else
      WideLine(dc, from, to);
    return true;
  });
}

extern "C" BOOL WINAPI Rectangle(HDC handle, int left, int top, int right, int bottom) {
  return WithDc(handle, [&](DeviceContext& dc) {
    RECT r = dc.ToDevice(Ordered(RECT{left, top, right, bottom}));
    // Without a pen the filled area is one pixel smaller on the right and
    // at the bottom, as if the pen's pixels were there.
    if (!PenDraws(dc.state.pen->pen)) {
      // For the rectangle (0,0,5,4) this paints columns 0 to 3 and rows 0 to 2.
      PatternBlit(dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, 0xF0, dc.state.brush.get());
      return true;
    }
    // The brush fills only the inside of the outline, which for (0,0,5,4) is columns 1 to 3 and
    // rows 1 to 2. PenFrame paints the outer ring afterwards.
    PatternBlit(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 0xF0, dc.state.brush.get());
    if (r.right - r.left >= 1 && r.bottom - r.top >= 1) PenFrame(dc, r);
    return true;
  });
}

extern "C" BOOL WINAPI Ellipse(HDC handle, int left, int top, int right, int bottom) {
  return WithDc(handle, [&](DeviceContext& dc) {
    RECT r = Ordered(RECT{left, top, right, bottom});
    CairoPtr cr = DrawingContext(dc);
    if (!cr) return false;
    double centre_x = (r.left + r.right) / 2.0, centre_y = (r.top + r.bottom) / 2.0;
    // The radii are one pixel short so that a one-pixel stroke stays within the rectangle. For
    // (1,1,11,9) the centre is (6,5) and the radii are 4.5 and 3.5, so the path runs from 1.5 to
    // 10.5 across and its stroke reaches 1 and 11.
    double radius_x = (r.right - r.left - 1) / 2.0, radius_y = (r.bottom - r.top - 1) / 2.0;
    // A rectangle that is empty, or one pixel wide or tall, draws nothing and still succeeds.
    if (radius_x <= 0 || radius_y <= 0) return true;
    // The unit circle is scaled into an ellipse only while the path is built. Restoring the matrix
    // before the fill and stroke keeps the line width unscaled.
    cairo_save(cr.get());
    cairo_translate(cr.get(), centre_x, centre_y);
    cairo_scale(cr.get(), radius_x, radius_y);
    cairo_arc(cr.get(), 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr.get());
    const GdiObject* brush = dc.state.brush.get();
    if (brush->brush.lbStyle != BS_NULL) {
      SetSourceColour(cr.get(), ColourFromPixel(PatternPixel(dc, brush)));
      // The path is preserved so the pen can stroke the same outline after the fill.
      cairo_fill_preserve(cr.get());
    }
    if (PenDraws(dc.state.pen->pen)) {
      SetSourceColour(cr.get(), dc.state.pen->pen.lopnColor);
      cairo_set_line_width(cr.get(), std::max<int>(dc.state.pen->pen.lopnWidth.x, 1));
      cairo_stroke(cr.get());
    }
    // The path is cleared here because it is still set whenever the pen does not stroke it.
    cairo_new_path(cr.get());
    cr.reset();
    SnapToMonochrome(dc);
    return true;
  });
}

extern "C" int WINAPI FillRect(HDC handle, const RECT* rect, HBRUSH brush_handle) {
  // A null rectangle fails with ERROR_INVALID_PARAMETER before the context is looked up.
  if (!rect) return FailWith(ERROR_INVALID_PARAMETER, 0);
  return WithDc(handle, [&](DeviceContext& dc) {
    // BrushFromHandle also accepts a system colour index plus one.
    ObjectRef brush = BrushFromHandle(brush_handle);
    if (!brush) return FailWith(ERROR_INVALID_HANDLE, false);
    return PatternBlit(dc, dc.ToDevice(*rect), 0xF0, brush.get());
  });
}

extern "C" int WINAPI FrameRect(HDC handle, const RECT* rect, HBRUSH brush_handle) {
  if (!rect) return FailWith(ERROR_INVALID_PARAMETER, 0);
  return WithDc(handle, [&](DeviceContext& dc) {
    ObjectRef brush = BrushFromHandle(brush_handle);
    if (!brush) return FailWith(ERROR_INVALID_HANDLE, false);
    RECT r = dc.ToDevice(*rect);
    // An empty rectangle draws nothing and succeeds.
    if (IsEmpty(r)) return true;
    // The one-pixel bands lie inside the rectangle. The top and bottom rows span the full width,
    // and the side columns fill only the rows between them.
    PatternBlit(dc, RECT{r.left, r.top, r.right, r.top + 1}, 0xF0, brush.get());
    PatternBlit(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, 0xF0, brush.get());
    PatternBlit(dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, 0xF0, brush.get());
    PatternBlit(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, 0xF0, brush.get());
    return true;
  });
}

extern "C" BOOL WINAPI InvertRect(HDC handle, const RECT* rect) {
  if (!rect) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  // 0x55 is the DSTINVERT operation, which needs no brush.
  return WithDc(handle, [&](DeviceContext& dc) { return PatternBlit(dc, dc.ToDevice(*rect), 0x55, nullptr); });
}

extern "C" BOOL WINAPI DrawFocusRect(HDC handle, const RECT* rect) {
  if (!rect) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  return WithDc(handle, [&](DeviceContext& dc) {
    RECT r = dc.ToDevice(*rect);
    RECT area = Intersect(r, dc.Clip());
    if (IsEmpty(area)) return true;
    PixelWindow window(dc.surface(), area);
    if (!window.ok()) return false;
    // Every edge pixel once, even when the rectangle is one pixel thin, so
    // that a second call restores what was there.
    auto toggle = [&](int x, int y) {
      // The parity is measured from the rectangle's own corner rather than the clip's, so clipping
      // does not shift the checker pattern. Here x and y never lie left of or above r, so the sum
      // is never negative.
      if ((x - r.left + y - r.top) % 2 != 0) return;
      if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return;
      // Inverting the colour bits while forcing the top byte keeps the pixel opaque, and a second
      // inversion gives back the original colour bits.
      window.at(x, y) = ~window.at(x, y) | 0xFF000000u;
    };
    for (int x = r.left; x < r.right; ++x) {
      toggle(x, r.top);
      // The far row and column are skipped when they coincide with the near ones, so a one-pixel
      // thin rectangle toggles each pixel once.
      if (r.bottom - 1 > r.top) toggle(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
      toggle(r.left, y);
      if (r.right - 1 > r.left) toggle(r.right - 1, y);
    }
    return true;
  });
}
