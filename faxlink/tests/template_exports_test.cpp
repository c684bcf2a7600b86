// The template exports: failure values while no usable engine is installed,
// every argument and result forwarded once one is, the date written into the
// fax fields, and printer names resolved through the spooler.
#include "faxlink_fixture.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using faxlink_testing::FaxlinkTest;

// What the engine was called with: the operation, its arguments as numbers,
// and a text argument where there is one.
struct EngineCall {
  // The label that each fake engine function records for itself.
  std::string operation;
  // Each argument cast to uintptr_t, so pointers and signed values compare as numbers; -1 becomes
  // the all-ones value.
  std::vector<uintptr_t> arguments;
  // Text arguments, with null shown as (null); Emf joins its file and printer with |.
  std::string text;
  // Defaulted equality compares a whole recorded call at once, including argument order.
  bool operator==(const EngineCall&) const = default;
};

// Global so the plain WINAPI fakes can reach it; emptied by the fixture constructor and by the
// printer test before each case.
std::vector<EngineCall> g_calls;

template <typename... T>
void Record(const char* operation, std::string text, T... arguments) {
  // Arguments keep their call order; the text goes in its own field because only numbers fit the
  // argument list.
  g_calls.push_back({operation, {(uintptr_t)(arguments)...}, std::move(text)});
}

// Two distinct sessions, so the expected values show which open call answered which one.
const auto kSession = reinterpret_cast<HFAXSESSION>(uintptr_t{0x5E55});
const auto kOtherSession = reinterpret_cast<HFAXSESSION>(uintptr_t{0x0DD});
// kSession as a number, for the expected argument lists.
const uintptr_t kS = 0x5E55;

// A null text is recorded as (null), so a forwarded null pointer can still be seen.
std::string Text(LPCSTR text) { return text ? text : "(null)"; }

// Each fake records its call and then, through the comma operator, answers its own result from 21
// to 35, so a test sees whether faxlink hands that result back.
HFAXSESSION WINAPI OpenCover(LPCSTR name) { return Record("open cover", Text(name)), kSession; }
HFAXSESSION WINAPI OpenFaxSheet(LPCSTR name) { return Record("open fax sheet", Text(name)), kOtherSession; }
HRESULT WINAPI Close(HFAXSESSION s) { return Record("close", "", s), 21; }
LONG WINAPI AllTemplates(HFAXSESSION s, LPSTR names, DWORD size) { return Record("all", "", s, names, size), 22; }
LONG WINAPI Name(HFAXSESSION s, LPSTR name, DWORD size) { return Record("name", "", s, name, size), 23; }
LONG WINAPI Path(HFAXSESSION s, LPCSTR name, LPSTR path, DWORD size) {
  return Record("path", Text(name), s, path, size), 24;
}
LONG WINAPI Properties(HFAXSESSION s, LPVOID properties) { return Record("properties", "", s, properties), 25; }
LONG WINAPI Pages(HFAXSESSION s) { return Record("pages", "", s), 26; }
HRESULT WINAPI Load(HFAXSESSION s, LPCSTR name) { return Record("load", Text(name), s), 27; }
HRESULT WINAPI Render(HFAXSESSION s, DWORD device, DWORD page, const LONG* area) {
  // The four area values are recorded one by one, so the forwarded rectangle is compared value by
  // value.
  return Record("render", "", s, device, page, area[0], area[1], area[2], area[3]), 28;
}
HRESULT WINAPI Emf(HFAXSESSION s, LPCSTR file, DWORD page, LPCSTR printer) {
  return Record("emf", Text(file) + "|" + Text(printer), s, page), 29;
}
HRESULT WINAPI Replace(HFAXSESSION s, LPCSTR printer, DWORD b, DWORD c, LPBYTE fields) {
  return Record("replace", Text(printer), s, b, c, fields), 30;
}
HRESULT WINAPI Attach(HFAXSESSION s, LPCSTR file, DWORD page) { return Record("attach", Text(file), s, page), 31; }
HRESULT WINAPI Preview(HFAXSESSION s, DWORD window) { return Record("preview", "", s, window), 32; }
HRESULT WINAPI SetInfo(DWORD a, DWORD b, DWORD c) { return Record("set info", "", a, b, c), 33; }
HRESULT WINAPI GetInfo(LPDWORD info, DWORD a, DWORD b, DWORD c) {
  // The value of *info is recorded before it is overwritten, showing what faxlink put there before
  // calling; the 99 then shows that the output reaches the caller.
  Record("get info", "", *info, a, b, c);
  *info = 99;
  return 34;
}
HRESULT WINAPI MemoSize(HFAXSESSION s, DWORD a, LPDWORD size, HFAXSESSION* extra) {
  // The values of *size and *extra are recorded as they arrive, showing what faxlink wrote into
  // them before forwarding.
  Record("memo size", "", s, a, *size, *extra);
  *size = 1234;
  *extra = kOtherSession;
  return 35;
}

