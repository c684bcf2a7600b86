// The system icons and cursors, drawn with cairo on first use: 32 x 32
// pictures of our own for IDI_* and IDC_*.
#include "resource/resource_internal.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace trsm::platform {
namespace {

// Every system picture is drawn on a square surface of this many pixels per side, and Draw copies
// exactly this many rows and columns out of it.
constexpr int kSystemPictureSize = 32;
constexpr double kPi = 3.14159265358979323846;

using Point = std::pair<double, double>;
using Drawing = void (*)(cairo_t*);

void Colour(cairo_t* cr, double r, double g, double b) { cairo_set_source_rgb(cr, r, g, b); }

// Adds the points to the current path as one closed outline without painting it. With no current
// point, cairo treats the first line_to as a move_to, so the first point starts the outline and
// close_path joins the last point back to it.
void Polygon(cairo_t* cr, std::initializer_list<Point> points) {
  for (const auto& [x, y] : points) cairo_line_to(cr, x, y);
  cairo_close_path(cr);
}

// Fills the current path white and outlines it black, as cursors are drawn.
void WhiteWithOutline(cairo_t* cr) {
  Colour(cr, 1, 1, 1);
  // fill_preserve keeps the path so the stroke below outlines the same shape. A plain fill would
  // clear the path and leave nothing to stroke.
  cairo_fill_preserve(cr);
  Colour(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// Stroking consumes the path, so each call draws a segment that is independent of any earlier one.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

void Disc(cairo_t* cr, double x, double y, double radius) {
  // A new sub-path stops cairo_arc from joining the circle to an earlier current point with a
  // straight line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * kPi);
  cairo_fill(cr);
}

// Fills a circle of radius 15 centred at (16, 16), one pixel inside each edge. It leaves the
// source white, so the caller's symbol is drawn in white on top.
void Badge(cairo_t* cr, double r, double g, double b) {
  Colour(cr, r, g, b);
  Disc(cr, 16, 16, 15);
  Colour(cr, 1, 1, 1);
}

// --- icons ---
void ApplicationIcon(cairo_t* cr) {
  // Half-pixel coordinates put the 1-pixel outline on pixel centres, so it covers whole pixels
  // instead of spreading across two.
  cairo_rectangle(cr, 2.5, 4.5, 27, 23);
  WhiteWithOutline(cr);
  Colour(cr, 0.1, 0.2, 0.6);
  cairo_rectangle(cr, 3, 5, 26, 5);
  cairo_fill(cr);
}

void ErrorIcon(cairo_t* cr) {
  Badge(cr, 0.8, 0.1, 0.1);
  Line(cr, 10, 10, 22, 22, 3.5);
  Line(cr, 22, 10, 10, 22, 3.5);
}

void QuestionIcon(cairo_t* cr) {
  Badge(cr, 0.15, 0.35, 0.8);
  cairo_set_line_width(cr, 3.5);
  // The arc runs from angle π through the top to 2.3π on the right, since angles grow clockwise in
  // cairo's y-down space. line_to then carries the same stroke down to the stem's end at (16, 19).
  cairo_arc(cr, 16, 12, 5, kPi, 2.3 * kPi);
  cairo_line_to(cr, 16, 19);
  cairo_stroke(cr);
  Disc(cr, 16, 24, 2);
}

void WarningIcon(cairo_t* cr) {
  // The triangle is filled yellow and outlined black by hand, because WhiteWithOutline would fill
  // it white.
  Polygon(cr, {{16, 2}, {30.5, 29}, {1.5, 29}});
  Colour(cr, 1, 0.82, 0.1);
  cairo_fill_preserve(cr);
  Colour(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Line(cr, 16, 11, 16, 20, 3.5);
  Disc(cr, 16, 24.5, 2);
}

void InformationIcon(cairo_t* cr) {
  Badge(cr, 0.15, 0.35, 0.8);
  Disc(cr, 16, 9, 2.2);
  Line(cr, 16, 14, 16, 25, 3.5);
}

// --- cursors ---
void ArrowShape(cairo_t* cr) {
  // The tip at (0.5, 0.5) is the pixel that kCursors names as the arrow's hotspot (0, 0).
  // HelpCursor and AppStartingCursor reuse this shape.
  Polygon(cr, {{0.5, 0.5}, {0.5, 21}, {5.5, 16}, {9, 24.5}, {12, 23}, {8.5, 15}, {15.5, 15}});
  WhiteWithOutline(cr);
}

void ArrowCursor(cairo_t* cr) { ArrowShape(cr); }

// The transform applies only while the path is built. The path keeps its device coordinates after
// the restore, so WhiteWithOutline's 1-pixel stroke stays unscaled. For example, scale 0.6 at (18,
// 16) gives an 8.4 by 12 hourglass in the lower right.
void HourglassShape(cairo_t* cr, double x, double y, double scale) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, scale);
  Polygon(cr, {{0, 0}, {14, 0}, {8, 10}, {14, 20}, {0, 20}, {6, 10}});
  cairo_restore(cr);
  WhiteWithOutline(cr);
}

void IBeamCursor(cairo_t* cr) {
  Colour(cr, 0, 0, 0);
  Line(cr, 12, 6.5, 20, 6.5, 1.5);
  Line(cr, 12, 25.5, 20, 25.5, 1.5);
  Line(cr, 16, 6.5, 16, 25.5, 1.5);
}

// At full size the 14 by 20 hourglass placed at (9, 6) spans x 9 to 23 and y 6 to 26.
void WaitCursor(cairo_t* cr) { HourglassShape(cr, 9, 6, 1); }

void CrossCursor(cairo_t* cr) {
  Colour(cr, 0, 0, 0);
  Line(cr, 16, 4, 16, 28, 1.5);
  Line(cr, 4, 16, 28, 16, 1.5);
}

void UpArrowCursor(cairo_t* cr) {
  Polygon(cr, {{16, 0.5}, {24, 10}, {19, 10}, {19, 30}, {13, 30}, {13, 10}, {8, 10}});
  WhiteWithOutline(cr);
}

// A double-headed arrow through the centre at `angle` radians.
void DoubleArrow(cairo_t* cr, double angle) {
  // The arrow is built along the x axis and then rotated about the centre. In y-down coordinates
  // π/4 points it from top left to bottom right, −π/4 from bottom left to top right, and π/2 makes
  // it vertical.
  cairo_save(cr);
  cairo_translate(cr, 16, 16);
  cairo_rotate(cr, angle);
  Polygon(cr, {{-14, 0}, {-8, -6}, {-8, -2}, {8, -2}, {8, -6}, {14, 0}, {8, 6}, {8, 2}, {-8, 2}, {-8, 6}});
  cairo_restore(cr);
  WhiteWithOutline(cr);
}

void SizeNwseCursor(cairo_t* cr) { DoubleArrow(cr, kPi / 4); }
void SizeNeswCursor(cairo_t* cr) { DoubleArrow(cr, -kPi / 4); }
void SizeWeCursor(cairo_t* cr) { DoubleArrow(cr, 0); }
void SizeNsCursor(cairo_t* cr) { DoubleArrow(cr, kPi / 2); }
// The second arrow is filled and outlined after the first, so the vertical arrow's white covers
// the horizontal one's outline where they cross.
void SizeAllCursor(cairo_t* cr) {
  DoubleArrow(cr, 0);
  DoubleArrow(cr, kPi / 2);
}

void NoCursor(cairo_t* cr) {
  Colour(cr, 0.8, 0.1, 0.1);
  cairo_set_line_width(cr, 4);
  cairo_arc(cr, 16, 16, 11, 0, 2 * kPi);
  cairo_stroke(cr);
  // The diagonal bar runs from top left to bottom right inside the ring of radius 11.
  Line(cr, 8, 8, 24, 24, 4);
}

void HandCursor(cairo_t* cr) {
  Polygon(cr, {{9, 0.5}, {13, 0.5}, {13, 10}, {24, 12}, {24, 24}, {20, 30}, {10, 30}, {4, 20}, {6, 17}, {9, 19}});
  WhiteWithOutline(cr);
}

void AppStartingCursor(cairo_t* cr) {
  ArrowShape(cr);
  // The small hourglass is painted after the arrow, so it overlaps the arrow's lower right.
  HourglassShape(cr, 18, 16, 0.6);
}

void HelpCursor(cairo_t* cr) {
  ArrowShape(cr);
  Colour(cr, 0, 0, 0);
  cairo_set_line_width(cr, 2);
  // This is QuestionIcon's construction, thinner and at a smaller radius. It sits at the top
  // right, clear of the arrow, which reaches only x 15.5 at that height.
  cairo_arc(cr, 24, 8, 4, kPi, 2.3 * kPi);
  cairo_line_to(cr, 24, 14);
  cairo_stroke(cr);
  Disc(cr, 24, 18, 1.3);
}

// Pairs a table id with its drawing function. Draw copies the hotspot into the Picture; the icon
// table gives every entry 0, 0.
struct SystemPicture {
  WORD id;
  Drawing draw;
  int hotspot_x;
  int hotspot_y;
};

// DrawFrom searches this table linearly and draws only the first entry with a matching id.
constexpr SystemPicture kIcons[] = {
    {32512, ApplicationIcon, 0, 0}, {32513, ErrorIcon, 0, 0},       {32514, QuestionIcon, 0, 0},
    {32515, WarningIcon, 0, 0},     {32516, InformationIcon, 0, 0},
};

// The same numbers appear here and in kIcons. The caller chooses which table is searched by asking
// for an icon or for a cursor.
constexpr SystemPicture kCursors[] = {
    {32512, ArrowCursor, 0, 0},        {32513, IBeamCursor, 16, 16},    {32514, WaitCursor, 16, 16},
    {32515, CrossCursor, 16, 16},      {32516, UpArrowCursor, 16, 0},   {32642, SizeNwseCursor, 16, 16},
    {32643, SizeNeswCursor, 16, 16},   {32644, SizeWeCursor, 16, 16},   {32645, SizeNsCursor, 16, 16},
    {32646, SizeAllCursor, 16, 16},    {32648, NoCursor, 16, 16},       {32649, HandCursor, 10, 0},
    {32650, AppStartingCursor, 0, 0},  {32651, HelpCursor, 0, 0},
};

// Draws the entry on a new image surface, which cairo creates fully transparent, and copies its
// pixels into a new Picture. The result is empty if the surface reports an error.
std::optional<Picture> Draw(const SystemPicture& entry, Picture::Kind kind) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSystemPictureSize, kSystemPictureSize);
  cairo_t* cr = cairo_create(surface);
  entry.draw(cr);
  // The context is destroyed and the surface flushed before its memory is read, so all the drawing
  // has reached the pixel data.
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  std::optional<Picture> picture;
  // cairo_image_surface_create returns an error surface rather than null when it fails, so this
  // one check also covers a failed creation.
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    picture.emplace();
    picture->kind = kind;
    picture->width = picture->height = kSystemPictureSize;
    picture->hotspot_x = entry.hotspot_x;
    picture->hotspot_y = entry.hotspot_y;
    // The picture holds one 32-bit word per pixel, in rows packed with no padding: 32 × 32 = 1024
    // words.
    picture->argb.resize(kSystemPictureSize * kSystemPictureSize);
    const unsigned char* rows = cairo_image_surface_get_data(surface);
    // cairo may pad each row beyond 4 × width bytes. Rows are therefore copied one at a time at
    // the surface's stride, which drops the padding. Each copied pixel is a premultiplied ARGB32
    // word in native byte order.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSystemPictureSize; ++y)
      std::memcpy(&picture->argb[static_cast<size_t>(y) * kSystemPictureSize], rows + y * stride,
                  kSystemPictureSize * 4);
  }
  // The surface is destroyed whether or not the copy happened. The Picture holds its own pixels,
  // so nothing refers to the surface afterwards.
  cairo_surface_destroy(surface);
  return picture;
}

// The table is taken by reference to an array so that N and the range-for cover exactly its
// entries. An id that is not in the table returns nullopt without drawing anything.
template <size_t N>
std::optional<Picture> DrawFrom(const SystemPicture (&table)[N], WORD id, Picture::Kind kind) {
  for (const SystemPicture& entry : table)
    if (entry.id == id) return Draw(entry, kind);
  return std::nullopt;
}

}  // namespace

// Each call draws a new picture; this function keeps nothing between calls.
std::optional<Picture> DrawSystemIcon(WORD id) { return DrawFrom(kIcons, id, Picture::Kind::kIcon); }

std::optional<Picture> DrawSystemCursor(WORD id) { return DrawFrom(kCursors, id, Picture::Kind::kCursor); }

}  // namespace trsm::platform
