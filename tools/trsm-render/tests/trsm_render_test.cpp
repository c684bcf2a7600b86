// trsm-render: a page rendered through both libraries with the sample
// database (paper stays clean, black gets black dots), and the program run
// on PNG files, good and broken.
#include "ink_preview.h"
#include "page_image.h"
#include "render_job.h"

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace trsm_render {
namespace {

// Columns 0..15 white, 16..31 black, 32..47 a mid blue, 48..63 a gray ramp.
Page TestPage() {
  Page page{64, 16, false, std::vector<uint8_t>(64 * 16 * 3)};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = page.pixels.data() + (y * 64 + x) * 3;
      uint8_t ramp = static_cast<uint8_t>((x - 48) * 16);
      if (x < 16) p[0] = p[1] = p[2] = 255;
      else if (x < 32) p[0] = p[1] = p[2] = 0;
      else if (x < 48) p[0] = 40, p[1] = 90, p[2] = 200;
      else p[0] = p[1] = p[2] = ramp;
    }
  return page;
}

// Sum of a plane's values over columns [from, to).
int ColumnSum(const Rendering& r, const Plane& plane, int from, int to) {
  int sum = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = from; x < to; ++x) sum += plane.values[y * r.width + x];
  return sum;
}

class TrsmRenderTest : public ::testing::Test {
 protected:
  RenderOptions Options(int table, int quality, int media) {
    RenderOptions options;
    options.database = TRSM_PARAMDB_SAMPLE;
    options.table = table;
    options.quality = quality;
    options.media = media;
    return options;
  }
  trsm::testing::ScopedMachine machine_;
};

TEST_F(TrsmRenderTest, FourInksKeepPaperCleanAndPrintBlackWithBlack) {
  Rendering r;
  std::string error;
  int lines_reported = 0;
  ASSERT_TRUE(RenderPage(TestPage(), Options(0, 0, 0), [&](int done) { lines_reported = done; }, r, error)) << error;
  EXPECT_EQ(lines_reported, 16);
  ASSERT_EQ(r.colour_mode, 4);
  EXPECT_EQ(r.output_bits, 1);  // draft, plain: error diffusion, 1 bit
  ASSERT_EQ(r.inks.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ColumnSum(r, r.inks[i], 0, 16), 0) << InkName(r.inks[i].ink);
    EXPECT_EQ(ColumnSum(r, r.dots[i], 0, 16), 0) << InkName(r.inks[i].ink);
  }
  const Plane& black_dots = r.dots[3];
  EXPECT_GT(ColumnSum(r, black_dots, 16, 32), 16 * 16 * 3 / 4);
  // The blue takes more cyan than yellow, in ink and in dots.
  EXPECT_GT(ColumnSum(r, r.inks[0], 32, 48), ColumnSum(r, r.inks[2], 32, 48));
  EXPECT_GT(ColumnSum(r, r.dots[0], 32, 48), ColumnSum(r, r.dots[2], 32, 48));
}

TEST_F(TrsmRenderTest, BlackOnlyModeRendersTheBlackPlaneFromGray) {
  Rendering r;
  std::string error;
  ASSERT_TRUE(RenderPage(TestPage(), Options(3, 1, 0), nullptr, r, error)) << error;
  ASSERT_EQ(r.colour_mode, 1);
  ASSERT_EQ(r.inks.size(), 1u);
  EXPECT_EQ(r.inks[0].ink, 3);
  EXPECT_EQ(ColumnSum(r, r.inks[0], 0, 16), 0);
  EXPECT_GT(ColumnSum(r, r.inks[0], 16, 32), 16 * 16 * 200);
  EXPECT_GT(ColumnSum(r, r.dots[0], 16, 32), 0);
}

