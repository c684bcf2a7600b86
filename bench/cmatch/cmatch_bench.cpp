// Colour matching to four inks on an A4 page at 600 dpi (4960 x 7016
// pixels), line by line as a rendering caller converts a page, beside Little
// CMS converting the same lines through a device link built from the same
// 17-node ink table with tetrahedral interpolation. Three pages: a photo
// (stretched over the page, so colours repeat along a line as they do in a
// printed photo), random noise (every pixel a new colour) and a flat colour.
//
// In the same run: RGB-to-RGB correction through the 17-node correction
// table beside a Little CMS device link from that table, and the auxiliary
// table kernels (the page as 5-5-5 pixels, as indexes into a 216-colour
// palette, and as 1-bit pixels) beside the core conversion of the RGB page.
// The summary gives the throughput ratios. The machine is shared, so
// compare with repetitions, e.g. --benchmark_repetitions=5: the ratios then
// come from the medians.
#include <cmatch/cmatch.h>
#include <paramdb/colour_table.h>
#include <paramdb/database_file.h>
#include <platform/error.h>
#include <platform/machine.h>
#include <platform/registry.h>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4960;
constexpr int kHeight = 7016;
constexpr int kNodes = 17;
constexpr int kInkTable = 20;
constexpr int kCorrectionTable = 2;  // the plain-paper mode's, 17 default nodes

enum class PageKind { kPhoto, kNoise, kFlat };

// RGB, 3 bytes per pixel, kWidth pixels per line.
using Page = std::vector<uint8_t>;

Page StretchedPhoto() {
  cairo_surface_t* photo = cairo_image_surface_create_from_png(TRSM_BENCH_PHOTO);
  Page page(size_t{kWidth} * kHeight * 3);
  if (cairo_surface_status(photo) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot read %s\n", TRSM_BENCH_PHOTO);
    cairo_surface_destroy(photo);
    return page;
  }
  int width = cairo_image_surface_get_width(photo), height = cairo_image_surface_get_height(photo);
  int stride = cairo_image_surface_get_stride(photo);
  const uint8_t* data = cairo_image_surface_get_data(photo);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = data + size_t(y) * height / kHeight * stride;
    uint8_t* out = page.data() + size_t(y) * kWidth * 3;
    for (int x = 0; x < kWidth; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + size_t(x) * width / kWidth * 4, 4);
      out[3 * x] = uint8_t(pixel >> 16);
      out[3 * x + 1] = uint8_t(pixel >> 8);
      out[3 * x + 2] = uint8_t(pixel);
    }
  }
  cairo_surface_destroy(photo);
  return page;
}

Page Noise() {
  Page page(size_t{kWidth} * kHeight * 3);
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < page.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(page.data() + i, &state, std::min<size_t>(8, page.size() - i));
  }
  return page;
}

Page Flat() {
  Page page(size_t{kWidth} * kHeight * 3);
  for (size_t i = 0; i < page.size(); i += 3) page[i] = 200, page[i + 1] = 120, page[i + 2] = 40;
  return page;
}

// One page at a time is kept; the benchmarks of a page run one after another.
const Page& PageOf(PageKind kind) {
  static PageKind held_kind;
  static std::unique_ptr<Page> held;
  if (!held || held_kind != kind) {
    held.reset();
    held = std::make_unique<Page>(kind == PageKind::kPhoto ? StretchedPhoto() : kind == PageKind::kNoise ? Noise()
                                                                                                          : Flat());
    held_kind = kind;
  }
  return *held;
}

// The sample database's four-ink plain-paper mode, which reads ink table 20
// (17 default nodes).
struct SampleJob {
  std::string directory;
  JobParams params{};
  SampleJob() {
    std::filesystem::path sample(TRSM_PARAMDB_SAMPLE);
    directory = trsm::platform::WindowsPathFromLinux(sample.parent_path().string());
    params.key_94 = 1;
    std::snprintf(params.database_name, sizeof params.database_name, "%s", sample.filename().c_str());
    trsm::paramdb::SetDatabaseDirectory(params, directory.c_str());
  }
};

WC4Context* OpenContext() {
  SampleJob job;
  WC4Context* ctx = nullptr;
  if (WC4Init(&ctx, &job.params) != 0) {
    std::fprintf(stderr, "WC4Init failed on %s\n", TRSM_PARAMDB_SAMPLE);
    std::exit(1);
  }
  return ctx;
}

