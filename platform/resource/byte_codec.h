// Little-endian writer and bounds-checked reader shared by the resource codecs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace trsm::platform {

inline constexpr size_t kMaxTextBytes = 0xFFFF;

class ByteWriter {
 public:
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
  }
  void I16(int16_t value) { U16(static_cast<uint16_t>(value)); }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
  }
  void Raw(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void Raw(const std::vector<uint8_t>& data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  // A text with its 16-bit length; false when it cannot be stored that way.
  bool Text(std::string_view text) {
    if (text.size() > kMaxTextBytes || text.find('\0') != std::string_view::npos) return false;
    U16(static_cast<uint16_t>(text.size()));
    Raw(text);
    return true;
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Every read past the end, and every text with a zero byte, sets the reader
// failed; later reads then answer zeros, so a decoder checks ok() once per step.
class ByteReader {
 public:
  ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  uint8_t U8() {
    uint8_t value = 0;
    Take(&value, 1);
    return value;
  }
  uint16_t U16() {
    uint8_t raw[2] = {};
    Take(raw, 2);
    return static_cast<uint16_t>(raw[0] | raw[1] << 8);
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    uint32_t low = U16();
    uint32_t high = U16();
    return low | high << 16;
  }
  std::string Text() {
    uint16_t length = U16();
    if (!ok_ || length > remaining()) return Fail();
    std::string text(reinterpret_cast<const char*>(data_ + offset_), length);
    offset_ += length;
    if (text.find('\0') != std::string::npos) return Fail();
    return text;
  }
  bool Expect(std::string_view magic) {
    if (remaining() < magic.size() || std::memcmp(data_ + offset_, magic.data(), magic.size()) != 0) {
      ok_ = false;
      return false;
    }
    offset_ += magic.size();
    return ok_;
  }

  bool ok() const { return ok_; }
  bool at_end() const { return ok_ && offset_ == size_; }
  size_t remaining() const { return ok_ ? size_ - offset_ : 0; }

 private:
  void Take(void* out, size_t count) {
    if (!ok_ || count > remaining()) {
      ok_ = false;
      return;
    }
    std::memcpy(out, data_ + offset_, count);
    offset_ += count;
  }
  std::string Fail() {
    ok_ = false;
    return {};
  }

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

}  // namespace trsm::platform
