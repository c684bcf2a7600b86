// Locale: dates formatted the way the user's settings say.
//
// There is one locale, the user's: LOCALE_USER_DEFAULT and
// LOCALE_SYSTEM_DEFAULT both read the pictures from HKEY_CURRENT_USER
// "Control Panel\International" ("sShortDate", "sLongDate"), falling back to
// "M/d/yyyy" and "dddd, MMMM dd, yyyy" when a value is missing, is not text
// or is longer than 79 bytes. LOCALE_NOUSEROVERRIDE in the flags takes the
// fallbacks.
// Names of days and months are English.
//
// Picture elements: d dd ddd dddd (day, two digits, short and long day name),
// M MM MMM MMMM (month likewise), y yy yyyy (year: no century, two digits,
// four digits; "yyy" reads as "yyyy"), gg (era: nothing), 'text' (literal;
// '' is one quote); any other character stands as it is.
#pragma once

#include <platform/types.h>

typedef DWORD LCID;

#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_NOUSEROVERRIDE 0x80000000u

#define DATE_SHORTDATE 0x00000001u
#define DATE_LONGDATE 0x00000002u

extern "C" {
// Formats `date` (NULL: the current local date) with `format`, or with the
// locale's short or long picture when `format` is NULL. Answers the number
// of characters written including the terminator; with `size` 0 the number
// needed, writing nothing. Failures answer 0: ERROR_INSUFFICIENT_BUFFER when
// `size` is too small (the buffer is left alone), ERROR_INVALID_FLAGS for a
// picture flag together with `format` or both pictures at once,
// ERROR_INVALID_PARAMETER for another locale or a date that does not exist.
TRSM_API int WINAPI GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR buffer,
                                   int size);
}
