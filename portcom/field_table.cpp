// The status field table: built from a request, filled from replies, turned
// back into the status text.
#include "portcom/field_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace trsm::portcom {
namespace {

// The part of the command after "SSR=", or an empty view without one.
std::string_view KeyList(const uint8_t* command, size_t length) {
  // A null command is read as empty text, so no key list is found and the table gets no keys.
  std::string_view text(reinterpret_cast<const char*>(command), command ? length : 0);
  // Finds the first "SSR" in any case followed by an exact "="; e.g. "x;ssr=PRS,ERR" gives
  // "PRS,ERR", and text shorter than four characters gives nothing.
  for (size_t i = 0; i + 4 <= text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) == 's' &&
        std::tolower(static_cast<unsigned char>(text[i + 1])) == 's' &&
        std::tolower(static_cast<unsigned char>(text[i + 2])) == 'r' && text[i + 3] == '=')
      return text.substr(i + 4);
  }
  return {};
}

// Calls `visit` with every three-character item of a key list.
template <class Visit>
void ForEachKey(std::string_view list, Visit visit) {
  size_t start = 0;
  // The "<=" visits one item after the last separator, so "PRS,ERR;" yields "PRS", "ERR" and an
  // empty item; only items of exactly three characters reach `visit`, so "PRSX" and "" are
  // dropped.
  while (start <= list.size()) {
    size_t end = list.find_first_of(",;", start);
    if (end == std::string_view::npos) end = list.size();
    if (end - start == 3) visit(list.substr(start, 3));
    start = end + 1;
  }
}

bool TableHasKey(const FieldTable& table, std::string_view key) {
  for (size_t i = 0; i < table.key_count(); ++i)
    if (std::string_view(table.entries()[i].key, 3) == key) return true;
  return false;
}

// Compares the three characters at the start of `text` with the keys in table order, so the first
// of duplicate keys wins; the terminating entry is never compared because the loop stops at
// key_count.
FieldEntry* EntryAt(FieldTable& table, std::string_view text) {
  if (text.size() < 3) return nullptr;
  for (size_t i = 0; i < table.key_count(); ++i) {
    FieldEntry& entry = table.entries()[i];
    if (std::memcmp(entry.key, text.data(), 3) == 0) return &entry;
  }
  return nullptr;
}

}  // namespace

FieldTable BuildFieldTable(const uint8_t* command, size_t length) {
  const std::string_view list = KeyList(command, length);
  // Keys are counted first so that entries and buffers fit one allocation; e.g. two keys take 3
  // entries of 16 bytes plus 2 × 257 value bytes, 48 + 514 = 562 bytes.
  size_t keys = 0;
  ForEachKey(list, [&](std::string_view) { ++keys; });
  FieldTable table;
  const size_t entries_bytes = (keys + 1) * sizeof(FieldEntry);
  // calloc leaves the extra entry with an empty key and every length and seen flag at zero; a
  // command without keys still gets a 16-byte block, so the table tests true with zero keys.
  void* block = std::calloc(1, entries_bytes + keys * kFieldValueBytes);
  if (!block) return table;
  table.block_.reset(static_cast<uint8_t*>(block));
  table.key_count_ = keys;
  FieldEntry* entries = table.entries();
  uint8_t* values = table.block_.get() + entries_bytes;
  size_t index = 0;
  // The second pass sees the same items as the count, so index never reaches keys.
  ForEachKey(list, [&](std::string_view key) {
    std::memcpy(entries[index].key, key.data(), 3);
    entries[index].value = values + index * kFieldValueBytes;
    ++index;
  });
  return table;
}

bool SameRequest(const uint8_t* command, size_t length, const FieldTable& table) {
  if (!table) return false;
  size_t keys = 0;
  bool all_present = true;
  ForEachKey(KeyList(command, length), [&](std::string_view key) {
    ++keys;
    all_present = all_present && TableHasKey(table, key);
  });
  // Repeated items in the command each add to the count, so the comparison is of item counts, not
  // of distinct keys.
  return all_present && keys == table.key_count();
}

void ParseReplyIntoTable(FieldTable& table, const char* text, size_t length) {
  if (!table || !text) return;
  const std::string_view reply(text, length);
  size_t at = 0;
  while (at < reply.size()) {
    if (FieldEntry* entry = EntryAt(table, reply.substr(at))) {
      // The character after the key is skipped without a check, normally the ":".
      at = std::min(at + 4, reply.size());  // the key and the character after it
      size_t count = 0;
      while (count < kFieldValueBytes && at + count < reply.size() && reply[at + count] != ';') ++count;
      std::memcpy(entry->value, reply.data() + at, count);
      entry->value_length = static_cast<uint16_t>(count);
      entry->seen = 1;
      at += count;
    } else {
      size_t skipped = 0;
      while (skipped < kUnknownFieldSkipBytes && at < reply.size() && reply[at] != ';') {
        ++at;
        ++skipped;
      }
    }
    ++at;  // the ";"
  }
}

size_t BuildStatusText(const FieldTable& table, std::span<char> out) {
  // An empty span gets nothing, not even a NUL.
  if (out.empty()) return 0;
  size_t length = 0;
  out[0] = '\0';
  if (!table) return 0;
  for (size_t i = 0; i < table.key_count(); ++i) {
    const FieldEntry& entry = table.entries()[i];
    if (entry.value_length == 0) continue;
    // E.g. key "PRS" with value "12" writes "PRS:12;", 7 bytes, and needs length + 8 ≤ out.size()
    // so that the NUL still fits.
    const size_t field = 3 + 1 + entry.value_length + 1;
    if (length + field + 1 > out.size()) break;
    char* at = out.data() + length;
    std::memcpy(at, entry.key, 3);
    at[3] = ':';
    std::memcpy(at + 4, entry.value, entry.value_length);
    at[4 + entry.value_length] = ';';
    length += field;
  }
  out[length] = '\0';
  return length;
}

void ClearValues(FieldTable& table) {
  for (size_t i = 0; i < table.key_count(); ++i) {
    // Only lengths and flags are reset; the value bytes stay, and BuildStatusText skips entries of
    // length 0.
    table.entries()[i].value_length = 0;
    table.entries()[i].seen = 0;
  }
}

void CopyKeys(const FieldTable& table, ReplyKeys& keys) {
  keys.count = 0;
  if (!table) return;
  const FieldEntry* entries = table.entries();
  // Stops at ReplyKeys::kMaxKeys; keys beyond it are not copied.
  for (size_t i = 0; i < table.key_count() && keys.count < ReplyKeys::kMaxKeys; ++i)
    std::memcpy(keys.keys[keys.count++], entries[i].key, 3);
}

}  // namespace trsm::portcom
