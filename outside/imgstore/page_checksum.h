// CRC-32 (the common reflected polynomial 0xEDB88320) over page data,
// computed in pieces as the data is written or read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imgstore {

class PageChecksum {
 public:
  void Add(const void* data, size_t length_bytes);
  uint32_t value() const { return ~state_; }

 private:
  uint32_t state_ = 0xFFFFFFFFu;
};

}  // namespace imgstore
