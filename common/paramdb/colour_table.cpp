// Colour table headers, node lists and the extended profile table.
#include <paramdb/byte_order.h>
#include <paramdb/colour_table.h>

#include <cstring>

namespace trsm::paramdb {

// Positions run 0, 16, 32, and so on in steps of 16. The last node is forced to 255 instead of
// continuing the step.
NodeList DefaultNodes() {
  NodeList nodes;
  nodes.count = kDefaultNodeCount;
  for (int i = 0; i < kDefaultNodeCount - 1; ++i) nodes.positions[i] = static_cast<uint8_t>(16 * i);
  nodes.positions[kDefaultNodeCount - 1] = 255;
  return nodes;
}

// A payload shorter than 5 bytes, or not starting with the mark, gives a default-constructed
// header rather than an error. Type 0 puts the grid at 5. Type 1 has one list of node_count bytes
// at 6. Type 2 has list_count lists at 8; for example, 17 nodes and 3 lists put the grid at 8 + 51
// = 59.
Result<ColourTableHeader> ParseColourTableHeader(std::span<const uint8_t> payload) {
  ColourTableHeader header;
  if (payload.size() < 5 || std::memcmp(payload.data(), kColourTableMark, 4) != 0) return header;
  switch (payload[4]) {
    case 0:
      header.type = ColourTableHeaderType::kPlain;
      header.grid_offset = 5;
      return header;
    case 1:
      if (payload.size() < 6) return Error::kInvalid;
      header.type = ColourTableHeaderType::kNodes;
      header.node_count = payload[5];
      header.lists_offset = 6;
      header.list_count = 1;
      header.grid_offset = 6 + size_t{header.node_count};
      break;
    case 2:
      if (payload.size() < 8) return Error::kInvalid;
      header.type = ColourTableHeaderType::kNodeLists;
      header.node_count = payload[5];
      header.unread_byte = payload[6];
      header.list_count = payload[7];
      header.lists_offset = 8;
      header.grid_offset = 8 + size_t{header.node_count} * header.list_count;
      break;
    default:
      // An unknown type byte is reported as kFile, not kInvalid.
      return Error::kFile;
  }
  // Checking the grid offset also covers the lists, because they lie between lists_offset and
  // grid_offset.
  if (header.node_count > kMaxNodes || header.grid_offset > payload.size()) return Error::kInvalid;
  return header;
}

// Headers without lists, or with zero nodes, give the default nodes for any index. Otherwise list
// i starts at lists_offset + i × node_count. For example, a type-2 header with 17 nodes puts list
// 2 at 8 + 34 = 42.
Result<NodeList> NodeListOf(const ColourTableHeader& header, std::span<const uint8_t> payload, int index) {
  bool has_lists = header.type == ColourTableHeaderType::kNodes || header.type == ColourTableHeaderType::kNodeLists;
  if (!has_lists || header.node_count == 0) return DefaultNodes();
  if (index < 0 || index >= header.list_count) return Error::kInvalid;
  size_t at = header.lists_offset + size_t(index) * header.node_count;
  if (!FitsIn(payload.size(), at, header.node_count)) return Error::kInvalid;
  NodeList nodes;
  nodes.count = header.node_count;
  // The copy relies on node_count having been limited to kMaxNodes, as ParseColourTableHeader
  // does.
  std::memcpy(nodes.positions, payload.data() + at, nodes.count);
  return nodes;
}

// A valid list has at least 2 nodes, starts at 0, ends at 255, and strictly increases. {0,128,255}
// passes; {0,128,128,255} fails.
Status CheckNodeList(const NodeList& nodes) {
  if (nodes.count < 2 || nodes.count > kMaxNodes) return Error::kInvalid;
  if (nodes.positions[0] != 0 || nodes.positions[nodes.count - 1] != 255) return Error::kInvalid;
  for (int i = 1; i < nodes.count; ++i)
    if (nodes.positions[i] <= nodes.positions[i - 1]) return Error::kInvalid;
  return Ok();
}

Result<std::span<const uint8_t>> GridOf(const ColourTableHeader& header, std::span<const uint8_t> payload,
                                        int node_count, int channels) {
  if (node_count < 1 || node_count > kMaxNodes || channels < 1) return Error::kInvalid;
  // The grid holds node_count³ × channels bytes, computed in 64 bits so it cannot overflow. For
  // example, 17 nodes and 3 channels give 4913 × 3 = 14739.
  uint64_t length = uint64_t(node_count) * node_count * node_count * uint64_t(channels);
  if (!FitsIn(payload.size(), header.grid_offset, length)) return Error::kInvalid;
  return payload.subspan(header.grid_offset, length);
}

// This mirrors the parser's layout. Every list in `lists` is written with header.node_count bytes,
// so the number of lists written is lists.size(), not header.list_count.
std::vector<uint8_t> EncodeColourTableHeader(const ColourTableHeader& header, const std::vector<NodeList>& lists) {
  std::vector<uint8_t> bytes;
  if (header.type == ColourTableHeaderType::kNone) return bytes;
  bytes.assign(std::begin(kColourTableMark), std::end(kColourTableMark));
  bytes.push_back(static_cast<uint8_t>(header.type));
  if (header.type == ColourTableHeaderType::kPlain) return bytes;
  bytes.push_back(header.node_count);
  if (header.type == ColourTableHeaderType::kNodeLists) {
    bytes.push_back(header.unread_byte);
    bytes.push_back(header.list_count);
  }
  for (const NodeList& list : lists) bytes.insert(bytes.end(), list.positions, list.positions + header.node_count);
  return bytes;
}

// Matching method 2 selects the next profile number and 3 the one after. Any other value selects
// the base number.
int ExtendedProfileNumber(int matching_method) {
  if (matching_method == 2) return kExtendedProfileNumber + 1;
  if (matching_method == 3) return kExtendedProfileNumber + 2;
  return kExtendedProfileNumber;
}

// The size word at offset 2 must equal the constant. The three 24-byte names sit at 4, 28 and 52
// and are copied raw. The three u32 values follow at 76, 80 and 84.
Result<ExtendedProfile> DecodeExtendedProfile(std::span<const uint8_t> payload) {
  if (payload.size() < size_t{kExtendedProfileBytes}) return Error::kInvalid;
  const uint8_t* p = payload.data();
  if (LoadU16(p + 2) != kExtendedProfileSizeWord) return Error::kInvalid;
  ExtendedProfile profile;
  profile.unread_word = LoadU16(p);
  for (int i = 0; i < 3; ++i) std::memcpy(profile.names[i], p + 4 + 24 * i, 24);
  profile.first_search_value = LoadU32(p + 76);
  profile.second_search_value = LoadU32(p + 80);
  profile.profile_tag = LoadU32(p + 84);
  return profile;
}

std::vector<uint8_t> EncodeExtendedProfile(const ExtendedProfile& profile) {
  std::vector<uint8_t> bytes(kExtendedProfileBytes);
  uint8_t* p = bytes.data();
  StoreU16(p, profile.unread_word);
  // The size word is always written as the constant, so the decoder accepts the result.
  StoreU16(p + 2, kExtendedProfileSizeWord);
  for (int i = 0; i < 3; ++i) std::memcpy(p + 4 + 24 * i, profile.names[i], 24);
  StoreU32(p + 76, profile.first_search_value);
  StoreU32(p + 80, profile.second_search_value);
  StoreU32(p + 84, profile.profile_tag);
  return bytes;
}

}  // namespace trsm::paramdb
