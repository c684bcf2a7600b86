// htone.dll as the rendering caller sees it: loaded from a test machine's
// system directory, every export found by name, and print modes of the
// sample database halftoned end to end. A flat tint must come out with as
// much ink as its tone curve asks for.
#include <htone/halftone_record_file.h>
#include <htone/htone.h>
#include <htone/named_tables.h>

#include <paramdb/database_file.h>

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include "dynamic_symbols.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kLines = 48;

class HtoneModuleTest : public ::testing::Test {
 protected:
  HtoneModuleTest() {
    machine_.Install(TRSM_BUILT_MODULE("htone"), "htone.so");
    std::filesystem::create_directories(machine_.root() + "/params");
    std::filesystem::copy_file(TRSM_PARAMDB_SAMPLE, machine_.root() + "/params/TRSM540.PRM");
    module_ = LoadLibraryA("htone.dll");
    EXPECT_NE(module_, nullptr) << "htone does not load: error " << GetLastError();
  }
  ~HtoneModuleTest() override {
    if (module_) FreeLibrary(module_);
  }

  template <typename Function>
  Function Export(const char* name) const {
    auto function = reinterpret_cast<Function>(GetProcAddress(module_, name));
    EXPECT_NE(function, nullptr) << name << " is not exported";
    return function;
  }

  // A job on the sample database: print-mode table, quality, media.
  static JobParams Job(int16_t table, int16_t quality, int16_t media) {
    JobParams params{};
    std::strcpy(params.database_name, "TRSM540.PRM");
    trsm::paramdb::SetDatabaseDirectory(params, "C:\\PARAMS");
    params.print_mode_table = table;
    params.key_94 = quality;
    params.key_104 = media;
    params.input_resolution_x = params.input_resolution_y = 600;
    params.output_resolution_x = params.output_resolution_y = 600;
    params.max_line_width = kWidth;
    return params;
  }

  // The ink a component's tone curve gives `value`, as a share of full ink.
  static double InkShare(const JobParams& params, int component, uint8_t value, uint16_t main_record = 100) {
    auto main = trsm::htone::LoadTableBlock(trsm::paramdb::JobDatabase(params, name_), main_record,
                                            trsm::htone::RecordUse::kMain);
    EXPECT_TRUE(main.ok());
    auto curve = trsm::htone::FindToneCurve(trsm::htone::TableBlockView(main->span()), component);
    EXPECT_TRUE(curve.ok());
    return curve->values.Signed(value) / 4080.0;
  }

  trsm::testing::ScopedMachine machine_;
  HMODULE module_ = nullptr;
  static inline char name_[trsm::paramdb::kDatabaseNameBytes + 1];
};

#define HTONE(name) Export<decltype(&::name)>(#name)

TEST_F(HtoneModuleTest, EveryExportIsFoundByNameAndNothingElseIsExported) {
  const std::set<std::string> names = {"HT2Open", "HT2Init", "HT2InitComponent", "HT2Binary", "HT2BinaryComponent",
                                       "HT2Close", "HT2GetBinParm", "HT2GetHSDitherMatrixSize", "HT2GetHSDitherMatrix",
                                       "HT2GetDitherMatrixSize", "HT2GetDitherMatrix",
                                       "HT2GetDitherMatrixThresholdArray"};
  for (const std::string& name : names) EXPECT_NE(GetProcAddress(module_, name.c_str()), nullptr) << name;
  EXPECT_EQ(trsm::testing::DynamicSymbols(TRSM_BUILT_MODULE("htone")), names);
}

