// The quantization tables of error diffusion, checked entry by entry at the
// places where the level changes, worked out by hand from the table rules:
// the uniform table for 2, 3, 4 and 16 levels, the level swap, and the two
// fixed double-resolution tables.
#include "../ed_table.h"

#include <gtest/gtest.h>

namespace trsm::htone {
namespace {

struct EntryCase {
  int index;
  uint8_t code;
  int t;
};

void ExpectEntries(const HtQuantEntry (&table)[kQuantEntries], std::initializer_list<EntryCase> cases,
                   const char* what) {
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << what << " index " << c.index);
    EXPECT_EQ(table[c.index].code, c.code);
    EXPECT_EQ(table[c.index].e1, c.t);
  }
}

TEST(EdTableTest, UniformTableTwoLevels) {
  // h = 127, no wider steps: level 1 from index 128 (reconstruction 255),
  // top 382, dead zone 383..384, negative sums from 385 (= -127).
  HtQuantEntry table[kQuantEntries];
  BuildUniformTable(2, 1, false, table);
  ExpectEntries(table,
                {{0, 0x00, 0}, {127, 0x00, 127}, {128, 0xFF, -127}, {255, 0xFF, 0}, {382, 0xFF, 127},
                 {383, 0x00, 0}, {384, 0x00, 0}, {385, 0x00, -127}, {511, 0x00, -1}},
                "L=2");
  // The shares of t = -127 and 127: 7t, 5t, 3t with its low bit cleared.
  EXPECT_EQ(table[128].e7, -889);
  EXPECT_EQ(table[128].e5, -635);
  EXPECT_EQ(table[128].e3, -382);
  EXPECT_EQ(table[382].e3, 380);
  EXPECT_EQ(table[382].e7, 889);
}

TEST(EdTableTest, UniformTableThreeLevelsHasOneWiderStep) {
  // h = 63, g0 = (253 mod 4) = 1: the first step is one wider, so levels
  // sit at 0, 128 and 255; top 318, dead zone up to 447.
  HtQuantEntry table[kQuantEntries];
  BuildUniformTable(3, 2, false, table);
  ExpectEntries(table,
                {{63, 0x00, 63}, {64, 0x55, -64}, {191, 0x55, 63}, {192, 0xAA, -63}, {318, 0xAA, 63},
                 {319, 0x00, 0}, {447, 0x00, 0}, {448, 0x00, -64}},
                "L=3");
}

TEST(EdTableTest, UniformTableFourLevels) {
  // Boundaries after 42, 127 and 212; reconstructions 0, 85, 170, 255.
  HtQuantEntry table[kQuantEntries];
  BuildUniformTable(4, 2, false, table);
  ExpectEntries(table,
                {{42, 0x00, 42}, {43, 0x55, -42}, {85, 0x55, 0}, {127, 0x55, 42}, {128, 0xAA, -42},
                 {170, 0xAA, 0}, {212, 0xAA, 42}, {213, 0xFF, -42}, {297, 0xFF, 42}, {298, 0x00, 0},
                 {469, 0x00, 0}, {470, 0x00, -42}},
                "L=4");
}

TEST(EdTableTest, UniformTableSixteenLevels) {
  // h = 8, steps of 17: level k reconstructs at 17 k; top 263, upper 503.
  HtQuantEntry table[kQuantEntries];
  BuildUniformTable(16, 4, false, table);
  ExpectEntries(table,
                {{8, 0x00, 8}, {9, 0x11, -8}, {25, 0x11, 8}, {26, 0x22, -8}, {136, 0x88, 0}, {246, 0xEE, 8},
                 {247, 0xFF, -8}, {263, 0xFF, 8}, {264, 0x00, 0}, {503, 0x00, 0}, {504, 0x00, -8}},
                "L=16");
}

