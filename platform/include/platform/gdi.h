// Drawing: device contexts, pens, brushes, fonts, bitmaps, text and icons.
//
// Pixels are 32-bit RGB; a device context draws on a window's surface
// (GetDC, BeginPaint) or on the bitmap selected into a memory context
// (CreateCompatibleDC). Shapes are drawn without antialiasing so that edges
// land on whole pixels as programs expect: Rectangle, FillRect and PatBlt
// leave out the right column and the bottom row, LineTo leaves out its last
// pixel. Raster operations (BitBlt, StretchBlt, PatBlt) work bit by bit on
// the pixels, any of the 256 three-operand codes.
//
// Monochrome bitmaps (CreateBitmap with 1 bit per pixel, and the 1 x 1
// bitmap every new memory context starts with) follow the classic rules:
// copying colour to monochrome gives 1 (white) where the source equals the
// source context's background colour; copying monochrome to colour turns 0
// into the destination's text colour and 1 into its background colour.
// CreateCompatibleBitmap of a memory context that still holds its first
// bitmap is therefore monochrome; pass a window's context for a colour one.
//
// Text arrives in the system's code page (Windows-1252) and is converted
// before layout. The classic face names map to the font families shipped
// with the system (DejaVu Sans, Sans Mono or Serif), so text measures the
// same everywhere; another name is used only when a family of exactly that
// name is installed, else DejaVu Sans. The resolution is fixed at 96 dots
// per inch.
#pragma once

#include <platform/types.h>
#include <platform/window.h>

typedef DWORD COLORREF;
typedef COLORREF* LPCOLORREF;

#define RGB(r, g, b)                                                                            \
  (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c) & 0xff))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xff))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xff))
#define CLR_INVALID 0xFFFFFFFFu

// What GetObjectA tells about a bitmap: 32 bits per pixel, or 1 for a
// monochrome bitmap. bmBits is always NULL.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
typedef BITMAP* LPBITMAP;

#define LF_FACESIZE 32

struct LOGFONTA {
  LONG lfHeight;  // < 0: character height in pixels; > 0: cell height; 0: a default
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTA* LPLOGFONTA;
typedef LOGFONTA LOGFONT;

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
typedef TEXTMETRICA* LPTEXTMETRICA;
typedef TEXTMETRICA TEXTMETRIC;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

// Font weights, character sets, precisions, qualities, pitch and families.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// Pen and brush styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

// GetObjectType answers.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Stretch modes: COLORONCOLOR (and the two older ones) take the nearest
// source pixel; HALFTONE averages, for pictures scaled down or up.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Raster operations: bits 16-23 are the truth table of pattern, source
// and destination.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// DrawTextA formats.
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_END_ELLIPSIS 0x00008000u
#define DT_HIDEPREFIX 0x00100000u

// GetDeviceCaps indexes.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define RC_BITBLT 0x0001
#define RC_STRETCHBLT 0x0800

// System colours (GetSysColor, GetSysColorBrush); a window class's
// background brush may also be given as (HBRUSH)(COLOR_x + 1).
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30

// DrawIconEx flags.
#define DI_MASK 0x0001u
#define DI_IMAGE 0x0002u
#define DI_NORMAL 0x0003u
#define DI_COMPAT 0x0004u
#define DI_DEFAULTSIZE 0x0008u

// LoadImageA types and flags. Images come from a module's resources only.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_CREATEDIBSECTION 0x00002000u
#define LR_SHARED 0x00008000u

extern "C" {
// --- device contexts ---
// A memory context holding a 1 x 1 monochrome bitmap; `dc` may be NULL.
TRSM_API HDC WINAPI CreateCompatibleDC(HDC dc);
// Memory contexts only; window contexts go back with ReleaseDC or EndPaint.
TRSM_API BOOL WINAPI DeleteDC(HDC dc);
// SaveDC answers the new depth (1, 2, ...); RestoreDC takes a depth or -n
// for the n-th latest, and drops the states saved after it.
TRSM_API int WINAPI SaveDC(HDC dc);
TRSM_API BOOL WINAPI RestoreDC(HDC dc, int saved);
// The window a context draws on; NULL for a memory context.
TRSM_API HWND WINAPI WindowFromDC(HDC dc);
TRSM_API int WINAPI GetDeviceCaps(HDC dc, int index);
TRSM_API int WINAPI IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// The clip box in logical units; answers SIMPLEREGION (2) or NULLREGION (1).
TRSM_API int WINAPI GetClipBox(HDC dc, LPRECT rect);
TRSM_API BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
TRSM_API BOOL WINAPI OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
TRSM_API BOOL WINAPI GetViewportOrgEx(HDC dc, LPPOINT origin);

// --- objects ---
// Answers the object it replaces. A bitmap can be selected into one memory
// context at a time.
TRSM_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
// Frees a pen, brush, font or bitmap; stock objects stay (TRUE). A pen,
// brush or font still selected somewhere keeps drawing there until it is
// replaced; a bitmap still selected is refused (FALSE).
TRSM_API BOOL WINAPI DeleteObject(HGDIOBJ object);
// Fills a BITMAP, LOGPEN, LOGBRUSH or LOGFONTA; with a NULL buffer answers
// the size needed; 0 for a smaller buffer or an unknown handle.
TRSM_API int WINAPI GetObjectA(HANDLE object, int buffer_size, LPVOID buffer);
TRSM_API DWORD WINAPI GetObjectType(HGDIOBJ object);
TRSM_API HGDIOBJ WINAPI GetStockObject(int index);
TRSM_API HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type);
TRSM_API HPEN WINAPI CreatePen(int style, int width, COLORREF colour);
TRSM_API HPEN WINAPI CreatePenIndirect(const LOGPEN* pen);
TRSM_API HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
TRSM_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush);
TRSM_API HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCSTR face_name);
TRSM_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);

