// Colour matching to four inks on an A4 page at 600 dpi (4960 x 7016
// pixels), line by line as a rendering caller converts a page, beside Little
// CMS converting the same lines through a device link built from the same
// 17-node ink table with tetrahedral interpolation. Three pages: a photo
// (stretched over the page, so colours repeat along a line as they do in a
// printed photo), random noise (every pixel a new colour) and a flat colour.
// The summary gives the throughput ratios to Little CMS.
#include <cmatch/cmatch.h>
#include <paramdb/colour_table.h>
#include <paramdb/database_file.h>
#include <platform/machine.h>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <lcms2.h>

#include <cstdio>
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

// ---- The peer: a Little CMS device link from the same ink table ----

struct InkGrid {
  std::vector<uint8_t> planes;  // channel c, node (r, g, b) at c*17^3 + r*17^2 + g*17 + b
};

int SampleInkNode(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto& grid = *static_cast<const InkGrid*>(cargo);
  int node[3];
  for (int i = 0; i < 3; ++i) node[i] = (in[i] * (kNodes - 1) + 32767) / 65535;
  for (int c = 0; c < 4; ++c) {
    size_t at = size_t(c) * kNodes * kNodes * kNodes + size_t(node[0]) * kNodes * kNodes + node[1] * kNodes + node[2];
    out[c] = static_cast<cmsUInt16Number>(grid.planes[at] * 257);
  }
  return TRUE;
}

InkGrid ReadInkGrid() {
  SampleJob job;
  char name[trsm::paramdb::kDatabaseNameBytes + 1];
  auto payload = trsm::paramdb::ReadDatabaseRecord(trsm::paramdb::JobDatabase(job.params, name),
                                                   trsm::paramdb::RecordKind::kColourTable, kInkTable);
  auto header = payload.ok() ? trsm::paramdb::ParseColourTableHeader(payload->span())
                             : trsm::paramdb::Result<trsm::paramdb::ColourTableHeader>(payload.error());
  if (!payload.ok() || !header.ok()) {
    std::fprintf(stderr, "cannot read ink table %d\n", kInkTable);
    std::exit(1);
  }
  const uint8_t* grid = payload->data() + header->grid_offset;
  return {std::vector<uint8_t>(grid, grid + size_t{kNodes} * kNodes * kNodes * 4)};
}

cmsHTRANSFORM OpenLittleCms() {
  InkGrid grid = ReadInkGrid();
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, kNodes, 3, 4, nullptr);
  cmsStageSampleCLut16bit(clut, SampleInkNode, &grid, 0);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 4);
  cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
  cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(link, 4.3);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigRgbData);
  cmsSetPCS(link, cmsSigCmykData);
  cmsWriteTag(link, cmsSigAToB0Tag, pipeline);
  cmsPipelineFree(pipeline);
  // Resampled on the same 17 nodes; 8-bit RGB input takes Little CMS's
  // optimised tetrahedral path.
  cmsHTRANSFORM transform =
      cmsCreateTransform(link, TYPE_RGB_8, nullptr, TYPE_CMYK_8, INTENT_PERCEPTUAL, cmsFLAGS_GRIDPOINTS(kNodes));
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
                              {"LittleCMS_cmsDoTransform", &LittleCms}})
      benchmark::RegisterBenchmark((name + suffix).c_str(), [body, kind](benchmark::State& s) { body(s, kind); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0);
  }
}

// Prints the runs as usual and keeps each one's pixels per second.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates[run.run_name.function_name] = rate->second.value;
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
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter.rates);
  benchmark::Shutdown();
  return 0;
}
