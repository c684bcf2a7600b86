// Window frames, captions with their buttons, menu bars and pop-up menus.
// Menus are read through the public menu calls, so a menu looks the same
// wherever it is painted.
#include "controls/control_painting.h"

#include <platform/menu.h>

#include <algorithm>
#include <string>

namespace trsm::platform::controls {
namespace {

// Paints a top-level window's non-client parts from a FrameLook (border, then caption with icon,
// close and minimise buttons and title, then menu bar) and, separately, pop-up menus. Every menu
// routine rereads the menu through EntriesOf. The bar and pop-up painters and their hit tests
// (MenuBarItemRects, PopupMenuItemAt) therefore lay items out from the same text, states and fixed
// heights. Each menu routine selects the default control font into the caller's context and
// restores the earlier font before returning. The caption uses its own bold font, held by
// FontScope.
constexpr int kCaptionButtonWidth = 16;
constexpr int kCaptionButtonHeight = 14;
constexpr int kCaptionIconSize = 16;
constexpr int kCaptionTextGap = 4;
constexpr int kMenuBarPadding = 6;
constexpr int kPopupItemHeight = 18;
constexpr int kPopupSeparatorHeight = 8;
constexpr int kPopupCheckColumn = 18;
constexpr int kPopupRightPadding = 16;
constexpr int kCaptionFontHeight = -12;  // 9 points at 96 dots per inch

// Uses the system brush for the colour index; right and bottom are exclusive, so Fill(dc, 0, 0, 2,
// 1, c) covers two pixels.
void Fill(HDC dc, int left, int top, int right, int bottom, int colour) {
  RECT rect{left, top, right, bottom};
  FillRect(dc, &rect, GetSysColorBrush(colour));
}

// Shrinks every side by the same amount: {0, 0, 100, 50} inset by 2 gives {2, 2, 98, 48}.
RECT Inset(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

struct MenuEntry {
  std::string text;
  UINT state = 0;
};

// Reads items in position order, text and state together; a null menu gives an empty list, and at
// most 255 characters of each text are read.
std::vector<MenuEntry> EntriesOf(HMENU menu) {
  std::vector<MenuEntry> entries;
  const int count = menu ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    entries.push_back({text, GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION)});
  }
  return entries;
}

// Either flag alone makes an item greyed; greyed items are drawn grey and are never lit or hit in
// a pop-up menu.
bool Greyed(UINT state) { return (state & (MF_GRAYED | MF_DISABLED)) != 0; }

// Menu text: greyed items embossed like disabled controls.
void MenuText(HDC dc, const std::string& text, RECT rect, UINT format, UINT state, bool highlighted) {
  // The embossed copy goes first, one pixel down and right in the highlight colour, so the grey
  // text drawn over it leaves a light rim; a highlighted item skips it because the rim would show
  // on the highlight fill.
  SetBkMode(dc, TRANSPARENT);
  if (Greyed(state) && !highlighted) {
    RECT shifted{rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1};
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, text.c_str(), -1, &shifted, format);
  }
  // Greyed wins over highlighted, so a lit greyed bar item still shows grey text.
  const int colour = Greyed(state) ? COLOR_GRAYTEXT : highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
  SetTextColor(dc, GetSysColor(colour));
  DrawTextA(dc, text.c_str(), -1, &rect, format);
}

int TextWidth(HDC dc, const std::string& text, UINT format) {
  RECT measured{0, 0, 0, 0};
  // DT_CALCRECT only widens the empty rectangle to fit the text and paints nothing; callers add
  // their own padding.
  DrawTextA(dc, text.c_str(), -1, &measured, format | DT_CALCRECT);
  return measured.right - measured.left;
}

// Face first, then the edge, so the edge pixels are not painted over.
void Raised(HDC dc, const RECT& r) {
  Fill(dc, r.left, r.top, r.right, r.bottom, COLOR_BTNFACE);
  PaintRaisedEdge(dc, r);
}

