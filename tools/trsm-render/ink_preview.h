// Pictures of the inks for a person to look at: each plane in its own ink
// colour on white paper, and all planes laid over each other.
#pragma once

#include "render_job.h"

#include <string>
#include <vector>

namespace trsm_render {

// The ink's name in file names: cyan, magenta, yellow, black, then the
// sample database's light cyan, light magenta and gray.
std::string InkName(int ink);

// RGB pixels of planes printed on white paper, where a value of `full`
// stands for the most ink a pixel takes.
std::vector<uint8_t> Composite(const std::vector<const Plane*>& planes, size_t pixels, int full);

// The highest dot level of all planes (at least 1).
int HighestLevel(const std::vector<Plane>& dots);

}  // namespace trsm_render