// Halftones kLines lines of a flat tint of every component and answers the
// mean output level of each, as a share of the top level.
std::vector<double> FlatTintLevels(auto binary, HT2HANDLE handle, int components, uint8_t value, int bits,
                                   int top_level) {
  std::vector<uint8_t> in(size_t(kWidth) * 4, value);
  std::vector<double> shares;
  for (int c = 0; c < components; ++c) {
    uint64_t level_sum = 0;
    for (int line = 0; line < kLines; ++line) {
      std::vector<uint8_t> out(size_t(kWidth) * bits / 8, 0);
      EXPECT_EQ(binary(in.data(), out.data(), HT2_LAYOUT_CMYK, SHORT(c), SHORT(kWidth), 0, 0, 0, 0, 0, WORD(line),
                       handle),
                HT2_SUCCESS);
      for (int x = 0; x < kWidth; ++x) {
        const int bit = x * bits;
        level_sum += (out[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
      }
    }
    shares.push_back(double(level_sum) / (double(kWidth) * kLines * top_level));
  }
  return shares;
}

TEST_F(HtoneModuleTest, SampleModesPutTheirToneCurvesInkOnPaper) {
  auto open = HTONE(HT2Open);
  auto init = HTONE(HT2Init);
  auto binary = HTONE(HT2Binary);
  auto close = HTONE(HT2Close);
  HT2HANDLE handle = nullptr;
  ASSERT_EQ(open(&handle), HT2_SUCCESS);

  struct Mode {
    const char* what;
    JobParams params;
    int bits, top_level;
    double tolerance;
  } modes[] = {
      {"draft plain, 1 bit", Job(0, 0, 0), 1, 1, 0.01},
      {"fine photo, 9 levels with the swap", Job(0, 2, 1), 4, 8, 0.01},
      {"normal plain, modulated threshold", Job(0, 1, 0), 2, 3, 0.01},
      {"normal photo, coefficients, 3 levels", Job(0, 1, 1), 2, 2, 0.01},
      // 64 thresholds: a tint lands within one cell of the curve.
      {"best plain, dither matrices", Job(0, 3, 0), 1, 1, 1.0 / 64 + 0.001},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    ASSERT_EQ(init(&mode.params, handle), mode.bits * 256 + 4);
    for (uint8_t value : {uint8_t(40), uint8_t(128), uint8_t(230)}) {
      const std::vector<double> shares = FlatTintLevels(binary, handle, 4, value, mode.bits, mode.top_level);
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(shares[c], InkShare(mode.params, c, value), mode.tolerance)
            << "component " << c << " value " << int(value);
    }
  }
  close(handle);
}

TEST_F(HtoneModuleTest, LightAndDarkPairsNeedTheComponentInterface) {
  auto open = HTONE(HT2Open);
  auto init = HTONE(HT2Init);
  auto close = HTONE(HT2Close);
  HT2HANDLE handle = nullptr;
  ASSERT_EQ(open(&handle), HT2_SUCCESS);
  JobParams pairs = Job(1, 2, 1);
  pairs.key_106 = 1;
  EXPECT_EQ(init(&pairs, handle), HT2_ERR_PLANE_API_ONLY);

  // Through the component interface: six 1-bit planes of a flat tint. Each
  // ink of a pair keeps its own error, so it puts on paper what its tone
  // curve asks for, and the sample grids keep the two inks of a pair apart
  // until both are overdue.
  auto init_component = HTONE(HT2InitComponent);
  auto binary_component = HTONE(HT2BinaryComponent);
  ASSERT_EQ(init_component(&pairs, handle), 1 * 256 + 6);
  for (uint8_t value : {uint8_t(20), uint8_t(96), uint8_t(200)}) {
    SCOPED_TRACE(int(value));
    ASSERT_EQ(init_component(&pairs, handle), 1 * 256 + 6);
    std::vector<uint8_t> pixels(size_t(kWidth) * 6, value);
    std::vector<std::vector<uint8_t>> outs(6, std::vector<uint8_t>(kWidth / 8));
    int dots[6] = {};
    int overlaps = 0;
    for (int line = 0; line < kLines; ++line) {
      const BYTE* in[8] = {};
      BYTE* out[8] = {};
      LONG starts[8] = {}, ends[8] = {};
      for (int i = 0; i < 6; ++i) {
        in[i] = pixels.data();
        out[i] = outs[size_t(i)].data();
        ends[i] = kWidth;
        std::fill(outs[size_t(i)].begin(), outs[size_t(i)].end(), 0);
      }
      ASSERT_EQ(binary_component(in, out, HT2_LAYOUT_SIX_INKS, ends, starts, line, handle), HT2_SUCCESS);
      for (int i = 0; i < 6; ++i)
        for (uint8_t byte : outs[size_t(i)]) dots[i] += std::popcount(byte);
      for (int pair : {0, 1})
        for (size_t b = 0; b < outs[0].size(); ++b)
          overlaps += std::popcount(uint8_t(outs[size_t(pair)][b] & outs[size_t(pair) + 4][b]));
    }
    for (int c : {0, 1, 4, 5})
      EXPECT_NEAR(dots[c] / double(kWidth * kLines), InkShare(pairs, c, value, 102), 0.01) << "component " << c;
    if (value < 128) {
      EXPECT_EQ(overlaps, 0);
    }
  }
  close(handle);
}

TEST_F(HtoneModuleTest, BinParmOfASampleMode) {
  auto bin_parm = HTONE(HT2GetBinParm);
  JobParams params = Job(3, 1, 0);  // black only, 2 bits
  uint8_t out[HT2_BINPARM_BYTES];
  ASSERT_EQ(bin_parm(HT2_BINPARM_PER_PLANE, &params, out), HT2_SUCCESS);
  uint32_t count;
  std::memcpy(&count, out, 4);
  EXPECT_EQ(count, 1u);
  uint16_t black_bits;
  std::memcpy(&black_bits, out + 4 + 3 * HT2_BINPARM_SLOT_BYTES, 2);
  EXPECT_EQ(black_bits, 2);
}

}  // namespace
