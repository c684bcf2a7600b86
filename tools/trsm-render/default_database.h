// The parameter database trsm-render uses when none is named.
#pragma once

#include <string>

namespace trsm_render {

// The sample database of the machine's system directory, else the one the
// installed system or the build keeps relative to the program's own folder;
// when none is there, the machine's path, so that the error names the place
// where a user would put one.
std::string DefaultDatabase();

}  // namespace trsm_render
