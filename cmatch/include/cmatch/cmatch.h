// cmatch: colour matching. Turns the RGB or gray pixels of a page band into
// 8-bit ink values (one, four, six or seven inks) or, for RGB output, back
// into RGB, through the density and ink curves, black generation and
// tetrahedral interpolation in the colour tables of the printer's parameter
// database.
//
// Calling order: WC4Init once per job; then, as often as needed, WC4Reset
// with new job parameters, WC4InitColorConversion, the conversions, the
// corrections, WC4OnDotBlack and the queries; finally WC4Close. A context is used by one thread at a time
// (every conversion updates the context's caches); different contexts may
// be used by different threads at once.
//
// Results are 16-bit signed codes widened to 32 bits: 0 success (WC4Init
// also 1, WC4Reset 2 or 3, WC4InitColorConversion the colour mode) or one
// of the WC4_ERR_* codes. WC4Close answers a 32-bit 0, the four queries
// 32-bit values. Pixel and skip counts are taken as 16-bit signed values.
#pragma once

#include <paramdb/job_params.h>
#include <platform/types.h>

#define WC4_OK 0
#define WC4_ERR_INVALID (-128)  // null handle, unsupported layout, mode or kind, unknown record, bad table
#define WC4_ERR_NOMEM (-108)    // an allocation failed, or a colour table could not be prepared
#define WC4_ERR_FILE (-138)     // the database cannot be opened, or a record cannot be found or read

// Pixel layout codes (a fixed table of 23 rows gives each code's channel
// offsets and bytes per pixel; codes 6, 8, 14, 17 and 20 are not supported).
#define WC4_LAYOUT_BGR24 0         // blue, green, red
#define WC4_LAYOUT_BGRX32 1        // blue, green, red, ignored byte
#define WC4_LAYOUT_XBGR32 2        // ignored byte, blue, green, red
#define WC4_LAYOUT_RGB24 3         // red, green, blue
#define WC4_LAYOUT_RGB555 4        // 16-bit 5-5-5 RGB
#define WC4_LAYOUT_XRGB32 5        // ignored byte, red, green, blue
#define WC4_LAYOUT_PALETTE8 7      // 8-bit palette index
#define WC4_LAYOUT_GRAY8 9         // 8-bit gray, 255 = white
#define WC4_LAYOUT_BIT1 10         // 1 bit per pixel, first pixel in bit 7
#define WC4_LAYOUT_BLACK8 11       // 8-bit black ink
#define WC4_LAYOUT_BLACK_BYTE3 12  // 32-bit, black ink in byte 3
#define WC4_LAYOUT_CMYK 13         // cyan, magenta, yellow, black
#define WC4_LAYOUT_KYMC 15         // black, yellow, magenta, cyan
#define WC4_LAYOUT_SIX_INKS 16     // cyan, magenta, yellow, black, ink 5, ink 6
#define WC4_LAYOUT_SIX_INKS_REVERSED 18
#define WC4_LAYOUT_SEVEN_INKS 19   // cyan, magenta, yellow, black, ink 5, ink 6, ink 7
#define WC4_LAYOUT_SEVEN_INKS_REVERSED 21
#define WC4_LAYOUT_GRAY_BYTE3 22   // 32-bit gray; the conversions read the gray value from byte 0

// The planes of a WC4Line, one byte per pixel each.
#define WC4_PLANE_CYAN 0
#define WC4_PLANE_MAGENTA 1
#define WC4_PLANE_YELLOW 2
#define WC4_PLANE_BLACK 3
#define WC4_PLANE_COUNT 7  // cyan, magenta, yellow, black, ink 5, ink 6, ink 7

// The colour context of one job. Its memory belongs to the library; the
// caller holds the pointer only.
typedef struct WC4Context WC4Context;

// The line descriptor of WC4LineColorConversion. Planes that the context's
// colour mode does not produce are not touched and may be null.
typedef struct WC4Line {
  LONG layout;                    // input pixel layout code
  const BYTE* pixels;             // first input pixel of the line
  BYTE* planes[WC4_PLANE_COUNT];  // cyan, magenta, yellow, black, ink 5, ink 6, ink 7
} WC4Line;