// Aggregate initialization, so the order must follow TemplateEngineTable's declaration: present
// set to 1 first, then the seventeen operations.
constexpr TemplateEngineTable kEngine = {1,     OpenCover, OpenFaxSheet, Close,   AllTemplates, Name,
                                         Path,  Properties, Pages,       Load,    Render,       Emf,
                                         Replace, Attach,  Preview,      SetInfo, GetInfo,      MemoSize};

class TemplateExportsTest : public FaxlinkTest {
 protected:
  // g_calls is global, so each test starts with it empty.
  TemplateExportsTest() { g_calls.clear(); }
  ~TemplateExportsTest() override {
    // Uninstalled with null so no table of this test stays installed in faxlink; the tables some
    // tests install are locals that end with the test.
    if (module_) FAXLINK(InstallTemplateEngine32)(nullptr);
  }

  struct Expectation {
    const char* what;
    // Calls the export with fixed arguments and widens its result to LONG_PTR, so pointer, LONG
    // and HRESULT results compare alike.
    std::function<LONG_PTR()> call;
    // Expected when the engine is not called: 0 for the two opens and GetAllTemplates32, -1 for
    // the other LONG queries, E_FAIL for the rest.
    LONG_PTR failure;
    // Lets the null-session run skip the two opens and the two info exports, which take no
    // session.
    bool takes_session;
  };

  // Every export with the session `s`, and the value it answers when the
  // engine is not called.
  std::vector<Expectation> EveryExport(HFAXSESSION s) {
    return {
        {"OpenCSE32", [=, this] { return (LONG_PTR)FAXLINK(OpenCSE32)("cover"); }, 0, false},
        {"OpenFSS32", [=, this] { return (LONG_PTR)FAXLINK(OpenFSS32)("sheet"); }, 0, false},
        {"CloseSession32", [=, this] { return (LONG_PTR)FAXLINK(CloseSession32)(s); }, E_FAIL, true},
        {"GetAllTemplates32", [=, this] { return (LONG_PTR)FAXLINK(GetAllTemplates32)(s, nullptr, 0); }, 0, true},
        {"GetTemplateName32", [=, this] { return (LONG_PTR)FAXLINK(GetTemplateName32)(s, nullptr, 0); }, -1, true},
        {"GetTemplatePath32", [=, this] { return (LONG_PTR)FAXLINK(GetTemplatePath32)(s, "t", nullptr, 0); }, -1,
         true},
        {"GetTemplateProperties32", [=, this] { return (LONG_PTR)FAXLINK(GetTemplateProperties32)(s, nullptr); },
         -1, true},
        {"NumTemplatePages32", [=, this] { return (LONG_PTR)FAXLINK(NumTemplatePages32)(s); }, -1, true},
        {"LoadTemplate32", [=, this] { return (LONG_PTR)FAXLINK(LoadTemplate32)(s, "t"); }, E_FAIL, true},
        {"RenderTemplate32", [=, this] { return (LONG_PTR)FAXLINK(RenderTemplate32)(s, 1, 2, 3, 4, 5, 6); },
         E_FAIL, true},
        {"EMFRendering32", [=, this] { return (LONG_PTR)FAXLINK(EMFRendering32)(s, "f", 1, "p"); }, E_FAIL, true},
        {"ReplaceFaxFields32", [=, this] { return (LONG_PTR)FAXLINK(ReplaceFaxFields32)(s, "p", 1, 2, nullptr); },
         E_FAIL, true},
        {"AttachBitmap32", [=, this] { return (LONG_PTR)FAXLINK(AttachBitmap32)(s, "b", 1); }, E_FAIL, true},
        {"Preview32", [=, this] { return (LONG_PTR)FAXLINK(Preview32)(s, 1); }, E_FAIL, true},
        {"SetTemplateInfo32", [=, this] { return (LONG_PTR)FAXLINK(SetTemplateInfo32)(1, 2, 3); }, E_FAIL, false},
        {"GetTemplateInfo32",
         [=, this] {
           // On failure faxlink has already put the last argument, 7, into info without reaching
           // the engine; when the engine is called, its 99 comes back.
           DWORD info = 0;
           HRESULT result = FAXLINK(GetTemplateInfo32)(&info, 1, 2, 7);
           EXPECT_EQ(info, result == E_FAIL ? 7u : 99u);
           return (LONG_PTR)result;
         },
         E_FAIL, false},
        {"GetTemplateMemoSize32",
         [=, this] {
           DWORD size = 0;
           HFAXSESSION extra = nullptr;
           HRESULT result = FAXLINK(GetTemplateMemoSize32)(s, 5, &size, &extra);
           // On failure size holds the 5 that was passed in and extra holds the session, both
           // written before the engine is checked.
           if (result == E_FAIL) {
             EXPECT_EQ(size, 5u);
             EXPECT_EQ(extra, s);
           }
           return (LONG_PTR)result;
         },
         E_FAIL, true},
    };
  }

