// Fonts and text: metrics, measuring, code-page bytes, TextOutA and
// DrawTextA's line breaking, measuring, placement and prefixes.
#include <platform/gdi.h>

#include "gdi/tests/canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using trsm::testing::Canvas;

// Each test draws on a 160 x 60 canvas with an 11-pixel font selected and its metrics read once.
// The helpers measure through the same DC, so results come from whichever font is selected at the
// time.
class TextTest : public ::testing::Test {
 protected:
  TextTest() : canvas_(160, 60) {
    // A negative height asks for an 11-pixel character height without leading; the first test
    // checks that tmInternalLeading is the rest of the cell.
    font_ = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    // The earlier font is kept so the destructor can select it back before deleting font_, which
    // must not be deleted while selected.
    previous_font_ = SelectObject(dc(), font_);
    GetTextMetricsA(dc(), &metrics_);
  }
  ~TextTest() override {
    SelectObject(dc(), previous_font_);
    DeleteObject(font_);
  }

  HDC dc() const { return canvas_.dc(); }
  // Width of a NUL-terminated string in the selected font; a failed measurement is reported as a
  // test failure and gives 0.
  LONG Width(const char* text) const {
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc(), text, static_cast<int>(std::strlen(text)), &size));
    return size.cx;
  }
  // The rectangle is taken by value: DT_CALCRECT makes DrawTextA set its right and bottom to the
  // text's extent instead of drawing, and that adjusted copy is returned.
  RECT Measure(const char* text, RECT rect, UINT format) const {
    DrawTextA(dc(), text, -1, &rect, format | DT_CALCRECT);
    return rect;
  }

  Canvas canvas_;
  HFONT font_;
  HGDIOBJ previous_font_;
  TEXTMETRICA metrics_{};
};

TEST_F(TextTest, MetricsAreConsistentAndTheSameForEveryUserInterfaceFace) {
  EXPECT_EQ(metrics_.tmHeight, metrics_.tmAscent + metrics_.tmDescent);
  EXPECT_GE(metrics_.tmHeight, 12);  // an 11-pixel em plus leading
  EXPECT_LE(metrics_.tmHeight, 15);
  EXPECT_EQ(metrics_.tmInternalLeading, metrics_.tmHeight - 11);
  EXPECT_GT(metrics_.tmAveCharWidth, 3);
  EXPECT_GE(metrics_.tmMaxCharWidth, metrics_.tmAveCharWidth);
  // All pixel numbers below assume 96 dots per inch.
  EXPECT_EQ(GetDeviceCaps(dc(), LOGPIXELSY), 96);
  // The shipped family at fixed hinting measures the same on every machine.
  EXPECT_EQ(metrics_.tmHeight, 14);
  EXPECT_EQ(metrics_.tmAscent, 11);
  EXPECT_EQ(metrics_.tmAveCharWidth, 6);
  EXPECT_EQ(Width("Printer ready"), 72);

  // The classic faces all stand for the same shipped family.
  for (const char* face : {"Arial", "Tahoma", "MS Shell Dlg", "NoSuchFaceAnywhere"}) {
    // Even a face that exists nowhere gets the same metrics and widths as the fixture's font.
    HFONT other = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ previous = SelectObject(dc(), other);
    TEXTMETRICA same;
    GetTextMetricsA(dc(), &same);
    EXPECT_EQ(same.tmHeight, metrics_.tmHeight) << face;
    EXPECT_EQ(same.tmAveCharWidth, metrics_.tmAveCharWidth) << face;
    // The lambda measures with font_ and then selects `other` again, so the left-hand Width sees
    // `other` whichever argument is evaluated first.
    EXPECT_EQ(Width("Printer ready"), [&] {
      SelectObject(dc(), font_);
      LONG width = Width("Printer ready");
      SelectObject(dc(), other);
      return width;
    }()) << face;
    SelectObject(dc(), previous);
    DeleteObject(other);
  }

  // A positive height asks for the cell height.
  HFONT cell = CreateFontA(20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "");
  // A positive height asks for the whole cell, so tmHeight is exactly 20; an empty face name still
  // gives a font.
  HGDIOBJ previous = SelectObject(dc(), cell);
  TEXTMETRICA cell_metrics;
  GetTextMetricsA(dc(), &cell_metrics);
  EXPECT_EQ(cell_metrics.tmHeight, 20);
  EXPECT_EQ(cell_metrics.tmWeight, FW_BOLD);
  SelectObject(dc(), previous);
  DeleteObject(cell);
}

