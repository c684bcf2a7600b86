// Reads one named section of an ELF file from disk, without loading it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trsm::platform {

// nullopt when the file cannot be read, is not a 64-bit ELF file, or has no
// such section; every offset is checked against the file's size.
std::optional<std::vector<char>> ReadElfSection(const std::string& path, const std::string& section_name);

}  // namespace trsm::platform
