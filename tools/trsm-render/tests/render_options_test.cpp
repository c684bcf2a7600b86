// trsm-render's options around the conversion: colour correction before it
// (the same inks as converting a page corrected beforehand) and on-dot
// black after halftoning (black dots exactly where the three colour dots
// met).
#include "page_image.h"
#include "render_job.h"

#include <cmatch/cmatch.h>
#include <paramdb/job_params.h>
#include <platform/machine.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace trsm_render {
namespace {

// Columns of white, black, a mid blue, a dark red and a gray ramp.
Page TestPage() {
  Page page{80, 12, false, std::vector<uint8_t>(80 * 12 * 3)};
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 80; ++x) {
      uint8_t* p = page.pixels.data() + (y * 80 + x) * 3;
      uint8_t ramp = static_cast<uint8_t>((x - 64) * 16 + y);
      if (x < 16) p[0] = p[1] = p[2] = 255;
      else if (x < 32) p[0] = p[1] = p[2] = 0;
      else if (x < 48) p[0] = 40, p[1] = 90, p[2] = 200;
      else if (x < 64) p[0] = 120, p[1] = 30, p[2] = 40;
      else p[0] = p[1] = p[2] = ramp;
    }
  return page;
}

class TrsmRenderOptionsTest : public ::testing::Test {
 protected:
  // Draft on plain paper: four inks, 1-bit error diffusion.
  static RenderOptions Draft(int table = 0) {
    RenderOptions options;
    options.database = TRSM_PARAMDB_SAMPLE;
    options.table = table;
    options.quality = 0;
    options.media = 0;
    return options;
  }
  trsm::testing::ScopedMachine machine_;
};

TEST_F(TrsmRenderOptionsTest, CorrectionGivesTheInksOfAPageCorrectedBeforehand) {
  Page page = TestPage();
  // The page corrected through a context of the same print mode.
  std::filesystem::path sample(TRSM_PARAMDB_SAMPLE);
  std::string directory = trsm::platform::WindowsPathFromLinux(sample.parent_path().string());
  JobParams params{};
  params.key_94 = 0;
  params.key_104 = 0;
  std::snprintf(params.database_name, sizeof params.database_name, "%s", sample.filename().c_str());
  trsm::paramdb::SetDatabaseDirectory(params, directory.c_str());
  WC4Context* ctx = nullptr;
  ASSERT_EQ(WC4Init(&ctx, &params), 0);
  Page corrected = page;
  for (int y = 0; y < page.height; ++y) {
    uint8_t* line = corrected.pixels.data() + size_t(y) * page.width * 3;
    ASSERT_EQ(WC4BitmapColorCorrection(WC4_LAYOUT_RGB24, line, line, page.width, 0, 0, ctx), 0);
  }
  WC4Close(ctx);
  ASSERT_NE(corrected.pixels, page.pixels) << "the plain-paper correction changes colours";

  Rendering with_option, beforehand, plain;
  std::string error;
  RenderOptions correct = Draft();
  correct.correct = true;
  ASSERT_TRUE(RenderPage(page, correct, nullptr, with_option, error)) << error;
  ASSERT_TRUE(RenderPage(corrected, Draft(), nullptr, beforehand, error)) << error;
  ASSERT_TRUE(RenderPage(page, Draft(), nullptr, plain, error)) << error;
  ASSERT_EQ(with_option.inks.size(), 4u);
  bool differs = false;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(with_option.inks[i].values, beforehand.inks[i].values) << i;
    differs = differs || with_option.inks[i].values != plain.inks[i].values;
  }
  EXPECT_TRUE(differs);
}

TEST_F(TrsmRenderOptionsTest, OnDotBlackPrintsBlackWhereTheThreeColoursMeet) {
  Rendering plain, black;
  std::string error;
  RenderOptions on_dot = Draft();
  on_dot.on_dot_black = true;
  ASSERT_TRUE(RenderPage(TestPage(), Draft(), nullptr, plain, error)) << error;
  ASSERT_TRUE(RenderPage(TestPage(), on_dot, nullptr, black, error)) << error;
  ASSERT_EQ(black.output_bits, 1);
  ASSERT_EQ(black.dots.size(), 4u);
  int replaced = 0;
  for (size_t i = 0; i < plain.dots[0].values.size(); ++i) {
    bool c = plain.dots[0].values[i], m = plain.dots[1].values[i], y = plain.dots[2].values[i];
    bool k = c && m && y;
    replaced += k;
    ASSERT_EQ(bool(black.dots[3].values[i]), k) << "pixel " << i;
    ASSERT_EQ(bool(black.dots[0].values[i]), c && !k) << "pixel " << i;
    ASSERT_EQ(bool(black.dots[1].values[i]), m && !k) << "pixel " << i;
    ASSERT_EQ(bool(black.dots[2].values[i]), y && !k) << "pixel " << i;
  }
  EXPECT_GT(replaced, 0);
  // The ink planes are those of the conversion, untouched.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(black.inks[i].values, plain.inks[i].values);
}

TEST_F(TrsmRenderOptionsTest, OnDotBlackInBlackModeHandsTheBlackDotsBack) {
  Rendering plain, black;
  std::string error;
  RenderOptions options = Draft(3);  // black only, 1-bit error diffusion
  ASSERT_TRUE(RenderPage(TestPage(), options, nullptr, plain, error)) << error;
  ASSERT_EQ(plain.colour_mode, 1);
  ASSERT_EQ(plain.output_bits, 1);
  options.on_dot_black = true;
  ASSERT_TRUE(RenderPage(TestPage(), options, nullptr, black, error)) << error;
  EXPECT_EQ(black.dots[0].values, plain.dots[0].values);

  // Dots of two bits have no on-dot black.
  options.quality = 1;
  EXPECT_FALSE(RenderPage(TestPage(), options, nullptr, black, error));
  EXPECT_NE(error.find("on-dot black needs 1-bit dots"), std::string::npos) << error;
}

}  // namespace
}  // namespace trsm_render
