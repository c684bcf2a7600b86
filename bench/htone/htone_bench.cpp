// HT2Binary against a plain Floyd-Steinberg kernel, on the same planes in
// the same run: a photograph's ink plane scaled to an A4 line at 600 dpi
// (4960 pixels) and a flat tint. The table-driven kernels run at 1, 2 and 4
// bits per pixel and at double horizontal resolution, each with a print
// mode of the sample database. The light and dark pairs are measured on
// their own, through the pair's line call on a handle set up by
// HT2InitComponent, with both inks reading the same plane; their rate counts
// the pixels of both output planes. Rates are pixels per second; the ratios
// at the end are what counts. The machine is shared, so compare with
// repetitions and interleaving, e.g. --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true: the ratios then come from
// the medians.
#include "floyd_steinberg.h"
#include "ordered_dither.h"
#include "photo_plane.h"

#include <htone/htone.h>

#include "htone_internal.h"
#include "pair_binarization.h"

#include <paramdb/job_params.h>
#include <platform/machine.h>

#include <benchmark/benchmark.h>

#include "median_rates.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace {

using trsm::bench::Plane;

constexpr int kPageWidth = 4960;
constexpr int kFlatLines = 512;
constexpr uint8_t kFlatTint = 96;

const Plane& PhotoPlane() {
  static const Plane plane = trsm::bench::PhotoInkPlane(TRSM_BENCH_PHOTO, kPageWidth);
  return plane;
}

const Plane& FlatTintPlane() {
  static const Plane plane = trsm::bench::FlatPlane(kPageWidth, kFlatLines, kFlatTint);
  return plane;
}

const Plane& PlaneNamed(bool photo) { return photo ? PhotoPlane() : FlatTintPlane(); }

// A print mode of the sample database and the component that is measured.
struct Mode {
  const char* name;
  int16_t table, quality, media;
  int component;
  int output_bits;
  bool double_resolution;
};

constexpr Mode kModes[] = {
    {"1bit", 0, 0, 0, 0, 1, false},    // draft plain: two levels
    {"2bit", 3, 1, 0, 3, 2, false},    // black, normal: four levels with the swap
    {"4bit", 0, 2, 1, 0, 4, false},    // fine photo: nine levels with the swap
    {"double", 3, 1, 0, 3, 2, true},   // black, normal, printed at twice the input's width
    {"dither", 0, 3, 0, 0, 1, false},  // best plain: 8 x 8 dither matrix
    {"modulated", 0, 1, 0, 0, 2, false},     // normal plain: modulated threshold, four levels
    {"coefficients", 0, 1, 1, 0, 2, false},  // normal photo: level-dependent coefficients, three levels
};

JobParams JobFor(const Mode& mode) {
  JobParams params{};
  const std::filesystem::path database(TRSM_PARAMDB_SAMPLE);
  std::strncpy(params.database_name, database.filename().c_str(), sizeof params.database_name - 1);
  static const std::string directory = trsm::platform::WindowsPathFromLinux(database.parent_path().string());
  trsm::paramdb::SetDatabaseDirectory(params, directory.c_str());
  params.print_mode_table = mode.table;
  params.key_94 = mode.quality;
  params.key_104 = mode.media;
  params.input_resolution_x = mode.double_resolution ? 300 : 600;
  params.input_resolution_y = params.output_resolution_x = params.output_resolution_y = 600;
  params.max_line_width = kPageWidth;
  return params;
}

