// Resources of a module loaded with LoadLibraryA and of the program itself:
// strings, raw resources, templates, bitmaps, icons and cursors, and the
// system's own icons and cursors.
#include <platform/error.h>
#include <platform/module.h>
#include <platform/resource.h>
#include <platform/resource_templates.h>
#include <platform_testing/machine_fixture.h>

#include "gdi/tests/canvas.h"

#include "resource/resource_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace trsm::platform;
using trsm::testing::Canvas;
using trsm::testing::ScopedMachine;

// 74 characters long, so it is cut in a 64-byte buffer and fits whole in a 79-byte one.
constexpr char kLongString[] = "A text longer than a caller's buffer: 0123456789abcdefghijklmnopqrstuvwxyz";

class ResourceTest : public ::testing::Test {
 protected:
  // Each test starts with the probe loaded. A failed load leaves module_ null, which each test
  // checks first.
  ResourceTest() {
    machine_.Install(TRSM_BUILT_MODULE("resource_probe"), "resource_probe.so");
    module_ = LoadLibraryA("resource_probe.dll");
  }
  // The module is freed only if it is still held; LockedResourcesOutliveTheModule frees it itself
  // and clears module_.
  ~ResourceTest() override {
    if (module_) FreeLibrary(module_);
  }

  // Reads one premultiplied ARGB word from the picture behind a handle. It returns 0xDEADBEEF for
  // an unknown handle or a position past the width or height, a value that no case expects.
  uint32_t Pixel(const void* handle, int x, int y) {
    auto picture = LookupPicture(handle);
    if (!picture || x >= picture->width || y >= picture->height) return 0xDEADBEEF;
    return picture->argb[static_cast<size_t>(y) * picture->width + x];
  }

  ScopedMachine machine_;
  HMODULE module_ = nullptr;
};

TEST_F(ResourceTest, LoadStringCutsToTheBuffer) {
  ASSERT_NE(module_, nullptr) << GetLastError();
  struct Case {
    UINT id;
    int buffer_size;
    const char* expected;
  };
  // The buffer size counts the terminating zero. Size 6 fits "Hello", size 5 keeps four characters
  // and size 1 keeps only the zero. For id 3, a 64-byte buffer gets 63 of the 74 characters, and
  // the return value is that copied count.
  const Case cases[] = {
      {1, 64, "Hello"},
      {1, 6, "Hello"},
      {1, 5, "Hell"},
      {1, 1, ""},
      {3, 64, "A text longer than a caller's buffer: 0123456789abcdefghijklmno"},
      {3, 79, kLongString},
      {2, 64, "Tab\there, line\nnext, quote \" backslash \\ and \xE9 byte"},
      {100, 64, "Not the bitmap"},
      {65535, 64, "Highest id"},
      {0x10001, 64, "Hello"},  // only the low word counts
      {4, 64, ""},             // missing
  };
  for (const Case& c : cases) {
    char buffer[80];
    // The '#' fill lets buffer[buffer_size] show whether anything was written past the given size.
    // The largest size used, 79, still leaves that byte inside the 80-byte array.
    std::memset(buffer, '#', sizeof buffer);
    int length = LoadStringA(module_, c.id, buffer, c.buffer_size);
    EXPECT_STREQ(buffer, c.expected) << "id " << c.id << ", buffer " << c.buffer_size;
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected))) << "id " << c.id;
    EXPECT_EQ(buffer[c.buffer_size], '#') << "wrote past the buffer";
  }
}

TEST_F(ResourceTest, LoadStringWithNoBufferSizeAnswersTheStringItself) {
  ASSERT_NE(module_, nullptr);
  const char* text = nullptr;
  // With a buffer size of 0, the buffer argument receives a pointer to the string's own bytes and
  // the full length is returned. The text is compared over that length only.
  EXPECT_EQ(LoadStringA(module_, 3, reinterpret_cast<LPSTR>(&text), 0), static_cast<int>(std::strlen(kLongString)));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, std::strlen(kLongString)), kLongString);

  const char* untouched = nullptr;
  // For a missing string the result is 0 and the pointer is left unwritten.
  EXPECT_EQ(LoadStringA(module_, 4, reinterpret_cast<LPSTR>(&untouched), 0), 0);
  EXPECT_EQ(untouched, nullptr);
}

