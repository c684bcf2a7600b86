// The look of push buttons, check boxes, radio buttons, group boxes, static
// controls, tab controls and focus rectangles. Edges are one-pixel fills so
// that every line lands on whole pixels; colours come from the system
// palette only.
#include "controls/control_painting.h"

#include <algorithm>
#include <cmath>

namespace trsm::platform::controls {
namespace {

// Side of the check box in pixels. Its two edges take two pixels per side, leaving a 9 by 9 well.
constexpr int kCheckBoxSize = 13;
// The radio button draws discs of 12, 10 and 8 pixels, then a 4-pixel dot.
constexpr int kRadioSize = 12;
constexpr int kBoxTextGap = 5;
// The push button's focus rectangle lies 4 pixels inside the control.
constexpr int kFocusInset = 4;
constexpr int kTabPadding = 8;
// A tab with a short label is still 40 pixels wide.
constexpr int kMinimumTabWidth = 40;
constexpr int kGroupTextLeft = 8;

// Like FillRect, right and bottom are exclusive.
void Fill(HDC dc, int left, int top, int right, int bottom, int colour) {
  RECT rect{left, top, right, bottom};
  FillRect(dc, &rect, GetSysColorBrush(colour));
}

// One-pixel edges: `light` on the top and left, `dark` on the bottom and right.
void Edge(HDC dc, const RECT& r, int light, int dark) {
  Fill(dc, r.left, r.top, r.right - 1, r.top + 1, light);
  Fill(dc, r.left, r.top, r.left + 1, r.bottom - 1, light);
  Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, dark);
  Fill(dc, r.right - 1, r.top, r.right, r.bottom, dark);
}

// Nothing stops a small rect from turning empty or inverted.
RECT Inset(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// Selects the control's font (or the default) for the lifetime of the object.
class FontInUse {
 public:
  // The previous font is restored in the destructor, so the caller's DC keeps its own font.
  FontInUse(HDC dc, HFONT font) : dc_(dc) {
    previous_ = SelectObject(dc, font ? font : DefaultControlFont());
  }
  ~FontInUse() { SelectObject(dc_, previous_); }
  FontInUse(const FontInUse&) = delete;
  FontInUse& operator=(const FontInUse&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Enabled text in `colour`; disabled text embossed: a white copy one pixel
// down and right under a grey one.
void Text(HDC dc, const std::string& text, RECT rect, UINT format, bool enabled, int colour = COLOR_BTNTEXT) {
  SetBkMode(dc, TRANSPARENT);
  if (!enabled) {
    // The highlight copy is drawn first, so the grey text lands on top of it.
    RECT shifted{rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1};
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, text.c_str(), -1, &shifted, format);
    colour = COLOR_GRAYTEXT;
  }
  SetTextColor(dc, GetSysColor(colour));
  DrawTextA(dc, text.c_str(), -1, &rect, format);
}

// A disc of `diameter` pixels from whole-pixel spans, the same at any size.
void Disc(HDC dc, int left, int top, int diameter, int colour) {
  const double radius = diameter / 2.0;
  for (int row = 0; row < diameter; ++row) {
    const double dy = row + 0.5 - radius;
    const double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
    const int start = static_cast<int>(std::lround(radius - half));
    if (diameter - 2 * start <= 0) continue;
    Fill(dc, left + start, top + row, left + diameter - start, top + row + 1, colour);
  }
}

void PaintPushButton(HDC dc, const ButtonLook& look) {
  RECT r = look.rect;
  Fill(dc, r.left, r.top, r.right, r.bottom, COLOR_BTNFACE);
  // Only an enabled default button gets the dark frame, and the rest is then drawn one pixel
  // inside it.
  const bool is_default = (look.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && look.enabled;
  if (is_default) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    r = Inset(r, 1);
  }
  // A pressed button has a single shadow frame, and its text and focus rectangle shift one pixel
  // down and right.
  if (look.pressed) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    Edge(dc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
    Edge(dc, Inset(r, 1), COLOR_3DLIGHT, COLOR_BTNSHADOW);
  }
  RECT text = look.rect;
  if (look.pressed) OffsetRect(&text, 1, 1);
  FontInUse font(dc, look.font);
  Text(dc, look.text, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, look.enabled);
  if (look.focused && look.enabled) {
    RECT focus = Inset(look.rect, kFocusInset);
    if (look.pressed) OffsetRect(&focus, 1, 1);
    DrawFocusRect(dc, &focus);
  }
}

// The check mark: a seven-pixel tick, three pixels thick.
void CheckMark(HDC dc, int left, int top, int colour) {
  // kTop is each column's top offset: the tick is lowest at column 2 and rises to both sides.
  // Drawn from box + 3, it spans columns 3 to 9 and rows 3 to 9, inside the well's pixels 2 to 10.
  static constexpr int kTop[] = {2, 3, 4, 3, 2, 1, 0};
  for (int x = 0; x < 7; ++x) Fill(dc, left + x, top + kTop[x], left + x + 1, top + kTop[x] + 3, colour);
}

void PaintCheckOrRadio(HDC dc, const ButtonLook& look, bool radio) {
  const RECT& r = look.rect;
  Fill(dc, r.left, r.top, r.right, r.bottom, COLOR_BTNFACE);
  const int size = radio ? kRadioSize : kCheckBoxSize;
  // The box is centred vertically; a 20-pixel control with a 13-pixel box puts it 3 pixels down.
  const int top = r.top + (r.bottom - r.top - size) / 2;
  // The well is window-coloured only when the control is enabled and not pressed.
  const int well = look.enabled && !look.pressed ? COLOR_WINDOW : COLOR_BTNFACE;
  const int mark = look.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
  if (radio) {
    // Each smaller disc is inset by one pixel per side, so every larger disc shows as a one-pixel
    // ring around the next.
    Disc(dc, r.left, top, size, COLOR_BTNSHADOW);
    Disc(dc, r.left + 1, top + 1, size - 2, COLOR_3DDKSHADOW);
    Disc(dc, r.left + 2, top + 2, size - 4, well);
    if (look.check == BST_CHECKED) Disc(dc, r.left + 4, top + 4, size - 8, mark);
  } else {
    RECT box{r.left, top, r.left + size, top + size};
    Edge(dc, box, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    Edge(dc, Inset(box, 1), COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    RECT inside = Inset(box, 2);
    FillRect(dc, &inside, GetSysColorBrush(well));
    if (look.check == BST_CHECKED) CheckMark(dc, box.left + 3, box.top + 3, mark);
  }
  FontInUse font(dc, look.font);
  RECT text{r.left + size + kBoxTextGap, r.top, r.right, r.bottom};
  RECT measured = text;
  // DT_CALCRECT only measures. The measured size places the focus rectangle around the label.
  DrawTextA(dc, look.text.c_str(), -1, &measured, DT_SINGLELINE | DT_VCENTER | DT_CALCRECT);
  Text(dc, look.text, text, DT_SINGLELINE | DT_VCENTER, look.enabled);
  if (look.focused && look.enabled && !look.text.empty()) {
    // Around the label only, one pixel out.
    const int height = measured.bottom - measured.top;
    const int label_top = r.top + (r.bottom - r.top - height) / 2;
    // The focus rectangle's right side is clipped to the control.
    RECT focus{text.left - 1, label_top - 1, std::min<LONG>(r.right, text.left + (measured.right - measured.left) + 1),
               label_top + height + 1};
    DrawFocusRect(dc, &focus);
  }
}

void PaintGroupBox(HDC dc, const ButtonLook& look) {
  const RECT& r = look.rect;
  FontInUse font(dc, look.font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  // The frame's top line runs through the middle of the caption's height.
  const int line = r.top + metrics.tmHeight / 2;
  // An etched frame: a grey rectangle with a white one a pixel down and right.
  RECT shadow{r.left, line, r.right - 1, r.bottom - 1};
  RECT light{r.left + 1, line + 1, r.right, r.bottom};
  // The light frame is drawn first, so the shadow frame wins where they overlap.
  FrameRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  FrameRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
  if (look.text.empty()) return;
  RECT text{r.left + kGroupTextLeft, r.top, r.right - kGroupTextLeft, r.top + metrics.tmHeight};
  RECT measured = text;
  DrawTextA(dc, look.text.c_str(), -1, &measured, DT_SINGLELINE | DT_CALCRECT);
  // Face colour two pixels wider than the caption on each side (up to text.right) erases the frame
  // line behind the caption.
  Fill(dc, text.left - 2, text.top, std::min(text.right, measured.right + 2), text.bottom, COLOR_BTNFACE);
  Text(dc, look.text, text, DT_SINGLELINE, look.enabled);
}

void PaintImage(HDC dc, const StaticLook& look, UINT type) {
  if (!look.image) return;
  if (type == SS_ICON) {
    DrawIcon(dc, look.rect.left, look.rect.top, reinterpret_cast<HICON>(look.image));
    return;
  }
  auto bitmap = reinterpret_cast<HBITMAP>(look.image);
  BITMAP info{};
  // A handle that GetObjectA cannot describe paints nothing. The bitmap is copied at its own size
  // from the rect's top-left.
  if (!GetObjectA(bitmap, sizeof info, &info)) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(dc, look.rect.left, look.rect.top, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  // The bitmap is deselected before the memory DC is deleted.
  SelectObject(memory, previous);
  DeleteDC(memory);
}

}  // namespace

HFONT DefaultControlFont() { return reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void PaintRaisedEdge(HDC dc, const RECT& rect) {
  Edge(dc, rect, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  Edge(dc, Inset(rect, 1), COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

void PaintSunkenEdge(HDC dc, const RECT& rect) {
  Edge(dc, rect, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  Edge(dc, Inset(rect, 1), COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

void PaintFocusRect(HDC dc, const RECT& rect) { DrawFocusRect(dc, &rect); }

void PaintButton(HDC dc, const ButtonLook& look) {
  // Only the type bits count. Types not listed paint as push buttons, and owner-draw paints
  // nothing here.
  switch (look.style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: PaintCheckOrRadio(dc, look, false); return;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: PaintCheckOrRadio(dc, look, true); return;
    case BS_GROUPBOX: PaintGroupBox(dc, look); return;
    case BS_OWNERDRAW: return;
    default: PaintPushButton(dc, look); return;
  }
}

UINT StaticTextFormat(DWORD style) {
  // Tabs are always expanded. Every type word-wraps except SS_SIMPLE and SS_LEFTNOWORDWRAP.
  UINT format = DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE: format |= DT_SINGLELINE; break;
    case SS_LEFTNOWORDWRAP: break;
    default: format |= DT_WORDBREAK; break;
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  return format;
}

void PaintStatic(HDC dc, const StaticLook& look) {
  const RECT& r = look.rect;
  const UINT type = look.style & SS_TYPEMASK;
  // Rectangle, frame and etched types paint only their shape: no background and no text.
  switch (type) {
    case SS_BLACKRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW)); return;
    case SS_BLACKFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOW)); return;
    case SS_ETCHEDHORZ:
      Fill(dc, r.left, r.top, r.right, r.top + 1, COLOR_BTNSHADOW);
      Fill(dc, r.left, r.top + 1, r.right, r.top + 2, COLOR_BTNHIGHLIGHT);
      return;
    case SS_ETCHEDVERT:
      Fill(dc, r.left, r.top, r.left + 1, r.bottom, COLOR_BTNSHADOW);
      Fill(dc, r.left + 1, r.top, r.left + 2, r.bottom, COLOR_BTNHIGHLIGHT);
      return;
    case SS_ETCHEDFRAME: {
      RECT light{r.left + 1, r.top + 1, r.right, r.bottom};
      RECT shadow{r.left, r.top, r.right - 1, r.bottom - 1};
      FrameRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      FrameRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
      return;
    }
    default: break;
  }
  // Text, icon and bitmap statics get a face-coloured background. A sunken edge shrinks the area
  // left for content by one pixel.
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  RECT inner = r;
  if (look.style & SS_SUNKEN) {
    Edge(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    inner = Inset(r, 1);
  }
  if (type == SS_ICON || type == SS_BITMAP) {
    // A copy carries the reduced rect, so the caller's look is left unchanged.
    StaticLook image = look;
    image.rect = inner;
    PaintImage(dc, image, type);
    return;
  }
  if (look.text.empty()) return;
  FontInUse font(dc, look.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(look.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  DrawTextA(dc, look.text.c_str(), -1, &inner, StaticTextFormat(look.style));
}

// Tabs run left to right from kTabBorder. Each is its text width plus 2 * kTabPadding, but at
// least kMinimumTabWidth: text 30 wide gives 46, text 20 gives 40. Each tab is 18 pixels tall, and
// the row is not wrapped or clipped to the control.
std::vector<RECT> TabItemRects(HDC dc, const TabLook& look) {
  FontInUse font(dc, look.font);
  std::vector<RECT> rects;
  int left = look.rect.left + kTabBorder;
  for (const std::string& tab : look.tabs) {
    RECT measured{0, 0, 0, 0};
    DrawTextA(dc, tab.c_str(), -1, &measured, DT_SINGLELINE | DT_CALCRECT);
    const int width = std::max<int>(kMinimumTabWidth, measured.right - measured.left + 2 * kTabPadding);
    rects.push_back(RECT{left, look.rect.top + kTabBorder, left + width, look.rect.top + kTabRowHeight});
    left += width;
  }
  return rects;
}

void PaintTabControl(HDC dc, const TabLook& look) {
  const RECT& r = look.rect;
  // The row above the page shows the parent's face colour between tabs.
  Fill(dc, r.left, r.top, r.right, r.top + kTabRowHeight, COLOR_BTNFACE);
  RECT page{r.left, r.top + kTabRowHeight, r.right, r.bottom};
  FillRect(dc, &page, GetSysColorBrush(COLOR_BTNFACE));
  Edge(dc, page, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
  Edge(dc, Inset(page, 1), COLOR_BTNFACE, COLOR_BTNSHADOW);
  // TabItemRects restores its font before returning, before this call selects the font again.
  const std::vector<RECT> items = TabItemRects(dc, look);
  FontInUse font(dc, look.font);
  // The selected tab last: it overlaps its neighbours.
  std::vector<size_t> order;
  for (size_t i = 0; i < items.size(); ++i)
    if (static_cast<int>(i) != look.selected) order.push_back(i);
  // An out-of-range selection leaves every tab unselected.
  if (look.selected >= 0 && look.selected < static_cast<int>(items.size())) order.push_back(look.selected);
  for (size_t i : order) {
    const bool selected = static_cast<int>(i) == look.selected;
    RECT tab = items[i];
    // The selected tab stands two pixels taller and wider and joins the page.
    if (selected) tab = RECT{tab.left - 2, tab.top - 2, tab.right + 2, tab.bottom + 1};
    // The top row is left out so that the highlight's cut corners show.
    Fill(dc, tab.left, tab.top + 1, tab.right, tab.bottom, COLOR_BTNFACE);
    Fill(dc, tab.left + 2, tab.top, tab.right - 2, tab.top + 1, COLOR_BTNHIGHLIGHT);  // top, corners cut
    Fill(dc, tab.left + 1, tab.top + 1, tab.left + 2, tab.top + 2, COLOR_BTNHIGHLIGHT);
    Fill(dc, tab.left, tab.top + 2, tab.left + 1, tab.bottom, COLOR_BTNHIGHLIGHT);  // left
    Fill(dc, tab.right - 2, tab.top + 1, tab.right - 1, tab.top + 2, COLOR_3DDKSHADOW);
    Fill(dc, tab.right - 1, tab.top + 2, tab.right, tab.bottom, COLOR_3DDKSHADOW);  // right
    Fill(dc, tab.right - 2, tab.top + 2, tab.right - 1, tab.bottom, COLOR_BTNSHADOW);
    RECT text = tab;
    // Unselected labels sit one pixel lower than the selected one.
    if (!selected) OffsetRect(&text, 0, 1);
    Text(dc, look.tabs[i], text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, true);
    if (selected && look.focused) {
      // The focus rectangle is 3 pixels inside the tab, and one more off the bottom.
      RECT focus = Inset(tab, 3);
      focus.bottom -= 1;
      DrawFocusRect(dc, &focus);
    }
  }
}

}  // namespace trsm::platform::controls
