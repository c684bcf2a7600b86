// imgstore: the image-job store. A job is one ".MLJ" file holding numbered
// pages of image data, each with a page information record, and one job
// information record; README.md beside this folder gives the file format.
//
// Functions answer 0 or a Windows error number, except OpenIMJob, which
// answers the job or null (GetLastError() then says why). A job is used by
// one thread at a time and written by one job handle at a time.
//
// Writing: CreateIMJob makes an empty job; OpenIMJob(IMJOB_MODE_WRITE)
// opens it to add pages. Pages are added in order, each by OpenIMPage(next
// number), WriteIMPage as often as needed, optionally WriteIMPageInfo, and
// CloseIMPage, which stores the page for good. A page still open when its job
// is closed is dropped, and a job whose writer stopped half-way keeps every
// page closed before.
// Reading: OpenIMPage(existing number) in either mode, then ReadIMPage until
// it reads 0 bytes, then CloseIMPage.
#pragma once

#include <platform/types.h>

TRSM_DECLARE_HANDLE(HIMJOB);

#define IMJOB_MODE_READ 0u
#define IMJOB_MODE_WRITE 1u

#define IMJOB_DESCRIPTION_BYTES 248

#ifndef ERROR_CRC
#define ERROR_CRC 23L  // a stored page does not match its checksum
#endif

// The job information record. `page_count` is the store's (ignored when
// written); `flags` and `description` (terminated text) are the caller's.
struct IMJOBINFO {
  DWORD page_count;
  DWORD flags;
  char description[IMJOB_DESCRIPTION_BYTES];
};

// The page information record. `data_bytes` is the store's (ignored when
// written); the rest is the caller's description of the page's image.
struct IMPAGEINFO {
  DWORD data_bytes;
  DWORD width_pixels;
  DWORD height_pixels;
  DWORD x_dpi;
  DWORD y_dpi;
  DWORD bits_per_pixel;
};

extern "C" {
// Makes a new, empty job file; ERROR_FILE_EXISTS when the name is taken.
TRSM_API DWORD CreateIMJob(LPCSTR name);
// Deletes a job file; ERROR_BAD_FORMAT for a file that is not a job.
TRSM_API DWORD DeleteIMJob(LPCSTR name);
// Opens a job in IMJOB_MODE_READ or IMJOB_MODE_WRITE; a damaged job does
// not open (ERROR_BAD_FORMAT).
TRSM_API HIMJOB OpenIMJob(LPCSTR name, DWORD mode);
TRSM_API DWORD CloseIMJob(HIMJOB job);
TRSM_API DWORD WriteIMJobInfo(HIMJOB job, const IMJOBINFO* info);
TRSM_API DWORD ReadIMJobInfo(HIMJOB job, IMJOBINFO* info);
// Pages are numbered from 1. In write mode, the number after the last page
// opens a new page; an existing number opens that page for reading, after
// checking its data against its checksum (ERROR_CRC). Any other number:
// ERROR_INVALID_PARAMETER. One page is open at a time (ERROR_BUSY).
TRSM_API DWORD OpenIMPage(HIMJOB job, DWORD page);
TRSM_API DWORD CloseIMPage(HIMJOB job, DWORD page);
// Appends `length_bytes` to the open new page; `*written_bytes` (optional)
// says how many reached the file.
TRSM_API DWORD WriteIMPage(HIMJOB job, DWORD page, LPCVOID data, DWORD length_bytes, LPDWORD written_bytes);
// Reads the next bytes of the open page; `*read_bytes` is 0 at its end.
TRSM_API DWORD ReadIMPage(HIMJOB job, DWORD page, LPVOID buffer, DWORD size, LPDWORD read_bytes);
// Sets the information of the open new page, stored with it when it closes.
TRSM_API DWORD WriteIMPageInfo(HIMJOB job, DWORD page, const IMPAGEINFO* info);
TRSM_API DWORD ReadIMPageInfo(HIMJOB job, DWORD page, IMPAGEINFO* info);
}
