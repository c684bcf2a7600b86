// An owned, zero-filled byte buffer whose allocation failure is a result
// (out of memory) rather than an exception.
#pragma once

#include <paramdb/result.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace trsm::paramdb {

// Owns a zero-filled array made with nothrow new. The unique_ptr member makes the buffer
// move-only, so a buffer is handed on by moving it.
class ByteBuffer {
 public:
  ByteBuffer() = default;

  static Result<ByteBuffer> Allocate(size_t size) {
    ByteBuffer buffer;
    // A zero size gives an empty buffer with a null data pointer and no allocation, so it never
    // reports kNoMemory.
    if (size == 0) return buffer;
    // The trailing () value-initialises the array, so every byte starts at zero.
    buffer.bytes_.reset(new (std::nothrow) uint8_t[size]());
    if (!buffer.bytes_) return Error::kNoMemory;
    buffer.size_ = size;
    return buffer;
  }

  static Result<ByteBuffer> CopyOf(std::span<const uint8_t> bytes) {
    auto buffer = Allocate(bytes.size());
    // Skipping an empty source keeps memcpy from getting the null pointer of an empty buffer.
    if (buffer.ok() && !bytes.empty()) std::memcpy(buffer->data(), bytes.data(), bytes.size());
    return buffer;
  }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<uint8_t> span() { return {bytes_.get(), size_}; }
  std::span<const uint8_t> span() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

}  // namespace trsm::paramdb
