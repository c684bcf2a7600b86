// Scenario files: timed commands for the simulated printers, one a line.
//
//   # a comment
//   0s        print 6 2000
//   5s        paper-out
//   +7s       paper-loaded          (7 s after the line before)
//   12500ms   @TRUSBPRN01 idle      (only that port's printer)
//
// Times are seconds (with a fraction) or milliseconds from the start, or,
// with "+", from the step before. Steps run in time order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trsm::printersim {

struct ScenarioStep {
  uint32_t at_ms = 0;
  std::string command;
};

// The steps of a scenario text; nothing, with `error` naming the line, when
// a line has no valid time or no command.
std::optional<std::vector<ScenarioStep>> ParseScenario(std::string_view text, std::string& error);

// The words of a command line, split at blanks and tabs.
std::vector<std::string> SplitWords(std::string_view line);

}  // namespace trsm::printersim