// The benchmark's own machine: the device kind setting below must not reach
// any other machine.
std::string UseOwnMachine() {
  char root[] = "/tmp/cmatch-bench-XXXXXX";
  if (!mkdtemp(root)) {
    std::fprintf(stderr, "cannot make a machine root\n");
    std::exit(1);
  }
  trsm::platform::SetMachineRoot(root);
  return root;
}

void SetDeviceKind(DWORD kind) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\ColourMatching", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    std::fprintf(stderr, "cannot write the device kind setting\n");
    std::exit(1);
  }
  RegSetValueExA(key, "DeviceKind", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kind), sizeof kind);
  RegCloseKey(key);
}

// A context of device kind 9 with the auxiliary table of `kind`.
WC4Context* OpenAuxiliaryContext(LONG kind, const void* palette) {
  SetDeviceKind(9);
  WC4Context* ctx = OpenContext();
  SetDeviceKind(2);
  if (WC4InitColorConversion(ctx, kind, &palette) != 4) {
    std::fprintf(stderr, "WC4InitColorConversion refused kind %ld\n", long(kind));
    std::exit(1);
  }
  return ctx;
}

// ---- The peer: a Little CMS device link from the same ink table ----

struct InkGrid {
  int channels = 4;
  std::vector<uint8_t> planes;  // channel c, node (r, g, b) at c*17^3 + r*17^2 + g*17 + b
};

int SampleInkNode(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto& grid = *static_cast<const InkGrid*>(cargo);
  int node[3];
  for (int i = 0; i < 3; ++i) node[i] = (in[i] * (kNodes - 1) + 32767) / 65535;
  for (int c = 0; c < grid.channels; ++c) {
    size_t at = size_t(c) * kNodes * kNodes * kNodes + size_t(node[0]) * kNodes * kNodes + node[1] * kNodes + node[2];
    out[c] = static_cast<cmsUInt16Number>(grid.planes[at] * 257);
  }
  return TRUE;
}

InkGrid ReadGrid(int table, int channels) {
  SampleJob job;
  char name[trsm::paramdb::kDatabaseNameBytes + 1];
  auto payload = trsm::paramdb::ReadDatabaseRecord(trsm::paramdb::JobDatabase(job.params, name),
                                                   trsm::paramdb::RecordKind::kColourTable, table);
  auto header = payload.ok() ? trsm::paramdb::ParseColourTableHeader(payload->span())
                             : trsm::paramdb::Result<trsm::paramdb::ColourTableHeader>(payload.error());
  if (!payload.ok() || !header.ok()) {
    std::fprintf(stderr, "cannot read colour table %d\n", table);
    std::exit(1);
  }
  const uint8_t* grid = payload->data() + header->grid_offset;
  return {channels, std::vector<uint8_t>(grid, grid + size_t{kNodes} * kNodes * kNodes * channels)};
}

// RGB to the ink table's four inks, or to the correction table's RGB.
cmsHTRANSFORM OpenLittleCms(bool correction = false) {
  InkGrid grid = correction ? ReadGrid(kCorrectionTable, 3) : ReadGrid(kInkTable, 4);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, kNodes, 3, grid.channels, nullptr);
  cmsStageSampleCLut16bit(clut, SampleInkNode, &grid, 0);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, grid.channels);
  cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
  cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(link, 4.3);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigRgbData);
  cmsSetPCS(link, correction ? cmsSigRgbData : cmsSigCmykData);
  cmsWriteTag(link, cmsSigAToB0Tag, pipeline);
  cmsPipelineFree(pipeline);
  // Resampled on the same 17 nodes; 8-bit RGB input takes Little CMS's
  // optimised tetrahedral path.
  cmsHTRANSFORM transform =
      cmsCreateTransform(link, TYPE_RGB_8, nullptr, correction ? TYPE_RGB_8 : TYPE_CMYK_8, INTENT_PERCEPTUAL,
                         cmsFLAGS_GRIDPOINTS(kNodes));
  cmsCloseProfile(link);
  if (!transform) {
    std::fprintf(stderr, "Little CMS refused the device link\n");
    std::exit(1);
  }
  return transform;
}

// ---- Benchmarks ----

const uint8_t* LineOf(const Page& page, int y) { return page.data() + size_t(y) * kWidth * 3; }

