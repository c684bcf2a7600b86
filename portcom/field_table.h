// The status field table of a port: one entry per key of the status
// request, in request order, then an entry with an empty key. Each entry
// points at a value buffer of 257 bytes; values keep their length, not a NUL.
//
// Table and buffers are one zero-filled block: the entries first, then the
// buffers. An entry is 16 bytes here (its value pointer is 8 bytes wide), so
// a key costs 16 + 257 bytes of the block.
#pragma once

#include "portcom/reply_framing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>

namespace trsm::portcom {

inline constexpr size_t kFieldValueBytes = 257;
// An unknown key's field is skipped up to its ";", but never further than this.
inline constexpr size_t kUnknownFieldSkipBytes = 256;

struct FieldEntry {
  char key[4];            // three letters and a NUL; empty in the last entry
  uint16_t value_length;
  uint8_t seen;           // a reply has carried this key
  uint8_t spare;
  uint8_t* value;         // kFieldValueBytes bytes inside the same block
};
static_assert(sizeof(FieldEntry) == 16);

class FieldTable {
 public:
  FieldTable() = default;
  FieldTable(FieldTable&& other) noexcept
      : block_(std::move(other.block_)), key_count_(std::exchange(other.key_count_, 0)) {}
  FieldTable& operator=(FieldTable&& other) noexcept {
    block_ = std::move(other.block_);
    key_count_ = std::exchange(other.key_count_, 0);
    return *this;
  }
  // False when there is no table: none was built, or its block could not
  // be allocated.
  explicit operator bool() const { return block_ != nullptr; }
  FieldEntry* entries() const { return reinterpret_cast<FieldEntry*>(block_.get()); }
  size_t key_count() const { return key_count_; }

 private:
  friend FieldTable BuildFieldTable(const uint8_t* command, size_t length);
  struct Free {
    void operator()(void* block) const { std::free(block); }
  };
  std::unique_ptr<uint8_t, Free> block_;
  size_t key_count_ = 0;
};

// The table for a status request command: from "SSR=" (the letters in any
// case) on, the items separated by "," or ";" up to the command's end; each
// item of exactly three characters is a key. No table when the block cannot
// be allocated.
FieldTable BuildFieldTable(const uint8_t* command, size_t length);

// Whether the command asks for exactly the table's keys (the same count,
// each present). False without a table. Allocates nothing.
bool SameRequest(const uint8_t* command, size_t length, const FieldTable& table);

// Stores the fields of a reply text (KEY:value; ...) in the table. A key is
// the first entry whose three letters start the field; its value is copied
// up to the next ";", at most 257 bytes and never past the text. An unknown
// field is skipped up to its ";" (at most 256 bytes). Values of keys the
// reply does not carry stay as they were.
void ParseReplyIntoTable(FieldTable& table, const char* text, size_t length);

// Writes KEY:value; for every entry with a value, in table order, and a NUL.
// A field that would not fit is left out with those after it, so the text
// holds whole fields only. Answers the text's length (0 without a table).
size_t BuildStatusText(const FieldTable& table, std::span<char> out);

// Copies the table's keys (none without a table).
void CopyKeys(const FieldTable& table, ReplyKeys& keys);

// Forgets every value.
void ClearValues(FieldTable& table);

}  // namespace trsm::portcom
