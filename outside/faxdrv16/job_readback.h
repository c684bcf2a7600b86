// Reading a stored fax job back through the image store itself, to show
// that what went in through faxlink is what the store keeps.
#pragma once

#include <string>
#include <vector>

namespace faxdrv16 {

struct Readback {
  std::string problem;  // empty when every page matched
  unsigned pages = 0;   // pages the job holds
};

Readback ReadBackJob(const std::string& job_name, const std::vector<std::string>& images);

}  // namespace faxdrv16