TEST_F(TextTest, ExtentsAddUpAndHaveTheCellHeight) {
  SIZE size;
  // The empty string has no width but still the cell's height, and the widths of these pairs add
  // up exactly.
  ASSERT_TRUE(GetTextExtentPoint32A(dc(), "", 0, &size));
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, metrics_.tmHeight);
  EXPECT_GT(Width("W"), Width("i"));
  EXPECT_EQ(Width("Wi"), Width("W") + Width("i"));
  EXPECT_EQ(Width("Paper out"), Width("Paper") + Width(" out"));
}

TEST_F(TextTest, CodePageBytesAreLettersOfTheirOwn) {
  // In the system's code page 0xE9 is e-acute, 0x80 the euro sign, 0x93 and
  // 0x94 quotation marks: single characters, not broken UTF-8.
  // Read as UTF-8, the two bytes C3 A9 would be one e-acute; here they are
  // two letters (A-tilde and the copyright sign).
  EXPECT_EQ(Width("\xC3\xA9"), Width("\xC3") + Width("\xA9"));
  // Two code-page letters are wider than the single e-acute that the same bytes would make in
  // UTF-8.
  EXPECT_GT(Width("\xC3\xA9"), Width("\xE9"));
  EXPECT_GT(Width("\x80"), 0);
  EXPECT_EQ(Width("\x93x\x94"), Width("\x93") + Width("x") + Width("\x94"));
  // A NUL inside the given length is a character too, not the end.
  SIZE with_nul;
  // The explicit length of 3 includes the NUL, which is measured as a character.
  ASSERT_TRUE(GetTextExtentPoint32A(dc(), "a\0b", 3, &with_nul));
  EXPECT_GT(with_nul.cx, Width("ab"));
  EXPECT_GT(Width("\xE9"), 0);
  EXPECT_EQ(Width("\xE9\xE9"), 2 * Width("\xE9"));
  EXPECT_EQ(Width("caf\xE9"), Width("caf") + Width("\xE9"));
  EXPECT_EQ(Width("\xE9"), Width("e"));  // the accent does not widen the letter

  ASSERT_TRUE(TextOutA(dc(), 10, 10, "caf\xE9", 4));
  // The ink must stay inside the cell that starts at (10, 10), across the measured width and
  // tmHeight down.
  RECT ink = canvas_.InkBox();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 10 + Width("caf\xE9"));
  EXPECT_GT(ink.right, 10 + Width("caf"));  // the last letter is there
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 10 + metrics_.tmHeight);
}

// Transparent mode leaves the cell's background alone. Opaque mode fills exactly the cell,
// Width("ab") wide and tmHeight tall: the last column and row inside turn red and the first ones
// outside stay white.
TEST_F(TextTest, TextOutFillsTheCellOnlyWhenOpaque) {
  SetBkColor(dc(), RGB(255, 0, 0));
  SetBkMode(dc(), TRANSPARENT);
  TextOutA(dc(), 0, 0, "ab", 2);
  // The cell's bottom row under "a" carries no glyph ink, so white there means no fill.
  EXPECT_EQ(GetPixel(dc(), 0, metrics_.tmHeight - 1), RGB(255, 255, 255));
  SetBkMode(dc(), OPAQUE);
  TextOutA(dc(), 0, 20, "ab", 2);
  EXPECT_EQ(GetPixel(dc(), 0, 20 + metrics_.tmHeight - 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc(), Width("ab") - 1, 20), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc(), Width("ab"), 20), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc(), 0, 20 + metrics_.tmHeight), RGB(255, 255, 255));
}

