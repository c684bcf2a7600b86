// A 128-bit digest of a name, as 32 hex digits, for places where a name must
// become a short, fixed-form key (socket addresses, lock file names).
#pragma once

#include <string>
#include <string_view>

namespace trsm::platform {

std::string NameDigest(std::string_view text);

}  // namespace trsm::platform
