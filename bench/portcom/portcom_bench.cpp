// The port service end to end, against the printer simulator:
//   - how long a printer's change takes to reach the monitor: one printer
//     changing 20 times at random moments of its poll interval, and 20
//     printers changing at once; the peer in the same run is a printer whose
//     replies never say they are whole (a requested key it does not answer),
//     so that each read waits out the port's time-outs;
//   - what the service and the monitor cost while 25 printers stay idle.
// portcom (and statmon for the idle case) run as real processes in a machine
// of their own. In the latency cases the benchmark plays the monitor's side
// of COMtosm by the monitor's own rule: every 100 ms, one message at most.
// A change is made just after one of those rounds, so latencies come in
// steps of the 100 ms round, as the monitor would see them. Times are
// wall-clock on whatever else the machine is doing.
#include "polling_fixture.h"

#include <langmon_session.h>
#include <platform_testing/test_process.h>

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

namespace trsm::portcom {
namespace {

using namespace trsm::portcom::testing;
using trsm::mailslot::Channel;
using trsm::mailslot::ChannelName;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr uint32_t kPollIntervalMs = 2000;
constexpr auto kMonitorRound = std::chrono::milliseconds(100);
constexpr auto kChangeLimit = std::chrono::seconds(15);

std::string UsbPort(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "TRUSBPRN%02d", number);
  return name;
}

std::string PrinterName(int number) { return "Printer PX-03 #" + std::to_string(number); }

// A machine with `printers` simulated PX-03s on USB ports, each set up in
// the spooler's registry with bidirectional support.
class BenchMachine {
 public:
  explicit BenchMachine(int printers) {
    machine_.Install(TRSM_BUILT_MODULE("usbportmon"), "usbportmon.so");
    machine_.Install(TRSM_BUILT_MODULE("fwportmon"), "fwportmon.so");
    trsm::printersim::SimulatorOptions options;
    for (int i = 1; i <= printers; ++i)
      options.ports.push_back({UsbPort(i), machine_.root() + "/usb" + std::to_string(i) + ".sock", kModel, 4});
    simulator_ = std::make_unique<trsm::printersim::Simulator>(options);
    std::string error;
    if (!simulator_->Start(error)) std::fprintf(stderr, "printer simulator: %s\n", error.c_str());
    for (int i = 1; i <= printers; ++i) {
      SetValue(trsm::platform::kPortDevicesKey, UsbPort(i), options.ports[i - 1].socket_path);
      const DWORD attributes = 0x800;
      HKEY key;
      const std::string path = "System\\CurrentControlSet\\Control\\Print\\Printers\\" + PrinterName(i);
      if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, "Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&attributes),
                       sizeof attributes);
        RegCloseKey(key);
      }
    }
  }
  ~BenchMachine() { simulator_->Stop(); }

  const trsm::testing::ScopedMachine& machine() const { return machine_; }
  bool Printer(const std::string& command) { return simulator_->Command(command).empty(); }

  static void SetValue(const std::string& path, const std::string& name, const std::string& value) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
      return;
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }

 private:
  trsm::testing::ScopedMachine machine_;
  std::unique_ptr<trsm::printersim::Simulator> simulator_;
};

bool Watch(int number, std::string_view request = kRequestText) {
  return trsm::mailslot::WriteToSlot(
      ChannelName(Channel::kSmToCom),
      StartRecord(1, UsbPort(number), kPollIntervalMs, kPx03Flags, PrinterName(number), kModel, request));
}

// The monitor's side of COMtosm, read as the monitor reads it: a round every
// 100 ms, and in each round at most one message.
class MonitorSide {
 public:
  MonitorSide() : slot_(trsm::mailslot::CreateSlot(ChannelName(Channel::kComToSm))) {}
  bool valid() const { return slot_.valid(); }

  // Waits for the next round; answers the message read in it, if any.
  std::optional<Answer> Round() {
    const auto now = Clock::now();
    next_round_ = std::max(next_round_, now);
    std::this_thread::sleep_until(next_round_);
    next_round_ += kMonitorRound;
    uint8_t buffer[trsm::mailslot::kMaxMessageBytes + 1];
    if (trsm::mailslot::ReadNextMessage(slot_.get(), buffer, trsm::mailslot::kMaxMessageBytes) != 1)
      return std::nullopt;
    auto record = trsm::mailslot::DecodeRecord(std::span(buffer, trsm::mailslot::kMaxMessageBytes));
    if (!record) return std::nullopt;
    return Answer{record->type, std::string(record->port), std::string(record->ItemText())};
  }

  // Runs rounds until `until`.
  void RoundsUntil(Clock::time_point until) {
    while (Clock::now() < until) Round();
  }

 private:
  trsm::mailslot::ScopedHandle slot_;
  Clock::time_point next_round_ = Clock::now();
};

// A change made on one printer, and when the monitor's side first read a
// status that shows it.
struct Change {
  std::string port;
  std::string field;  // "PID:xxxx;" as the status text carries it
  Clock::time_point made;
  std::optional<Clock::time_point> seen;
};

