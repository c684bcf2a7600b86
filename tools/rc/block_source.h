// The files trsm-rc writes: the C++ source that carries the resource block,
// and the dependency file that names every input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trsm::rc {

// A translation unit defining the block in the ".trsm_resources" section.
std::string BlockSource(const std::vector<uint8_t>& block, const std::string& script_name);

// A make-style rule "output: input ...", with blanks and '$' escaped.
std::string DependencyRule(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace trsm::rc
