// Painting on the display back ends. The window stands in for the status
// monitor's: a frame of text lines, a separator and a gauge child. A full
// repaint invalidates the whole window (parent and child paint, background
// included); a gauge update invalidates the gauge only. Each run says its
// back end in the label; "both" runs the headless one here, then this same
// program again under a private Xvfb for the X11 one.
//
// The idle measurement keeps a shown window waiting in its message loop for
// two seconds and reports the process's CPU time over that time (all its
// threads, the display's event thread included) as cpu_percent.
#include <platform/gdi.h>
#include <platform/win32.h>
#include <platform_testing/xvfb_server.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

int gauge_percent = 0;

LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcA(window, message, wparam, lparam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  SetBkMode(dc, TRANSPARENT);
  static const char* const kLines[] = {"Printer: PX-03 on LPT1:", "Printing page 2 of 6",
                                       "Ink levels are being read", "Remaining time about 1 minute"};
  int y = 12;
  for (const char* line : kLines) {
    TextOutA(dc, 12, y, line, static_cast<int>(std::strlen(line)));
    y += 18;
  }
  MoveToEx(dc, 8, y + 4, nullptr);
  LineTo(dc, 392, y + 4);
  EndPaint(window, &paint);
  return 0;
}

LRESULT CALLBACK GaugeProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcA(window, message, wparam, lparam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH bar = CreateSolidBrush(RGB(0, 0, 255));
  RECT filled{0, 0, client.right * gauge_percent / 100, client.bottom};
  FillRect(dc, &filled, bar);
  DeleteObject(bar);
  EndPaint(window, &paint);
  return 0;
}

struct Panel {
  HWND window = nullptr;
  HWND gauge = nullptr;
};

Panel& ThePanel() {
  static Panel panel = [] {
    WNDCLASSA panel_class{};
    panel_class.lpfnWndProc = PanelProcedure;
    panel_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panel_class.lpszClassName = "BenchPanel";
    RegisterClassA(&panel_class);
    WNDCLASSA gauge_class = panel_class;
    gauge_class.lpfnWndProc = GaugeProcedure;
    gauge_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    gauge_class.lpszClassName = "BenchGauge";
    RegisterClassA(&gauge_class);
    Panel made;
    made.window = CreateWindowExA(0, "BenchPanel", "Bench panel", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 60, 60,
                                  406, 226, nullptr, nullptr, nullptr, nullptr);
    made.gauge = CreateWindowExA(0, "BenchGauge", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 12, 110, 376, 18,
                                 made.window, nullptr, nullptr, nullptr);
    ShowWindow(made.window, SW_SHOWNORMAL);
    UpdateWindow(made.window);
    return made;
  }();
  return panel;
}

// Lets the window's thread handle what the display sent (exposes, focus).
void Drain() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

std::string BackEndLabel() {
  const char* name = std::getenv("TRSM_DISPLAY");
  return name ? name : "headless";
}

void BM_FullRepaint(benchmark::State& state) {
  Panel& panel = ThePanel();
  Drain();
  for (auto _ : state) {
    InvalidateRect(panel.window, nullptr, TRUE);
    UpdateWindow(panel.window);
  }
  state.SetLabel(BackEndLabel());
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

void BM_GaugeUpdate(benchmark::State& state) {
  Panel& panel = ThePanel();
  Drain();
  for (auto _ : state) {
    gauge_percent = (gauge_percent + 1) % 101;
    InvalidateRect(panel.gauge, nullptr, TRUE);
    UpdateWindow(panel.gauge);
  }
  state.SetLabel(BackEndLabel());
}
BENCHMARK(BM_GaugeUpdate)->Unit(benchmark::kMicrosecond);

double Seconds(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_IdleShownWindow(benchmark::State& state) {
  Panel& panel = ThePanel();
  Drain();
  for (auto _ : state) {
    const double wall_start = Seconds(CLOCK_MONOTONIC), cpu_start = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    UINT_PTR timer = SetTimer(panel.window, 1, 2000, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0)) {
      if (message.message == WM_TIMER && message.hwnd == panel.window) break;
      DispatchMessageA(&message);
    }
    KillTimer(panel.window, timer);
    const double wall = Seconds(CLOCK_MONOTONIC) - wall_start, cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    state.SetIterationTime(wall);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
  }
  state.SetLabel(BackEndLabel());
}
BENCHMARK(BM_IdleShownWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// This program again, under the X server, with the same arguments.
int RunUnderXvfb(std::vector<char*> arguments) {
  trsm::testing::XvfbServer server;
  if (!server.running()) {
    std::fprintf(stderr, "no X11 run: %s\n", server.failure().c_str());
    return 0;
  }
  server.UseForThisProcess();
  ::setenv("TRSM_DISPLAY", "x11", 1);
  arguments.push_back(nullptr);
  pid_t child;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments.data(), environ) != 0) return 1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool both = std::getenv("TRSM_DISPLAY") == nullptr;
  if (both) ::setenv("TRSM_DISPLAY", "headless", 1);
  std::vector<char*> arguments(argv, argv + argc);  // before the library takes its flags out
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return both ? RunUnderXvfb(arguments) : 0;
}
