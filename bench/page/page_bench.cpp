// Whole pages, as a user waits for them: an A4 page at 600 dpi (4960 x 7016
// pixels) made of the three test photos, one above the other, each stretched
// to the page width. RGB goes to four inks and 1-bit dots.
//
//   Ours: the page renderer on the sample database's four-ink draft mode on
//   plain paper (colour matching, then table-driven error diffusion to 1
//   bit), on one thread and on every core.
//   Peer: a Little CMS device link sampled from the sample database's
//   17-node four-ink table (8-bit RGB takes its tetrahedral path), then
//   plain Floyd-Steinberg on each ink, line by line on one core.
//
// Beside them, on one thread, the table-driven (the draft mode above),
// modulated-threshold and coefficient-table print modes with their tuned
// kernels and with the plain kernels the machine setting selects, to see
// what the tuning gains on a whole page.
//
// Rates are pages per second in wall-clock time. The machine is shared, so
// run with repetitions, e.g. --benchmark_repetitions=5: the ratios at the
// end then come from the medians.
#include "floyd_steinberg.h"

#include <page_image.h>
#include <render_job.h>

#include <paramdb/colour_table.h>
#include <paramdb/database_file.h>
#include <platform/error.h>
#include <platform/machine.h>
#include <platform/registry.h>

#include <benchmark/benchmark.h>

#include "median_rates.h"
#include <lcms2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace {

using trsm_render::Page;

constexpr int kWidth = 4960;
constexpr int kHeight = 7016;
constexpr int kNodes = 17;
constexpr int kInkTable = 20;  // four inks on 17 nodes
constexpr int kInks = 4;

// The photos stacked, each stretched (nearest pixel) over a third of the page.
Page PhotoPage() {
  Page page{kWidth, kHeight, false, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3, 255)};
  const char* names[] = {"astronaut.png", "coffee.png", "rocket.png"};
  const int strip = (kHeight + 2) / 3;
  for (int i = 0; i < 3; ++i) {
    Page photo;
    std::string error;
    if (!trsm_render::ReadPng(std::string(TRSM_BENCH_PHOTOS) + "/" + names[i], 1, photo, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    const int first = i * strip, last = std::min(kHeight, first + strip);
    for (int y = first; y < last; ++y) {
      const uint8_t* row = photo.line(int(int64_t(y - first) * photo.height / (last - first)));
      uint8_t* out = page.pixels.data() + size_t(y) * kWidth * 3;
      for (int x = 0; x < kWidth; ++x) {
        const int from = int(int64_t(x) * photo.width / kWidth);
        for (int c = 0; c < 3; ++c) out[3 * x + c] = photo.gray ? row[from] : row[3 * from + c];
      }
    }
  }
  return page;
}

const Page& ThePage() {
  static const Page page = PhotoPage();
  return page;
}

// ---- Ours ----

// The benchmark's own machine, so that the kernel setting below reaches no
// other machine.
std::string UseOwnMachine() {
  char root[] = "/tmp/page-bench-XXXXXX";
  if (!mkdtemp(root)) {
    std::fprintf(stderr, "cannot make a machine root\n");
    std::exit(1);
  }
  trsm::platform::SetMachineRoot(root);
  return root;
}

void SetPlainKernels(bool plain) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\Halftoning", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    std::fprintf(stderr, "cannot write the kernel setting\n");
    std::exit(1);
  }
  DWORD wanted = plain ? 1 : 0;
  RegSetValueExA(key, "PlainKernels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wanted), sizeof wanted);
  RegCloseKey(key);
}

struct Mode {
  int quality;
  int media;
};
constexpr Mode kDraftPlain{0, 0};          // four inks, 1-bit table-driven error diffusion
constexpr Mode kModulatedPlain{1, 0};      // four inks, 2-bit modulated threshold
constexpr Mode kCoefficientsPhoto{1, 1};   // four inks, 3 levels by level-dependent coefficients