TEST_F(TrsmRenderTest, LightAndDarkPairsAreHalftonedTogether) {
  Rendering r;
  std::string error;
  RenderOptions pairs = Options(1, 2, 1);
  pairs.pairs = 1;  // six inks, cyan and magenta with their light inks as pairs
  ASSERT_TRUE(RenderPage(TestPage(), pairs, nullptr, r, error)) << error;
  ASSERT_EQ(r.colour_mode, 6);
  EXPECT_EQ(r.output_bits, 1);
  ASSERT_EQ(r.dots.size(), 6u);
  for (const Plane& dots : r.dots) EXPECT_EQ(ColumnSum(r, dots, 0, 16), 0) << InkName(dots.ink);
  // The blue needs cyan. The sample grids give a pair one dot per column
  // unless both its inks are overdue, which this page never makes them.
  EXPECT_GT(ColumnSum(r, r.dots[0], 32, 48) + ColumnSum(r, r.dots[4], 32, 48), 0);
  for (int pair : {0, 1})
    for (size_t i = 0; i < r.dots[0].values.size(); ++i)
      ASSERT_FALSE(r.dots[size_t(pair)].values[i] && r.dots[size_t(pair) + 4].values[i]) << pair << " " << i;
}

TEST_F(TrsmRenderTest, GrayPictureIsConvertedAsGray) {
  // 48 x 8, stored as 8-bit gray: 16 white columns, 16 black, then a ramp.
  Page page;
  std::string error;
  ASSERT_TRUE(ReadPng(std::string(TRSM_SOURCE_DIR) + "/tools/trsm-render/tests/data/gray_bands.png", 1, page, error))
      << error;
  ASSERT_TRUE(page.gray);
  ASSERT_EQ(page.width, 48);
  EXPECT_EQ(page.line(3)[5], 255);
  EXPECT_EQ(page.line(3)[20], 0);
  EXPECT_EQ(page.line(3)[40], 128);

  Rendering r;
  ASSERT_TRUE(RenderPage(page, Options(0, 0, 0), nullptr, r, error)) << error;
  ASSERT_EQ(r.colour_mode, 4);
  for (const Plane& ink : r.inks) EXPECT_EQ(ColumnSum(r, ink, 0, 16), 0) << InkName(ink.ink);
  EXPECT_GT(ColumnSum(r, r.inks[3], 16, 32), 8 * 16 * 200);
}

TEST_F(TrsmRenderTest, RefusalsAreReported) {
  Rendering r;
  std::string error;
  RenderOptions missing = Options(0, 0, 0);
  missing.database = machine_.root() + "/NOWHERE.PRM";
  EXPECT_FALSE(RenderPage(TestPage(), missing, nullptr, r, error));
  EXPECT_NE(error.find("WC4Init answered -138"), std::string::npos) << error;
  EXPECT_FALSE(RenderPage(TestPage(), Options(0, 9, 9), nullptr, r, error));  // no such print mode
  EXPECT_NE(error.find("WC4Init answered -128"), std::string::npos) << error;
}

// A page of several bands: smooth gradients that carry error far along a
// line, with a speckle that changes every line.
Page BandedPage() {
  const int width = 90, height = 100;
  Page page{width, height, false, std::vector<uint8_t>(size_t(width) * height * 3)};
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint8_t* p = page.pixels.data() + (size_t(y) * width + x) * 3;
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = static_cast<uint8_t>((seed >> 16) & 0xFF);
    }
  return page;
}