// Sets each printer's PID to a value it has not had, one printer after the
// other as fast as the simulator takes the commands.
std::vector<Change> MakeChanges(BenchMachine& bench, const std::vector<int>& printers, int& serial) {
  std::vector<Change> changes;
  for (int number : printers) {
    char value[8];
    std::snprintf(value, sizeof value, "%04X", 0x100 + serial++ % 0xE00);
    Change change{UsbPort(number), std::string("PID:") + value + ";", Clock::now(), std::nullopt};
    bench.Printer("@" + change.port + " field PID " + value);
    changes.push_back(std::move(change));
  }
  return changes;
}

bool AwaitChanges(MonitorSide& monitor, std::vector<Change>& changes) {
  const auto limit = Clock::now() + kChangeLimit;
  auto open = [&] {
    return std::any_of(changes.begin(), changes.end(), [](const Change& c) { return !c.seen; });
  };
  while (open() && Clock::now() < limit) {
    auto answer = monitor.Round();
    if (!answer || answer->type != 1) continue;
    for (Change& change : changes)
      if (!change.seen && answer->port == change.port && answer->text.find(change.field) != std::string::npos)
        change.seen = Clock::now();
  }
  return !open();
}

// Starts portcom for the monitor's side and has it watch the printers;
// waits until every printer has sent its first status.
std::unique_ptr<trsm::testing::TestProcess> StartService(BenchMachine& bench, MonitorSide& monitor, int printers,
                                                         std::string_view request) {
  auto service = std::make_unique<trsm::testing::TestProcess>(bench.machine(), TRSM_BUILT_PROGRAM("portcom"),
                                                              "portcom", "SM;");
  // The ready answer first, then the printers.
  for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
    auto answer = monitor.Round();
    if (answer && answer->type == 769) break;
  }
  std::vector<int> numbers;
  for (int i = 1; i <= printers; ++i) {
    Watch(i, request);
    numbers.push_back(i);
  }
  std::vector<Change> first;
  for (int number : numbers) first.push_back({UsbPort(number), "PID:", Clock::now(), std::nullopt});
  AwaitChanges(monitor, first);
  return service;
}

struct Figures {
  double median_ms = 0;
  double max_ms = 0;
  size_t over_goal = 0;
  size_t missed = 0;
};

Figures Summarise(const std::vector<Change>& changes, double goal_ms) {
  std::vector<double> latencies;
  Figures figures;
  for (const Change& change : changes) {
    if (!change.seen) {
      ++figures.missed;
      continue;
    }
    latencies.push_back(Milliseconds(*change.seen - change.made).count());
  }
  if (latencies.empty()) return figures;
  std::sort(latencies.begin(), latencies.end());
  figures.median_ms = latencies[latencies.size() / 2];
  figures.max_ms = latencies.back();
  figures.over_goal = static_cast<size_t>(std::count_if(latencies.begin(), latencies.end(),
                                                        [&](double ms) { return ms > goal_ms; }));
  return figures;
}

void Report(benchmark::State& state, const Figures& figures, size_t samples) {
  state.counters["median_ms"] = figures.median_ms;
  state.counters["max_ms"] = figures.max_ms;
  state.counters["over_goal"] = static_cast<double>(figures.over_goal);
  state.counters["missed"] = static_cast<double>(figures.missed);
  state.counters["samples"] = static_cast<double>(samples);
  state.SetIterationTime(figures.median_ms / 1000.0);
}

// One printer, 20 changes at random moments of its poll interval.
// Argument 0: replies that end the read as soon as they are whole; 1: the
// peer, replies that leave out a requested key and so wait out the read.
void BM_OnePrinterChangeToMonitor(benchmark::State& state) {
  const bool whole_replies = state.range(0) == 0;
  const std::string request = std::string(kRequestText.substr(0, kRequestText.size() - 1)) + ",XYZ;";
  for (auto _ : state) {
    BenchMachine bench(1);
    MonitorSide monitor;
    auto service = StartService(bench, monitor, 1, whole_replies ? kRequestText : std::string_view(request));
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> phase_ms(0, kPollIntervalMs);
    std::vector<Change> all;
    int serial = 0;
    for (int trial = 0; trial < 20; ++trial) {
      monitor.RoundsUntil(Clock::now() + std::chrono::milliseconds(phase_ms(random)));
      auto changes = MakeChanges(bench, {1}, serial);
      AwaitChanges(monitor, changes);
      all.insert(all.end(), changes.begin(), changes.end());
    }
    Report(state, Summarise(all, kPollIntervalMs + 150), all.size());
    service->Kill();
  }
}
BENCHMARK(BM_OnePrinterChangeToMonitor)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 20 printers changing at the same moment, five times.
void BM_TwentyPrintersChangingAtOnce(benchmark::State& state) {
  constexpr int kPrinters = 20;
  for (auto _ : state) {
    BenchMachine bench(kPrinters);
    MonitorSide monitor;
    auto service = StartService(bench, monitor, kPrinters, kRequestText);
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> phase_ms(0, kPollIntervalMs);
    std::vector<int> numbers;
    for (int i = 1; i <= kPrinters; ++i) numbers.push_back(i);
    std::vector<Change> all;
    int serial = 0;
    for (int round = 0; round < 5; ++round) {
      monitor.RoundsUntil(Clock::now() + std::chrono::milliseconds(phase_ms(random)));
      auto changes = MakeChanges(bench, numbers, serial);
      const Clock::time_point at_once = changes.front().made;
      for (Change& change : changes) change.made = at_once;
      AwaitChanges(monitor, changes);
      all.insert(all.end(), changes.begin(), changes.end());
    }
    Report(state, Summarise(all, kPollIntervalMs + 1100), all.size());
    service->Kill();
  }
}
BENCHMARK(BM_TwentyPrintersChangingAtOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- idle cost -------------------------------------------------------------

// CPU time and voluntary context switches (each one a thread going to sleep
// and being woken) of every thread of a process, from /proc.
struct ProcessUsage {
  uint64_t cpu_ns = 0;
  uint64_t wakeups = 0;
};

ProcessUsage UsageOf(DWORD process_id) {
  ProcessUsage usage;
  const std::string tasks = "/proc/" + std::to_string(process_id) + "/task";
  DIR* directory = ::opendir(tasks.c_str());
  if (!directory) return usage;
  while (dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    if (FILE* file = std::fopen((task + "/schedstat").c_str(), "r")) {
      unsigned long long ns = 0;
      if (std::fscanf(file, "%llu", &ns) == 1) usage.cpu_ns += ns;
      std::fclose(file);
    }
    if (FILE* file = std::fopen((task + "/status").c_str(), "r")) {
      char line[256];
      unsigned long long count = 0;
      while (std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &count) == 1) usage.wakeups += count;
      std::fclose(file);
    }
  }
  ::closedir(directory);
  return usage;
}

