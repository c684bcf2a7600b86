// HT2GetBinParm: the component count and output bits of a job's print mode,
// per component or as the mode's largest, and nothing when the caller
// dithers by itself.
#include "htone_database.h"

#include <htone/htone.h>

#include <gtest/gtest.h>

#include <vector>

namespace trsm::htone {
namespace {

using testing::TestDatabase;

// Eight 16-bit output-bit slots follow the 4-byte value at the start, each HT2_BINPARM_SLOT_BYTES
// apart.
std::vector<int> Slots(const uint8_t* out) {
  std::vector<int> bits;
  for (int i = 0; i < 8; ++i) bits.push_back(paramdb::LoadU16(out + 4 + i * HT2_BINPARM_SLOT_BYTES));
  return bits;
}

TEST(BinParmTest, BitsPerComponentOrLargest) {
  trsm::testing::ScopedMachine machine;
  JobParams params = TestDatabase(machine).Components({{.bits = 1}, {.bits = 4, .levels = 9}, {.bits = 0}, {.bits = 2}}).Write();
  uint8_t out[HT2_BINPARM_BYTES];
  ASSERT_EQ(HT2GetBinParm(HT2_BINPARM_PER_PLANE, &params, out), HT2_SUCCESS);
  EXPECT_EQ(paramdb::LoadU32(out), 3u);
  EXPECT_EQ(Slots(out), (std::vector<int>{1, 4, 0, 2, 0, 0, 0, 0}));
  // Without HT2_BINPARM_PER_PLANE, each component with output bits reports the mode's largest, 4.
  // The 0-bit component and the unused slots stay 0.
  ASSERT_EQ(HT2GetBinParm(0, &params, out), HT2_SUCCESS);
  EXPECT_EQ(Slots(out), (std::vector<int>{4, 4, 0, 4, 0, 0, 0, 0}));

  // When the job names a database the test machine never wrote, the call fails with HT2_ERR_FILE
  // instead of reporting anything.
  std::strcpy(params.database_name, "NONE.PRM");
  EXPECT_EQ(HT2GetBinParm(0, &params, out), HT2_ERR_FILE);
}

TEST(BinParmTest, CallerDitheringLeavesEverythingZero) {
  trsm::testing::ScopedMachine machine;
  struct Case {
    int kind, matrix_export;
    bool zero;
  } cases[] = {{256, 0, true}, {0, 1, true}, {2, 1, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    JobParams params = TestDatabase::Job();
    params.halftone_kind = int16_t(c.kind);
    params.matrix_export = int16_t(c.matrix_export);
    params = TestDatabase(machine).Write(params);
    uint8_t out[HT2_BINPARM_BYTES];
    // The 0xEE fill shows that an all-zero result comes from the call clearing every byte, not
    // from bytes left alone.
    std::fill(std::begin(out), std::end(out), 0xEE);
    ASSERT_EQ(HT2GetBinParm(HT2_BINPARM_PER_PLANE, &params, out), HT2_SUCCESS) << c.kind;
    const bool all_zero = std::all_of(std::begin(out), std::end(out), [](uint8_t b) { return b == 0; });
    EXPECT_EQ(all_zero, c.zero) << c.kind << " " << c.matrix_export;
  }
}

}  // namespace
}  // namespace trsm::htone