TEST(EdTableTest, SevenLevelsReachAnEighthLevelAsTheRuleIsWritten) {
  // h = 20 and g0 = 9: nine steps of 42 and the rest of 41 fit one level
  // more than six below the top (273 <= 275), so the rule gives level 7.
  HtQuantEntry table[kQuantEntries];
  BuildUniformTable(7, 4, false, table);
  ExpectEntries(table, {{230, 0x55, 20}, {231, 0x66, -21}, {272, 0x66, 20}, {273, 0x77, -21}, {275, 0x77, -19}},
                "L=7");
}

TEST(EdTableTest, LevelSwapForFourLevels) {
  // u = -1 since g0 = 0. Level 1 at error 0 (index 85) becomes level 2 with
  // u - i + 1 = -85; level 2 at error 0 (170) becomes level 1 with i / 2 = 85.
  HtQuantEntry table[kQuantEntries];
  BuildUniformTable(4, 2, true, table);
  ExpectEntries(table,
                {{85, 0xAA, -85},
                 {65, 0xAA, -105},   // error -20: u - i - 39
                 {75, 0xAA, -95},    // error -10: u - i - 19
                 {80, 0xAA, -90},    // error -5:  u - i - 9
                 {90, 0xAA, -80},    // error 5:   u - i + 11
                 {105, 0xAA, -65},   // error 20:  u - i + 41
                 {170, 0x55, 85},
                 {150, 0x55, 65},    // error -20: (i + 20) / 2 + u - 19
                 {165, 0x55, 80},    // error -5:  (i + 5) / 2 + u - 4 = 85 - 5
                 {190, 0x55, 105},   // error 20:  (i - 20) / 2 + u + 21
                 {84, 0x55, -1},     // no test value: unchanged
                 {213, 0xFF, -42},   // level 3 is not swapped
                 {43, 0x55, -42}},
                "swap L=4");
  EXPECT_EQ(table[85].e7, -595);
  EXPECT_EQ(table[170].e3, 254);
}

TEST(EdTableTest, LevelSwapTestsAreChained) {
  // Twelve levels: h = 11, g0 = 2, so u = 0 and level 2 spans 36..59 with
  // reconstruction 48. Index 43 has error -5, which becomes
  // (43 + 5) / 2 - 4 = 20; the test for 20 then sees that value and makes
  // it (43 - 20) / 2 + 21 = 32.
  HtQuantEntry table[kQuantEntries];
  BuildUniformTable(12, 4, true, table);
  ExpectEntries(table, {{43, 0x11, 32}, {36, 0x22, -12}, {48, 0x11, 25}}, "swap L=12");
}

TEST(EdTableTest, LevelSwapNeedsFourLevels) {
  HtQuantEntry plain[kQuantEntries];
  HtQuantEntry swapped[kQuantEntries];
  BuildUniformTable(3, 2, false, plain);
  BuildUniformTable(3, 2, true, swapped);
  for (int i = 0; i < kQuantEntries; ++i) {
    EXPECT_EQ(plain[i].code, swapped[i].code) << i;
    EXPECT_EQ(plain[i].e1, swapped[i].e1) << i;
  }
}

TEST(EdTableTest, DoubleResolutionTables) {
  HtQuantEntry d1[kQuantEntries];
  BuildDoubleResTable(true, d1);
  ExpectEntries(d1,
                {{0, 0x00, 0}, {127, 0x00, 127}, {128, 0xAA, -127}, {383, 0xAA, 128}, {384, 0x00, -128},
                 {511, 0x00, -1}},
                "D1");
  HtQuantEntry d0[kQuantEntries];
  BuildDoubleResTable(false, d0);
  ExpectEntries(d0,
                {{63, 0x00, 63}, {64, 0xAA, -64}, {191, 0xAA, 63}, {192, 0xFF, -63}, {318, 0xFF, 63},
                 {319, 0x00, 0}, {447, 0x00, 0}, {448, 0x00, -64}},
                "D0");
}

}  // namespace
}  // namespace trsm::htone
