// Device contexts, objects, shapes, raster operations, stretching,
// monochrome bitmaps and icons, checked pixel by pixel.
#include <platform/error.h>
#include <platform/gdi.h>
#include <platform/resource.h>

#include "gdi/surface_dc.h"
#include "gdi/tests/canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using trsm::testing::Canvas;
using trsm::testing::SolidBitmap;
using Rows = std::vector<std::string>;

// The red that the shape cases mark as 'r' in their expected rows.
constexpr COLORREF kRed = RGB(255, 0, 0);

// --- shapes ---

struct ShapeCase {
  // name is printed when a case fails, and draw runs on a fresh white 6 x 4 canvas with its
  // default black pen and white brush. expected holds one string per row.
  const char* name;
  std::function<void(HDC)> draw;
  Rows expected;
};

TEST(GdiShapes, EdgesLandOnThePixelsProgramsExpect) {
  // The lambdas share one red brush through their captures, and it is deleted once after the loop.
  HBRUSH red = CreateSolidBrush(kRed);
  const ShapeCase cases[] = {
      {"FillRect leaves out the right column and bottom row",
       [&](HDC dc) {
         // Right and bottom are exclusive, so columns 1 to 3 and rows 1 to 2 turn red.
         RECT r{1, 1, 4, 3};
         FillRect(dc, &r, red);
       },
       {"......", ".rrr..", ".rrr..", "......"}},
      {"Rectangle: pen outline on the outer pixels, brush inside",
       [&](HDC dc) {
         SelectObject(dc, red);
         // The default black pen takes the outer ring of columns 0 to 4 and rows 0 to 3, and the
         // red brush fills the three by two inside.
         Rectangle(dc, 0, 0, 5, 4);
       },
       {"#####.", "#rrr#.", "#rrr#.", "#####."}},
      {"Rectangle without a pen fills one pixel less",
       [&](HDC dc) {
         SelectObject(dc, red);
         SelectObject(dc, GetStockObject(NULL_PEN));
         // Without a pen the fill stops one short on each far edge, covering columns 0 to 3 and
         // rows 0 to 2.
         Rectangle(dc, 0, 0, 5, 4);
       },
       {"rrrr..", "rrrr..", "rrrr..", "......"}},
      {"Rectangle with a null brush draws only the outline",
       [&](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         // The inside stays white because the null brush paints nothing over the white canvas.
         Rectangle(dc, 1, 0, 5, 3);
       },
       {".####.", ".#..#.", ".####.", "......"}},
      {"LineTo leaves out its last pixel, in every direction",
       [&](HDC dc) {
         MoveToEx(dc, 0, 0, nullptr);
         // The first line gives row 0 the pixels x 0 to 4. The second runs leftwards from 5 to 2
         // and draws x 5, 4 and 3. The diagonal from (0,1) draws (0,1) and (1,2) and stops before
         // (2,3).
         LineTo(dc, 5, 0);
         MoveToEx(dc, 5, 3, nullptr);
         LineTo(dc, 2, 3);
         MoveToEx(dc, 0, 1, nullptr);
         LineTo(dc, 2, 3);
       },
       {"#####.", "#.....", ".#....", "...###"}},
      {"A dotted pen: three on, three off",
       [&](HDC dc) {
         HPEN dots = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
         HGDIOBJ previous = SelectObject(dc, dots);
         MoveToEx(dc, 0, 2, nullptr);
         // The line covers six pixels, x 0 to 5: three on, then three off.
         LineTo(dc, 6, 2);
         // The dotted pen is deselected before it is deleted.
         SelectObject(dc, previous);
         DeleteObject(dots);
       },
       {"......", "......", "###...", "......"}},
      {"FrameRect is one pixel inside the rectangle",
       [&](HDC dc) {
         RECT r{1, 0, 5, 4};
         // The frame sits on the rectangle's own outer pixels, columns 1 to 4 and rows 0 to 3.
         FrameRect(dc, &r, red);
       },
       {".rrrr.", ".r..r.", ".r..r.", ".rrrr."}},
      {"PatBlt with the selected brush, right and bottom left out",
       [&](HDC dc) {
         SelectObject(dc, red);
         // PatBlt takes a width and a height, so (2,1,3,2) covers columns 2 to 4 and rows 1 to 2.
         PatBlt(dc, 2, 1, 3, 2, PATCOPY);
       },
       {"......", "..rrr.", "..rrr.", "......"}},
      {"FillRect takes a system colour index plus one as its brush",
       [&](HDC dc) {
         RECT r{0, 0, 2, 1};
         // COLOR_WINDOWTEXT is black in the palette, so row 0 shows two '#' pixels.
         FillRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOWTEXT + 1));
       },
       {"##....", "......", "......", "......"}},
  };
  for (const ShapeCase& c : cases) {
    // Each case gets its own canvas so that no drawing carries into the next case.
    Canvas canvas(6, 4);
    c.draw(canvas.dc());
    EXPECT_EQ(canvas.Art({{kRed, 'r'}}), c.expected) << c.name;
  }
  DeleteObject(red);
}