TEST_F(ResourceTest, FindResourceByTypeAndId) {
  ASSERT_NE(module_, nullptr);
  HRSRC text = FindResourceA(module_, MAKEINTRESOURCEA(1), RT_STRING);
  ASSERT_NE(text, nullptr);
  // The string's size is 5, the text without any terminator.
  EXPECT_EQ(SizeofResource(module_, text), 5u);
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(module_, text)), "Hello", 5), 0);

  HRSRC bitmap = FindResourceA(module_, MAKEINTRESOURCEA(100), RT_BITMAP);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(module_, bitmap)), "\x89PNG", 4), 0);
  // The same id under another type is a different resource: string 100 is "Not the bitmap".
  EXPECT_NE(bitmap, FindResourceA(module_, MAKEINTRESOURCEA(100), RT_STRING));

  HRSRC icon = FindResourceA(module_, MAKEINTRESOURCEA(200), RT_GROUP_ICON);
  EXPECT_NE(icon, nullptr);
  // Asking for RT_ICON gives the same handle as RT_GROUP_ICON for id 200, and RT_CURSOR matches
  // RT_GROUP_CURSOR for id 300.
  EXPECT_EQ(FindResourceA(module_, MAKEINTRESOURCEA(200), RT_ICON), icon);
  HRSRC cursor = FindResourceA(module_, MAKEINTRESOURCEA(300), RT_GROUP_CURSOR);
  EXPECT_NE(cursor, nullptr);
  EXPECT_EQ(FindResourceA(module_, MAKEINTRESOURCEA(300), RT_CURSOR), cursor);

  struct Miss {
    LPCSTR name;
    LPCSTR type;
    DWORD error;
  };
  // An unknown numeric id reports name-not-found and an unknown type reports type-not-found. The
  // string names "#1" and "STRING" also miss, with those same errors.
  const Miss misses[] = {
      {MAKEINTRESOURCEA(999), RT_STRING, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(77), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"#1", RT_STRING, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEA(1), "STRING", ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Miss& miss : misses) {
    EXPECT_EQ(FindResourceA(module_, miss.name, miss.type), nullptr);
    EXPECT_EQ(GetLastError(), miss.error);
  }
  // A pointer that is not a resource handle gives null, and a null handle has size 0.
  EXPECT_EQ(LoadResource(module_, reinterpret_cast<HRSRC>(&text)), nullptr);
  EXPECT_EQ(SizeofResource(module_, nullptr), 0u);
}

TEST_F(ResourceTest, TemplatesDecodeAsTheScriptWroteThem) {
  ASSERT_NE(module_, nullptr);
  HRSRC dialog_resource = FindResourceA(module_, MAKEINTRESOURCEA(500), RT_DIALOG);
  ASSERT_NE(dialog_resource, nullptr);
  auto dialog = DecodeDialogTemplate(LockResource(LoadResource(module_, dialog_resource)),
                                     SizeofResource(module_, dialog_resource));
  ASSERT_TRUE(dialog);
  DialogTemplate expected;
  expected.style = 0x80C00040;
  expected.ex_style = 0x8;
  expected.x = 10;
  expected.y = 20;
  expected.cx = 200;
  expected.cy = 100;
  expected.caption = "About the probe";
  expected.font_point_size = 8;
  expected.font_face = "Sans";
  expected.controls = {
      {187, "Static", "Some text", 0x50000000, 0, 7, 7, 150, 40},
      {1, "Button", "OK", 0x50010001, 0, 7, 60, 50, 14},
      {0xFFFF, "SysTabControl32", "", 0, 0, -5, 0, 10, 10},
      {7, "ProbeCustom", "custom", 0, 0x200, 0, 0, 1, 1},
  };
  EXPECT_EQ(*dialog, expected);

  HRSRC menu_resource = FindResourceA(module_, MAKEINTRESOURCEA(400), RT_MENU);
  ASSERT_NE(menu_resource, nullptr);
  auto menu = DecodeMenuTemplate(LockResource(LoadResource(module_, menu_resource)),
                                 SizeofResource(module_, menu_resource));
  ASSERT_TRUE(menu);
  auto command = [](WORD id, const char* text) {
    MenuItem item;
    item.id = id;
    item.text = text;
    return item;
  };
  MenuItem printing = command(1210, "&Printing");
  printing.checked = true;
  MenuItem top = command(1211, "Always on &top");
  top.grayed = true;
  MenuItem separator;
  separator.kind = MenuItemKind::kSeparator;
  MenuItem more;
  more.kind = MenuItemKind::kPopup;
  more.text = "More";
  more.disabled = true;
  more.children = {command(1, "Deep")};
  MenuItem file;
  file.kind = MenuItemKind::kPopup;
  file.text = "&File";
  file.children = {printing, top, separator, more};
  MenuItem about = command(1215, "&About");
  about.is_default = true;
  EXPECT_EQ(*menu, (MenuTemplate{{file, about}}));
}

