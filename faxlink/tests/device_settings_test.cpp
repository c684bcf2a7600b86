// The fax device settings read from the registry: missing, malformed and
// present values.
#include "faxlink_fixture.h"

#include <cstring>
#include <string>
#include <variant>

namespace {

using faxlink_testing::FaxlinkTest;

// Both keys are created and deleted under HKEY_LOCAL_MACHINE, so the tests need the rights to
// write there.
constexpr const char* kDeviceKey = "Software\\Ulvar\\Polyvane5\\Devices\\T1";
constexpr const char* kSharedFaxKey = "Software\\Ulvar\\Polyvane5\\Shared\\Fax";

// A registry value to store: nothing, text, a number, or raw bytes.
struct Bytes {
  std::string data;
};
using Value = std::variant<std::monostate, const char*, DWORD, Bytes>;

// An empty variant stores nothing, which leaves the value absent. The key is created when missing,
// and the results of RegSetValueExA are not checked.
void Store(const char* key_path, const char* name, const Value& value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (auto text = std::get_if<const char*>(&value)) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(*text),
                   static_cast<DWORD>(std::strlen(*text) + 1));
  } else if (auto number = std::get_if<DWORD>(&value)) {
    // A REG_DWORD is stored as four raw bytes. The "numbers are not text" case expects
    // GetColorAndQuality32 to treat it as missing and answer the defaults.
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(number), sizeof *number);
  } else if (auto bytes = std::get_if<Bytes>(&value)) {
    RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes->data.data()),
                   static_cast<DWORD>(bytes->data.size()));
  }
  RegCloseKey(key);
}

// Deleting the whole key clears both values between cases; a failure because the key is absent is
// ignored.
void RemoveKey(const char* key_path) { RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_path); }

TEST_F(FaxlinkTest, ColorAndQualityFollowTheDeviceSettings) {
  const std::string too_long(32, '1');
  struct Case {
    const char* what;
    Value send_color;
    Value image_quality;
    LONG color;
    LONG quality;
  };
  // The cases expect leading blanks to be skipped and trailing text ignored (" 7 pages" gives 7),
  // no digits to give 0, values beyond 32 bits to clamp to 2147483647, and quality 0 to force
  // colour to 0.
  const Case cases[] = {
      {"neither value", {}, {}, 0, 1},
      {"colour and quality", "1", "1", 1, 1},
      {"colour without quality", "1", "0", 0, 0},
      {"larger numbers", "2", "3", 2, 3},
      {"quality alone", {}, "4", 0, 4},
      {"digits then other text", " 7 pages", "12abc", 7, 12},
      {"no digits", "yes", "1", 0, 1},
      {"no digits in quality", "1", "high", 0, 0},
      {"signed", "-3", "+2", -3, 2},
      {"beyond 32 bits", "99999999999", "1", 2147483647, 1},
      {"numbers are not text", DWORD{1}, DWORD{0}, 0, 1},
      {"longer than 31 bytes", too_long.c_str(), "1", 0, 1},
  };
  for (const Case& c : cases) {
    RemoveKey(kDeviceKey);
    Store(kDeviceKey, "SendColorFax", c.send_color);
    Store(kDeviceKey, "SupportImageQuality", c.image_quality);
    // The 55s show that both outputs are overwritten in every case, including the defaults.
    LONG color = 55, quality = 55;
    EXPECT_EQ(FAXLINK(GetColorAndQuality32)(&color, &quality), 0) << c.what;
    EXPECT_EQ(color, c.color) << c.what;
    EXPECT_EQ(quality, c.quality) << c.what;
  }

  RemoveKey(kDeviceKey);
  LONG color = 55, quality = 55;
  EXPECT_EQ(FAXLINK(GetColorAndQuality32)(&color, &quality), 0);
  EXPECT_EQ(color, 0);
  EXPECT_EQ(quality, 1);
  // Null outputs are accepted and the answer is still 0.
  EXPECT_EQ(FAXLINK(GetColorAndQuality32)(nullptr, nullptr), 0);
}

TEST_F(FaxlinkTest, FaxOnlyUnlessTheSettingSaysZero) {
  EXPECT_EQ(FAXLINK(IsFaxOnly32)(), 1);  // no key
  struct Case {
    const char* what;
    Value fax_only;
    LONG expected;
  };
  // Only a value of exactly four zero bytes gives 0, whether stored as a DWORD or as binary. Two
  // zero bytes and the text "0" both give 1.
  const Case cases[] = {
      {"no value", {}, 1},
      {"zero", DWORD{0}, 0},
      {"one", DWORD{1}, 1},
      {"another number", DWORD{0x100}, 1},
      {"zero as four bytes", Bytes{std::string(4, '\0')}, 0},
      {"two bytes", Bytes{std::string(2, '\0')}, 1},
      {"text", "0", 1},
  };
  for (const Case& c : cases) {
    RemoveKey(kSharedFaxKey);
    Store(kSharedFaxKey, "FaxOnly", c.fax_only);
    EXPECT_EQ(FAXLINK(IsFaxOnly32)(), c.expected) << c.what;
  }
}

}  // namespace