void CountPixels(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BitmapConversion(benchmark::State& state, PageKind kind) {
  const Page& page = PageOf(kind);
  WC4Context* ctx = OpenContext();
  std::vector<uint8_t> out(size_t{kWidth} * 4);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) WC4BitmapColorConversion(3, 13, LineOf(page, y), out.data(), kWidth, 0, 0, 0, ctx);
    benchmark::DoNotOptimize(out.data());
  }
  WC4Close(ctx);
  CountPixels(state);
}

void LineConversion(benchmark::State& state, PageKind kind) {
  const Page& page = PageOf(kind);
  WC4Context* ctx = OpenContext();
  std::vector<uint8_t> planes(size_t{kWidth} * 4);
  WC4Line line{3, nullptr, {&planes[0], &planes[kWidth], &planes[2 * kWidth], &planes[3 * kWidth]}};
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      line.pixels = LineOf(page, y);
      WC4LineColorConversion(&line, kWidth, 0, 0, 0, ctx);
    }
    benchmark::DoNotOptimize(planes.data());
  }
  WC4Close(ctx);
  CountPixels(state);
}

void LittleCms(benchmark::State& state, PageKind kind) {
  const Page& page = PageOf(kind);
  cmsHTRANSFORM transform = OpenLittleCms();
  std::vector<uint8_t> out(size_t{kWidth} * 4);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) cmsDoTransform(transform, LineOf(page, y), out.data(), kWidth);
    benchmark::DoNotOptimize(out.data());
  }
  cmsDeleteTransform(transform);
  CountPixels(state);
}

void Correction(benchmark::State& state, PageKind kind) {
  const Page& page = PageOf(kind);
  WC4Context* ctx = OpenContext();
  std::vector<uint8_t> out(size_t{kWidth} * 3);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) WC4BitmapColorCorrection(3, LineOf(page, y), out.data(), kWidth, 0, 0, ctx);
    benchmark::DoNotOptimize(out.data());
  }
  WC4Close(ctx);
  CountPixels(state);
}

void LittleCmsCorrection(benchmark::State& state, PageKind kind) {
  const Page& page = PageOf(kind);
  cmsHTRANSFORM transform = OpenLittleCms(true);
  std::vector<uint8_t> out(size_t{kWidth} * 3);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) cmsDoTransform(transform, LineOf(page, y), out.data(), kWidth);
    benchmark::DoNotOptimize(out.data());
  }
  cmsDeleteTransform(transform);
  CountPixels(state);
}

// ---- The page as auxiliary-table input ----

