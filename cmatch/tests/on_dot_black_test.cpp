// On-dot black: planes worked out by hand for one and two bytes, the
// inversion of the black plane, random lines against the per-pixel rule,
// and the colour modes that are refused.
#include "cmatch_fixture.h"

#include <random>

namespace cmatch_testing {
namespace {

class CmatchOnDotBlackTest : public CmatchTest {
 protected:
  // A context of `components` inks (1 makes colour mode 1).
  WC4Context* OpenMode(int components) {
    JobParams params = Job();
    Database database;
    database.AddMode(0, 1, params, Mode(components, 1, 20))
        .AddTable(1, IdentityCorrection())
        .AddTable(20, ColourTableBytes(ColourTableHeaderType::kNone, {}, 17, components, ScrambledNode));
    Write(database);
    return Open(params);
  }
};

struct Line {
  std::vector<uint8_t> c, m, y, k;
};

TEST_F(CmatchOnDotBlackTest, FourInksByHand) {
  WC4Context* ctx = OpenMode(4);
  struct Case {
    const char* what;
    int count, skip_start, skip_end;
    Line in, out;
  } cases[] = {
      {"all three colours everywhere: black only", 8, 0, 0,
       {{0x00}, {0x00}, {0x00}, {0x5A}}, {{0x00}, {0x00}, {0x00}, {0xFF}}},
      {"cyan and magenta in the first four pixels", 8, 0, 0,
       {{0x0F}, {0x0F}, {0xFF}, {0xFF}}, {{0xF0}, {0xF0}, {0x00}, {0x00}}},
      // Pixels 3..12: bits 7..5 of byte 0 and 2..0 of byte 1 keep their
      // colour values and are 0 in black. Inside: pixel 3 (bit 4) all
      // colours print -> black; pixels 4..7 yellow only; byte 1 bits 7..3:
      // cyan where the cyan bit is 0.
      {"range 3..12 over two bytes", 16, 3, 3,
       {{0xEF, 0x5F}, {0xEF, 0xFF}, {0xE0, 0xFF}, {0xFF, 0xFF}},
       {{0xE0, 0xA7}, {0xE0, 0x07}, {0xEF, 0x07}, {0x10, 0x00}}},
      {"black is cleared over the line's bytes, whatever the range", 12, 12, 0,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0xFF, 0xFF, 0xFF}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0x00, 0x00, 0xFF}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Line line = c.in;
    ASSERT_EQ(WC4OnDotBlack(line.c.data(), line.m.data(), line.y.data(), line.k.data(), c.count, c.skip_start,
                            c.skip_end, 0, ctx),
              0);
    EXPECT_EQ(line.c, c.out.c);
    EXPECT_EQ(line.m, c.out.m);
    EXPECT_EQ(line.y, c.out.y);
    EXPECT_EQ(line.k, c.out.k);
  }
}

TEST_F(CmatchOnDotBlackTest, BlackModeInvertsTheRangeOnly) {
  WC4Context* ctx = OpenMode(1);
  uint8_t k[2] = {0xC3, 0x5A};
  // count 10, skip_start 2: pixels 2..9 inverted, 0 and 1 unchanged; the
  // colour planes are not needed.
  ASSERT_EQ(WC4OnDotBlack(nullptr, nullptr, nullptr, k, 10, 2, 0, 0, ctx), 0);
  EXPECT_EQ(k[0], 0xFC);  // 11|000011 -> 11|111100
  EXPECT_EQ(k[1], 0x9A);  // bits 7 and 6 inverted
}

bool Bit(const std::vector<uint8_t>& plane, int i) { return (plane[i / 8] >> (7 - i % 8)) & 1; }

TEST_F(CmatchOnDotBlackTest, RandomLinesFollowThePerPixelRule) {
  WC4Context* four = OpenMode(4);
  WC4Context* black = OpenMode(1);
  std::mt19937 random(21);
  for (int round = 0; round < 300; ++round) {
    int count = 1 + static_cast<int>(random() % 300);
    int skip_start = static_cast<int>(random() % (count + 1));
    int skip_end = static_cast<int>(random() % (count - skip_start + 1));
    int bytes = (count + 7) / 8 + 2;  // two bytes past the line must stay as they are
    Line in{std::vector<uint8_t>(bytes), std::vector<uint8_t>(bytes), std::vector<uint8_t>(bytes),
            std::vector<uint8_t>(bytes)};
    for (auto* plane : {&in.c, &in.m, &in.y, &in.k})
      for (uint8_t& b : *plane) b = static_cast<uint8_t>(random());
    SCOPED_TRACE(::testing::Message() << "count " << count << " skips " << skip_start << ", " << skip_end);

    Line out = in;
    ASSERT_EQ(WC4OnDotBlack(out.c.data(), out.m.data(), out.y.data(), out.k.data(), count, skip_start, skip_end, 0,
                            four),
              0);
    Line inverted = in;
    ASSERT_EQ(WC4OnDotBlack(nullptr, nullptr, nullptr, inverted.k.data(), count, skip_start, skip_end, 0, black), 0);
    for (int i = 0; i < 8 * bytes; ++i) {
      bool inside = i >= skip_start && i < count - skip_end;
      bool c = Bit(in.c, i), m = Bit(in.m, i), y = Bit(in.y, i);
      bool k = !(c || m || y);
      bool expected_k = inside ? k : (i < 8 * ((count + 7) / 8) ? false : Bit(in.k, i));
      ASSERT_EQ(Bit(out.k, i), expected_k) << "black, pixel " << i;
      ASSERT_EQ(Bit(out.c, i), inside ? !(c || k) : c) << "cyan, pixel " << i;
      ASSERT_EQ(Bit(out.m, i), inside ? !(m || k) : m) << "magenta, pixel " << i;
      ASSERT_EQ(Bit(out.y, i), inside ? !(y || k) : y) << "yellow, pixel " << i;
      ASSERT_EQ(Bit(inverted.k, i), inside ? !Bit(in.k, i) : Bit(in.k, i)) << "inverted black, pixel " << i;
    }
  }
}

TEST_F(CmatchOnDotBlackTest, OtherColourModesAreRefusedAndChangeNothing) {
  WC4Context* six = OpenMode(6);
  uint8_t c = 0x12, m = 0x34, y = 0x56, k = 0x78;
  EXPECT_EQ(WC4OnDotBlack(&c, &m, &y, &k, 8, 0, 0, 0, six), WC4_ERR_INVALID);
  EXPECT_EQ(c, 0x12);
  EXPECT_EQ(m, 0x34);
  EXPECT_EQ(y, 0x56);
  EXPECT_EQ(k, 0x78);
  WC4Context* four = OpenMode(4);
  EXPECT_EQ(WC4OnDotBlack(nullptr, &m, &y, &k, 8, 0, 0, 0, four), WC4_ERR_INVALID);
  EXPECT_EQ(k, 0x78);
  EXPECT_EQ(WC4OnDotBlack(&c, &m, &y, &k, 8, 0, 0, 0, nullptr), WC4_ERR_INVALID);
}

}  // namespace
}  // namespace cmatch_testing
