// htone: the halftoning library. It turns lines of 8-bit ink values into
// printable dots packed 1, 2 or 4 bits per pixel (2 bits for two dots at
// double horizontal resolution), driven by the print mode and the halftone
// tables of the printer's parameter database.
//
// A rendering caller opens one handle per job, sets it up from the job
// parameters, halftones every line of every component and closes the
// handle:
//
//     HT2HANDLE handle;
//     HT2Open(&handle);
//     LONG setup = HT2Init(&params, handle);   // < 0: an HT2_ERR_* code
//     for each band, line and component:
//       HT2Binary(in, out, HT2_LAYOUT_CMYK, component, count, 0, 0, 0, 0, 0, line, handle);
//     HT2Close(handle);
//
// Every function is an export of htone.dll. Results that this header calls
// 16-bit are returned sign-extended in a 32-bit LONG. A handle belongs to one
// thread at a time; the library has no other mutable state.
//
// Widths on this platform: the plane slots that HT2GetDitherMatrix writes
// hold a native pointer, 8 bytes where a 32-bit caller sees 4, so each
// record is 8 + 8 x planes bytes long and HT2GetDitherMatrixSize counts
// them that way. Fields inside the matrix records are not aligned; read and
// write them with memcpy.
#pragma once

#include <htone/ht2_result.h>

#include <paramdb/job_params.h>
#include <platform/types.h>

// The handle of one halftoning job; all state between calls lives in it.
typedef struct HT2Handle* HT2HANDLE;

// Input pixel layouts of HT2Binary and HT2BinaryComponent: which byte of a
// pixel holds each component (0..3 cyan, magenta, yellow, black; 4..6 the
// fifth to seventh ink). The codes are those of colour matching's output.
#define HT2_LAYOUT_BLACK8 11          // 1 byte: black
#define HT2_LAYOUT_BLACK_IN_BYTE3 12  // 4 bytes: black in byte 3
#define HT2_LAYOUT_CMYK 13            // 4 bytes: cyan, magenta, yellow, black
#define HT2_LAYOUT_KYMC 15            // 4 bytes: black, yellow, magenta, cyan
#define HT2_LAYOUT_SIX_INKS 16        // 6 bytes: C, M, Y, K, ink 5, ink 6
#define HT2_LAYOUT_SIX_INKS_REVERSED 18    // 6 bytes: K, Y, M, C, ink 6, ink 5
#define HT2_LAYOUT_SEVEN_INKS 19           // 7 bytes: C, M, Y, K, ink 5, ink 6, ink 7
#define HT2_LAYOUT_SEVEN_INKS_REVERSED 21  // 7 bytes: K, Y, M, C, ink 7, ink 6, ink 5
// One byte per pixel holding only the component asked for (HT2Binary), or
// one plane per component (HT2BinaryComponent).
#define HT2_LAYOUT_PLANE 128

// HT2GetBinParm: ask for every component's own output bits instead of the
// largest bits of the print mode.
#define HT2_BINPARM_PER_PLANE 0x504C414Eu
// Size of HT2GetBinParm's answer: a 32-bit component count and eight
// 20-byte component slots, each starting with its 16-bit output bits.
#define HT2_BINPARM_BYTES 164
#define HT2_BINPARM_SLOT_BYTES 20

#define HT2_MAX_COMPONENTS 8

