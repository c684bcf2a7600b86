// Colour tables (record kind 16): an optional header with node lists, then
// the grid, one plane of n x n x n bytes per output channel, node (r, g, b)
// at r*n*n + g*n + b. Also the extended profile table (numbers 1600-1602).
#pragma once

#include <paramdb/result.h>

#include <cstdint>
#include <span>
#include <vector>

namespace trsm::paramdb {

inline constexpr int kMaxNodes = 64;
inline constexpr int kDefaultNodeCount = 17;
inline constexpr uint8_t kColourTableMark[4] = {255, 0, 255, 0};

struct NodeList {
  uint8_t count = 0;
  uint8_t positions[kMaxNodes] = {};
};

// 0, 16, 32, ..., 240, 255.
NodeList DefaultNodes();

enum class ColourTableHeaderType : int {
  kNone = -1,  // no header: grid at 0, default nodes
  kPlain = 0,  // grid at 5, default nodes
  kNodes = 1,  // one node list
  kNodeLists = 2,  // several node lists (correction tables only)
};

struct ColourTableHeader {
  ColourTableHeaderType type = ColourTableHeaderType::kNone;
  uint8_t node_count = 0;  // 0: the default nodes
  uint8_t list_count = 0;  // type 2
  uint8_t unread_byte = 0;  // type 2, byte 6
  size_t lists_offset = 0;
  size_t grid_offset = 0;
};

// Reads the header. A header type other than 0, 1 and 2 is a file error;
// a node count above 64 or node lists past the payload's end are invalid.
Result<ColourTableHeader> ParseColourTableHeader(std::span<const uint8_t> payload);

// The node list that the header gives for list `index` (types 0 and none,
// and a node count of 0, give the default nodes; type 1 has list 0 only).
// An index the header does not hold is invalid.
Result<NodeList> NodeListOf(const ColourTableHeader& header, std::span<const uint8_t> payload, int index);

// Node lists must start at 0, rise strictly and end at 255.
Status CheckNodeList(const NodeList& nodes);

// The grid of a table with `channels` output channels and `node_count`
// nodes per axis; a payload too short for it is invalid.
Result<std::span<const uint8_t>> GridOf(const ColourTableHeader& header, std::span<const uint8_t> payload,
                                        int node_count, int channels);

// Header bytes for a table: type kNone writes nothing; `lists` holds one list
// for type 1 and `list_count` lists of `node_count` bytes for type 2.
std::vector<uint8_t> EncodeColourTableHeader(const ColourTableHeader& header, const std::vector<NodeList>& lists);

// The extended profile table, 88 bytes.
inline constexpr int kExtendedProfileBytes = 88;
inline constexpr uint16_t kExtendedProfileSizeWord = 84;
inline constexpr int kExtendedProfileNumber = 1600;

struct ExtendedProfile {
  uint16_t unread_word = 0;
  char names[3][24] = {};
  uint32_t first_search_value = 0;
  uint32_t second_search_value = 0;
  uint32_t profile_tag = 0;
};

// 1600, or 1601 for matching method 2 and 1602 for matching method 3.
int ExtendedProfileNumber(int matching_method);

// A payload shorter than 88 bytes or a size word other than 84 is invalid.
Result<ExtendedProfile> DecodeExtendedProfile(std::span<const uint8_t> payload);
std::vector<uint8_t> EncodeExtendedProfile(const ExtendedProfile& profile);

}  // namespace trsm::paramdb
