// The rate of one benchmark as the ratio tables read it: a run's own
// counter, or, when the run was repeated, only its median aggregate (the
// mean and deviation aggregates would overwrite it otherwise).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace trsm::bench {

inline void KeepRate(const benchmark::BenchmarkReporter::Run& run, const char* counter,
                     std::map<std::string, double>& rates) {
  using Run = benchmark::BenchmarkReporter::Run;
  const bool repeated = run.repetitions > 1;
  const bool wanted = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : !repeated;
  auto it = run.counters.find(counter);
  if (wanted && !run.error_occurred && it != run.counters.end()) rates[run.run_name.function_name] = it->second.value;
}

}  // namespace trsm::bench