extern "C" {

// Creates a handle in *handle_out. 16-bit result: 0, HT2_ERR_INVALID (null
// handle_out) or HT2_ERR_NOMEM (*handle_out becomes null).
TRSM_API LONG WINAPI HT2Open(HT2HANDLE* handle_out);

// Sets the handle up for the job (releasing an earlier set-up first): reads
// the print mode and its halftone tables from the database the job names.
// 16-bit result: an HT2_ERR_* code; 0 when matrices were exported for the
// caller to dither with; otherwise the largest output bits per pixel x 256 +
// the number of components. A failed set-up leaves the handle opened but not
// set up.
TRSM_API LONG WINAPI HT2Init(const JobParams* params, HT2HANDLE handle);

// The same for callers that halftone through HT2BinaryComponent, which
// admits methods that take several components together. 32-bit result.
TRSM_API LONG WINAPI HT2InitComponent(const JobParams* params, HT2HANDLE handle);

// Halftones one line segment of one component. `in` addresses the first
// pixel of the segment (pixel x), `out` column 0 of the component's output
// line: column c occupies bits c x b .. c x b + b - 1 from the most
// significant bit of byte 0 (b = output bits per pixel). Pixels x ..
// x + skip_left - 1 and the last skip_right pixels get their output bits
// cleared; the rest are halftoned. Only the bits of these columns change.
// count + x + extra must not exceed the job's maximum line width. Lines of a
// component come in rising `line` order; error diffusion carries its error
// from one line to the next. 16-bit result: 0 or an HT2_ERR_* code.
TRSM_API LONG WINAPI HT2Binary(const BYTE* in, BYTE* out, DWORD layout, SHORT component, SHORT count,
                               SHORT skip_left, SHORT skip_right, SHORT x, SHORT extra, DWORD reserved,
                               WORD line, HT2HANDLE handle);

// Halftones one line of every switched-on component of a handle set up by
// HT2InitComponent: component i reads in_lines[i] (at its byte offset in
// `layout`) and writes out_lines[i], columns starts[i] .. ends[i] - 1.
// 32-bit result: 0 or the first HT2_ERR_* code.
TRSM_API LONG WINAPI HT2BinaryComponent(const BYTE* const* in_lines, BYTE* const* out_lines, DWORD layout,
                                        LONG* ends, LONG* starts, LONG line, HT2HANDLE handle);

// Releases everything the handle holds and the handle itself. Anything that
// is not an open handle is ignored.
TRSM_API void WINAPI HT2Close(HT2HANDLE handle);

// What the job's print mode produces, without a handle: `out`
// (HT2_BINPARM_BYTES) receives the component count and each component
// slot's output bits (its own with HT2_BINPARM_PER_PLANE, else the largest
// of the mode for every component that has bits). When the caller dithers
// itself, `out` stays zero. 16-bit result.
TRSM_API LONG WINAPI HT2GetBinParm(DWORD request, const JobParams* params, BYTE* out);

// Matrix export: after a set-up that returned 0, the dither matrices of the
// components, ordered black, yellow, magenta, cyan first for four or more
// components.
//
// Bytes that HT2GetHSDitherMatrix writes; 0 when a matrix is larger than
// 8 x 8, has several planes, or is missing.
TRSM_API DWORD WINAPI HT2GetHSDitherMatrixSize(HT2HANDLE handle);
// The component count (16 bits), then per matrix: width, height, record
// length (2 x width x height + 6) and width x height 16-bit thresholds.
TRSM_API LONG WINAPI HT2GetHSDitherMatrix(BYTE* out, HT2HANDLE handle);
// Bytes that HT2GetDitherMatrix writes: 2 + (8 + 8 x planes) per matrix.
TRSM_API DWORD WINAPI HT2GetDitherMatrixSize(HT2HANDLE handle);
// The component count (16 bits), then per matrix: width, height, record
// length (8 + 8 x planes) and planes (16 bits each) and one zeroed pointer
// slot per plane. The caller stores in each slot a buffer of width x height
// bytes and calls HT2GetDitherMatrixThresholdArray.
TRSM_API LONG WINAPI HT2GetDitherMatrix(BYTE* out, HT2HANDLE handle);
// Fills the buffers named in the slots of `out` (as HT2GetDitherMatrix made
// it) with the thresholds as bytes; a null slot is HT2_ERR_INVALID.
TRSM_API LONG WINAPI HT2GetDitherMatrixThresholdArray(BYTE* out, DWORD reserved, HT2HANDLE handle);

}  // extern "C"