extern "C" {

// Creates the job's context from its parameters and the parameter database
// they name, and stores it at *handle_out. Answers 1 when manual colour
// adjustment (member 48) is 1, else 0. Failures: WC4_ERR_FILE (no database
// or record; *handle_out untouched), the print-mode table's format number
// for an unknown format, WC4_ERR_INVALID (no entry for the job, or a null
// handle_out), WC4_ERR_NOMEM (a colour table or the extended profile could
// not be prepared; *handle_out becomes null). When the database cannot be
// opened for the context's tables the answer is WC4_ERR_FILE and the
// incomplete context stays at *handle_out for WC4Close to release.
TRSM_API LONG WINAPI WC4Init(WC4Context** handle_out, const JobParams* params);

// Keeps the context when the new parameters match the ones it was made from
// in every member that matters (answer 2, or 3 with manual adjustment);
// otherwise closes it and runs WC4Init with the new parameters, answering
// its result and leaving its context (or null) at *handle.
TRSM_API LONG WINAPI WC4Reset(WC4Context** handle, const JobParams* params);

// Releases the context and everything it holds; null is allowed. Answers 0.
TRSM_API LONG WINAPI WC4Close(WC4Context* ctx);

// Records the auxiliary table kind 0..4 and answers the colour mode; kinds
// of 5 or more answer WC4_ERR_INVALID (the kind is still recorded).
// `palette` points at a pointer to a palette record (kind 2 only): a 16-bit
// highest index, then red, green and blue bytes per entry.
//
// Only on a context of device kind 9 is a table built (replacing the one
// before), by running every input value of the kind through the conversion
// once; the bitmap conversion then copies table entries for 5-5-5 (kind 1),
// palette (2), gray in RGB output mode (3) and 1-bit input (4). Kind 0 (gray,
// colour mode 1) holds the three weighted luminance rows. Accepted pairs:
// colour mode 1 kinds 0-4; mode 3 kinds 0-4 (0 builds nothing); mode 4 kinds
// 1, 2, 4 (0 and 3 build nothing); modes 6 and 7 kinds 0 and 3 (nothing
// built). Any other pair answers WC4_ERR_INVALID, a failed allocation
// WC4_ERR_NOMEM; in both cases no table is kept. A kernel whose table was
// not built (another device kind, another kind built last) converts nothing.
//
// The device kind of a new context is the machine's setting
//   HKEY_LOCAL_MACHINE "Software\TRSM\ColourMatching"  "DeviceKind"  REG_DWORD
// when it names 1, 2, 9, 10, 11 or 12; without it (or for any other value)
// the kind is 2. Kind 9 also packs cache keys with blue in the low byte and
// picks the first profile name in the profile queries.
TRSM_API LONG WINAPI WC4InitColorConversion(WC4Context* ctx, LONG kind, const void* const* palette);

// Converts the pixels skip_start .. count - skip_end - 1 of one run of
// interleaved pixels. src_step is the distance between input pixels in
// bytes (0: the input layout's pixel size); the output advances by the
// output layout's pixel size. The output layout chooses the family: 0, 1, 3,
// 5 (RGB), 9, 11, 12 (one channel), 13, 15 (four inks), 16, 18 (six inks),
// 19, 21 (seven inks); any other answers WC4_ERR_INVALID, as does a family
// that needs more ink channels than the context's ink table has. An input
// layout the family does not take converts nothing and answers 0. 5-5-5
// (layout 4), palette (7) and 1-bit (10) input, and gray in RGB output
// mode, are converted by copying entries of the auxiliary table (see
// WC4InitColorConversion) as 4-byte output pixels: cyan, magenta, yellow,
// black; 0, 0, 0, black; or 0, red, green, blue in RGB output mode. Output
// layouts of another pixel size, and a table not built, receive nothing.
TRSM_API LONG WINAPI WC4BitmapColorConversion(LONG in_layout, LONG out_layout, const void* src, void* dst, SHORT count,
                                             SHORT skip_start, SHORT skip_end, LONG src_step, WC4Context* ctx);

// Converts the pixels of a line into planes, by the context's colour mode:
// 1 (black plane from 8-bit gray), 4, 6 or 7 (from RGB or gray input).
// Input pixel skip_start is at line->pixels + skip_start * step; planes are
// written from index skip_start. Other colour modes answer WC4_ERR_INVALID.
TRSM_API LONG WINAPI WC4LineColorConversion(const WC4Line* line, SHORT count, SHORT skip_start, SHORT skip_end,
                                           LONG src_step, WC4Context* ctx);

// Converts one packed 32-bit pixel and stores the packed result at *out.
// Accepted pairs (any other answers WC4_ERR_INVALID):
//   colour mode 3, layout 2: red 0-7, green 8-15, blue 16-23 -> the same
//   colour mode 3, layout 5: blue 0-7, green 8-15, red 16-23 -> the same
//   colour mode 4, layout 13: blue 0-7, green 8-15, red 16-23 ->
//                             black 0-7, yellow 8-15, magenta 16-23, cyan 24-31
//   colour mode 4, layout 15: red 0-7, green 8-15, blue 16-23 ->
//                             cyan 0-7, magenta 8-15, yellow 16-23, black 24-31
//   colour mode 1, layout 22: gray 24-31 -> 255 - black in bits 24-31
TRSM_API LONG WINAPI WC4PixelColorConversion(LONG reserved, LONG layout, DWORD pixel, DWORD* out, WC4Context* ctx);

// RGB-to-RGB correction of the pixels skip_start .. count - skip_end - 1 of
// one run through the correction table, in place when src equals dst, else
// into the same positions of dst (src is only read). Pixels advance by the
// layout's size. Layouts without an RGB channel (6, 7, 8, 10, 14, 17, 20)
// correct nothing; any other is read as RGB at its first three offsets, and
// layout 4 as 16-bit 5-5-5 pixels (bit 15 of the result is 0). Answers 0;
// WC4_ERR_INVALID for a null context, buffer or a code outside 0..22.
TRSM_API LONG WINAPI WC4BitmapColorCorrection(LONG layout, const void* src, void* dst, SHORT count, SHORT skip_start,
                                             SHORT skip_end, WC4Context* ctx);

// Corrects one packed pixel: layout 2 red 0-7, green 8-15, blue 16-23;
// layout 5 blue 0-7, green 8-15, red 16-23. *out receives the corrected
// colour in the same bits (24-31 are 0). Other layouts answer
// WC4_ERR_INVALID with *out set to 0.
TRSM_API LONG WINAPI WC4PixelColorCorrection(LONG layout, DWORD pixel, DWORD* out, WC4Context* ctx);

// Black-dot replacement in the 1-bit planes of one band line (pixel i in
// bit 7 - i % 8 of byte i / 8), for the pixels skip_start .. count -
// skip_end - 1. Colour mode 4: the colour planes arrive with 1 meaning no
// ink; the first (count + 7) / 8 bytes of plane_k are cleared, every pixel
// where all three colours would print becomes a black dot, and the colour
// planes turn into dot polarity (1 = dot); bits outside the range keep
// their values. Colour mode 1: the bits of plane_k inside the range are
// inverted (the colour planes are not used and may be null). Other colour
// modes answer WC4_ERR_INVALID and change nothing.
TRSM_API LONG WINAPI WC4OnDotBlack(BYTE* plane_c, BYTE* plane_m, BYTE* plane_y, BYTE* plane_k, SHORT count,
                                  SHORT skip_start, SHORT skip_end, LONG reserved, WC4Context* ctx);

// Profile queries. The source is the extended profile block when the print
// mode has one, else the print-mode record (the ...C forms always use the
// print-mode record for the search data and the names). Search data: 8
// bytes, the first search value's bytes from the most significant down,
// then the upper and the lower 16-bit half of the second search value, each
// in the machine's order. Profile names are 24 bytes copied as they are (no
// terminator is added). Each answers the 32-bit profile tag.
TRSM_API DWORD WINAPI WC4GetSearchData(WC4Context* ctx, BYTE* out, LONG reserved);
TRSM_API DWORD WINAPI WC4GetSearchDataC(WC4Context* ctx, BYTE* out, LONG reserved);
TRSM_API DWORD WINAPI WC4GetProfileName(WC4Context* ctx, char* name, LONG reserved);
TRSM_API DWORD WINAPI WC4GetProfileNameC(WC4Context* ctx, char* name, LONG reserved);

}  // extern "C"
