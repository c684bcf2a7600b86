// Decoding a database file into the model for dump. Every structured form is
// encoded again and compared with the file's bytes; whatever does not come
// back exactly is kept as raw bytes, so building the dump gives the same file.
#include "description.h"

#include <htone/table_scramble.h>

#include <paramdb/byte_order.h>

#include <cstring>
#include <map>

namespace trsm::paramdb_tool {
namespace {

using namespace paramdb;

Bytes ToBytes(const ByteBuffer& buffer) { return Bytes(buffer.data(), buffer.data() + buffer.size()); }

// A name passes only if its text up to the first NUL is printable ASCII without quote or backslash
// and every byte after it is NUL, so the text alone gives back all of its bytes: "AB" followed by
// two NULs passes, while "AB", a NUL and then "C" fails.
bool Printable(const char* text, size_t size) {
  size_t length = strnlen(text, size);
  for (size_t i = 0; i < length; ++i)
    if (text[i] < 32 || text[i] > 126 || text[i] == '"' || text[i] == '\\') return false;
  for (size_t i = length; i < size; ++i)
    if (text[i]) return false;
  return true;
}

// An encoding that throws counts as a mismatch, so the caller falls back to the raw bytes.
bool SameAs(const RecordDesc& record, const Bytes& payload) {
  try {
    return EncodePayload(record) == payload;
  } catch (const ToolError&) {
    return false;
  }
}

// ---- Print modes ----

std::optional<PrintModeTableDesc> DecodePrintModes(const Bytes& payload) {
  auto table = ParsePrintModeTable(payload);
  if (!table.ok() || !CheckPrintModeTable(*table).ok()) return std::nullopt;
  // The structured form holds no trailing bytes, so the payload must be exactly the header plus
  // the entries: with 3 entries of stride 10 words that is the header plus 120 bytes, and any
  // other size leaves the whole table raw.
  if (payload.size() != kPrintModeTableHeaderBytes + size_t(table->entry_count) * table->stride_words * 4)
    return std::nullopt;
  PrintModeTableDesc desc;
  desc.format_word = table->format_word;
  desc.stride_words = table->stride_words;
  int32_t format = PrintModeFormat(table->format_word);
  for (int32_t i = 0; i < table->entry_count; ++i) {
    std::span<const uint8_t> bytes = PrintModeEntry(*table, i);
    PrintModeEntryDesc entry;
    entry.key = PrintModeEntryKey(*table, i);
    entry.record = DecodePrintModeEntry(*table, bytes);
    // Each entry is encoded again into a zeroed buffer of its own size; when that differs from the
    // file or a profile name fails Printable, the entry also keeps its bytes in raw, beside the
    // decoded fields.
    Bytes again(bytes.size(), 0);
    EncodePrintModeEntry(format, entry.key, entry.record, again);
    bool names = Printable(entry.record.first_profile_name, kProfileNameBytes) &&
                 Printable(entry.record.second_profile_name, kProfileNameBytes);
    if (!names || !std::equal(again.begin(), again.end(), bytes.begin())) entry.raw = Bytes(bytes.begin(), bytes.end());
    desc.entries.push_back(std::move(entry));
  }
  return desc;
}

// ---- Colour tables and profiles ----

std::optional<ColourTableDesc> DecodeColourTable(const Bytes& payload) {
  auto header = ParseColourTableHeader(payload);
  if (!header.ok()) return std::nullopt;
  ColourTableDesc desc;
  desc.header = *header;
  if (header->type == ColourTableHeaderType::kNodes || header->type == ColourTableHeaderType::kNodeLists) {
    for (int i = 0; i < header->list_count; ++i) {
      NodeList list;
      list.count = header->node_count;
      // Each list takes node_count bytes, one after another, starting at lists_offset.
      std::memcpy(list.positions, payload.data() + header->lists_offset + size_t(i) * list.count, list.count);
      desc.lists.push_back(list);
    }
  }
  size_t n = header->node_count ? header->node_count : kDefaultNodeCount;
  size_t plane = n * n * n, grid = payload.size() - header->grid_offset;
  // The same grid rule as the check: anything but 1 to 16 whole planes leaves the record
  // undecoded, so it stays raw data.
  if (grid == 0 || grid % plane || grid / plane > 16) return std::nullopt;
  desc.channels = int(grid / plane);
  for (int c = 0; c < desc.channels; ++c) {
    // Plane c starts at grid_offset plus c planes and runs for one plane.
    auto first = payload.begin() + long(header->grid_offset + c * plane);
    desc.planes.emplace_back(first, first + long(plane));
  }
  return desc;
}

std::optional<ExtendedProfileDesc> DecodeProfile(uint16_t number, const Bytes& payload) {
  if (number < kExtendedProfileNumber || number > kExtendedProfileNumber + 2) return std::nullopt;
  // Only the three profile numbers qualify, the payload must be exactly kExtendedProfileBytes
  // long, and every 24-byte name must pass Printable.
  if (payload.size() != size_t(kExtendedProfileBytes)) return std::nullopt;
  auto profile = DecodeExtendedProfile(payload);
  if (!profile.ok()) return std::nullopt;
  for (const auto& name : profile->names)
    if (!Printable(name, 24)) return std::nullopt;
  return ExtendedProfileDesc{*profile};
}

// ---- Halftone records ----

// Reads a validated block, unscrambling scrambled blocks as it goes (as the
// reader does) and remembering which were scrambled.
std::optional<htone::BlockSpec> DecodeBlock(std::span<uint8_t> bytes) {
  htone::BlockSpec spec;
  // The block's total length is read from bytes 4 to 7 and its flags from bytes 12 to 15.
  uint32_t total = LoadU32(bytes.data() + 4);
  std::span<uint8_t> block = bytes.first(total);
  if (LoadU32(block.data() + 12) & htone::kScrambledFlag) {
    spec.scrambled = true;
    // Unscrambling happens in the caller's bytes and the flag word is then cleared so the view
    // reads plain entries; spec.scrambled is what remembers that the block was scrambled.
    if (!htone::UnscrambleBody(block.subspan(htone::kTableBlockHeaderBytes)).ok()) return std::nullopt;
    StoreU32(block.data() + 12, 0);
  }
  htone::TableBlockView view(block);
  for (uint32_t i = 0; i < view.entry_count(); ++i) {
    switch (view.kind(i)) {
      case htone::EntryKind::kName: {
        std::string_view name = *view.NameAt(i);
        if (!Printable(name.data(), name.size())) return std::nullopt;
        spec.entries.push_back(htone::EntrySpec::Name(std::string(name)));
        break;
      }
      case htone::EntryKind::kImmediate: spec.entries.push_back(htone::EntrySpec::Immediate(*view.ImmediateAt(i))); break;
      case htone::EntryKind::kNested: {
        // A nested block starts value_word bytes into this block and is decoded the same way, with
        // its own scrambled flag.
        auto nested = DecodeBlock(block.subspan(view.value_word(i)));
        if (!nested) return std::nullopt;
        spec.entries.push_back(htone::EntrySpec::Nested(std::move(*nested)));
        break;
      }
      case htone::EntryKind::kArray: {
        htone::ArrayView array = *view.ArrayAt(i);
        spec.entries.push_back(htone::EntrySpec::Array(array.type_word, Bytes(array.bytes.begin(), array.bytes.end())));
        break;
      }
      // One invalid entry rejects the whole block, and so the whole record falls back to raw data.
      case htone::EntryKind::kInvalid: return std::nullopt;
    }
  }
  return spec;
}

std::optional<PayloadDesc> DecodeHalftone(const Bytes& payload) {
  if (!htone::StartsWithMagic(payload)) {
    // A raw record becomes 16-bit words, so an odd length cannot be held that way and stays as
    // data.
    if (payload.size() % 2) return std::nullopt;
    RawWordsDesc raw;
    for (size_t at = 0; at < payload.size(); at += 2) raw.words.push_back(LoadU16(payload.data() + at));
    return raw;
  }
  Bytes checked = payload;
  if (!htone::ValidateTableBlock(checked).ok()) return std::nullopt;
  // Validation and decoding each get their own copy because DecodeBlock unscrambles in place; the
  // payload itself is never changed.
  Bytes working = payload;
  auto spec = DecodeBlock(working);
  if (!spec) return std::nullopt;
  return *spec;
}

// The record starts as its raw bytes; a structured form replaces them only if encoding it again
// gives exactly the same payload. Colour-table records try the profile reading first, then the
// grid table.
RecordDesc DecodeRecord(RecordKind kind, uint16_t number, const Bytes& payload) {
  RecordDesc record;
  record.kind = kind;
  record.number = number;
  record.payload = DataDesc{payload};
  std::optional<PayloadDesc> structured;
  if (kind == RecordKind::kPrintMode) {
    if (auto table = DecodePrintModes(payload)) structured = *table;
  } else if (kind == RecordKind::kColourTable) {
    if (auto profile = DecodeProfile(number, payload)) structured = *profile;
    else if (auto table = DecodeColourTable(payload)) structured = *table;
  } else {
    // Every kind other than print modes and colour tables is read as a halftone record.
    structured = DecodeHalftone(payload);
  }
  if (structured) {
    RecordDesc candidate = record;
    candidate.payload = *structured;
    if (SameAs(candidate, payload)) return candidate;
  }
  return record;
}

// ---- Whole files ----

struct Listing {
  ContainerHeader header;
  std::vector<DirectoryDesc> directories;                 // one per kind, in kind order
  // Keying by offset means two directory entries pointing at the same bytes give a single record
  // in the explicit reading.
  std::map<uint32_t, std::pair<RecordKind, uint16_t>> records;  // by offset, first listing wins
};

// Any directory or record that cannot be read ends the listing, which leaves DumpDatabase with the
// whole-file fill.
std::optional<Listing> ListFile(const Bytes& file) {
  if (file.size() < kHeaderBytes) return std::nullopt;
  Listing listing;
  listing.header = DecodeHeader(std::span<const uint8_t, kHeaderBytes>(file.data(), kHeaderBytes));
  MemorySource source(file);
  for (RecordKind kind : kRecordKinds) {
    uint32_t at = listing.header.directory_offsets[DirectoryIndex(kind)];
    auto entries = ReadDirectoryAt(source, at);
    if (!entries.ok()) return std::nullopt;
    for (const DirectoryEntry& e : *entries) {
      if (!ReadRecordAt(source, e.offset).ok()) return std::nullopt;
      listing.records.try_emplace(e.offset, static_cast<RecordKind>(kind), e.number);
    }
    listing.directories.push_back({at, *entries});
  }
  return listing;
}

// The canonical reading: records in directory order, kinds 8, 16, 20.
Description Canonical(const Listing& listing, const Bytes& file) {
  Description d;
  d.header = listing.header;
  MemorySource source(file);
  for (size_t k = 0; k < listing.directories.size(); ++k)
    for (const DirectoryEntry& e : listing.directories[k].entries)
      d.records.push_back(DecodeRecord(kRecordKinds[k], e.number, ToBytes(*ReadRecordAt(source, e.offset))));
  return d;
}

// The explicit reading: every directory and record where it is, and the
// bytes that nothing claims as fills.
Description Explicit(const Listing& listing, const Bytes& file) {
  Description d;
  d.explicit_layout = true;
  d.size = uint32_t(file.size());
  d.header = listing.header;
  std::vector<bool> claimed(file.size(), false);
  // Claims are cut off at the end of the file, so a length running past it marks only the bytes
  // that exist.
  auto claim = [&](uint64_t at, uint64_t length) {
    for (uint64_t i = at; i < at + length && i < claimed.size(); ++i) claimed[i] = true;
  };
  claim(0, kHeaderBytes);
  for (const DirectoryDesc& directory : listing.directories) {
    d.directories.push_back(directory);
    // A directory takes a 4-byte count followed by its entries.
    claim(directory.at, 4 + directory.entries.size() * kDirectoryEntryBytes);
  }
  MemorySource source(file);
  for (const auto& [offset, kind_number] : listing.records) {
    Bytes payload = ToBytes(*ReadRecordAt(source, offset));
    RecordDesc record = DecodeRecord(kind_number.first, kind_number.second, payload);
    record.at = offset;
    d.records.push_back(std::move(record));
    // A record takes its length field followed by its payload.
    claim(offset, kRecordLengthBytes + payload.size());
  }
  for (size_t at = 0; at < file.size();) {
    // A fill never starts on a zero byte, but once started it runs to the next claimed byte, zeros
    // included: unclaimed bytes 00 00 07 00 05 before a claimed byte give one fill at the 07
    // holding 07 00 05.
    if (claimed[at] || file[at] == 0) {
      ++at;
      continue;
    }
    FillDesc fill{uint32_t(at), {}};
    while (at < file.size() && !claimed[at]) fill.bytes.push_back(file[at++]);
    d.fills.push_back(std::move(fill));
  }
  return d;
}

// A build that throws counts as not giving the file back.
bool Rebuilds(const Description& d, const Bytes& file) {
  try {
    return BuildDatabase(d) == file;
  } catch (const ToolError&) {
    return false;
  }
}

// The last resort: the whole file as one fill at offset 0, with the header decoded only when the
// file is long enough to hold one.
Description WholeFileFill(const Bytes& file) {
  Description d;
  d.explicit_layout = true;
  d.size = uint32_t(file.size());
  if (file.size() >= kHeaderBytes)
    d.header = DecodeHeader(std::span<const uint8_t, kHeaderBytes>(file.data(), kHeaderBytes));
  d.fills.push_back({0, file});
  return d;
}

}  // namespace

// The canonical reading is tried first, then the explicit layout; each is kept only if building it
// gives exactly the file's bytes, and otherwise the whole file becomes one fill.
Description DumpDatabase(const Bytes& file) {
  if (auto listing = ListFile(file)) {
    Description canonical = Canonical(*listing, file);
    if (Rebuilds(canonical, file)) return canonical;
    Description placed = Explicit(*listing, file);
    if (Rebuilds(placed, file)) return placed;
  }
  return WholeFileFill(file);
}

}  // namespace trsm::paramdb_tool