  // Requires each export's failure value and, through the empty g_calls, that no call reached the
  // engine.
  void ExpectFailureValuesWithoutCalls(const char* situation, HFAXSESSION s, bool only_session_exports) {
    for (const Expectation& e : EveryExport(s)) {
      if (only_session_exports && !e.takes_session) continue;
      EXPECT_EQ(e.call(), e.failure) << situation << ": " << e.what;
    }
    EXPECT_TRUE(g_calls.empty()) << situation;
  }
};

TEST_F(TemplateExportsTest, AnswerFailureValuesUntilAUsableEngineIsThere) {
  ExpectFailureValuesWithoutCalls("no engine", kSession, false);

  // A copy of the full table with present cleared. Install answers the table it replaces, which is
  // null here because none was installed before.
  TemplateEngineTable absent = kEngine;
  absent.present = 0;
  EXPECT_EQ(FAXLINK(InstallTemplateEngine32)(&absent), nullptr);
  ExpectFailureValuesWithoutCalls("engine not present", kSession, false);

  // present is set but every operation is null, so the exports fail even though present is set.
  TemplateEngineTable empty{};
  empty.present = 1;
  // The answer is the absent copy's address: Install hands back whatever table was installed,
  // usable or not.
  EXPECT_EQ(FAXLINK(InstallTemplateEngine32)(&empty), &absent);
  ExpectFailureValuesWithoutCalls("no operations", kSession, false);

  FAXLINK(InstallTemplateEngine32)(&kEngine);
  // A full table with a null session: the session-taking exports still fail without a call.
  ExpectFailureValuesWithoutCalls("no session", nullptr, true);
}

