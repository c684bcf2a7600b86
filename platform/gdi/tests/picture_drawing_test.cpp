// Pictures fitted into boxes, on gradients and with a colour key: where they
// land and which colours the pixels get.
#include <platform/gdi.h>

#include "gdi/tests/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Found by argument lookup, so beside RECT itself.
bool operator==(const RECT& a, const RECT& b) {
  // Two rectangles are equal only when all four edges match, which lets EXPECT_EQ compare fitted
  // rectangles directly.
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Prints a rectangle as {left,top,right,bottom}, the form in which failing boxes and results
// appear in the test output.
std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

using trsm::platform::FittedPictureRect;
using trsm::platform::GradientRowColour;
using trsm::testing::Canvas;
using trsm::testing::SolidBitmap;
using Rows = std::vector<std::string>;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A picture grows by the largest half step that still fits and keeps its shape. One that does not
// fit at its own size shrinks to the box instead, and the expected rectangle then sits at the
// box's top-left even with anchor 5. Anchors place a grown picture like keys on a pad: 1 top-left,
// 3 top-right, 4 middle-left, 5 centre, 8 bottom-centre, 9 bottom-right. For a 90 x 31 box and
// anchor 8, the 60 x 30 picture lands at x = (90 - 60) / 2 = 15, y = 31 - 30 = 1.
TEST(FittedPicture, GrowsInHalfStepsAndShrinksKeepingItsShape) {
  struct Case {
    RECT box;
    int width, height, anchor;
    RECT expected;
  } cases[] = {
      {{0, 0, 100, 30}, 40, 20, 5, {20, 0, 80, 30}},     // k = 1: 60 x 30, centred
      {{0, 0, 30, 30}, 40, 20, 5, {0, 0, 30, 15}},       // too wide: 30 x 15 at the corner
      {{0, 0, 100, 10}, 40, 20, 5, {0, 0, 20, 10}},      // too high: 20 x 10
      {{10, 5, 50, 25}, 40, 20, 5, {10, 5, 50, 25}},     // exact fit
      {{0, 0, 100, 100}, 40, 20, 1, {0, 0, 100, 50}},    // k = 3: 2.5 times
      {{0, 0, 100, 100}, 40, 20, 9, {0, 50, 100, 100}},  // bottom-right
      {{0, 0, 90, 30}, 40, 20, 3, {30, 0, 90, 30}},      // top-right
      {{0, 0, 90, 30}, 40, 20, 4, {0, 0, 60, 30}},       // middle-left
      {{0, 0, 90, 31}, 40, 20, 8, {15, 1, 75, 31}},      // bottom-centre
      {{0, 0, 5, 4}, 3, 3, 5, {0, 0, 4, 4}},             // 3 x 1.5 rounds down to 4
  };
  // Each failure names the box, the picture size and the anchor, since all cases share one loop.
  for (const Case& c : cases)
    EXPECT_EQ(FittedPictureRect(c.box, c.width, c.height, c.anchor), c.expected)
        << c.box << " " << c.width << "x" << c.height << " anchor " << c.anchor;
}

TEST(FittedPicture, DrawsTheBitmapStretchedIntoItsPlace) {
  // 4 x 2: left half red, right half black; box 10 x 3 -> 6 x 3 at x = 2.
  const uint32_t pixels[] = {0xFF0000, 0xFF0000, 0, 0, 0xFF0000, 0xFF0000, 0, 0};
  // The 32-bit pixels are written as 0xRRGGBB, so 0xFF0000 is red; both rows are identical.
  HBITMAP bitmap = CreateBitmap(4, 2, 1, 32, pixels);
  Canvas canvas(10, 3);
  ASSERT_TRUE(trsm::platform::DrawFittedPicture(canvas.dc(), RECT{0, 0, 10, 3}, bitmap, 5));
  // The two red source columns stretch to x = 2..4 and the two black ones to x = 5..7, leaving two
  // untouched columns on each side.
  EXPECT_EQ(canvas.Art({{kRed, 'r'}}), (Rows{"..rrr###..", "..rrr###..", "..rrr###.."}));
  DeleteObject(bitmap);
}

TEST(GradientPicture, RowColoursFollowTheirStyle) {
  struct Case {
    int style, row, height;
    COLORREF expected;
  } cases[] = {
      {1, 0, 10, RGB(0, 128, 128)},   {1, 1, 10, RGB(0, 128, 128)}, {1, 6, 10, RGB(96, 160, 160)},
      {1, 9, 10, RGB(153, 179, 179)}, {2, 0, 10, RGB(255, 128, 0)}, {2, 5, 10, RGB(255, 178, 0)},
      {3, 0, 10, RGB(192, 0, 0)},     {3, 3, 10, RGB(167, 50, 50)}, {3, 6, 10, RGB(128, 128, 128)},
      {3, 8, 10, RGB(153, 77, 77)},   {3, 1, 2, RGB(192, 0, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GradientRowColour(c.style, c.row, c.height), c.expected)
        << "style " << c.style << " row " << c.row << " of " << c.height;
}

// The key is the picture's own top-left pixel, here magenta, and keyed pixels show the gradient
// instead. The 2 x 2 picture doubles to fill the 4 x 4 box at (1, 1), so only the red pixel's
// block at x, y >= 3 keeps the picture's colour.
TEST(GradientPicture, KeyColourOfTheTopLeftPixelShowsTheGradient) {
  // 2 x 2: magenta key except a red bottom-right pixel; 4 x 4 box -> twice the size.
  const uint32_t pixels[] = {0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF0000};
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, pixels);
  Canvas canvas(6, 5);
  ASSERT_TRUE(trsm::platform::DrawFittedPictureOnGradient(canvas.dc(), RECT{1, 1, 5, 5}, bitmap, 2, 5));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      COLORREF expected = RGB(255, 255, 255);
      // Gradient rows count from the box's top over the box's 4 rows, not the canvas's 5; the
      // column and row outside the box stay white.
      if (x >= 1 && x < 5 && y >= 1) expected = (x >= 3 && y >= 3) ? kRed : GradientRowColour(2, y - 1, 4);
      EXPECT_EQ(GetPixel(canvas.dc(), x, y), expected) << x << "," << y;
    }
  }
  // A style of 4 makes the call answer false.
  EXPECT_FALSE(trsm::platform::DrawFittedPictureOnGradient(canvas.dc(), RECT{0, 0, 4, 4}, bitmap, 4, 5));
  DeleteObject(bitmap);
}

