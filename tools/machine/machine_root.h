// Making and checking a machine root: its folders, the programs and modules
// of its system directory, the registry's base keys and, if asked, sample
// printers.
#pragma once

#include <string>
#include <vector>

namespace trsm::machine {

// The files every working root holds in its system directory.
extern const std::vector<std::string> kRequiredSystemFiles;

struct InitOptions {
  std::string root;            // made if missing; must be empty or a root already
  std::string system_sources;  // a system directory to copy programs and modules from
  bool samples = false;        // also the sample printer and its port
};

// Makes or refreshes the root; throws trsm::cli::Failure naming what
// could not be done. Answers one line per step for the user.
std::vector<std::string> InitRoot(const InitOptions& options);

struct CheckLine {
  std::string what;
  bool passed;
  std::string detail;
};

// Checks a root without changing it (beyond opening its registry).
std::vector<CheckLine> CheckRoot(const std::string& root);

}  // namespace trsm::machine