TEST_F(TemplateExportsTest, ForwardEveryArgumentAndResult) {
  FAXLINK(InstallTemplateEngine32)(&kEngine);
  char buffer[8];
  // At least FAXLINK_FIELDS_MIN_BYTES, because ReplaceFaxFields32 writes the date into the fields
  // before forwarding.
  BYTE fields[FAXLINK_FIELDS_MIN_BYTES] = {};
  int properties = 0;
  DWORD info = 0;
  DWORD size = 0;
  HFAXSESSION extra = nullptr;
  auto b = reinterpret_cast<uintptr_t>(buffer);

  EXPECT_EQ(FAXLINK(OpenCSE32)("cover"), kSession);
  EXPECT_EQ(FAXLINK(OpenFSS32)("sheet"), kOtherSession);
  // CloseSession32 and Preview32 answer 0 although their fakes answer 21 and 32; their calls are
  // forwarded but their results are not.
  EXPECT_EQ(FAXLINK(CloseSession32)(kSession), 0);
  EXPECT_EQ(FAXLINK(GetAllTemplates32)(kSession, buffer, 8), 22);
  EXPECT_EQ(FAXLINK(GetTemplateName32)(kSession, buffer, 7), 23);
  EXPECT_EQ(FAXLINK(GetTemplatePath32)(kSession, "tpl", buffer, 6), 24);
  EXPECT_EQ(FAXLINK(GetTemplateProperties32)(kSession, &properties), 25);
  EXPECT_EQ(FAXLINK(NumTemplatePages32)(kSession), 26);
  EXPECT_EQ(FAXLINK(LoadTemplate32)(kSession, "tpl"), 27);
  EXPECT_EQ(FAXLINK(RenderTemplate32)(kSession, 3, 4, -1, 2, -3, 4), 28);
  EXPECT_EQ(FAXLINK(EMFRendering32)(kSession, "page.emf", 5, "No Such Printer"), 29);
  EXPECT_EQ(FAXLINK(ReplaceFaxFields32)(kSession, "No Such Printer", 6, 7, fields), 30);
  EXPECT_EQ(FAXLINK(AttachBitmap32)(kSession, "logo.bmp", 8), 31);
  EXPECT_EQ(FAXLINK(Preview32)(kSession, 9), 0);
  EXPECT_EQ(FAXLINK(SetTemplateInfo32)(10, 11, 12), 33);
  EXPECT_EQ(FAXLINK(GetTemplateInfo32)(&info, 13, 14, 15), 34);
  EXPECT_EQ(info, 99u);
  EXPECT_EQ(FAXLINK(GetTemplateMemoSize32)(kSession, 16, &size, &extra), 35);
  EXPECT_EQ(size, 1234u);
  EXPECT_EQ(extra, kOtherSession);

  auto f = reinterpret_cast<uintptr_t>(fields);
  auto p = reinterpret_cast<uintptr_t>(&properties);
  // How -1 and -3 appear in the recorded arguments once cast to uintptr_t.
  const uintptr_t minus1 = static_cast<uintptr_t>(-1), minus3 = static_cast<uintptr_t>(-3);
  // In call order; the printer names arrive as given because no printer of that name is stored.
  std::vector<EngineCall> expected = {
      {"open cover", {}, "cover"},
      {"open fax sheet", {}, "sheet"},
      {"close", {kS}, ""},
      {"all", {kS, b, 8}, ""},
      {"name", {kS, b, 7}, ""},
      {"path", {kS, b, 6}, "tpl"},
      {"properties", {kS, p}, ""},
      {"pages", {kS}, ""},
      {"load", {kS}, "tpl"},
      {"render", {kS, 3, 4, minus1, 2, minus3, 4}, ""},
      {"emf", {kS, 5}, "page.emf|No Such Printer"},
      {"replace", {kS, 6, 7, f}, "No Such Printer"},
      {"attach", {kS, 8}, "logo.bmp"},
      {"preview", {kS, 9}, ""},
      {"set info", {10, 11, 12}, ""},
      {"get info", {15, 13, 14, 15}, ""},
      {"memo size", {kS, 16, 16, kS}, ""},
  };
  // The sizes are checked first so the pairwise loop cannot index past either vector.
  ASSERT_EQ(g_calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(g_calls[i], expected[i]) << expected[i].operation;
}

// The short date picture of the current user, which faxlink's date formatting follows.
void SetShortDatePicture(const char* picture) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The length counts the terminating null of the REG_SZ text.
  RegSetValueExA(key, "sShortDate", 0, REG_SZ, reinterpret_cast<const BYTE*>(picture),
                 static_cast<DWORD>(std::strlen(picture) + 1));
  RegCloseKey(key);
}

// With no engine installed, ReplaceFaxFields32 still writes today's date and then answers E_FAIL.
// Local time is read before and after the call, so a change of day during the call still matches
// one of them.
TEST_F(TemplateExportsTest, ReplaceFaxFieldsWritesTodayInTheUsersShortFormat) {
  SetShortDatePicture("yyyy-MM-dd");
  // The 16 extra bytes, all 0xAA, would show any write past the end of the date's field.
  std::vector<BYTE> fields(FAXLINK_FIELDS_MIN_BYTES + 16, 0xAA);
  SYSTEMTIME before{}, after{};
  GetLocalTime(&before);
  EXPECT_EQ(FAXLINK(ReplaceFaxFields32)(kSession, "fax", 0, 0, fields.data()), E_FAIL);  // no engine
  GetLocalTime(&after);

  auto iso = [](const SYSTEMTIME& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
    return std::string(text);
  };
  // Read as a null-terminated string that starts at the date offset.
  std::string written(reinterpret_cast<const char*>(&fields[FAXLINK_FIELDS_DATE_OFFSET]));
  EXPECT_TRUE(written == iso(before) || written == iso(after)) << written;
  EXPECT_EQ(fields[FAXLINK_FIELDS_DATE_OFFSET - 1], 0xAA);
  // yyyy-MM-dd has 10 characters plus its null, so offset 11 is the first byte past the write and
  // keeps 0xAA.
  EXPECT_EQ(fields[FAXLINK_FIELDS_DATE_OFFSET + 11], 0xAA);

  // A date longer than its field leaves the field as it was.
  SetShortDatePicture("dddd dddd dddd dddd dddd dddd");
  // Exactly the minimum size, all 0xAA, compared whole afterwards.
  std::vector<BYTE> untouched(FAXLINK_FIELDS_MIN_BYTES, 0xAA);
  FAXLINK(ReplaceFaxFields32)(kSession, "fax", 0, 0, untouched.data());
  EXPECT_EQ(untouched, std::vector<BYTE>(FAXLINK_FIELDS_MIN_BYTES, 0xAA));
}