TEST(GdiShapes, FocusRectangleInvertsEveryOtherEdgePixelAndUndoesItself) {
  Canvas canvas(6, 4);
  RECT r{0, 0, 5, 4};
  // For (0,0,5,4) the top row toggles x 0, 2 and 4, and the bottom row at y 3 toggles x 1 and 3,
  // where x + 3 is even. The side columns toggle only y 2.
  ASSERT_TRUE(DrawFocusRect(canvas.dc(), &r));
  EXPECT_EQ(canvas.Art(), (Rows{"#.#.#.", "......", "#...#.", ".#.#.."}));
  // Drawing the same focus rectangle again toggles the same pixels back to white.
  DrawFocusRect(canvas.dc(), &r);
  EXPECT_EQ(canvas.Art(), (Rows{"......", "......", "......", "......"}));

  // top + 1 equals bottom, so only the top row is walked, and x 0 and 2 turn black.
  RECT thin{0, 1, 4, 2};  // one row: each pixel toggled once
  DrawFocusRect(canvas.dc(), &thin);
  EXPECT_EQ(canvas.Art()[1], "#.#...");
}

TEST(GdiShapes, EllipseStaysInsideItsRectangle) {
  Canvas canvas(12, 10);
  SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
  // The rectangle (1,1,11,9) gives an ellipse centred at (6,5) with radii 4.5 and 3.5, stroked one
  // pixel wide.
  ASSERT_TRUE(Ellipse(canvas.dc(), 1, 1, 11, 9));
  RECT ink = canvas.InkBox();
  EXPECT_GE(ink.left, 1);
  EXPECT_GE(ink.top, 1);
  EXPECT_LE(ink.right, 11);
  EXPECT_LE(ink.bottom, 9);
  // The black brush fills the centre pixel, while the corner pixel at (1,1) lies outside the
  // curve.
  EXPECT_EQ(GetPixel(canvas.dc(), 6, 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 1), RGB(255, 255, 255));  // corners stay
}

// --- raster operations ---

TEST(GdiRaster, OperationsCombineSourceDestinationAndPatternBitByBit) {
  // Each channel holds a distinct mix of bits, so an operation that takes the wrong input shows up
  // as a wrong byte.
  const COLORREF destination = RGB(0xF0, 0x0F, 0xAA);
  const COLORREF source = RGB(0x3C, 0xFF, 0x55);
  const COLORREF pattern = RGB(0x81, 0x18, 0xFF);
  // The complement also sets the top byte, which a COLORREF read back by GetPixel does not carry,
  // so the expected values are masked to 24 bits.
  auto bits = [](COLORREF c) { return c & 0xFFFFFFu; };
  struct Case {
    DWORD rop;
    COLORREF expected;
  } cases[] = {
      {SRCCOPY, source},
      {SRCAND, bits(source & destination)},
      {SRCPAINT, bits(source | destination)},
      {SRCINVERT, bits(source ^ destination)},
      {NOTSRCCOPY, bits(~source)},
      {SRCERASE, bits(source & ~destination)},
      {MERGECOPY, bits(source & pattern)},
      {PATINVERT, bits(pattern ^ destination)},
      {DSTINVERT, bits(~destination)},
      {BLACKNESS, RGB(0, 0, 0)},
      {WHITENESS, RGB(255, 255, 255)},
      {0x00CA0749u, bits((source & pattern) | (destination & ~pattern))},  // pattern selects source
  };
  // One source pixel serves every case; it is only read.
  Canvas from(1, 1);
  from.Clear(source);
  for (const Case& c : cases) {
    // A two-pixel destination lets each case check that a one-pixel blit leaves its neighbour in
    // column 1 untouched.
    Canvas to(2, 1);
    to.Clear(destination);
    HBRUSH brush = CreateSolidBrush(pattern);
    SelectObject(to.dc(), brush);
    ASSERT_TRUE(BitBlt(to.dc(), 0, 0, 1, 1, from.dc(), 0, 0, c.rop));
    EXPECT_EQ(GetPixel(to.dc(), 0, 0), c.expected) << std::hex << c.rop;
    EXPECT_EQ(GetPixel(to.dc(), 1, 0), destination) << std::hex << c.rop;
    // The pattern brush is swapped out before it is deleted.
    SelectObject(to.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
  }
}

TEST(GdiRaster, PatBltInvertsAndRefusesOperationsThatNeedASource) {
  Canvas canvas(3, 1);
  canvas.Clear(RGB(0x10, 0x20, 0x30));
  // DSTINVERT flips every colour bit, so 0x10, 0x20 and 0x30 become 0xEF, 0xDF and 0xCF.
  EXPECT_TRUE(PatBlt(canvas.dc(), 1, 0, 1, 1, DSTINVERT));
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 0), RGB(0xEF, 0xDF, 0xCF));
  EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), RGB(0x10, 0x20, 0x30));
  // SRCCOPY reads a source, and PatBlt has none, so the call fails.
  EXPECT_FALSE(PatBlt(canvas.dc(), 0, 0, 1, 1, SRCCOPY));
}