// The cross of the close button and the bar of the minimise button, two
// pixels thick, centred in the button.
void CloseGlyph(HDC dc, const RECT& button, int colour) {
  // Row i draws two-pixel-wide runs at columns i and size - i - 2, giving the two diagonals. For a
  // 16 by 14 button at the origin the glyph starts at (4, 3); the + 1 rounds an odd leftover
  // toward the bottom.
  const int size = 8;
  const int left = button.left + (button.right - button.left - size) / 2;
  const int top = button.top + (button.bottom - button.top - size + 1) / 2;
  for (int i = 0; i < size; ++i) {
    Fill(dc, left + i, top + i, left + i + 2, top + i + 1, colour);
    Fill(dc, left + size - i - 2, top + i, left + size - i, top + i + 1, colour);
  }
}

void MinimizeGlyph(HDC dc, const RECT& button, int colour) {
  // A six by two pixel bar, four pixels in from the button's left and bottom edges.
  const int left = button.left + 4;
  const int bottom = button.bottom - 4;
  Fill(dc, left, bottom - 2, left + 6, bottom, colour);
}

// Owns a font for one scope: the destructor restores the previous object before deleting the font,
// so the font is never deleted while selected, and copying is removed so it is deleted once.
class FontScope {
 public:
  FontScope(HDC dc, HFONT font) : dc_(dc), font_(font), previous_(SelectObject(dc, font)) {}
  ~FontScope() {
    SelectObject(dc_, previous_);
    DeleteObject(font_);
  }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ previous_;
};