DWORD WindowProcess(const char* title) {
  DWORD process_id = 0;
  if (HWND window = FindWindowA("Ulvar TR Status Monitor WW Class", title))
    GetWindowThreadProcessId(window, &process_id);
  return process_id;
}

// 25 idle printers watched by the service; the monitor started by the
// language monitor stand-in for the first one, the other 24 asked for on
// smtoCOM as a monitor would. Measured over 30 s once every printer has
// answered; the simulator (the printers) is not counted.
void BM_IdleTwentyFivePrinters(benchmark::State& state) {
  constexpr int kPrinters = 25;
  constexpr auto kMeasured = std::chrono::seconds(30);
  for (auto _ : state) {
    BenchMachine bench(kPrinters);
    const auto& machine = bench.machine();
    machine.Install(TRSM_BUILT_PROGRAM("portcom"), "portcom");
    machine.Install(TRSM_BUILT_PROGRAM("statmon"), "statmon");
    machine.Install(TRSM_BUILT_MODULE("statres"), "statres.so");
    machine.Install(TRSM_BUILT_MODULE("monres"), "monres.so");
    machine.Install(TRSM_BUILT_MODULE("langmon"), "langmon.so");
    machine.Install(TRSM_BUILT_MODULE("statmon_recording_statcore"), "statcore.so");
    trsm::langmon::LangmonSession langmon(UsbPort(1));
    if (!langmon.StartMonitor(UsbPort(1) + ";" + kDriver + ";" + PrinterName(1))) {
      state.SkipWithError("statmon did not start");
      return;
    }
    DWORD service = 0;
    trsm::testing::WaitUntil([&] { return (service = WindowProcess("Ulvar TR Status COM WW 540")) != 0; });
    const DWORD monitor = langmon.monitor_process_id();
    // The service's window comes before its slots: a request only counts once taken.
    for (int i = 2; i <= kPrinters; ++i) trsm::testing::WaitUntil([&] { return Watch(i); });
    std::this_thread::sleep_for(std::chrono::seconds(8));  // every printer polled a few times

    const ProcessUsage service_before = UsageOf(service), monitor_before = UsageOf(monitor);
    const auto start = Clock::now();
    std::this_thread::sleep_for(kMeasured);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const ProcessUsage service_after = UsageOf(service), monitor_after = UsageOf(monitor);

    auto percent = [&](const ProcessUsage& before, const ProcessUsage& after) {
      return 100.0 * static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e9 / seconds;
    };
    auto per_second = [&](const ProcessUsage& before, const ProcessUsage& after) {
      return static_cast<double>(after.wakeups - before.wakeups) / seconds;
    };
    state.counters["portcom_cpu_pct"] = percent(service_before, service_after);
    state.counters["portcom_wakeups_s"] = per_second(service_before, service_after);
    state.counters["statmon_cpu_pct"] = percent(monitor_before, monitor_after);
    state.counters["statmon_wakeups_s"] = per_second(monitor_before, monitor_after);
    state.counters["both_cpu_pct"] =
        percent(service_before, service_after) + percent(monitor_before, monitor_after);
    state.SetIterationTime(seconds);

    langmon.TerminateMonitor();
    if (service) ::kill(static_cast<pid_t>(service), SIGTERM);
    trsm::testing::WaitUntil([] { return WindowProcess("Ulvar TR Status COM WW 540") == 0; });
  }
}
BENCHMARK(BM_IdleTwentyFivePrinters)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trsm::portcom

BENCHMARK_MAIN();