void BM_HT2Binary(benchmark::State& state, const Mode& mode, bool photo) {
  const Plane& plane = PlaneNamed(photo);
  if (plane.pixels.empty()) return state.SkipWithError("the photograph cannot be read");
  HT2HANDLE handle = nullptr;
  HT2Open(&handle);
  const JobParams params = JobFor(mode);
  if (HT2Init(&params, handle) <= 0) {
    HT2Close(handle);
    return state.SkipWithError("the print mode does not set up");
  }
  std::vector<uint8_t> out(size_t(kPageWidth) * 4 / 8);
  for (auto _ : state) {
    for (int y = 0; y < plane.height; ++y) {
      HT2Binary(plane.Row(y), out.data(), HT2_LAYOUT_PLANE, SHORT(mode.component), SHORT(plane.width), 0, 0, 0, 0,
                0, WORD(y), handle);
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  HT2Close(handle);
  state.counters["px/s"] = benchmark::Counter(double(plane.width) * plane.height, benchmark::Counter::kIsIterationInvariantRate);
}

// The six-ink mode whose cyan and light cyan are binarized together.
void BM_Pairs(benchmark::State& state, bool photo) {
  const Plane& plane = PlaneNamed(photo);
  if (plane.pixels.empty()) return state.SkipWithError("the photograph cannot be read");
  HT2HANDLE handle = nullptr;
  HT2Open(&handle);
  JobParams params = JobFor({"pairs", 1, 2, 1, 0, 1, false});
  params.key_106 = 1;
  if (HT2InitComponent(&params, handle) <= 0) {
    HT2Close(handle);
    return state.SkipWithError("the print mode does not set up");
  }
  std::vector<uint8_t> dark(size_t(kPageWidth) / 8 + 1), light(dark.size());
  const uint8_t* in[8] = {};
  uint8_t* out[8] = {dark.data(), nullptr, nullptr, nullptr, light.data()};
  for (auto _ : state) {
    for (int y = 0; y < plane.height; ++y) {
      in[0] = in[4] = plane.Row(y);
      int32_t starts[8] = {}, ends[8] = {plane.width, 0, 0, 0, plane.width};
      trsm::htone::PairComponentBinary(in, out, ends, starts, y, 1, &handle->work[0]);
      benchmark::DoNotOptimize(dark.data());
      benchmark::DoNotOptimize(light.data());
    }
    benchmark::ClobberMemory();
  }
  HT2Close(handle);
  state.counters["px/s"] =
      benchmark::Counter(2.0 * plane.width * plane.height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FloydSteinberg(benchmark::State& state, bool photo) {
  const Plane& plane = PlaneNamed(photo);
  if (plane.pixels.empty()) return state.SkipWithError("the photograph cannot be read");
  std::vector<uint8_t> out(size_t(kPageWidth) / 8 + 1);
  for (auto _ : state) {
    trsm::bench::PlainFloydSteinberg kernel(plane.width);
    for (int y = 0; y < plane.height; ++y) {
      kernel.Line(plane.Row(y), out.data());
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  state.counters["px/s"] = benchmark::Counter(double(plane.width) * plane.height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OrderedDither(benchmark::State& state, bool photo) {
  const Plane& plane = PlaneNamed(photo);
  if (plane.pixels.empty()) return state.SkipWithError("the photograph cannot be read");
  std::vector<uint8_t> out(size_t(kPageWidth) / 8 + 1);
  const trsm::bench::PlainOrderedDither kernel;
  for (auto _ : state) {
    for (int y = 0; y < plane.height; ++y) {
      kernel.Line(plane.Row(y), out.data(), plane.width, y);
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  state.counters["px/s"] = benchmark::Counter(double(plane.width) * plane.height, benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps every rate of the run, for the ratios. With repetitions the rate
// of a benchmark is the median of its repetitions: the mean, deviation and
// spread aggregates would otherwise overwrite it.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) trsm::bench::KeepRate(run, "px/s", rates_);
    ConsoleReporter::ReportRuns(runs);
  }

  // The goals: the 1-bit kernel at least 1.2 times as fast as the peer on
  // the photo; the 2-bit, 4-bit and double-resolution kernels at most 1.3,
  // 1.3 and 1.5 times slower than the 1-bit kernel; every other error
  // diffusion at least 0.8 times the peer; the 1-bit dither matrix at least
  // as fast as plain ordered dither.
  void PrintRatios() const {
    std::printf("\nRatios of rates in this run:\n");
    for (const char* plane : {"photo", "flat"}) {
      const std::string ht = std::string("HT2Binary/") + plane + "/";
      Ratio(ht + "1bit", std::string("FloydSteinberg/") + plane, "1-bit kernel faster than the peer by", plane);
      Ratio(ht + "1bit", ht + "2bit", "2-bit kernel slower than 1-bit by", plane);
      Ratio(ht + "1bit", ht + "4bit", "4-bit kernel slower than 1-bit by", plane);
      Ratio(ht + "1bit", ht + "double", "double resolution slower than 1-bit by", plane);
      Ratio(ht + "modulated", std::string("FloydSteinberg/") + plane, "modulated threshold against the peer", plane);
      Ratio(ht + "coefficients", std::string("FloydSteinberg/") + plane, "coefficients against the peer", plane);
      Ratio(std::string("Pairs/") + plane, std::string("FloydSteinberg/") + plane, "pairs (both planes) against the peer",
            plane);
      Ratio(ht + "dither", std::string("OrderedDither/") + plane, "dither against plain ordered dither", plane);
    }
  }

 private:
  // Prints rate(a) / rate(b).
  void Ratio(const std::string& a, const std::string& b, const char* what, const char* plane) const {
    auto ia = rates_.find(a), ib = rates_.find(b);
    if (ia == rates_.end() || ib == rates_.end() || ib->second == 0) return;
    std::printf("  %-40s %-5s %.2f  (%.0f / %.0f Mpx/s)\n", what, plane, ia->second / ib->second, ia->second / 1e6,
                ib->second / 1e6);
  }

  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  for (bool photo : {true, false}) {
    const std::string plane = photo ? "photo" : "flat";
    benchmark::RegisterBenchmark(("FloydSteinberg/" + plane).c_str(), BM_FloydSteinberg, photo)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark(("OrderedDither/" + plane).c_str(), BM_OrderedDither, photo)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark(("Pairs/" + plane).c_str(), BM_Pairs, photo)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    for (const Mode& mode : kModes)
      benchmark::RegisterBenchmark(("HT2Binary/" + plane + "/" + mode.name).c_str(), BM_HT2Binary, mode, photo)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.5);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