// A 6 x 6 x 6 colour cube: highest index 215, then red, green, blue.
std::vector<uint8_t> CubePalette() {
  std::vector<uint8_t> record = {215, 0};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) record.insert(record.end(), {uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
  return record;
}

// Input layout 4 (5-5-5), 7 (cube index) or 10 (1 bit, dark where green is
// below half); bytes per line: 2 x, x or x / 8.
std::vector<uint8_t> AuxiliaryPage(const Page& page, int layout, size_t& line_bytes) {
  line_bytes = layout == 4 ? 2 * kWidth : layout == 7 ? kWidth : (kWidth + 7) / 8;
  std::vector<uint8_t> out(line_bytes * kHeight, 0);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* in = LineOf(page, y);
    uint8_t* line = out.data() + line_bytes * y;
    for (int x = 0; x < kWidth; ++x, in += 3) {
      if (layout == 4) {
        uint16_t pixel = uint16_t((in[0] >> 3) << 10 | (in[1] >> 3) << 5 | in[2] >> 3);
        std::memcpy(line + 2 * x, &pixel, 2);
      } else if (layout == 7) {
        line[x] = uint8_t((in[0] * 6 / 256) * 36 + (in[1] * 6 / 256) * 6 + in[2] * 6 / 256);
      } else if (in[1] < 128) {
        line[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
  return out;
}

void AuxiliaryKernel(benchmark::State& state, PageKind kind, int layout) {
  size_t line_bytes = 0;
  std::vector<uint8_t> input = AuxiliaryPage(PageOf(kind), layout, line_bytes);
  std::vector<uint8_t> palette = CubePalette();
  WC4Context* ctx = OpenAuxiliaryContext(layout == 4 ? 1 : layout == 7 ? 2 : 4, palette.data());
  std::vector<uint8_t> out(size_t{kWidth} * 4);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      WC4BitmapColorConversion(layout, 13, input.data() + line_bytes * y, out.data(), kWidth, 0, 0, 0, ctx);
    benchmark::DoNotOptimize(out.data());
  }
  WC4Close(ctx);
  CountPixels(state);
}

void Auxiliary555(benchmark::State& state, PageKind kind) { AuxiliaryKernel(state, kind, 4); }
void AuxiliaryPalette(benchmark::State& state, PageKind kind) { AuxiliaryKernel(state, kind, 7); }
void AuxiliaryBit(benchmark::State& state, PageKind kind) { AuxiliaryKernel(state, kind, 10); }

constexpr struct {
  const char* name;
  PageKind kind;
} kPages[] = {{"photo", PageKind::kPhoto}, {"noise", PageKind::kNoise}, {"flat", PageKind::kFlat}};

void RegisterAll() {
  for (const auto& page : kPages) {
    PageKind kind = page.kind;
    std::string suffix = std::string("/") + page.name;
    for (auto [name, body] : {std::pair{"WC4BitmapColorConversion", &BitmapConversion},
                              {"WC4LineColorConversion", &LineConversion},
                              {"LittleCMS_cmsDoTransform", &LittleCms},
                              {"WC4BitmapColorCorrection", &Correction},
                              {"LittleCMS_RGBtoRGB", &LittleCmsCorrection},
                              {"Auxiliary_RGB555", &Auxiliary555},
                              {"Auxiliary_Palette8", &AuxiliaryPalette},
                              {"Auxiliary_Bit1", &AuxiliaryBit}})
      benchmark::RegisterBenchmark((name + suffix).c_str(), [body, kind](benchmark::State& s) { body(s, kind); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0);
  }
}

// Prints the runs as usual and keeps each one's pixels per second. With
// repetitions the rate of a benchmark is the median of its repetitions: the
// mean, deviation and spread aggregates would otherwise overwrite it.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool repeated = run.repetitions > 1;
      const bool wanted = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : !repeated;
      auto rate = run.counters.find("items_per_second");
      if (wanted && !run.error_occurred && rate != run.counters.end())
        rates[run.run_name.function_name] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

void PrintRatios(const std::map<std::string, double>& rates) {
  std::printf("\nFour inks, pixels per second and ratio to Little CMS in this run:\n");
  for (const auto& page : kPages) {
    std::string suffix = std::string("/") + page.name;
    auto peer = rates.find("LittleCMS_cmsDoTransform" + suffix);
    if (peer == rates.end() || peer->second <= 0) continue;
    std::printf("  %-6s Little CMS %7.1f M/s", page.name, peer->second / 1e6);
    for (const char* name : {"WC4BitmapColorConversion", "WC4LineColorConversion"}) {
      auto ours = rates.find(name + suffix);
      if (ours != rates.end())
        std::printf("   %s %7.1f M/s (%.2fx)", name + 3, ours->second / 1e6, ours->second / peer->second);
    }
    std::printf("\n");
  }
  std::printf("\nCorrection, ratio to a Little CMS RGB-to-RGB link from the same table:\n");
  for (const auto& page : kPages) {
    std::string suffix = std::string("/") + page.name;
    auto peer = rates.find("LittleCMS_RGBtoRGB" + suffix);
    auto ours = rates.find("WC4BitmapColorCorrection" + suffix);
    if (peer == rates.end() || ours == rates.end() || peer->second <= 0) continue;
    std::printf("  %-6s Little CMS %7.1f M/s   BitmapColorCorrection %7.1f M/s (%.2fx)\n", page.name,
                peer->second / 1e6, ours->second / 1e6, ours->second / peer->second);
  }
  std::printf("\nAuxiliary kernels, ratio to WC4BitmapColorConversion of the RGB page:\n");
  for (const auto& page : kPages) {
    std::string suffix = std::string("/") + page.name;
    auto core = rates.find("WC4BitmapColorConversion" + suffix);
    if (core == rates.end() || core->second <= 0) continue;
    std::printf("  %-6s core %7.1f M/s", page.name, core->second / 1e6);
    for (const char* name : {"Auxiliary_RGB555", "Auxiliary_Palette8", "Auxiliary_Bit1"}) {
      auto ours = rates.find(name + suffix);
      if (ours != rates.end())
        std::printf("   %s %7.1f M/s (%.2fx)", name + 10, ours->second / 1e6, ours->second / core->second);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string root = UseOwnMachine();
  RegisterAll();
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter.rates);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
