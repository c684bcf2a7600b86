// GetDateFormatA: date pictures, the user's pictures from the registry, and
// the buffer contract.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using trsm::testing::ScopedMachine;

// A Friday.
constexpr SYSTEMTIME kDate = {2027, 3, 0, 5, 10, 20, 30, 0};

// A failure comes back as "<error N>", so it shows in the expectation's message. The count
// GetDateFormatA answers includes the terminator.
std::string Format(const SYSTEMTIME& date, const char* picture, DWORD flags = 0) {
  char text[128];
  int written = GetDateFormatA(LOCALE_USER_DEFAULT, flags, &date, picture, text, sizeof text);
  if (written == 0) return "<error " + std::to_string(GetLastError()) + ">";
  EXPECT_EQ(static_cast<size_t>(written), std::strlen(text) + 1);
  return text;
}

void SetUserPicture(const char* value, const char* picture) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size passed includes the terminator.
  RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(picture),
                 static_cast<DWORD>(std::strlen(picture) + 1));
  RegCloseKey(key);
}

TEST(DateFormatTest, ExpandsEveryPictureElement) {
  struct Case {
    const char* picture;
    const char* expected;
  };
  const Case cases[] = {
      {"M/d/yyyy", "3/5/2027"},
      {"dd.MM.yy", "05.03.27"},
      {"ddd, MMM d", "Fri, Mar 5"},
      {"dddd d MMMM", "Friday 5 March"},
      {"d 'de' MMMM", "5 de March"},
      {"'It''s' yyy", "It's 2027"},
      {"''d''", "'5'"},
      {"'dMy unquoted to the end", "dMy unquoted to the end"},
      {"gg yyyy", " 2027"},
      {"y", "27"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(kDate, c.picture), c.expected) << c.picture;

  SYSTEMTIME early = {2005, 12, 0, 31, 0, 0, 0, 0};
  // A single y drops the leading zero: 2005 gives 5.
  EXPECT_EQ(Format(early, "y/M/d dddd"), "5/12/31 Saturday");
  SYSTEMTIME leap = {2024, 2, 0, 29, 0, 0, 0, 0};
  // 29 February is accepted in the leap year 2024.
  EXPECT_EQ(Format(leap, "ddd yy-MM-dd"), "Thu 24-02-29");
}

TEST(DateFormatTest, TakesTheUsersPicturesUnlessToldNotTo) {
  ScopedMachine machine;
  EXPECT_EQ(Format(kDate, nullptr, DATE_SHORTDATE), "3/5/2027");
  // Without user pictures, the defaults are M/d/yyyy and dddd, MMMM dd, yyyy.
  EXPECT_EQ(Format(kDate, nullptr, DATE_LONGDATE), "Friday, March 05, 2027");

  SetUserPicture("sShortDate", "yyyy-MM-dd");
  SetUserPicture("sLongDate", "d MMMM yyyy");
  EXPECT_EQ(Format(kDate, nullptr, DATE_SHORTDATE), "2027-03-05");
  // Flags of 0 with no picture use the short picture.
  EXPECT_EQ(Format(kDate, nullptr, 0), "2027-03-05");
  EXPECT_EQ(Format(kDate, nullptr, DATE_LONGDATE), "5 March 2027");
  // LOCALE_NOUSEROVERRIDE ignores the registry and uses the default.
  EXPECT_EQ(Format(kDate, nullptr, DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE), "3/5/2027");

  std::string too_long(100, 'd');
  SetUserPicture("sShortDate", too_long.c_str());
  // A picture of 100 characters is not used, and the default takes its place.
  EXPECT_EQ(Format(kDate, nullptr, DATE_SHORTDATE), "3/5/2027");
}

TEST(DateFormatTest, FormatsTodayWithoutADate) {
  ScopedMachine machine;
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  char text[64];
  ASSERT_GT(GetDateFormatA(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, text, sizeof text), 0);
  GetLocalTime(&after);
  // With no date the call formats today. The date is read before and after, so a midnight in
  // between still passes.
  EXPECT_TRUE(text == Format(before, "M/d/yyyy") || text == Format(after, "M/d/yyyy")) << text;
}

TEST(DateFormatTest, KeepsTheBufferContract) {
  ScopedMachine machine;
  // A null buffer of size 0 gets the size needed, terminator included: 8 characters plus 1.
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kDate, nullptr, nullptr, 0), 9);

  char small[8];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kDate, nullptr, small, sizeof small), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A buffer that is too small is left untouched.
  EXPECT_EQ(std::string(small, sizeof small), std::string(8, '#'));

  char exact[9];
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kDate, nullptr, exact, sizeof exact), 9);
  EXPECT_STREQ(exact, "3/5/2027");
}

TEST(DateFormatTest, RefusesBadRequests) {
  struct Case {
    const char* what;
    LCID locale;
    DWORD flags;
    SYSTEMTIME date;
    const char* picture;
    DWORD error;
  };
  const Case cases[] = {
      {"picture flag with a picture", LOCALE_USER_DEFAULT, DATE_SHORTDATE, kDate, "d", ERROR_INVALID_FLAGS},
      {"both pictures", LOCALE_USER_DEFAULT, DATE_SHORTDATE | DATE_LONGDATE, kDate, nullptr, ERROR_INVALID_FLAGS},
      {"unknown flag", LOCALE_USER_DEFAULT, 0x10, kDate, nullptr, ERROR_INVALID_FLAGS},
      {"another locale", 0x0409, DATE_SHORTDATE, kDate, nullptr, ERROR_INVALID_PARAMETER},
      {"no such day", LOCALE_USER_DEFAULT, 0, {2027, 2, 0, 29, 0, 0, 0, 0}, "d", ERROR_INVALID_PARAMETER},
      {"no such month", LOCALE_USER_DEFAULT, 0, {2027, 13, 0, 1, 0, 0, 0, 0}, "d", ERROR_INVALID_PARAMETER},
  };
  ScopedMachine machine;
  for (const Case& c : cases) {
    // Each refused request must leave the buffer as it was.
    char text[64] = "unchanged";
    EXPECT_EQ(GetDateFormatA(c.locale, c.flags, &c.date, c.picture, text, sizeof text), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    EXPECT_STREQ(text, "unchanged") << c.what;
  }
}

}  // namespace