// Text drawn into a one-bit bitmap leaves only pure black or white pixels; the dark grey text
// colour comes out black, with more than ten inked pixels.
TEST_F(TextTest, TextOnAMonochromeBitmapIsBlackOrWhite) {
  HBITMAP mask = CreateBitmap(60, 20, 1, 1, nullptr);
  HDC mono = CreateCompatibleDC(nullptr);
  HGDIOBJ first = SelectObject(mono, mask);
  SelectObject(mono, font_);
  PatBlt(mono, 0, 0, 60, 20, WHITENESS);
  SetTextColor(mono, RGB(90, 90, 90));  // dark: black
  ASSERT_TRUE(TextOutA(mono, 2, 2, "Mask", 4));
  int black = 0, other = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      COLORREF pixel = GetPixel(mono, x, y);
      black += pixel == RGB(0, 0, 0);
      other += pixel != RGB(0, 0, 0) && pixel != RGB(255, 255, 255);
    }
  EXPECT_GT(black, 10);
  EXPECT_EQ(other, 0);
  // The stock font replaces font_ before the DC is deleted, and the original bitmap goes back
  // before the mask is deleted.
  SelectObject(mono, GetStockObject(SYSTEM_FONT));
  SelectObject(mono, first);
  DeleteDC(mono);
  DeleteObject(mask);
}

TEST_F(TextTest, CalcRectMeasuresLinesAndWordBreaks) {
  // The given rectangle is smaller than the text. DT_CALCRECT keeps left at 5 and grows the
  // rectangle to the text's width and one line's height.
  RECT single = Measure("Cancel Printing", RECT{5, 5, 6, 6}, DT_SINGLELINE);
  EXPECT_EQ(single.left, 5);
  EXPECT_EQ(single.right - single.left, Width("Cancel Printing"));
  EXPECT_EQ(single.bottom - single.top, metrics_.tmHeight);

  // Each newline starts a line even without DT_WORDBREAK: three lines, as wide as the widest one,
  // "three".
  RECT lines = Measure("one\ntwo\nthree", RECT{0, 0, 100, 0}, 0);
  EXPECT_EQ(lines.bottom, 3 * metrics_.tmHeight);
  EXPECT_EQ(lines.right, Width("three"));

  // Word breaking keeps whole words on lines no wider than the rectangle.
  const char* text = "Load paper in the sheet feeder and press the button";
  // Two pixels of slack let "sheet feeder" share a line while longer runs break, giving at least
  // four lines.
  const LONG narrow = Width("sheet feeder") + 2;
  RECT broken = Measure(text, RECT{0, 0, narrow, 0}, DT_WORDBREAK);
  EXPECT_LE(broken.right, narrow);
  EXPECT_GE(broken.bottom, 4 * metrics_.tmHeight);
  // Lines are placed a whole tmHeight apart, so the height is an exact multiple.
  EXPECT_EQ(broken.bottom % metrics_.tmHeight, 0);
  RECT wide = Measure(text, RECT{0, 0, 1000, 0}, DT_WORDBREAK);
  EXPECT_EQ(wide.bottom, metrics_.tmHeight);

  RECT canvas_rect{0, 0, narrow, 60};
  // A top-aligned draw answers the same height as the measurement.
  EXPECT_EQ(DrawTextA(dc(), text, -1, &canvas_rect, DT_WORDBREAK), broken.bottom);
}

