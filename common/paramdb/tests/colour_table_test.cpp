// Colour table headers, node lists and the extended profile table.
#include <paramdb/colour_table.h>

#include <gtest/gtest.h>

#include <cstring>

namespace trsm::paramdb {
namespace {

// Builds a test payload by appending grid_bytes bytes of 0x55 to the header bytes.
std::vector<uint8_t> WithGrid(std::vector<uint8_t> header, size_t grid_bytes) {
  header.resize(header.size() + grid_bytes, 0x55);
  return header;
}

// A header starts with the bytes 255, 0, 255, 0 and a type byte, and any other start means there
// is no header and the grid sits at offset 0, as in the last case. Type 1 adds a count byte and
// that many positions, so 3 nodes put the grid at 6 + 3 = 9. Type 2 adds a node count, a byte (99
// here) that does not move the grid, a list count and then the lists, so two lists of 3 end at 8 +
// 6 = 14.
TEST(ColourTableTest, HeaderTypesPlaceTheGridAndGiveTheirNodes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> header;
    size_t grid_offset;
    int list;
    std::vector<uint8_t> nodes;  // empty: the 17 default nodes
  } cases[] = {
      {"no header", {}, 0, 0, {}},
      {"type 0", {255, 0, 255, 0, 0}, 5, 0, {}},
      {"type 1", {255, 0, 255, 0, 1, 3, 0, 128, 255}, 9, 0, {0, 128, 255}},
      {"type 1 with 0 nodes", {255, 0, 255, 0, 1, 0}, 6, 0, {}},
      {"type 2, list 1", {255, 0, 255, 0, 2, 3, 99, 2, 0, 100, 255, 0, 50, 255}, 14, 1, {0, 50, 255}},
      {"mark broken: no header", {255, 0, 254, 0, 1}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    auto payload = WithGrid(c.header, 4913);
    auto header = ParseColourTableHeader(payload);
    ASSERT_TRUE(header.ok()) << c.what;
    EXPECT_EQ(header->grid_offset, c.grid_offset) << c.what;
    // Only the type 2 case reads list 1. Every other case reads list 0, and type 0, type 1 with
    // zero nodes and the missing header all answer it with the default nodes.
    auto nodes = NodeListOf(*header, payload, c.list);
    ASSERT_TRUE(nodes.ok()) << c.what;
    // An empty expected list stands for DefaultNodes. Only the first count positions are compared,
    // so the unused tail of the array never matters.
    NodeList expected = DefaultNodes();
    if (!c.nodes.empty()) {
      expected.count = static_cast<uint8_t>(c.nodes.size());
      std::copy(c.nodes.begin(), c.nodes.end(), expected.positions);
    }
    EXPECT_EQ(std::vector<uint8_t>(nodes->positions, nodes->positions + nodes->count),
              std::vector<uint8_t>(expected.positions, expected.positions + expected.count))
        << c.what;
  }
}

// Positions step by 16 from 0 up to 240 and then end on 255, which makes 17 nodes, and the list
// passes CheckNodeList.
TEST(ColourTableTest, DefaultNodesAre0To240By16Then255) {
  NodeList nodes = DefaultNodes();
  ASSERT_EQ(nodes.count, 17);
  EXPECT_EQ(nodes.positions[1], 16);
  EXPECT_EQ(nodes.positions[15], 240);
  EXPECT_EQ(nodes.positions[16], 255);
  EXPECT_TRUE(CheckNodeList(nodes).ok());
}

// A type byte above 2 is a file error, while a known type whose counts or lists do not fit is
// invalid. The 65-node case carries 70 grid bytes, so the count itself is refused, not the length.
TEST(ColourTableTest, BadHeadersAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    Error error;
  } cases[] = {
      {"type 3", {255, 0, 255, 0, 3, 0, 0, 0}, Error::kFile},
      {"65 nodes", WithGrid({255, 0, 255, 0, 1, 65}, 70), Error::kInvalid},
      {"node list past the end", {255, 0, 255, 0, 1, 17, 0, 16}, Error::kInvalid},
      {"type 2 lists past the end", {255, 0, 255, 0, 2, 3, 0, 4, 0, 128, 255}, Error::kInvalid},
      {"type 2 cut in its header", {255, 0, 255, 0, 2, 3}, Error::kInvalid},
  };
  for (const Case& c : cases) {
    auto header = ParseColourTableHeader(c.payload);
    ASSERT_FALSE(header.ok()) << c.what;
    EXPECT_EQ(header.error(), c.error) << c.what;
  }
}

TEST(ColourTableTest, MissingListAndShortGridAreInvalid) {
  // Type 2 with 3 nodes and one list puts the grid at 8 + 3 = 11, and 81 bytes follow it. That is
  // enough for GridOf with 3, 3 but not with 3, 4.
  std::vector<uint8_t> payload = WithGrid({255, 0, 255, 0, 2, 3, 0, 1, 0, 128, 255}, 27 * 3);
  auto header = ParseColourTableHeader(payload);
  ASSERT_TRUE(header.ok());
  // Only list 0 exists, so asking for list 1 must fail instead of reading grid bytes as a list.
  EXPECT_FALSE(NodeListOf(*header, payload, 1).ok());
  EXPECT_TRUE(GridOf(*header, payload, 3, 3).ok());
  EXPECT_FALSE(GridOf(*header, payload, 3, 4).ok());
}

// Positions must start at 0, rise strictly and end at 255, so the repeated 128 is refused. A lone
// 255 fails because it cannot both start at 0 and end at 255.
TEST(ColourTableTest, NodeListsMustStartAt0RiseAndEndAt255) {
  struct Case {
    std::vector<uint8_t> nodes;
    bool accepted;
  } cases[] = {
      {{0, 128, 255}, true},
      {{0, 128, 128, 255}, false},
      {{1, 128, 255}, false},
      {{0, 128, 254}, false},
      {{0, 200, 100, 255}, false},
      {{255}, false},
  };
  for (const Case& c : cases) {
    NodeList nodes;
    nodes.count = static_cast<uint8_t>(c.nodes.size());
    std::copy(c.nodes.begin(), c.nodes.end(), nodes.positions);
    EXPECT_EQ(CheckNodeList(nodes).ok(), c.accepted) << ::testing::PrintToString(c.nodes);
  }
}

// The encoded profile is 88 bytes with 84 at byte 2, four less than its length. The decoder
// refuses both a changed size byte and a buffer cut to 87 bytes.
TEST(ColourTableTest, ExtendedProfileRoundTripAndSizeWord) {
  ExtendedProfile profile;
  profile.unread_word = 7;
  std::strcpy(profile.names[2], "third");
  profile.second_search_value = 0x01020304;
  profile.profile_tag = 0x50524F46;
  auto bytes = EncodeExtendedProfile(profile);
  ASSERT_EQ(bytes.size(), 88u);
  EXPECT_EQ(bytes[2], 84);
  EXPECT_EQ(bytes[52], 't');  // third name at 52
  // The low byte of 0x01020304 comes first at byte 80, so the encoder stores numbers least
  // significant byte first.
  EXPECT_EQ(bytes[80], 4);    // second search value at 80
  auto decoded = DecodeExtendedProfile(bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_STREQ(decoded->names[2], "third");
  EXPECT_EQ(decoded->profile_tag, profile.profile_tag);

  auto wrong_size = bytes;
  wrong_size[2] = 83;
  EXPECT_EQ(DecodeExtendedProfile(wrong_size).error(), Error::kInvalid);
  EXPECT_EQ(DecodeExtendedProfile(std::span(bytes).first(87)).error(), Error::kInvalid);
  // Profile numbers 0, 2 and 3 map to records 1600, 1601 and 1602.
  EXPECT_EQ(ExtendedProfileNumber(0), 1600);
  EXPECT_EQ(ExtendedProfileNumber(2), 1601);
  EXPECT_EQ(ExtendedProfileNumber(3), 1602);
}

}  // namespace
}  // namespace trsm::paramdb