TEST(TransparentPicture, KeyColourLeavesTheDestination) {
  // Magenta, black and blue are each tried as the key, so black is keyed like any other colour.
  for (COLORREF key : {kMagenta, RGB(0, 0, 0), RGB(0, 0, 255)}) {
    // Packs the key into the same 0xRRGGBB layout as the pixel array, so pixels 0 and 2 carry
    // exactly the key.
    const uint32_t k = GetRValue(key) << 16 | GetGValue(key) << 8 | GetBValue(key);
    const uint32_t pixels[] = {k, 0xFF0000, k, 0xFFFFFF};
    HBITMAP bitmap = CreateBitmap(4, 1, 1, 32, pixels);
    Canvas canvas(6, 1);
    canvas.Clear(kGreen);
    SetTextColor(canvas.dc(), RGB(1, 2, 3));  // the caller's colours play no part
    SetBkColor(canvas.dc(), RGB(4, 5, 6));
    ASSERT_TRUE(trsm::platform::DrawTransparentPicture(canvas.dc(), 1, 0, bitmap, key));
    // Drawn at x = 1 on green, keyed pixels 0 and 2 leave green at x = 1 and 3. Red lands at 2 and
    // white ('.') at 4, while x = 0 and 5 lie outside the picture.
    EXPECT_EQ(canvas.Art({{kRed, 'r'}, {kGreen, 'g'}}), (Rows{"ggrg.g"})) << std::hex << key;
    // The call leaves the DC's text and background colours as the caller set them.
    EXPECT_EQ(GetTextColor(canvas.dc()), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(canvas.dc()), RGB(4, 5, 6));
    DeleteObject(bitmap);
  }
  Canvas canvas(2, 2);
  // A null bitmap answers false.
  EXPECT_FALSE(trsm::platform::DrawTransparentPicture(canvas.dc(), 0, 0, nullptr, kMagenta));
}

}  // namespace
