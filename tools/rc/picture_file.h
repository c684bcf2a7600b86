// Reads the PNG file a script names and makes sure it is a readable picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trsm::rc {

struct PictureFile {
  std::vector<uint8_t> bytes;
  std::string error;  // empty when the file was read and decodes as a PNG
};

PictureFile ReadPictureFile(const std::string& path);

}  // namespace trsm::rc