// --- bitmaps ---
// Colour for a window's context; monochrome for a memory context that
// holds its first bitmap (see above). New pixels are black.
TRSM_API HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
// `bits` rows are padded to 16 bits; 1 bit per pixel (first pixel in the
// high bit) or 32 (0x00RRGGBB words); NULL leaves the pixels black.
TRSM_API HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
TRSM_API BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int source_x,
                            int source_y, DWORD rop);
TRSM_API BOOL WINAPI StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int source_x,
                                int source_y, int source_width, int source_height, DWORD rop);
TRSM_API int WINAPI SetStretchBltMode(HDC dc, int mode);
TRSM_API int WINAPI GetStretchBltMode(HDC dc);
TRSM_API BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
TRSM_API COLORREF WINAPI GetPixel(HDC dc, int x, int y);
TRSM_API COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF colour);
// Images from a module's resources (LoadBitmapA, LoadIconA, LoadCursorA);
// a non-zero width and height give the picture that size.
TRSM_API HANDLE WINAPI LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int width, int height, UINT flags);

// --- shapes (current pen and brush) ---
TRSM_API BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous);
TRSM_API BOOL WINAPI LineTo(HDC dc, int x, int y);
TRSM_API BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
TRSM_API BOOL WINAPI Ellipse(HDC dc, int left, int top, int right, int bottom);
TRSM_API int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
TRSM_API int WINAPI FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
TRSM_API BOOL WINAPI InvertRect(HDC dc, const RECT* rect);
// Inverts every other pixel of the rectangle's edge; a second call undoes it.
TRSM_API BOOL WINAPI DrawFocusRect(HDC dc, const RECT* rect);

// --- text ---
TRSM_API COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
TRSM_API COLORREF WINAPI GetTextColor(HDC dc);
TRSM_API COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
TRSM_API COLORREF WINAPI GetBkColor(HDC dc);
TRSM_API int WINAPI SetBkMode(HDC dc, int mode);
TRSM_API int WINAPI GetBkMode(HDC dc);
TRSM_API BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
TRSM_API BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
// Draws `length` bytes with their cell's top-left corner at (x, y).
TRSM_API BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
// `length` -1: up to the terminator. Answers the height of the text drawn
// (or measured, with DT_CALCRECT, which also widens or narrows `rect`).
// "&x" underlines x, "&&" is one "&", unless DT_NOPREFIX.
TRSM_API int WINAPI DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format);

// --- icons ---
TRSM_API BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon);
// Width and height 0 draw the icon's own size (DI_DEFAULTSIZE: the system's
// 32 x 32); a brush fills the rectangle first.
TRSM_API BOOL WINAPI DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                                HBRUSH background, UINT flags);

// --- system colours: one fixed classic palette ---
TRSM_API DWORD WINAPI GetSysColor(int index);
// A shared brush; DeleteObject leaves it alone.
TRSM_API HBRUSH WINAPI GetSysColorBrush(int index);
}

// Picture drawing of the platform's own: bitmaps fitted into a box, on a
// gradient, and drawn with a colour key.
namespace trsm::platform {

// Anchors on a 3 x 3 grid: 1 top-left, 2 top-centre, 3 top-right, 4
// middle-left, 5 centre, 6 middle-right, 7 bottom-left, 8 bottom-centre,
// 9 bottom-right.
inline constexpr int kAnchorCentre = 5;

// Where a `bitmap_width` x `bitmap_height` picture goes in `box`. A picture
// larger than the box shrinks, keeping its proportions, to the box's width
// or height and sits at the box's top-left corner. Otherwise it grows in
// half steps (1, 1.5, 2, ... times) as far as both axes allow and is placed
// by `anchor`. Integer arithmetic throughout, so sizes are the same
// everywhere.
TRSM_API RECT FittedPictureRect(const RECT& box, int bitmap_width, int bitmap_height, int anchor);

// Stretches `bitmap` into FittedPictureRect of `box` (logical units).
TRSM_API BOOL DrawFittedPicture(HDC dc, const RECT& box, HBITMAP bitmap, int anchor);

// Fills `box` with gradient `style` (1 teal to grey, 2 orange to yellow, 3 red to
// grey and back), then draws `bitmap` fitted onto it with its top-left
// pixel's colour transparent. FALSE for another style.
TRSM_API BOOL DrawFittedPictureOnGradient(HDC dc, const RECT& box, HBITMAP bitmap, int style, int anchor);
// The colour of row `row` of a `height`-row gradient of `style`; row 0 is
// the starting colour.
TRSM_API COLORREF GradientRowColour(int style, int row, int height);

// Draws `bitmap` at its own size at (x, y), leaving the destination
// unchanged where the bitmap has colour `key`.
TRSM_API BOOL DrawTransparentPicture(HDC dc, int x, int y, HBITMAP bitmap, COLORREF key);

}  // namespace trsm::platform