// Planes go through on several threads, each plane band after band on its
// own handle: inks and dots must be those of one thread, for every kind of
// print mode, and the progress must reach the last line without going back.
// The renderings of several threads take the memory of a negative page
// rendered before, which must leave nothing behind.
TEST_F(TrsmRenderTest, EveryThreadCountGivesTheDotsOfOneThread) {
  struct Case {
    const char* what;
    int table, quality, media, pairs;
    bool on_dot_black;
  };
  const Case cases[] = {
      {"error diffusion", 0, 0, 0, 0, false},
      {"modulated threshold", 0, 1, 0, 0, false},
      {"level-dependent coefficients", 0, 1, 1, 0, false},
      {"dither matrices", 0, 3, 0, 0, false},
      {"error diffusion with on-dot black", 0, 0, 0, 0, true},
      {"six inks halftoned in light and dark pairs", 1, 2, 1, 1, false},
      {"seven inks, level-dependent coefficients", 2, 3, 1, 0, false},
      {"black only", 3, 2, 0, 0, false},
  };
  const Page page = BandedPage();
  Page negative = page;
  for (uint8_t& v : negative.pixels) v = static_cast<uint8_t>(255 - v);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderOptions options = Options(c.table, c.quality, c.media);
    options.pairs = c.pairs;
    options.on_dot_black = c.on_dot_black;
    options.threads = 1;
    Rendering one;
    std::string error;
    ASSERT_TRUE(RenderPage(page, options, nullptr, one, error)) << error;
    Rendering many;
    ASSERT_TRUE(RenderPage(negative, options, nullptr, many, error)) << error;
    for (int threads : {2, 5}) {
      options.threads = threads;
      std::vector<int> reported;
      ASSERT_TRUE(RenderPage(page, options, [&](int done) { reported.push_back(done); }, many, error)) << error;
      ASSERT_EQ(many.dots.size(), one.dots.size());
      EXPECT_EQ(many.output_bits, one.output_bits);
      for (size_t i = 0; i < one.dots.size(); ++i) {
        EXPECT_EQ(many.inks[i].values, one.inks[i].values) << threads << " threads, " << InkName(one.inks[i].ink);
        EXPECT_EQ(many.dots[i].values, one.dots[i].values) << threads << " threads, " << InkName(one.dots[i].ink);
      }
      ASSERT_FALSE(reported.empty());
      EXPECT_EQ(reported.back(), page.height);
      EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    }
  }
}

// Every compression level writes the same pixels, and the rows are told
// to the end.
TEST_F(TrsmRenderTest, PngWritingAtEveryLevelReadsBackTheSame) {
  const Page page = BandedPage();
  for (int level : {0, kFastCompression, 9}) {
    const std::string path = machine_.root() + "/level" + std::to_string(level) + ".png";
    std::string error;
    int rows = 0;
    ASSERT_TRUE(WriteRgbPng(path, page.width, page.height, page.pixels, error, level, [&](int done) { rows = done; }))
        << error;
    EXPECT_EQ(rows, page.height);
    Page read;
    ASSERT_TRUE(ReadPng(path, 1, read, error)) << error;
    EXPECT_EQ(read.pixels, page.pixels) << level;
  }
  std::string error;
  EXPECT_FALSE(WriteRgbPng(machine_.root() + "/no/such/folder/x.png", 4, 4, std::vector<uint8_t>(48), error));
  EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

TEST_F(TrsmRenderTest, ProgramWritesInkAndDotPictures) {
  namespace fs = std::filesystem;
  fs::path folder = fs::path(machine_.root()) / "render";
  fs::create_directories(folder);
  Page page = TestPage();
  std::string error;
  std::string picture = (folder / "bands.png").string();
  ASSERT_TRUE(WriteRgbPng(picture, page.width, page.height, page.pixels, error)) << error;
  std::ofstream(folder / "broken.png") << "not a picture";

  std::string program = TRSM_BUILT_PROGRAM("trsm-render");
  std::string out = (folder / "out").string();
  std::string command = program + " --quiet --threads 3 --database " + TRSM_PARAMDB_SAMPLE +
                        " --quality 0 --media 0 --scale 2 " +
                        picture + " " + out + " > " + (folder / "log").string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(folder / "log").rdbuf();

  for (const char* name : {"ink-cyan", "ink-magenta", "ink-yellow", "ink-black", "dots-cyan", "dots-magenta",
                           "dots-yellow", "dots-black", "inks", "dots"}) {
    Page written;
    ASSERT_TRUE(ReadPng(out + "/bands-" + std::string(name) + ".png", 1, written, error)) << error;
    EXPECT_EQ(written.width, 128);
    EXPECT_EQ(written.height, 32);
    // The paper stays white.
    EXPECT_TRUE(std::all_of(written.pixels.begin(), written.pixels.begin() + 3 * 32, [](uint8_t v) { return v == 255; }))
        << name;
  }
  Page composite;
  ASSERT_TRUE(ReadPng(out + "/bands-inks.png", 1, composite, error));
  const uint8_t* black = composite.line(10) + 3 * 40;
  EXPECT_LT(black[0] + black[1] + black[2], 3 * 60);

  EXPECT_NE(std::system((program + " --quiet " + (folder / "broken.png").string() + " " + out + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((program + " --scale 0 " + picture + " " + out + " 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace trsm_render
