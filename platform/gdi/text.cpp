// Text: measuring, TextOutA and DrawTextA. Lines are laid out by pango but
// placed by the font's cell height, so that a line is always tmHeight
// pixels tall with its baseline tmAscent below its top, as programs that
// lay out with GetTextMetricsA expect.
#include <platform/error.h>

#include "core/last_error.h"
#include "gdi/gdi_internal.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace trsm::platform::gdi {
namespace {

struct LayoutDeleter {
  // Lets a unique_ptr drop its reference to a layout through g_object_unref.
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// Text ready for layout: UTF-8, with the byte ranges to underline.
struct PreparedText {
  std::string utf8;
  // Half-open [start, end) byte offsets into utf8, the form pango attribute indices take.
  std::vector<std::pair<int, int>> underlined;
};

// "&x" underlines x and "&&" stands for "&" when `prefixes` is set; with
// `hide_prefixes` the marks go but nothing is underlined.
PreparedText Prepare(const char* text, size_t length, bool prefixes, bool hide_prefixes) {
  // Without prefixes, the whole text converts at once and nothing is underlined.
  if (!prefixes) return PreparedText{Utf8FromCodePage(text, length), {}};
  PreparedText out;
  // Bytes convert one at a time, so each underlined letter's UTF-8 start and end offsets are
  // known.
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '&') {
      out.utf8 += Utf8FromCodePage(text + i, 1);
      continue;
    }
    // A lone & at the end is dropped. For "A&&B" the second & is appended as text and not
    // underlined, giving "A&B"; for "&File", F gets the range (0, 1).
    if (++i >= length) break;
    int start = static_cast<int>(out.utf8.size());
    out.utf8 += Utf8FromCodePage(text + i, 1);
    if (text[i] != '&' && !hide_prefixes) out.underlined.emplace_back(start, static_cast<int>(out.utf8.size()));
  }
  return out;
}

LayoutPtr MakeLayout(const Font& font, const PreparedText& text) {
  // The font's own underline and strikeout cover the whole text, while prefix underlines cover
  // only their byte ranges.
  LayoutPtr layout(pango_layout_new(TextContext()));
  pango_layout_set_font_description(layout.get(), font.description);
  pango_layout_set_text(layout.get(), text.utf8.data(), static_cast<int>(text.utf8.size()));
  PangoAttrList* attributes = pango_attr_list_new();
  if (font.logical.lfUnderline) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.logical.lfStrikeOut) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
  for (auto [start, end] : text.underlined) {
    PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    underline->start_index = static_cast<guint>(start);
    underline->end_index = static_cast<guint>(end);
    pango_attr_list_insert(attributes, underline);
  }
  pango_layout_set_attributes(layout.get(), attributes);
  // The layout keeps its own reference to the list, so this one is released here.
  pango_attr_list_unref(attributes);
  return layout;
}

int LineWidth(PangoLayoutLine* line) {
  PangoRectangle logical;
  // Logical rather than ink extents give the advance width in pixels, the width used for placement
  // and the opaque fill.
  pango_layout_line_get_pixel_extents(line, nullptr, &logical);
  return logical.width;
}

// Draws `line` with its cell's top-left corner at (x, y), logical units.
void DrawLine(const DeviceContext& dc, cairo_t* cr, PangoLayoutLine* line, int x, int y, int width) {
  const TEXTMETRICA& metrics = CurrentFont(dc).metrics;
  // In opaque mode the cell is filled first, width by tmHeight, so the glyphs land on top; a
  // zero-width line fills nothing.
  if (dc.state.bk_mode == OPAQUE && width > 0) {
    SetSourceColour(cr, dc.state.bk_colour);
    cairo_rectangle(cr, x, y, width, metrics.tmHeight);
    cairo_fill(cr);
  }
  SetSourceColour(cr, dc.state.text_colour);
  // pango_cairo_show_layout_line draws with its baseline at the current point, so the baseline
  // sits tmAscent below the cell's top.
  cairo_move_to(cr, x, y + metrics.tmAscent);
  pango_cairo_show_layout_line(cr, line);
}

// Lines of a DrawTextA call, laid out and measured.
struct TextBlock {
  LayoutPtr layout;
  // The lines belong to the layout and stay valid only while it lives, which is why the block owns
  // the layout.
  std::vector<PangoLayoutLine*> lines;
  int widest = 0;
  int height = 0;
};

