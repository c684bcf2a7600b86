// Building database bytes from the model: payload encoders and the two
// layouts (canonical, explicit).
#include "description.h"

#include <paramdb/byte_order.h>

#include <cstring>
#include <sstream>

namespace trsm::paramdb_tool {
namespace {

using namespace paramdb;

// Builds the table as a fixed header of kPrintModeTableHeaderBytes followed by one stride per
// entry. The header holds the format word, the entry count and the stride in words, in that order.
// An unknown format is rejected only when the table has entries, so an empty table keeps any
// format word.
Bytes EncodePrintModes(const PrintModeTableDesc& table) {
  int32_t format = PrintModeFormat(table.format_word);
  if (!IsKnownPrintModeFormat(format) && !table.entries.empty())
    throw ToolError("print-mode entries need format 0, 1 or 2");
  // A stride of 0 in the description means the format's minimum. An explicit stride may be longer
  // than that minimum but not shorter.
  int32_t stride = table.stride_words ? table.stride_words : MinimumStrideWords(format);
  if (!table.entries.empty() && stride < MinimumStrideWords(format))
    throw ToolError("stride " + std::to_string(stride) + " is shorter than format " + std::to_string(format) +
                    " needs");
  // The stride is counted in 32-bit words. For example, a stride of 10 words gives 40 bytes per
  // entry, so entry i starts at kPrintModeTableHeaderBytes + 40 * i.
  size_t stride_bytes = size_t(stride) * 4;
  Bytes bytes(kPrintModeTableHeaderBytes + table.entries.size() * stride_bytes);
  StoreU32(bytes.data(), table.format_word);
  StoreU32(bytes.data() + 4, uint32_t(table.entries.size()));
  StoreU32(bytes.data() + 8, uint32_t(stride));
  for (size_t i = 0; i < table.entries.size(); ++i) {
    std::span<uint8_t> entry(bytes.data() + kPrintModeTableHeaderBytes + i * stride_bytes, stride_bytes);
    const PrintModeEntryDesc& e = table.entries[i];
    // A raw entry is copied unchanged and must be exactly one stride long. Any other entry is
    // encoded from its key and record into its own slice of the buffer.
    if (e.raw) {
      if (e.raw->size() != stride_bytes) throw ToolError("raw entry is not one stride long");
      std::memcpy(entry.data(), e.raw->data(), stride_bytes);
    } else {
      EncodePrintModeEntry(format, e.key, e.record, entry);
    }
  }
  return bytes;
}

// A node count of 0 in the header stands for the default grid size.
int GridNodeCount(const ColourTableDesc& table) {
  return table.header.node_count ? table.header.node_count : kDefaultNodeCount;
}

// Returns the node positions a named colour model samples at. The default nodes are used when the
// header count is zero or no list was given; otherwise the first list is used.
NodeList FirstNodes(const ColourTableDesc& table) {
  if (table.header.node_count == 0 || table.lists.empty()) return DefaultNodes();
  return table.lists.front();
}

Bytes EncodeColourTable(const ColourTableDesc& table) {
  Bytes bytes = EncodeColourTableHeader(table.header, table.lists);
  // Each plane is a cube with one byte per grid point, so its size is n^3. For example, 5 nodes
  // give 125 bytes per plane.
  size_t plane_bytes = size_t(GridNodeCount(table)) * GridNodeCount(table) * GridNodeCount(table);
  // A named model generates the planes; only when no model is named are the description's own
  // planes used. Either way there must be exactly one plane per channel.
  std::vector<Bytes> planes = table.model.empty() ? table.planes : ModelPlanes(table.model, table.channels,
                                                                               FirstNodes(table));
  if (int(planes.size()) != table.channels) throw ToolError("colour table needs one plane per channel");
  for (const Bytes& plane : planes) {
    if (plane.size() != plane_bytes)
      throw ToolError("a plane of " + std::to_string(plane.size()) + " values, expected " +
                      std::to_string(plane_bytes));
    // The planes follow the header in channel order.
    bytes.insert(bytes.end(), plane.begin(), plane.end());
  }
  return bytes;
}

Bytes EncodeRawWords(const RawWordsDesc& raw) {
  // Each word takes 2 bytes, written by StoreU16 at offset 2 * i.
  Bytes bytes(raw.words.size() * 2);
  for (size_t i = 0; i < raw.words.size(); ++i) StoreU16(bytes.data() + 2 * i, raw.words[i]);
  return bytes;
}

Bytes EncodeBlock(const htone::BlockSpec& spec) {
  auto block = htone::BuildTableBlock(spec);
  // This failure becomes a ToolError. EncodePayload then prefixes it with the record's kind and
  // number.
  if (!block.ok()) throw ToolError("table block cannot be written");
  return Bytes(block->data(), block->data() + block->size());
}

std::string RecordName(const RecordDesc& record) {
  std::ostringstream name;
  name << "record of kind " << static_cast<uint32_t>(record.kind) << " number " << record.number;
  return name.str();
}

// Copies bytes into a file of fixed length. Writing past the end is an error, so the explicit
// layout never grows the file.
void Place(Bytes& file, uint32_t at, const Bytes& bytes) {
  if (!FitsIn(file.size(), at, bytes.size()))
    throw ToolError("bytes at " + std::to_string(at) + " pass the file size " + std::to_string(file.size()));
  std::memcpy(file.data() + at, bytes.data(), bytes.size());
}

// Starts from a zero-filled file of exactly d.size bytes. It writes fills first, then the header
// (only if the file can hold one), then directories, then records. Where these overlap, a later
// write replaces an earlier one, so records win over fills. Every record must carry an explicit
// offset.
Bytes BuildExplicit(const Description& d) {
  Bytes file(d.size, 0);
  for (const FillDesc& fill : d.fills) Place(file, fill.at, fill.bytes);
  if (d.size >= kHeaderBytes) Place(file, 0, EncodeHeader(d.header));
  for (const DirectoryDesc& directory : d.directories) Place(file, directory.at, EncodeDirectory(directory.entries));
  for (const RecordDesc& record : d.records) {
    if (!record.at) throw ToolError(RecordName(record) + " has no place in an explicit layout");
    Place(file, *record.at, EncodeRecord(EncodePayload(record)));
  }
  return file;
}

}  // namespace

// Chooses an encoder by the payload's variant type; DataDesc bytes are returned unchanged. A
// ToolError from any encoder is rethrown with the record named first, e.g. "record of kind 8
// number 3: stride 4 is shorter ...".
Bytes EncodePayload(const RecordDesc& record) {
  try {
    return std::visit(
        [](const auto& payload) -> Bytes {
          using T = std::decay_t<decltype(payload)>;
          if constexpr (std::is_same_v<T, DataDesc>) return payload.bytes;
          if constexpr (std::is_same_v<T, PrintModeTableDesc>) return EncodePrintModes(payload);
          if constexpr (std::is_same_v<T, ColourTableDesc>) return EncodeColourTable(payload);
          if constexpr (std::is_same_v<T, ExtendedProfileDesc>) return EncodeExtendedProfile(payload.profile);
          if constexpr (std::is_same_v<T, htone::BlockSpec>) return EncodeBlock(payload);
          if constexpr (std::is_same_v<T, RawWordsDesc>) return EncodeRawWords(payload);
        },
        record.payload);
  } catch (const ToolError& error) {
    throw ToolError(RecordName(record) + ": " + error.what());
  }
}

// In the canonical layout only the header and the encoded record payloads, in description order,
// are passed on. Record offsets, the file size, directories and fills are not used here.
Bytes BuildDatabase(const Description& description) {
  if (description.explicit_layout) return BuildExplicit(description);
  std::vector<RecordImage> images;
  images.reserve(description.records.size());
  for (const RecordDesc& record : description.records)
    images.push_back({record.kind, record.number, EncodePayload(record)});
  return WriteCanonicalDatabase(description.header, images);
}

}  // namespace trsm::paramdb_tool