// Stores one printer under Print\Printers with its name, a port and its driver, and, when a device
// is given, a DEVMODEA whose first field holds the device name.
void StorePrinter(const char* key_name, const char* name, const char* driver, const char* device) {
  std::string path = std::string("System\\CurrentControlSet\\Control\\Print\\Printers\\") + key_name;
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (auto [value, text] : {std::pair{"Name", name}, {"Port", "TRUSBPRN01"}, {"Printer Driver", driver}})
    RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(std::strlen(text) + 1));
  if (device) {
    BYTE dev_mode[sizeof(DEVMODEA)] = {};
    std::memcpy(dev_mode, device, std::strlen(device));  // a 32-character name fills the field unterminated
    RegSetValueExA(key, "Default DevMode", 0, REG_BINARY, dev_mode, sizeof dev_mode);
  }
  RegCloseKey(key);
}

// Each given name goes through both EMFRendering32 and ReplaceFaxFields32, and both must pass the
// engine the same name: that of a stored printer whose driver or device name matches regardless of
// case, or else the given name unchanged.
TEST_F(TemplateExportsTest, PrinterNamesResolveThroughTheLocalPrinters) {
  StorePrinter("1", "Front Office", "Ulvar PX-03 Printer", "Ulvar Office Device");
  StorePrinter("2", "Fax Line", "Ulvar FX-04 Fax", "ULVAR FAX DEVICE WITH A LONG NAME");  // 33 bytes: cut to 32
  StorePrinter("3", "Second Office", "Ulvar PX-03 Printer", nullptr);
  StorePrinter("4", "Kana Office", "Ulvar \x82\x61 Jet", nullptr);  // a double-byte character whose second byte is 'a'
  FAXLINK(InstallTemplateEngine32)(&kEngine);
  // 300 characters, matching no stored name, passed on unchanged.
  const std::string long_name(300, 'n');
  struct Case {
    std::string given;
    std::string resolved;
  };
  // The stored device name keeps only its first 32 bytes, so the 32-character prefix resolves to
  // Fax Line while the full 33-character name finds nothing.
  const Case cases[] = {
      {"ulvar px-03 PRINTER", "Front Office"},  // driver name, other case; the first printer wins
      {"ulvar office device", "Front Office"},  // device name
      {"Ulvar FAX DEVICE WITH A LONG NAM", "Fax Line"},
      {"Ulvar FAX DEVICE WITH A LONG NAME", "Ulvar FAX DEVICE WITH A LONG NAME"},
      {"ULVAR \x82\x61 JET", "Kana Office"},  // single-byte letters fold around a double-byte character
      {"Ulvar \x82\x41 Jet", "Ulvar \x82\x41 Jet"},  // another double-byte character: no match
      {"Front Office", "Front Office"},  // a printer name is no driver name: passed on as it is
      {"Nobody", "Nobody"},
      {long_name, long_name},
  };
  for (const Case& c : cases) {
    // Cleared for each case so the two recorded calls belong to this case alone.
    g_calls.clear();
    FAXLINK(EMFRendering32)(kSession, "f", 0, c.given.c_str());
    // Fresh fields for each case, since ReplaceFaxFields32 writes the date into them.
    BYTE fields[FAXLINK_FIELDS_MIN_BYTES] = {};
    FAXLINK(ReplaceFaxFields32)(kSession, c.given.c_str(), 0, 0, fields);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].text, "f|" + c.resolved) << c.given;
    EXPECT_EQ(g_calls[1].text, c.resolved) << c.given;
  }
}

}  // namespace