TextBlock LayOut(const DeviceContext& dc, const char* text, int length, const RECT& rect, UINT format) {
  const Font& font = CurrentFont(dc);
  PreparedText prepared =
      Prepare(text, static_cast<size_t>(length), !(format & DT_NOPREFIX), (format & DT_HIDEPREFIX) != 0);
  TextBlock block;
  block.layout = MakeLayout(font, prepared);
  PangoLayout* layout = block.layout.get();
  // At least 1 pixel, so an empty or inverted rectangle still gives pango a positive width.
  int width = std::max<int>(rect.right - rect.left, 1);
  if (format & DT_SINGLELINE) {
    // Newlines stay inside the one line instead of starting new ones.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
  } else if (format & DT_WORDBREAK) {
    // Wraps at word boundaries at the rectangle's width; with neither flag, newlines still break
    // lines but nothing wraps.
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  }
  // Ellipsis is ignored with DT_WORDBREAK. Otherwise each line is cut to the rectangle's width
  // with an ellipsis at its end.
  if ((format & DT_END_ELLIPSIS) && !(format & DT_WORDBREAK)) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  for (GSList* item = pango_layout_get_lines_readonly(layout); item; item = item->next) {
    auto* line = static_cast<PangoLayoutLine*>(item->data);
    block.lines.push_back(line);
    block.widest = std::max(block.widest, LineWidth(line));
  }
  // Height counts lines at the font's cell height, not pango's own line heights: three lines at
  // tmHeight 14 give 42.
  block.height = static_cast<int>(block.lines.size()) * font.metrics.tmHeight;
  return block;
}

}  // namespace
}  // namespace trsm::platform::gdi

using namespace trsm::platform;
using namespace trsm::platform::gdi;

extern "C" BOOL WINAPI GetTextMetricsA(HDC handle, LPTEXTMETRICA metrics) {
  if (!metrics) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  *metrics = CurrentFont(*dc).metrics;
  return TRUE;
}

extern "C" BOOL WINAPI GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, LPSIZE size) {
  if (!size || length < 0 || (!text && length > 0)) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  const Font& font = CurrentFont(*dc);
  // Measured as one line in the current font; & is not interpreted.
  LayoutPtr layout = MakeLayout(font, PreparedText{Utf8FromCodePage(text, static_cast<size_t>(length)), {}});
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  PangoRectangle logical;
  // The height is always tmHeight, and a zero length gives width 0 whatever the layout reports.
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  *size = SIZE{length ? logical.width : 0, font.metrics.tmHeight};
  return TRUE;
}

extern "C" BOOL WINAPI TextOutA(HDC handle, int x, int y, LPCSTR text, int length) {
  if (length < 0 || (!text && length > 0)) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  // A valid DC with nothing to draw still answers TRUE.
  if (length == 0) return TRUE;
  LayoutPtr layout =
      MakeLayout(CurrentFont(*dc), PreparedText{Utf8FromCodePage(text, static_cast<size_t>(length)), {}});
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  CairoPtr cr = DrawingContext(*dc);
  if (!cr) return FALSE;
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
  const int width = LineWidth(line);
  DrawLine(*dc, cr.get(), line, x, y, width);
  // The drawing context is released before SnapToMonochrome runs over the drawn result.
  cr.reset();
  SnapToMonochrome(*dc);
  return TRUE;
}

extern "C" int WINAPI DrawTextA(HDC handle, LPCSTR text, int length, LPRECT rect, UINT format) {
  if (!rect || (!text && length != 0)) return FailWith(ERROR_INVALID_PARAMETER, 0);
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return 0;
  // A negative length means NUL-terminated; text is non-null here, since a null text with any
  // non-zero length was refused above.
  if (length < 0) length = static_cast<int>(std::strlen(text));
  TextBlock block = LayOut(*dc, text ? text : "", length, *rect, format);
  const int line_height = CurrentFont(*dc).metrics.tmHeight;

  // Measuring only: right and bottom follow from left and top, nothing is drawn, and no vertical
  // placement applies.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + block.widest;
    rect->bottom = rect->top + block.height;
    return block.height;
  }

  // Vertical placement applies to a single line only.
  int top = rect->top;
  if (format & DT_SINGLELINE) {
    // With tmHeight 14 and a rectangle from 10 to 50, DT_VCENTER gives top 23 and DT_BOTTOM gives
    // 36.
    if (format & DT_VCENTER)
      top = (rect->top + rect->bottom - line_height) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - line_height;
  }

  CairoPtr cr = DrawingContext(*dc);
  if (!cr) return 0;
  // The clip is the rectangle itself, not the shifted cell.
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr.get(), rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr.get());
  }
  int y = top;
  for (PangoLayoutLine* line : block.lines) {
    int width = LineWidth(line);
    // Each line is aligned on its own: a 30-pixel line centred in 20..140 starts at x = 65.
    int x = (format & DT_CENTER)  ? (rect->left + rect->right - width) / 2
            : (format & DT_RIGHT) ? rect->right - width
                                  : rect->left;
    DrawLine(*dc, cr.get(), line, x, y, width);
    y += line_height;
  }
  cr.reset();
  SnapToMonochrome(*dc);
  // Answers how far below the rectangle's top the last line ends: DT_BOTTOM in 10..50 gives 26 +
  // 14 = 40, and a top-aligned block gives just its height.
  return top - rect->top + block.height;
}