TEST_F(ResourceTest, LockedResourcesOutliveTheModule) {
  ASSERT_NE(module_, nullptr);
  HRSRC text = FindResourceA(module_, MAKEINTRESOURCEA(65535), RT_STRING);
  // String 65535 is "Highest id", ten characters.
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(module_, text)));
  ASSERT_NE(bytes, nullptr);
  ASSERT_TRUE(FreeLibrary(module_));
  HMODULE freed = module_;
  module_ = nullptr;
  // The locked bytes can still be read after FreeLibrary.
  EXPECT_EQ(std::string(bytes, 10), "Highest id");

  char buffer[16];
  // A freed module handle finds no string.
  EXPECT_EQ(LoadStringA(freed, 65535, buffer, sizeof buffer), 0);
  module_ = LoadLibraryA("resource_probe.dll");
  ASSERT_NE(module_, nullptr);
  // After reloading, the same resource locks to the same address, so its bytes are kept across the
  // unload.
  EXPECT_EQ(LockResource(LoadResource(module_, FindResourceA(module_, MAKEINTRESOURCEA(65535), RT_STRING))),
            bytes);
}

TEST_F(ResourceTest, ModuleWithoutResources) {
  machine_.Install(TRSM_BUILT_MODULE("probe"), "probe.so");
  HMODULE bare = LoadLibraryA("probe.dll");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(FindResourceA(bare, MAKEINTRESOURCEA(1), RT_STRING), nullptr);
  // A module with no resources at all reports data-not-found, not the name or type errors above.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  // The buffer starts as "x" to show that a failed LoadStringA still writes an empty string.
  char buffer[8] = "x";
  EXPECT_EQ(LoadStringA(bare, 1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(LoadBitmapA(bare, MAKEINTRESOURCEA(100)), nullptr);
  FreeLibrary(bare);
}

TEST_F(ResourceTest, BitmapsAreNewObjectsWithTheirPixels) {
  ASSERT_NE(module_, nullptr);
  HBITMAP bitmap = LoadBitmapA(module_, MAKEINTRESOURCEA(100));
  ASSERT_NE(bitmap, nullptr);
  HBITMAP second = LoadBitmapA(module_, MAKEINTRESOURCEA(100));
  EXPECT_NE(second, bitmap);

  // A null buffer asks for the size needed, and a buffer one byte short gets 0.
  EXPECT_EQ(GetObjectA(bitmap, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
  BITMAP info;
  EXPECT_EQ(GetObjectA(bitmap, sizeof info - 1, &info), 0);
  ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 12);
  EXPECT_EQ(info.bmHeight, 8);
  // 12 pixels × 4 bytes per 32-bit pixel gives 48 bytes per row.
  EXPECT_EQ(info.bmWidthBytes, 48);
  EXPECT_EQ(info.bmBitsPixel, 32);
  EXPECT_EQ(info.bmPlanes, 1);

  // A drawing object: selected into a memory context it shows its pixels.
  HDC dc = CreateCompatibleDC(nullptr);
  // The bitmap that was selected before is kept so it can be put back before DeleteDC.
  HGDIOBJ first = SelectObject(dc, bitmap);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xFF, 0x00, 0xFF));  // the key colour, top left
  EXPECT_EQ(GetPixel(dc, 6, 2), RGB(0x20, 0x80, 0x40));
  EXPECT_EQ(GetPixel(dc, 11, 7), RGB(0x12, 0x34, 0x56));
  Canvas copy(12, 8);
  ASSERT_TRUE(BitBlt(copy.dc(), 0, 0, 12, 8, dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(copy.dc(), 6, 2), RGB(0x20, 0x80, 0x40));
  EXPECT_FALSE(DeleteObject(bitmap));  // still selected
  SelectObject(dc, first);
  DeleteDC(dc);

  // Once deselected the bitmap deletes once. A second delete and GetObjectA on the stale handle
  // both fail, while the second load is a separate object and is still alive.
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetObjectA(bitmap, sizeof info, &info), 0);
  EXPECT_EQ(GetObjectType(second), static_cast<DWORD>(OBJ_BITMAP));
  EXPECT_TRUE(DeleteObject(second));

  // LoadImageA gives the same bitmap, at another size when asked.
  auto scaled = static_cast<HBITMAP>(LoadImageA(module_, MAKEINTRESOURCEA(100), IMAGE_BITMAP, 24, 16, 0));
  ASSERT_NE(scaled, nullptr);
  ASSERT_EQ(GetObjectA(scaled, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 24);
  EXPECT_EQ(info.bmHeight, 16);
  EXPECT_TRUE(DeleteObject(scaled));
  // A system icon asked for at 16 × 16 without LR_SHARED is its own object and can be destroyed.
  // With LR_SHARED and size 0, 0 it is the same handle LoadIconA gives.
  auto icon = static_cast<HICON>(LoadImageA(nullptr, IDI_WARNING, IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LookupPicture(icon)->width, 16);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_EQ(LoadImageA(nullptr, IDI_WARNING, IMAGE_ICON, 0, 0, LR_SHARED), LoadIconA(nullptr, IDI_WARNING));

  EXPECT_EQ(LoadBitmapA(module_, MAKEINTRESOURCEA(101)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // With no module, id 100 is not a system bitmap, so the result is null.
  EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(100)), nullptr);
}

TEST_F(ResourceTest, IconsAndCursorsAreSharedAndKeepTransparency) {
  ASSERT_NE(module_, nullptr);
  HICON icon = LoadIconA(module_, MAKEINTRESOURCEA(200));
  ASSERT_NE(icon, nullptr);
  // Loading the same icon twice gives back the same handle.
  EXPECT_EQ(LoadIconA(module_, MAKEINTRESOURCEA(200)), icon);
  auto picture = LookupPicture(icon);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->kind, Picture::Kind::kIcon);
  EXPECT_EQ(picture->width, 16);
  // The top-left pixel is fully transparent.
  EXPECT_EQ(Pixel(icon, 0, 0), 0x00000000u);
  EXPECT_EQ(Pixel(icon, 4, 4), 0xFFC01010u);
  EXPECT_EQ(Pixel(icon, 15, 0), 0x80808080u);  // half-transparent white, premultiplied

  // Shared: destroying answers TRUE and the handle stays usable.
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_NE(LookupPicture(icon), nullptr);
  // An icon handle is not a GDI object: DeleteObject refuses it and GetObjectA reports size 0.
  EXPECT_FALSE(DeleteObject(icon));
  EXPECT_EQ(GetObjectA(icon, 0, nullptr), 0);

  HCURSOR cursor = LoadCursorA(module_, MAKEINTRESOURCEA(300));
  ASSERT_NE(cursor, nullptr);
  auto arrow = LookupPicture(cursor);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->kind, Picture::Kind::kCursor);
  EXPECT_EQ(arrow->width, 8);
  EXPECT_EQ(arrow->hotspot_x, 3);
  EXPECT_EQ(arrow->hotspot_y, 4);
  // Pixel (5, 5) is opaque black.
  EXPECT_EQ(Pixel(cursor, 5, 5), 0xFF000000u);

  EXPECT_EQ(LoadIconA(module_, MAKEINTRESOURCEA(300)), nullptr);  // a cursor is not an icon
  EXPECT_EQ(LoadIconA(module_, MAKEINTRESOURCEA(32515)), nullptr);  // system ids only without a module
  EXPECT_EQ(LoadIconA(module_, "probe"), nullptr);
}

TEST(SystemPictures, IconsAndCursorsWithoutAModule) {
  LPCSTR icons[] = {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
  LPCSTR cursors[] = {IDC_ARROW,    IDC_IBEAM,  IDC_WAIT,   IDC_CROSS, IDC_UPARROW,     IDC_SIZENWSE, IDC_SIZENESW,
                      IDC_SIZEWE,   IDC_SIZENS, IDC_SIZEALL, IDC_NO,   IDC_HAND,        IDC_APPSTARTING, IDC_HELP};
  // Every handle is recorded, so each id must give a handle of its own, across the icons and the
  // cursors alike.
  std::vector<const void*> seen;
  auto check = [&](const void* handle, Picture::Kind kind, LPCSTR id) {
    ASSERT_NE(handle, nullptr) << reinterpret_cast<uintptr_t>(id);
    auto picture = LookupPicture(handle);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->kind, kind);
    EXPECT_EQ(picture->width, 32);
    EXPECT_EQ(picture->height, 32);
    size_t drawn = 0;
    // Counts the pixels with nonzero alpha. More than 20 shows that the drawing left visible
    // marks.
    for (uint32_t pixel : picture->argb) drawn += (pixel >> 24) != 0;
    EXPECT_GT(drawn, 20u) << "picture " << reinterpret_cast<uintptr_t>(id) << " is empty";
    EXPECT_EQ(std::find(seen.begin(), seen.end(), handle), seen.end());
    seen.push_back(handle);
  };
  for (LPCSTR id : icons) {
    HICON icon = LoadIconA(nullptr, id);
    check(icon, Picture::Kind::kIcon, id);
    // A second load of a system icon gives the same handle.
    EXPECT_EQ(LoadIconA(nullptr, id), icon);
  }
  for (LPCSTR id : cursors) check(LoadCursorA(nullptr, id), Picture::Kind::kCursor, id);

  auto arrow = LookupPicture(LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(arrow->hotspot_x, 0);
  EXPECT_EQ(arrow->hotspot_y, 0);
  auto cross = LookupPicture(LoadCursorA(nullptr, IDC_CROSS));
  EXPECT_EQ(cross->hotspot_x, 16);
  EXPECT_EQ(cross->hotspot_y, 16);

  // Destroying a shared system cursor answers TRUE, and the handle still resolves to a picture
  // afterwards.
  EXPECT_TRUE(DestroyCursor(LoadCursorA(nullptr, IDC_ARROW)));
  EXPECT_NE(LookupPicture(LoadCursorA(nullptr, IDC_ARROW)), nullptr);
  // Ids outside the system set give null, both for icons and for cursors.
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(200)), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32517)), nullptr);
}

TEST(ProgramResources, FoundThroughTheProgramsOwnModule) {
  // The program's own module is searched when it is named directly and also when the module
  // argument is null.
  HMODULE program = GetModuleHandleA(nullptr);
  ASSERT_NE(program, nullptr);
  char buffer[64];
  // 24 is the length of "The program's own string".
  EXPECT_EQ(LoadStringA(program, 1, buffer, sizeof buffer), 24);
  EXPECT_STREQ(buffer, "The program's own string");
  EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 24);
  EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(1050), RT_ICON), nullptr);
  HICON icon = LoadIconA(program, MAKEINTRESOURCEA(1050));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LookupPicture(icon)->width, 16);
  EXPECT_TRUE(DestroyIcon(icon));
}

}  // namespace
