// GetDateFormatA: expands a date picture for one date.
#include <platform/error.h>
#include <platform/locale.h>
#include <platform/registry.h>
#include <platform/sync.h>

#include "core/last_error.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace trsm::platform {
namespace {

// Used when no format is given and the registry holds no usable picture: for 5 March 2024 it gives
// "3/5/2024".
constexpr const char* kDefaultShortDate = "M/d/yyyy";
constexpr const char* kDefaultLongDate = "dddd, MMMM dd, yyyy";
constexpr DWORD kPictureLimitBytes = 80;

constexpr const char* kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                      "Saturday"};
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12. IsValidDate checks the month range before calling this, so the
  // table index stays in bounds.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(const SYSTEMTIME& date) {
  // Rejects any date the expanders could not index safely. Month 13 would overrun the name tables,
  // and day 0 or 31 April fail here, so GetDateFormatA reports ERROR_INVALID_PARAMETER.
  return date.wYear >= 1601 && date.wYear <= 30827 && date.wMonth >= 1 && date.wMonth <= 12 && date.wDay >= 1 &&
         date.wDay <= DaysInMonth(date.wYear, date.wMonth);
}

// Day of the week (0 = Sunday) from the date itself: callers may leave
// wDayOfWeek unset.
int DayOfWeek(int year, int month, int day) {
  static constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as months of the previous year, so that year's leap day is not yet
  // included in the year/4 terms.
  if (month < 3) --year;
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

// The user's picture, when the registry holds a usable one.
std::optional<std::string> UserPicture(const char* value_name) {
  HKEY key;
  // A missing key is not an error: the caller falls back to the built-in picture.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  char text[kPictureLimitBytes] = {};
  DWORD type = 0;
  // One byte less than the buffer, so the zero-initialised last byte still ends the text if the
  // stored value has no terminator.
  DWORD size = sizeof text - 1;
  LONG result = RegQueryValueExA(key, value_name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  // A missing value, a value too long for the buffer, or any non-string type all give nullopt.
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  return std::string(text);
}

std::string Number(int value, int digits) {
  char text[16];
  // The '*' takes the width from digits and the 0 flag pads with zeros, so Number(7, 2) gives
  // "07".
  std::snprintf(text, sizeof text, "%0*d", digits, value);
  return text;
}

// Length of the run of `letter` starting at `position`.
size_t RunLength(const std::string& picture, size_t position) {
  size_t end = position;
  while (end < picture.size() && picture[end] == picture[position]) ++end;
  return end - position;
}

std::string ExpandDay(const SYSTEMTIME& date, size_t run) {
  // For the 5th: d gives "5", dd gives "05", ddd gives the three-letter day name, and any run of
  // four or more gives the full name.
  if (run == 1) return std::to_string(date.wDay);
  if (run == 2) return Number(date.wDay, 2);
  std::string name = kDayNames[DayOfWeek(date.wYear, date.wMonth, date.wDay)];
  return run == 3 ? name.substr(0, 3) : name;
}

std::string ExpandMonth(const SYSTEMTIME& date, size_t run) {
  if (run == 1) return std::to_string(date.wMonth);
  if (run == 2) return Number(date.wMonth, 2);
  std::string name = kMonthNames[date.wMonth - 1];
  return run == 3 ? name.substr(0, 3) : name;
}

std::string ExpandYear(const SYSTEMTIME& date, size_t run) {
  // Both y and yy take the year modulo 100, so 2005 gives "5" and "05". Three or more y give
  // "2005".
  if (run == 1) return std::to_string(date.wYear % 100);
  if (run == 2) return Number(date.wYear % 100, 2);
  return std::to_string(date.wYear);
}

// Appends the quoted literal that starts at `position` (a quote) and answers
// the position after it. '' stands for one quote, inside a literal or alone.
size_t AppendLiteral(const std::string& picture, size_t position, std::string& out) {
  size_t at = position + 1;
  // A quote right after the opening one is the '' escape outside a literal. One quote is appended
  // and the scan resumes after both.
  if (at < picture.size() && picture[at] == '\'') {
    out += '\'';
    return at + 1;
  }
  while (at < picture.size()) {
    if (picture[at] != '\'') {
      out += picture[at++];
    } else if (at + 1 < picture.size() && picture[at + 1] == '\'') {
      out += '\'';
      at += 2;
    } else {
      // The closing quote ends the literal. A literal that is never closed runs to the end of the
      // picture.
      return at + 1;
    }
  }
  return at;
}

std::string Expand(const std::string& picture, const SYSTEMTIME& date) {
  std::string out;
  size_t position = 0;
  while (position < picture.size()) {
    char letter = picture[position];
    if (letter == '\'') {
      // Quoted text is copied as it stands, so letters inside it are never expanded.
      position = AppendLiteral(picture, position, out);
      continue;
    }
    // Whole runs are taken at once, so "MMMM" is one month-name field rather than four month
    // numbers.
    size_t run = RunLength(picture, position);
    switch (letter) {
      case 'd': out += ExpandDay(date, run); break;
      case 'M': out += ExpandMonth(date, run); break;
      case 'y': out += ExpandYear(date, run); break;
      // Era letters produce no output.
      case 'g': break;
      // Any other character, such as '/', ',' or a space, is copied unchanged, once for each
      // repeat.
      default: out.append(run, letter); break;
    }
    position += run;
  }
  return out;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" int WINAPI GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR buffer,
                                     int size) {
  DWORD picture_flags = flags & (DATE_SHORTDATE | DATE_LONGDATE);
  // Only the two default locales are accepted; any specific LCID is rejected.
  if (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT) return FailWith(ERROR_INVALID_PARAMETER, 0);
  // Only the short, long and no-override flags are allowed. Asking for both pictures, or for a
  // picture together with an explicit format, gives ERROR_INVALID_FLAGS.
  if ((flags & ~(DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE)) != 0 ||
      picture_flags == (DATE_SHORTDATE | DATE_LONGDATE) || (format && picture_flags != 0))
    return FailWith(ERROR_INVALID_FLAGS, 0);
  // A size of 0 asks only for the needed length, so the buffer may then be null.
  if (size < 0 || (size > 0 && !buffer)) return FailWith(ERROR_INVALID_PARAMETER, 0);

  SYSTEMTIME when{};
  if (date) {
    when = *date;
  } else {
    // A null date means today, in local time.
    GetLocalTime(&when);
  }
  if (!IsValidDate(when)) return FailWith(ERROR_INVALID_PARAMETER, 0);

  std::string picture;
  if (format) {
    picture = format;
  } else {
    bool long_date = picture_flags == DATE_LONGDATE;
    // LOCALE_NOUSEROVERRIDE skips the registry, so the built-in picture is used.
    std::optional<std::string> user = !(flags & LOCALE_NOUSEROVERRIDE) ? UserPicture(long_date ? "sLongDate" : "sShortDate")
                                                    : std::nullopt;
    picture = user ? *user : long_date ? kDefaultLongDate : kDefaultShortDate;
  }

  std::string text = Expand(picture, when);
  // The count includes the terminating zero: "3/5/2024" needs 9.
  int needed = static_cast<int>(text.size() + 1);
  // With size 0 nothing is written; only the needed count is returned.
  if (size == 0) return needed;
  if (size < needed) return FailWith(ERROR_INSUFFICIENT_BUFFER, 0);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  // Success clears the last error, so a caller checking it sees ERROR_SUCCESS.
  SetLastError(ERROR_SUCCESS);
  return needed;
}