void Ours(benchmark::State& state, int threads, Mode mode = kDraftPlain, bool plain_kernels = false) {
  SetPlainKernels(plain_kernels);
  trsm_render::RenderOptions options;
  options.database = TRSM_PARAMDB_SAMPLE;
  options.table = 0;
  options.quality = mode.quality;
  options.media = mode.media;
  options.threads = threads;
  const Page& page = ThePage();
  // One rendering for every page, as the peer keeps one buffer for its dots.
  trsm_render::Rendering rendering;
  for (auto _ : state) {
    std::string error;
    if (!trsm_render::RenderPage(page, options, nullptr, rendering, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(rendering.dots.data());
  }
  state.counters["threads"] = threads;
  state.counters["pages/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- The peer ----

struct InkGrid {
  std::vector<uint8_t> planes;  // ink c, node (r, g, b) at c*17^3 + r*17^2 + g*17 + b
};

int SampleInkNode(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto& grid = *static_cast<const InkGrid*>(cargo);
  int node[3];
  for (int i = 0; i < 3; ++i) node[i] = (in[i] * (kNodes - 1) + 32767) / 65535;
  for (int c = 0; c < kInks; ++c) {
    size_t at = size_t(c) * kNodes * kNodes * kNodes + size_t(node[0]) * kNodes * kNodes + node[1] * kNodes + node[2];
    out[c] = static_cast<cmsUInt16Number>(grid.planes[at] * 257);
  }
  return TRUE;
}

InkGrid ReadGrid() {
  std::filesystem::path sample(TRSM_PARAMDB_SAMPLE);
  const std::string directory = trsm::platform::WindowsPathFromLinux(sample.parent_path().string());
  JobParams params{};
  std::snprintf(params.database_name, sizeof params.database_name, "%s", sample.filename().c_str());
  trsm::paramdb::SetDatabaseDirectory(params, directory.c_str());
  char name[trsm::paramdb::kDatabaseNameBytes + 1];
  auto payload = trsm::paramdb::ReadDatabaseRecord(trsm::paramdb::JobDatabase(params, name),
                                                   trsm::paramdb::RecordKind::kColourTable, kInkTable);
  auto header = payload.ok() ? trsm::paramdb::ParseColourTableHeader(payload->span())
                             : trsm::paramdb::Result<trsm::paramdb::ColourTableHeader>(payload.error());
  if (!payload.ok() || !header.ok()) {
    std::fprintf(stderr, "cannot read colour table %d\n", kInkTable);
    std::exit(1);
  }
  const uint8_t* grid = payload->data() + header->grid_offset;
  return {std::vector<uint8_t>(grid, grid + size_t{kNodes} * kNodes * kNodes * kInks)};
}

cmsHTRANSFORM OpenLittleCms() {
  InkGrid grid = ReadGrid();
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, kNodes, 3, kInks, nullptr);
  cmsStageSampleCLut16bit(clut, SampleInkNode, &grid, 0);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, kInks);
  cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
  cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(link, 4.3);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigRgbData);
  cmsSetPCS(link, cmsSigCmykData);
  cmsWriteTag(link, cmsSigAToB0Tag, pipeline);
  cmsPipelineFree(pipeline);
  cmsHTRANSFORM transform =
      cmsCreateTransform(link, TYPE_RGB_8, nullptr, TYPE_CMYK_8, INTENT_PERCEPTUAL, cmsFLAGS_GRIDPOINTS(kNodes));
  cmsCloseProfile(link);
  if (!transform) {
    std::fprintf(stderr, "Little CMS refused the device link\n");
    std::exit(1);
  }
  return transform;
}

void Peer(benchmark::State& state) {
  const Page& page = ThePage();
  cmsHTRANSFORM transform = OpenLittleCms();
  std::vector<uint8_t> cmyk(size_t(kWidth) * kInks);
  std::array<std::vector<uint8_t>, kInks> planes;
  for (auto& plane : planes) plane.resize(kWidth);
  // Every line's dots are kept, as the renderer keeps the page's.
  std::vector<uint8_t> dots(size_t(kInks) * kHeight * ((kWidth + 7) / 8));
  for (auto _ : state) {
    std::vector<trsm::bench::PlainFloydSteinberg> diffusion(kInks, trsm::bench::PlainFloydSteinberg(kWidth));
    uint8_t* out = dots.data();
    for (int y = 0; y < kHeight; ++y) {
      cmsDoTransform(transform, page.line(y), cmyk.data(), kWidth);
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < kInks; ++c) planes[size_t(c)][size_t(x)] = cmyk[size_t(x) * kInks + size_t(c)];
      for (int c = 0; c < kInks; ++c, out += (kWidth + 7) / 8) diffusion[size_t(c)].Line(planes[size_t(c)].data(), out);
    }
    benchmark::DoNotOptimize(dots.data());
  }
  cmsDeleteTransform(transform);
  state.counters["pages/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps every rate of the run, for the ratios: with repetitions the median
// of each benchmark's repetitions, which the mean, deviation and spread
// aggregates would otherwise overwrite.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) trsm::bench::KeepRate(run, "pages/s", rates);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

void PrintRatios(const std::map<std::string, double>& rates, int cores) {
  auto rate = [&](const std::string& name) {
    auto it = rates.find(name);
    return it != rates.end() ? it->second : 0.0;
  };
  const double peer = rate("Peer/LittleCMS+FloydSteinberg"), one = rate("Ours/threads:1");
  const double all = rate("Ours/threads:" + std::to_string(cores));
  std::printf("\nPages per second (A4, 600 dpi, RGB to four inks to 1-bit dots):\n");
  std::printf("  peer, one core     %.3f\n", peer);
  std::printf("  ours, one thread   %.3f", one);
  if (peer > 0) std::printf("   (%.2fx the peer)", one / peer);
  std::printf("\n  ours, %d threads   %.3f", cores, all);
  if (one > 0) std::printf("   (%.2fx ours on one thread", all / one);
  if (one > 0 && peer > 0) std::printf(", %.2fx the peer", all / peer);
  if (one > 0) std::printf(")");
  std::printf("\n");
  std::printf("\nTuned kernels against the plain ones, one thread, pages per second:\n");
  for (const char* method : {"table", "modulated", "coefficients"}) {
    const double tuned = rate(std::string("Kernels/") + method + "/tuned"), plain = rate(std::string("Kernels/") + method + "/plain");
    std::printf("  %-13s tuned %.3f   plain %.3f", method, tuned, plain);
    if (plain > 0) std::printf("   (the tuning gains %+.0f %%)", (tuned / plain - 1) * 100);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const int cores = trsm_render::DefaultThreads();
  const std::string root = UseOwnMachine();
  ThePage();  // made before any timing
  benchmark::RegisterBenchmark("Peer/LittleCMS+FloydSteinberg", Peer)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
  for (int threads : {1, cores}) {
    benchmark::RegisterBenchmark(("Ours/threads:" + std::to_string(threads)).c_str(),
                                 [threads](benchmark::State& s) { Ours(s, threads); })
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    if (cores == 1) break;
  }
  for (auto [method, mode] :
       {std::pair{"table", kDraftPlain}, {"modulated", kModulatedPlain}, {"coefficients", kCoefficientsPhoto}})
    for (bool plain : {false, true})
      benchmark::RegisterBenchmark((std::string("Kernels/") + method + (plain ? "/plain" : "/tuned")).c_str(),
                                   [mode, plain](benchmark::State& s) { Ours(s, 1, mode, plain); })
          ->Unit(benchmark::kSecond)
          ->UseRealTime()
          ->Iterations(1);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter.rates, cores);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