TEST(GdiRaster, StretchGrowsShrinksAndMirrorsByNearestPixel) {
  // Source: a 2 x 2 checker of red and black.
  Canvas source(2, 2);
  SetPixel(source.dc(), 0, 0, kRed);
  SetPixel(source.dc(), 1, 1, kRed);
  SetPixel(source.dc(), 1, 0, RGB(0, 0, 0));
  SetPixel(source.dc(), 0, 1, RGB(0, 0, 0));

  Canvas grown(5, 4);
  // Each source pixel becomes a 2 x 2 block. Column 4 of the five-wide canvas lies outside the
  // destination and stays white.
  ASSERT_TRUE(StretchBlt(grown.dc(), 0, 0, 4, 4, source.dc(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(grown.Art({{kRed, 'r'}}), (Rows{"rr##.", "rr##.", "##rr.", "##rr."}));

  Canvas mirrored(2, 2);
  // A negative width starting at x 1 covers columns 1 and 0 in reverse, so the pixels in each row
  // of the checker swap places.
  ASSERT_TRUE(StretchBlt(mirrored.dc(), 1, 0, -2, 2, source.dc(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(mirrored.Art({{kRed, 'r'}}), (Rows{"#r", "r#"}));

  Canvas shrunk(1, 1);
  // The 4 x 4 checker shrinks to one pixel by nearest sampling, which the test expects to be the
  // red of its centre.
  ASSERT_TRUE(StretchBlt(shrunk.dc(), 0, 0, 1, 1, grown.dc(), 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(GetPixel(shrunk.dc(), 0, 0), kRed);  // the centre pixel of the 4 x 4 checker

  // Halftone averages what lies under each destination pixel.
  Canvas smooth(1, 1);
  // HALFTONE averages the two red and two black pixels, giving red near 128 and green 0.
  SetStretchBltMode(smooth.dc(), HALFTONE);
  ASSERT_TRUE(StretchBlt(smooth.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 2, 2, SRCCOPY));
  COLORREF mixed = GetPixel(smooth.dc(), 0, 0);
  EXPECT_NEAR(GetRValue(mixed), 128, 2);
  EXPECT_EQ(GetGValue(mixed), 0);
}

TEST(GdiRaster, MonochromeBitmapsTakeTextAndBackgroundColours) {
  // 1 bit per pixel, rows padded to 16 bits: 1010 / 0110.
  const uint8_t bits[] = {0xA0, 0x00, 0x60, 0x00};
  HBITMAP mask = CreateBitmap(4, 2, 1, 1, bits);
  ASSERT_NE(mask, nullptr);
  BITMAP info;
  ASSERT_EQ(GetObjectA(mask, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  EXPECT_EQ(info.bmWidthBytes, 2);

  HDC mask_dc = CreateCompatibleDC(nullptr);
  HGDIOBJ first = SelectObject(mask_dc, mask);
  Canvas canvas(4, 2);
  // When a monochrome source goes to a colour one, 0 bits take the text colour and 1 bits the
  // background colour, so row 0 reads black, red, black, red.
  SetTextColor(canvas.dc(), kRed);        // 0 bits
  SetBkColor(canvas.dc(), RGB(0, 0, 0));  // 1 bits
  ASSERT_TRUE(BitBlt(canvas.dc(), 0, 0, 4, 2, mask_dc, 0, 0, SRCCOPY));
  EXPECT_EQ(canvas.Art({{kRed, 'r'}}), (Rows{"#r#r", "r##r"}));

  // Colour to monochrome: 1 where the source has its background colour.
  SetBkColor(canvas.dc(), kRed);
  // With red as the background colour, red pixels become 1 bits and read back white, while black
  // pixels become 0 bits and read back black.
  ASSERT_TRUE(BitBlt(mask_dc, 0, 0, 4, 2, canvas.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(mask_dc, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mask_dc, 0, 0), RGB(0, 0, 0));

  // A memory context that still has its first bitmap makes monochrome ones.
  HDC fresh = CreateCompatibleDC(nullptr);
  // fresh still holds its first bitmap, so a bitmap made compatible with it is monochrome. The
  // canvas context holds a 32-bit bitmap, so its compatible bitmap has 32 bits per pixel.
  HBITMAP compatible = CreateCompatibleBitmap(fresh, 3, 3);
  GetObjectA(compatible, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
  HBITMAP colour = CreateCompatibleBitmap(canvas.dc(), 3, 3);
  GetObjectA(colour, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 32);

  // The mask is deselected before its context is deleted, so all three bitmaps are expected to
  // delete successfully.
  SelectObject(mask_dc, first);
  DeleteDC(mask_dc);
  DeleteDC(fresh);
  for (HBITMAP b : {mask, compatible, colour}) EXPECT_TRUE(DeleteObject(b));
}

TEST(GdiRaster, BlitsFromOutsideTheSourceLeaveTheDestination) {
  Canvas source(2, 2);
  source.Clear(kRed);
  Canvas canvas(4, 1);
  // Destination column c reads source column c - 1, so columns 1 and 2 read red. Columns 0 and 3
  // read x -1 and x 2, both outside the source, and stay white.
  ASSERT_TRUE(BitBlt(canvas.dc(), 0, 0, 4, 1, source.dc(), -1, 0, SRCCOPY));
  EXPECT_EQ(canvas.Art({{kRed, 'r'}}), (Rows{".rr."}));
}

// --- objects ---

TEST(GdiObjects, StockObjectsAreSharedAndOutliveDeleteObject) {
  HGDIOBJ black = GetStockObject(BLACK_BRUSH);
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(GetStockObject(BLACK_BRUSH), black);
  // DeleteObject reports success on a stock object, yet the handle stays a brush.
  EXPECT_TRUE(DeleteObject(black));
  EXPECT_EQ(GetObjectType(black), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(GetStockObject(NULL_PEN)), static_cast<DWORD>(OBJ_PEN));
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(GetStockObject(9), nullptr);  // no such stock object
  // The system colour brush is cached per index, so the same handle comes back, and it describes
  // itself with the palette colour.
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), GetSysColorBrush(COLOR_BTNFACE));
  LOGBRUSH face;
  ASSERT_EQ(GetObjectA(GetSysColorBrush(COLOR_BTNFACE), sizeof face, &face), static_cast<int>(sizeof face));
  EXPECT_EQ(face.lbColor, GetSysColor(COLOR_BTNFACE));
}

TEST(GdiObjects, SelectAnswersThePreviousObjectAndGetObjectDescribesIt) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_DOT, 3, RGB(1, 2, 3));
  // A new memory context starts with BLACK_PEN and SYSTEM_FONT, which SelectObject answers as the
  // previous objects.
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  LOGPEN logical;
  ASSERT_EQ(GetObjectA(pen, sizeof logical, &logical), static_cast<int>(sizeof logical));
  EXPECT_EQ(logical.lopnStyle, static_cast<UINT>(PS_DOT));
  EXPECT_EQ(logical.lopnWidth.x, 3);
  EXPECT_EQ(logical.lopnColor, RGB(1, 2, 3));

  HFONT font = CreateFontA(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
  LOGFONTA described;
  ASSERT_EQ(GetObjectA(font, sizeof described, &described), static_cast<int>(sizeof described));
  EXPECT_EQ(described.lfHeight, -13);
  EXPECT_STREQ(described.lfFaceName, "Arial");
  // A buffer one byte short of a LOGFONTA is refused with 0.
  EXPECT_EQ(GetObjectA(font, sizeof described - 1, &described), 0);

  // A null object and a null context both give nullptr.
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(SelectObject(nullptr, pen), nullptr);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(font));
  // The second delete of the same pen fails and sets ERROR_INVALID_HANDLE.
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(GdiObjects, DeletingSelectedObjects) {
  // A deleted pen keeps drawing where it is selected until replaced.
  Canvas canvas(3, 1);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  SelectObject(canvas.dc(), red);
  // The pen is deleted while still selected, yet it goes on drawing: the line from x 0 to 2 paints
  // x 0 and 1.
  EXPECT_TRUE(DeleteObject(red));
  MoveToEx(canvas.dc(), 0, 0, nullptr);
  LineTo(canvas.dc(), 2, 0);
  EXPECT_EQ(canvas.Art({{kRed, 'r'}}), (Rows{"rr."}));
  // Replacing the deleted pen answers nullptr because its handle no longer exists.
  EXPECT_EQ(SelectObject(canvas.dc(), GetStockObject(BLACK_PEN)), nullptr);  // its handle is gone

  // A selected bitmap is refused, and goes into one context at a time.
  HBITMAP bitmap = SolidBitmap(2, 2, kRed);
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HGDIOBJ original = SelectObject(first, bitmap);
  ASSERT_NE(original, nullptr);
  // The bitmap is already selected in first, so second refuses it, and DeleteObject refuses it
  // while it stays selected.
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetPixel(first, 1, 1), kRed);
  SelectObject(first, original);
  // Once first goes back to its original bitmap, second can take it.
  EXPECT_NE(SelectObject(second, bitmap), nullptr);
  DeleteDC(second);  // lets the bitmap go
  EXPECT_TRUE(DeleteObject(bitmap));
  DeleteDC(first);

  // A state saved with a bitmap that has since gone into another context
  // neither takes it back nor lets it go.
  bitmap = SolidBitmap(2, 2, kRed);
  first = CreateCompatibleDC(nullptr);
  second = CreateCompatibleDC(nullptr);
  original = SelectObject(first, bitmap);
  // Both saved states in first name the bitmap.
  SaveDC(first);
  SaveDC(first);
  SelectObject(first, original);
  ASSERT_NE(SelectObject(second, bitmap), nullptr);
  // Restoring the top saved state cannot take the bitmap back from second, so first keeps
  // original.
  EXPECT_TRUE(RestoreDC(first, -1));
  EXPECT_EQ(GetCurrentObject(first, OBJ_BITMAP), original);
  // Deleting first while one saved state still names the bitmap does not free it, because second
  // holds it.
  DeleteDC(first);  // one saved state still names the bitmap
  EXPECT_FALSE(DeleteObject(bitmap)) << "still selected in the second context";
  EXPECT_EQ(GetPixel(second, 0, 0), kRed);
  DeleteDC(second);
  EXPECT_TRUE(DeleteObject(bitmap));
}

// --- device contexts ---

TEST(GdiDc, RestoreDcBringsBackColoursObjectsOriginAndClip) {
  Canvas canvas(4, 1);
  HDC dc = canvas.dc();
  HBRUSH red = CreateSolidBrush(kRed);
  // SaveDC answers the new depth, 1 and then 2.
  EXPECT_EQ(SaveDC(dc), 1);
  SetTextColor(dc, kRed);
  SelectObject(dc, red);
  SetViewportOrgEx(dc, 1, 0, nullptr);
  // The clip is given in logical coordinates, so with the viewport origin at device x 1 it keeps
  // only device pixel 1.
  IntersectClipRect(dc, 0, 0, 1, 1);
  EXPECT_EQ(SaveDC(dc), 2);
  SetBkMode(dc, TRANSPARENT);
  PatBlt(dc, 0, 0, 4, 1, PATCOPY);  // viewport and clip: only pixel 1

  // -1 restores the latest save, level 2, where the background mode was still OPAQUE and the text
  // colour was already red.
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetTextColor(dc), kRed);
  // Level 1 brings back the state from before the first save: black text, the white brush, origin
  // 0 and the full clip.
  EXPECT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  POINT origin;
  GetViewportOrgEx(dc, &origin);
  EXPECT_EQ(origin.x, 0);
  RECT clip;
  // 2 is SIMPLEREGION, and the clip again reaches the canvas's right edge at 4.
  EXPECT_EQ(GetClipBox(dc, &clip), 2);
  EXPECT_EQ(clip.right, 4);
  EXPECT_EQ(canvas.Art({{kRed, 'r'}}), (Rows{".r.."}));
  // Level 0 is refused as well.
  EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more
  EXPECT_FALSE(RestoreDC(dc, 0));
  DeleteObject(red);
}

TEST(GdiDc, SurfaceContextDrawsAtItsOriginInsideItsClip) {
  // The 8 x 4 ARGB surface starts cleared to zero.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 4);
  auto window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  // Logical (0,0) is surface pixel (2,1), and the clip keeps surface columns 2 to 5 and rows 1 to
  // 2.
  HDC dc = trsm::platform::CreateSurfaceDC(surface, POINT{2, 1}, RECT{2, 1, 6, 3}, window);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(WindowFromDC(dc), window);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  RECT all{-10, -10, 10, 10};
  // The fill reaches far beyond the clip, but only the clip's eight pixels are painted.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Logical (0,0) reads surface pixel (2,1), inside the painted area.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(DeleteDC(dc), FALSE);  // not a memory context
  // Surface contexts are freed only through DestroySurfaceDC, and afterwards the handle names no
  // window.
  trsm::platform::DestroySurfaceDC(dc);
  EXPECT_EQ(WindowFromDC(dc), nullptr);

  cairo_surface_flush(surface);
  auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
  // The stride is in bytes, so dividing by four gives 32-bit pixels per row.
  int stride = cairo_image_surface_get_stride(surface) / 4;
  std::string painted;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) painted += data[y * stride + x] == 0xFF000000u ? '#' : '.';
  EXPECT_EQ(painted,
            "........"
            "..####.."
            "..####.."
            "........");
  cairo_surface_destroy(surface);
}

TEST(GdiDc, SystemColoursAreOneFixedPalette) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  EXPECT_NE(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW));
  // COLOR_3DHIGHLIGHT is the same index as COLOR_BTNHIGHLIGHT, which the palette sets to white.
  EXPECT_EQ(GetSysColor(COLOR_3DHIGHLIGHT), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColorBrush(-1), nullptr);
  // The palette has 31 entries, indices 0 to 30, so both -1 and 31 fail.
  EXPECT_EQ(GetSysColorBrush(31), nullptr);
}

// --- icons ---

TEST(GdiIcons, SystemIconsDrawWithTheirTransparency) {
  for (LPCSTR id : {IDI_WARNING, IDI_ERROR, IDI_INFORMATION, IDI_QUESTION}) {
    // The icons are drawn over red, so their transparent parts stay red and InkBox measures only
    // the pixels each icon changed.
    HICON icon = LoadIconA(nullptr, id);
    ASSERT_NE(icon, nullptr);
    Canvas canvas(40, 40);
    canvas.Clear(kRed);
    ASSERT_TRUE(DrawIcon(canvas.dc(), 4, 4, icon));
    RECT ink = canvas.InkBox(kRed);
    EXPECT_GE(ink.left, 4);
    EXPECT_LE(ink.right, 36);
    EXPECT_GT(ink.right - ink.left, 16) << "the icon is drawn";
    EXPECT_EQ(GetPixel(canvas.dc(), 4, 4), kRed) << "transparent corner";

    Canvas small(20, 20);
    // Scaled to 16 x 16 at (2,2), the icon must fit within columns and rows below 18.
    ASSERT_TRUE(DrawIconEx(small.dc(), 2, 2, icon, 16, 16, 0, nullptr, DI_NORMAL));
    RECT scaled = small.InkBox();
    EXPECT_GE(scaled.left, 2);
    EXPECT_LE(scaled.right, 18);
    EXPECT_LE(scaled.bottom, 18);
  }
  Canvas canvas(4, 4);
  // A brush handle is not an icon, so DrawIcon fails.
  EXPECT_FALSE(DrawIcon(canvas.dc(), 0, 0, reinterpret_cast<HICON>(GetStockObject(BLACK_BRUSH))));
}

}  // namespace