HFONT CaptionFont() {
  // A negative height asks for that character height in pixels rather than cell height.
  return CreateFontA(kCaptionFontHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Sans");
}

// Spans the inside of the frame at the system caption height; its last row is the dividing line
// painted by PaintCaption.
RECT CaptionRect(const FrameLook& look) {
  return RECT{look.rect.left + look.frame_x, look.rect.top + look.frame_y, look.rect.right - look.frame_x,
              look.rect.top + look.frame_y + GetSystemMetrics(SM_CYCAPTION)};
}

// WS_CAPTION is two style bits, and only a style with both set gets a caption.
bool HasCaption(const FrameLook& look) { return (look.style & WS_CAPTION) == WS_CAPTION; }

void PaintCaption(HDC dc, const FrameLook& look, HICON icon) {
  const RECT caption = CaptionRect(look);
  // The caption's last row is the face colour, a line between caption and menu or client.
  Fill(dc, caption.left, caption.top, caption.right, caption.bottom - 1,
       look.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  Fill(dc, caption.left, caption.bottom - 1, caption.right, caption.bottom, COLOR_BTNFACE);
  // The title starts after the icon when there is one and ends before the leftmost caption button,
  // as the checks below move text_right left in turn.
  int text_left = caption.left + kCaptionTextGap;
  // Dialog-modal frames get no icon even with a system menu.
  if (icon && (look.style & WS_SYSMENU) && !(look.ex_style & WS_EX_DLGMODALFRAME)) {
    // Centred in the caption less its bottom line: with an 18-pixel caption, (18 - 1 - 16) / 2
    // puts the icon at the caption top.
    DrawIconEx(dc, caption.left + 1, caption.top + (caption.bottom - caption.top - 1 - kCaptionIconSize) / 2, icon,
               kCaptionIconSize, kCaptionIconSize, 0, nullptr, DI_NORMAL);
    text_left = caption.left + 1 + kCaptionIconSize + kCaptionTextGap;
  }
  int text_right = caption.right - kCaptionTextGap;
  if (look.style & WS_SYSMENU) {
    const RECT close = CloseButtonRect(look);
    Raised(dc, close);
    CloseGlyph(dc, close, COLOR_BTNTEXT);
    text_right = close.left - kCaptionTextGap;
    // Nested under WS_SYSMENU, so a window without a system menu shows neither button.
    if (look.style & WS_MINIMIZEBOX) {
      const RECT minimize = MinimizeButtonRect(look);
      Raised(dc, minimize);
      MinimizeGlyph(dc, minimize, COLOR_BTNTEXT);
      text_right = minimize.left - kCaptionTextGap;
    }
  }
  // Created after the buttons so the bold font is selected only for the title, and released when
  // the function returns.
  FontScope font(dc, CaptionFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(look.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  RECT text{text_left, caption.top, text_right, caption.bottom - 1};
  // The ellipsis keeps a long title from running under the buttons.
  DrawTextA(dc, look.title.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void PaintBorder(HDC dc, const FrameLook& look) {
  const RECT& r = look.rect;
  // No frame on either axis paints nothing.
  if (look.frame_x <= 0 && look.frame_y <= 0) return;
  // A one-pixel frame is a single window-frame line, not a raised edge.
  if (look.frame_x == 1) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    return;
  }
  PaintRaisedEdge(dc, r);
  // Whatever the frame has beyond its two edges is the face colour.
  for (int ring = 2; ring < std::max(look.frame_x, look.frame_y); ++ring) {
    RECT inner = Inset(r, ring);
    FrameRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
  }
}

}  // namespace

RECT CloseButtonRect(const FrameLook& look) {
  const RECT caption = CaptionRect(look);
  // With an 18-pixel caption, (18 - 1 - 14) / 2 puts the button one pixel below the caption top;
  // it ends two pixels in from the caption's right.
  const int top = caption.top + (caption.bottom - caption.top - 1 - kCaptionButtonHeight) / 2;
  return RECT{caption.right - 2 - kCaptionButtonWidth, top, caption.right - 2, top + kCaptionButtonHeight};
}

RECT MinimizeButtonRect(const FrameLook& look) {
  RECT close = CloseButtonRect(look);
  // Same row and height as the close button, two pixels to its left.
  return RECT{close.left - 2 - kCaptionButtonWidth, close.top, close.left - 2, close.bottom};
}

RECT MenuBarRect(const FrameLook& look) {
  const int top = HasCaption(look) ? CaptionRect(look).bottom : look.rect.top + look.frame_y;
  return RECT{look.rect.left + look.frame_x, top, look.rect.right - look.frame_x, top + GetSystemMetrics(SM_CYMENU)};
}

void PaintWindowFrame(HDC dc, const FrameLook& look, HICON icon) {
  PaintBorder(dc, look);
  if (HasCaption(look)) PaintCaption(dc, look, icon);
  // Child windows never get a menu bar; -1 lights no item.
  if (look.menu && !(look.style & WS_CHILD)) PaintMenuBar(dc, look.menu, MenuBarRect(look), -1);
}

// Items run left to right from bar.left, each its text width plus kMenuBarPadding on both sides,
// in the font PaintMenuBar uses, so the same rectangles serve painting and hit testing; nothing
// keeps them within bar.right.
std::vector<RECT> MenuBarItemRects(HDC dc, HMENU menu, const RECT& bar) {
  HGDIOBJ previous = SelectObject(dc, DefaultControlFont());
  std::vector<RECT> rects;
  int left = bar.left;
  for (const MenuEntry& entry : EntriesOf(menu)) {
    const int width = TextWidth(dc, entry.text, DT_SINGLELINE) + 2 * kMenuBarPadding;
    rects.push_back(RECT{left, bar.top, left + width, bar.bottom});
    left += width;
  }
  SelectObject(dc, previous);
  return rects;
}

void PaintMenuBar(HDC dc, HMENU menu, const RECT& bar, int highlighted) {
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  // Entries and rectangles come from two reads of the same menu and are indexed together.
  const std::vector<MenuEntry> entries = EntriesOf(menu);
  const std::vector<RECT> rects = MenuBarItemRects(dc, menu, bar);
  HGDIOBJ previous = SelectObject(dc, DefaultControlFont());
  for (size_t i = 0; i < entries.size(); ++i) {
    // An index outside the items, such as -1, lights nothing.
    const bool lit = static_cast<int>(i) == highlighted;
    if (lit) FillRect(dc, &rects[i], GetSysColorBrush(COLOR_HIGHLIGHT));
    MenuText(dc, entries[i].text, rects[i], DT_SINGLELINE | DT_VCENTER | DT_CENTER, entries[i].state, lit);
  }
  SelectObject(dc, previous);
}

SIZE PopupMenuSize(HDC dc, HMENU menu) {
  HGDIOBJ previous = SelectObject(dc, DefaultControlFont());
  int width = 0, height = 0;
  for (const MenuEntry& entry : EntriesOf(menu)) {
    // Separators add height but no width.
    if (entry.state & MF_SEPARATOR) {
      height += kPopupSeparatorHeight;
      continue;
    }
    width = std::max(width, TextWidth(dc, entry.text, DT_SINGLELINE | DT_EXPANDTABS));
    height += kPopupItemHeight;
  }
  SelectObject(dc, previous);
  // Two-pixel raised edges all round.
  return SIZE{width + kPopupCheckColumn + kPopupRightPadding + 4, height + 4};
}

// The point is relative to the menu's top-left, with rows starting two pixels down as in
// PaintPopupMenu. The index counts separators, matching the painter's highlighted index. A
// separator, a greyed item or a point outside every row gives -1. The context is not used.
int PopupMenuItemAt(HDC, HMENU menu, POINT point) {
  int top = 2;
  int index = 0;
  for (const MenuEntry& entry : EntriesOf(menu)) {
    const int height = (entry.state & MF_SEPARATOR) ? kPopupSeparatorHeight : kPopupItemHeight;
    if (point.y >= top && point.y < top + height)
      return (entry.state & MF_SEPARATOR) || Greyed(entry.state) ? -1 : index;
    top += height;
    ++index;
  }
  return -1;
}

void PaintPopupMenu(HDC dc, HMENU menu, const RECT& rect, int highlighted) {
  FillRect(dc, &rect, GetSysColorBrush(COLOR_MENU));
  PaintRaisedEdge(dc, rect);
  HGDIOBJ previous = SelectObject(dc, DefaultControlFont());
  int top = rect.top + 2;
  int index = 0;
  for (const MenuEntry& entry : EntriesOf(menu)) {
    if (entry.state & MF_SEPARATOR) {
      // Two one-pixel lines near the row's middle, shadow above highlight, three pixels in from
      // each side.
      const int middle = top + kPopupSeparatorHeight / 2 - 1;
      Fill(dc, rect.left + 3, middle, rect.right - 3, middle + 1, COLOR_BTNSHADOW);
      Fill(dc, rect.left + 3, middle + 1, rect.right - 3, middle + 2, COLOR_BTNHIGHLIGHT);
      top += kPopupSeparatorHeight;
      // Separators take an index so indexes stay in step with PopupMenuItemAt.
      ++index;
      continue;
    }
    const RECT item{rect.left + 2, top, rect.right - 2, top + kPopupItemHeight};
    // A greyed item stays unlit even when its index is the highlighted one.
    const bool lit = index == highlighted && !Greyed(entry.state);
    if (lit) FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
    if (entry.state & MF_CHECKED) {
      // A tick in the check column, in the item's text colour.
      const int colour = Greyed(entry.state) ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
      // Top offset of each of the tick's seven columns; every column is three pixels tall.
      static constexpr int kTop[] = {2, 3, 4, 3, 2, 1, 0};
      const int left = item.left + 5;
      // (18 - 7) / 2 puts the tick five pixels below the item's top.
      const int mark_top = item.top + (kPopupItemHeight - 7) / 2;
      for (int x = 0; x < 7; ++x) Fill(dc, left + x, mark_top + kTop[x], left + x + 1, mark_top + kTop[x] + 3, colour);
    }
    // The text starts after the check column and stops half the right padding short of the item's
    // right edge.
    RECT text{item.left + kPopupCheckColumn, item.top, item.right - kPopupRightPadding / 2, item.bottom};
    MenuText(dc, entry.text, text, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS, entry.state, lit);
    top += kPopupItemHeight;
    ++index;
  }
  SelectObject(dc, previous);
}

}  // namespace trsm::platform::controls
