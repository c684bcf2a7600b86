// cmatch as a rendering caller meets it: the module loaded from the system
// directory, every export found by name, and one job converted through the
// exports.
#include <cmatch/cmatch.h>
#include <platform/machine.h>
#include <platform/module.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include "../../htone/tests/dynamic_symbols.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(CmatchModuleTest, ExportsAreFoundByNameAndConvertAJob) {
  trsm::testing::ScopedMachine machine;
  // The module is installed under its shared-object name but loaded by its DLL name, so this
  // lookup goes through the loader's name mapping.
  machine.Install(TRSM_BUILT_MODULE("cmatch"), "cmatch.so");
  HMODULE module = LoadLibraryA("cmatch.dll");
  ASSERT_NE(module, nullptr);
  std::set<std::string> names = {"WC4Init", "WC4Reset", "WC4Close", "WC4InitColorConversion",
                                 "WC4BitmapColorConversion", "WC4LineColorConversion", "WC4PixelColorConversion",
                                 "WC4GetSearchData", "WC4GetSearchDataC", "WC4GetProfileName", "WC4GetProfileNameC",
                                 "WC4BitmapColorCorrection", "WC4PixelColorCorrection", "WC4OnDotBlack"};
  // Each name is checked on its own, so a missing export is named in the failure.
  for (const std::string& name : names) EXPECT_NE(GetProcAddress(module, name.c_str()), nullptr) << name;
  // Nothing else is exported but the entry point the loader calls: no
  // internals, no C++ type information.
  names.insert("DllMain");
  // Comparing the whole symbol set makes any extra export fail as well; DllMain is added only
  // after the lookups because it is not one of the callable functions.
  EXPECT_EQ(trsm::testing::DynamicSymbols(TRSM_BUILT_MODULE("cmatch")), names);

  // Casting to the types declared in cmatch.h makes calls through these pointers type-checked
  // against that header.
  auto init = reinterpret_cast<decltype(&WC4Init)>(GetProcAddress(module, "WC4Init"));
  auto line_conversion = reinterpret_cast<decltype(&WC4LineColorConversion)>(GetProcAddress(module, "WC4LineColorConversion"));
  auto close = reinterpret_cast<decltype(&WC4Close)>(GetProcAddress(module, "WC4Close"));
  // ASSERT stops the test here so that a null pointer is never called.
  ASSERT_TRUE(init && line_conversion && close);

  // The sample database's four-ink plain-paper mode.
  std::filesystem::path sample(TRSM_PARAMDB_SAMPLE);
  std::string directory = trsm::platform::WindowsPathFromLinux(sample.parent_path().string());
  JobParams params{};
  params.key_94 = 1;
  std::snprintf(params.database_name, sizeof params.database_name, "%s", sample.filename().c_str());
  trsm::paramdb::SetDatabaseDirectory(params, directory.c_str());
  WC4Context* ctx = nullptr;
  ASSERT_EQ(init(&ctx, &params), 0);

  // Three RGB24 pixels: white, black and a sky blue (0, 128, 255).
  const BYTE pixels[] = {255, 255, 255, 0, 0, 0, 0, 128, 255};
  // Four planes of three bytes each, one byte per pixel; the 0xEE fill makes any byte that is left
  // unwritten show up.
  std::vector<BYTE> planes(4 * 3, 0xEE);
  WC4Line line{WC4_LAYOUT_RGB24, pixels, {&planes[0], &planes[3], &planes[6], &planes[9]}};
  EXPECT_EQ(line_conversion(&line, 3, 0, 0, 0, ctx), 0);
  // planes[3 * plane] is pixel 0 (white) in each of the four planes.
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(planes[3 * plane], 0) << "white needs no ink";
  // Index 9 + 1 is pixel 1 (black) in plane 3; the next check compares pixel 2 in plane 0 with
  // pixel 2 in plane 2.
  EXPECT_GT(planes[9 + 1], 200) << "black needs black ink";
  EXPECT_GT(planes[0 + 2], planes[6 + 2]) << "a sky blue needs more cyan than yellow";
  // Close runs before FreeLibrary, because the close function lives inside the module.
  EXPECT_EQ(close(ctx), 0);
  FreeLibrary(module);
}

}  // namespace