TEST_F(TextTest, DrawTextCentresAndAlignsSingleLines) {
  // With tmHeight 14 and the box from 10 to 50, the centred cell starts at (10 + 50 - 14) / 2 =
  // 23. Ink and advance widths differ a little, so the side gaps may differ by up to 2 pixels.
  RECT box{20, 10, 140, 50};
  ASSERT_GT(DrawTextA(dc(), "Ready", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  RECT ink = canvas_.InkBox();
  const LONG left_gap = ink.left - box.left, right_gap = box.right - ink.right;
  EXPECT_LE(std::abs(left_gap - right_gap), 2) << left_gap << " " << right_gap;
  const LONG cell_top = (box.top + box.bottom - metrics_.tmHeight) / 2;
  EXPECT_GE(ink.top, cell_top);
  EXPECT_LE(ink.bottom, cell_top + metrics_.tmHeight);

  canvas_.Clear(RGB(255, 255, 255));
  // DT_BOTTOM puts the cell's top at box.bottom - tmHeight, with the text against the right edge.
  DrawTextA(dc(), "Ready", -1, &box, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  ink = canvas_.InkBox();
  EXPECT_LE(ink.right, box.right);
  EXPECT_GE(ink.right, box.right - 2);
  EXPECT_GE(ink.top, box.bottom - metrics_.tmHeight);

  // Clipped to the rectangle unless told otherwise.
  canvas_.Clear(RGB(255, 255, 255));
  RECT tiny{0, 0, 4, 4};
  // Without DT_NOCLIP nothing is drawn past the 4 x 4 rectangle; with it, the same text spills
  // over.
  DrawTextA(dc(), "WWW", -1, &tiny, DT_SINGLELINE);
  EXPECT_LE(canvas_.InkBox().right, 4);
  DrawTextA(dc(), "WWW", -1, &tiny, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(canvas_.InkBox().right, 4);
}

TEST_F(TextTest, AmpersandPrefixesUnderlineTheirLetter) {
  RECT any{0, 0, 200, 0};
  // A single & is dropped, && stands for one &, and DT_NOPREFIX keeps every & as text.
  EXPECT_EQ(Measure("&File", any, DT_SINGLELINE).right, Width("File"));
  EXPECT_EQ(Measure("A&&B", any, DT_SINGLELINE).right, Width("A&B"));
  EXPECT_EQ(Measure("&File", any, DT_SINGLELINE | DT_NOPREFIX).right, Width("&File"));

  // Underlined: ink below the baseline under the first letter only ("Fix"
  // has no descenders of its own).
  RECT box{0, 0, 100, 30};
  SetBkMode(dc(), TRANSPARENT);
  // Returns one past the rightmost non-white pixel in the rows from tmAscent to the cell's bottom,
  // across x < 100, or 0 when there is none.
  auto ink_below_baseline = [&] {
    LONG right = 0;
    for (int x = 0; x < 100; ++x)
      for (int y = metrics_.tmAscent; y < metrics_.tmHeight; ++y)
        if (GetPixel(dc(), x, y) != RGB(255, 255, 255)) right = std::max<LONG>(right, x + 1);
    return right;
  };
  DrawTextA(dc(), "&Fix", -1, &box, DT_SINGLELINE);
  // The underline covers more than half of F and ends at most one pixel past it, so it sits under
  // F alone.
  EXPECT_GT(ink_below_baseline(), Width("F") / 2);
  EXPECT_LE(ink_below_baseline(), Width("F") + 1);
  canvas_.Clear(RGB(255, 255, 255));
  DrawTextA(dc(), "&Fix", -1, &box, DT_SINGLELINE | DT_HIDEPREFIX);
  EXPECT_GT(canvas_.InkBox().right, 0);
  EXPECT_EQ(ink_below_baseline(), 0) << "a hidden prefix draws no underline";
}

TEST_F(TextTest, EndEllipsisShortensALineToItsRectangle) {
  const char* text = "A very long printer name that does not fit";
  RECT box{0, 0, Width("A very long"), 20};
  // Cut to a box as wide as "A very long", the measured line is no wider than the box, yet not
  // empty.
  RECT measured = Measure(text, box, DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(measured.right, box.right);
  EXPECT_GT(measured.right, 0);
}

}  // namespace
