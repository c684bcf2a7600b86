// How long the status monitor's window takes to draw on the headless back
// end: the whole display window repainted (frame, panel, every control) and
// one gauge update (the value reported, the gauge repainted). The peer is a
// plain cairo fill of an image surface as large as the window, the least a
// repaint can cost.
#include "statmon_internal.h"

#include <catalogue/package_files.h>
#include <classification/status_descriptor.h>
#include <platform_testing/machine_fixture.h>
#include <settings/startup_entry.h>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace trsm::statmon;

constexpr const char* kPort = "LPT1:";
constexpr const char* kDriver = "Ulvar PX-03 Printer";
constexpr UINT kScmStatus = 1032;
constexpr UINT kScmProgress = 1034;
constexpr UINT kScmPages = 1035;
constexpr UINT kScmProgressMode = 1046;
constexpr UINT kScmPortOpened = 1063;

// Dispatches every message already queued for this thread and returns as soon as the queue is
// empty, so it never blocks waiting for new messages.
void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The monitor's windows in this thread, showing a printer at work.
class PrintingMonitor {
 public:
  // Builds the window and then drives it as a printer session would: add, select, name and open
  // the port, report one status, show, rebuild the panel, then set the progress mode, progress and
  // pages. Any failed step before this leaves display or gauge unset.
  PrintingMonitor() {
    machine_.Install(std::string(TRSM_BUILD_LIB) + "/monres.so", "monres.so");
    machine_.Install(std::string(TRSM_BUILD_LIB) + "/statres.so", "statres.so");
    state_.instance = GetModuleHandleA(nullptr);
    state_.own_row = trsm::catalogue::FindPackageRowForFile("statmon.exe", trsm::catalogue::kOwnRowOfMonitor);
    state_.mode = kModePort;
    state_.version = DetectWindowsVersion();
    state_.entries.start_mode = kModePort;
    state_.monres = trsm::catalogue::LoadUiLibrary(state_.own_row);
    // Returning early leaves ready() false, and both window benchmarks then skip with an error.
    if (!state_.monres || !RegisterFrameClass(state_.instance) || !CreateFrameWindow(state_)) return;
    PortPair pair{kPort, kDriver};
    // SendMessageA is synchronous, so the window reads the stack-local pair before this call
    // returns.
    Send(kScmAddPrinter, 0, &pair);
    Send(kScmSelectPrinter, 0, &pair);
    // This call carries the name string in wparam and the port in lparam.
    Send(kScmPrinterName, reinterpret_cast<WPARAM>("Office PX-03"), kPort);
    Send(kScmPortOpened, 0, kPort);
    trsm::statcore::StatusDescriptor status{};
    status.code = 3;
    status.icon = 4004;
    status.title_id = 8024;
    status.step_count = 1;
    status.step_text_ids[0] = 8037;
    Send(kScmStatus, reinterpret_cast<WPARAM>(&status), &pair);
    ShowWindow(state_.display, SW_SHOWNORMAL);
    Send(kMsgRebuildPanel, 0, nullptr);
    Send(kScmProgressMode, 1, kPort);
    Send(kScmProgress, 33, kPort);
    Send(kScmPages, 1, kPort);
    // Drains anything the sends posted rather than handled, so the first timed repaint does not
    // also process setup work.
    Pump();
  }
  // Destroys the window and dispatches its remaining messages while the UI library is still
  // loaded, and only then frees the library.
  ~PrintingMonitor() {
    if (state_.display && IsWindow(state_.display)) DestroyWindow(state_.display);
    Pump();
    if (state_.monres) FreeLibrary(state_.monres);
  }

  // Both the display window and the panel's gauge must exist.
  bool ready() const { return state_.display && state_.panel.gauge; }
  HWND display() const { return state_.display; }
  void Send(UINT message, WPARAM wparam, const void* lparam) {
    SendMessageA(state_.display, message, wparam, reinterpret_cast<LPARAM>(lparam));
  }

 private:
  // Declared before state_, so its installs happen first.
  trsm::testing::ScopedMachine machine_;
  MonitorState state_;
};

// The monitor is built on the first benchmark that asks for it and is never deleted. Its window
// therefore lives through every benchmark, and its destructor does not run at exit.
PrintingMonitor& Monitor() {
  static PrintingMonitor* monitor = new PrintingMonitor;
  return *monitor;
}

void BM_DisplayWindowFullRepaint(benchmark::State& state) {
  PrintingMonitor& monitor = Monitor();
  if (!monitor.ready()) {
    state.SkipWithError("the monitor's window could not be made");
    return;
  }
  for (auto _ : state) {
    // RDW_UPDATENOW paints the window and all its children inside the call, so each iteration
    // times one complete erase and repaint.
    RedrawWindow(monitor.display(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}
BENCHMARK(BM_DisplayWindowFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_GaugeUpdate(benchmark::State& state) {
  PrintingMonitor& monitor = Monitor();
  if (!monitor.ready()) {
    state.SkipWithError("the monitor's window could not be made");
    return;
  }
  int percent = 0;
  for (auto _ : state) {
    // Stepping by 7 modulo 101 changes the value on every update and keeps it within 0..100. For
    // example, 98 is followed by 105 % 101 = 4.
    percent = (percent + 7) % 101;
    monitor.Send(kScmProgress, static_cast<WPARAM>(percent), kPort);
    // Repaints only what the progress message invalidated.
    UpdateWindow(monitor.display());
  }
}
BENCHMARK(BM_GaugeUpdate)->Unit(benchmark::kMicrosecond);

// The peer: one fill of a window-sized image surface with cairo alone.
void BM_PeerCairoFillOfTheWindowArea(benchmark::State& state) {
  RECT window{};
  if (Monitor().ready()) GetWindowRect(Monitor().display(), &window);
  // A missing window or an empty rectangle falls back to 400 by 300.
  const int width = window.right > window.left ? window.right - window.left : 400;
  const int height = window.bottom > window.top ? window.bottom - window.top : 300;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    // The flush finishes pending drawing on the surface before its data is touched, and
    // DoNotOptimize keeps that work from being optimized away.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_PeerCairoFillOfTheWindowArea)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Drawn headless, and no message box may wait for a person.
  setenv("TRSM_DISPLAY", "headless", 1);
  setenv("TRSM_MESSAGE_BOXES", "default", 1);
  // The variables are set before any benchmark runs, because the monitor is first built inside
  // one.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
