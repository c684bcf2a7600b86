// Ordered dither (methods 0 and 1): the inverse tone curve, matrix
// preparation and its refusals, the three kernels on hand-worked blocks,
// and the matrices handed to the caller in export mode and for halftone
// kind 256.
#include "../dither_matrix.h"
#include "ed_fixture.h"
#include "htone_database.h"

#include <htone/htone.h>

#include <paramdb/byte_order.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace trsm::htone {
namespace {

using testing::Build;
using testing::Built;
using testing::LinearCurve;
using testing::MainBlockWithCurve;

// Sets the record's adjustment word. The export test shows that this lowers stored thresholds of
// 2048 and above by 16 before they become levels.
constexpr uint32_t kAdjust = 0x80000000u;

// An 8 x 8 (or other) matrix of the given thresholds, one plane.
BlockSpec MatrixSpec(const std::vector<int32_t>& cells, uint32_t adjust = 0, int32_t width = 8, int32_t height = 8,
                     int32_t planes = 1) {
  BlockSpec spec = BlockSpec::Named("HTDTM000");
  spec.Add(EntrySpec::Immediate(width))
      .Add(EntrySpec::Immediate(height))
      .Add(EntrySpec::Immediate(planes))
      .Add(EntrySpec::Immediate(int32_t(adjust)))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Immediate(kToneScaleMax));
  // Each plane adds one array entry holding all the cells, so a record declaring two planes
  // carries the cells twice.
  for (int32_t p = 0; p < planes; ++p) spec.Add(EntrySpec::Words(ArrayTypeWord(2, true, uint32_t(cells.size())), cells));
  return spec;
}

// Row r, column c holds 16 (32 r + 4 c): on the linear curve the prepared
// threshold is 32 r + 4 c.
std::vector<int32_t> StepMatrix() {
  std::vector<int32_t> cells;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) cells.push_back(16 * (32 * r + 4 * c));
  return cells;
}

// The defaults (1 bit, 2 levels, single resolution, no mode flags) are the plain case that init
// accepts with an 8 × 8 one-plane record.
struct DitherOptions {
  int32_t bits = 1;
  int32_t levels = 2;
  uint32_t mode_flags = 0;
  bool double_resolution = false;
  int32_t max_line_width = 64;
};

// One component set up through the method's init.
class DitherComponent {
 public:
  DitherComponent(const DitherOptions& o, const BlockSpec* matrix, const std::vector<int32_t>& curve = LinearCurve())
      : main_(MainBlockWithCurve(curve)) {
    if (matrix != nullptr) matrix_ = Build(*matrix);
    HtComponentSetup setup = testing::SetupFor({.method_index = 0,
                                                .bits = o.bits,
                                                .levels = o.levels,
                                                .mode_flags = o.mode_flags,
                                                .max_line_width = o.max_line_width,
                                                .double_resolution = o.double_resolution},
                                               main_.bytes.data());
    // With no matrix the component block stays null. Init treats that as a missing record:
    // HT2_ERR_INVALID when dithering, HT2_PLANE_UNUSED in export mode.
    setup.component_block = matrix != nullptr ? matrix_.bytes.data() : nullptr;
    init_result_ = DitherInit(&setup, &work_);
  }
  // Release runs even after a refused init; the refusal test expects that init to have left the
  // work pointer null.
  ~DitherComponent() { DitherRelease(&work_); }
  DitherComponent(const DitherComponent&) = delete;
  DitherComponent& operator=(const DitherComponent&) = delete;

  int init_result() const { return init_result_; }
  // Exposes the work pointer so tests can check it after init and hand it to DitherExport.
  void** slot() { return &work_; }
  int Line(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step = 1) {
    return DitherBinary(in, out, count, first_column, line, step, &work_);
  }

 private:
  Built main_;
  // Both blocks are owned here, so the bytes the set-up points into live as long as the object.
  Built matrix_;
  void* work_ = nullptr;
  int init_result_ = 0;
};

// Sixty-four equal cells give every position of the 8 × 8 matrix the same threshold.
std::vector<int32_t> Constant(int32_t value) { return std::vector<int32_t>(64, value); }

TEST(InverseCurveTest, HighestLevelReachedOnTheToneScale) {
  uint8_t inverse[kInverseCurveEntries];
  int16_t linear[256];
  for (int i = 0; i < 256; ++i) linear[i] = int16_t(16 * i);
  BuildInverseCurve(linear, inverse);
  EXPECT_EQ(inverse[0], 0);
  EXPECT_EQ(inverse[15], 0);
  EXPECT_EQ(inverse[16], 1);
  // 2040 lies between 16 × 127 = 2032 and 2048, so the highest level reached is 127.
  EXPECT_EQ(inverse[2040], 127);
  EXPECT_EQ(inverse[2048], 128);
  EXPECT_EQ(inverse[4079], 254);
  EXPECT_EQ(inverse[4080], 255);
  EXPECT_EQ(inverse[4095], 255);

  // Levels 10, 11 and 12 share the value 160: 160 reaches the run's last level.
  int16_t flat[256];
  std::copy(std::begin(linear), std::end(linear), flat);
  flat[11] = flat[12] = 160;
  BuildInverseCurve(flat, inverse);
  EXPECT_EQ(inverse[159], 9);
  // 160 maps to 12, the last level of the run sharing that value. 207 stays at 12 because level 13
  // needs 208.
  EXPECT_EQ(inverse[160], 12);
  EXPECT_EQ(inverse[207], 12);
  EXPECT_EQ(inverse[208], 13);
}

TEST(DitherInitTest, RefusesWhatNoKernelFits) {
  const BlockSpec matrix = MatrixSpec(StepMatrix());
  const BlockSpec wide = MatrixSpec(std::vector<int32_t>(128, 0), 0, 16, 8);
  const BlockSpec two_planes = MatrixSpec(StepMatrix(), 0, 8, 8, 2);
  std::vector<int32_t> too_high = StepMatrix();
  // One cell at 4081 is enough to refuse the whole record.
  too_high[5] = kToneScaleMax + 1;
  const BlockSpec above_scale = MatrixSpec(too_high);
  // The arrangement field sits above kModeArrangementShift. Values 1 and 2 select the pair orders,
  // and 3 is refused.
  const uint32_t arrangement1 = 1u << kModeArrangementShift, arrangement3 = 3u << kModeArrangementShift;
  struct Case {
    const char* what;
    DitherOptions options;
    const BlockSpec* block;
    int expected;
  };
  // Accepted: 1 bit with 2 levels at single resolution. Also 2 bits at double resolution, either
  // with mode bit 0 (same dot) or with arrangement 1 without it. Every other combination below is
  // refused.
  const Case cases[] = {
      {"1 bit", {}, &matrix, HT2_SUCCESS},
      {"double resolution, same dot", {.bits = 2, .mode_flags = 1, .double_resolution = true}, &matrix, HT2_SUCCESS},
      {"double resolution, pairs",
       {.bits = 2, .mode_flags = arrangement1, .double_resolution = true},
       &matrix,
       HT2_SUCCESS},
      {"2 bits at single resolution", {.bits = 2}, &matrix, HT2_ERR_INVALID},
      {"3 bits", {.bits = 3}, &matrix, HT2_ERR_INVALID},
      {"more levels than bits hold", {.levels = 3}, &matrix, HT2_ERR_INVALID},
      {"no matrix record", {}, nullptr, HT2_ERR_INVALID},
      {"16 x 8 record", {}, &wide, HT2_ERR_INVALID},
      {"two planes", {}, &two_planes, HT2_ERR_INVALID},
      {"threshold above 4080", {}, &above_scale, HT2_ERR_INVALID},
      {"arrangement 3", {.mode_flags = arrangement3}, &matrix, HT2_ERR_INVALID},
      {"pairs at single resolution", {.mode_flags = arrangement1}, &matrix, HT2_ERR_INVALID},
      {"pairs with the same-dot variant",
       {.bits = 2, .mode_flags = arrangement1 | 1, .double_resolution = true},
       &matrix,
       HT2_ERR_INVALID},
      {"8 x 8 without the same-dot variant", {.bits = 2, .double_resolution = true}, &matrix, HT2_ERR_INVALID},
  };
  for (const Case& c : cases) {
    DitherComponent component(c.options, c.block);
    EXPECT_EQ(component.init_result(), c.expected) << c.what;
    // A refused init leaves nothing behind.
    if (c.expected != HT2_SUCCESS) {
      // With the work pointer still null, the destructor's release has nothing to free.
      EXPECT_EQ(*component.slot(), nullptr) << c.what;
    }
  }
}

TEST(DitherKernelTest, OneBitBlockKeepsOtherColumns) {
  const BlockSpec matrix = MatrixSpec(StepMatrix());
  DitherComponent component({}, &matrix);
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  // Line 10 uses row 2, thresholds 64, 68, ..., 92; 70 is above 64 and 68
  // only, so matrix columns 0 and 1 get dots.
  const std::vector<uint8_t> in(16, 70);
  uint8_t out[3] = {0xFF, 0xFF, 0xFF};
  // The segment starts at column 4, so input byte i lands in column 4 + i. Its threshold follows
  // the absolute column modulo 8, not i.
  ASSERT_EQ(component.Line(in.data(), out, 16, 4, 10), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0xF0);  // columns 0..3 kept, 4..7 no dots
  EXPECT_EQ(out[1], 0xC0);  // columns 8, 9
  EXPECT_EQ(out[2], 0xCF);  // columns 16, 17; 20..23 kept

  // Row 3 from every other byte of the input (step 2): thresholds 96, 100,
  // ..., 124 against 97, 97, 101, 101, 200, 200, 124, 125.
  const uint8_t stepped[16] = {97, 0, 97, 0, 101, 0, 101, 0, 200, 0, 200, 0, 124, 0, 125, 0};
  uint8_t line3[1] = {0};
  // 97 exceeds only 96, 101 exceeds neither 104 nor 108, and the last four exceed 112 to 124,
  // giving 1000 1111.
  ASSERT_EQ(component.Line(stepped, line3, 8, 0, 3, 2), HT2_SUCCESS);
  EXPECT_EQ(line3[0], 0b1000'1111);
}

// Random lines of every length and start, adjacent and stepped, against the
// rule itself: column c of line l prints where its byte exceeds the step
// matrix's threshold 4 x (8 x (l mod 8) + c mod 8); columns outside the
// segment keep their bits.
TEST(DitherKernelTest, OneBitLinesFollowTheThresholdRule) {
  const BlockSpec matrix = MatrixSpec(StepMatrix());
  DitherComponent component({.max_line_width = 160}, &matrix);
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  // A fixed seed makes any failing round reproducible.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const int32_t step = 1 + round % 2;
    // first < 20 and count < 120 keep every column under 139, inside both max_line_width 160 and
    // the 20-byte output. A count of 0 checks that nothing is written.
    const int32_t first = int32_t(rng() % 20), count = int32_t(rng() % 120), line = int32_t(rng() % 16);
    // The spare byte keeps the buffer non-empty even when count is 0.
    std::vector<uint8_t> in(size_t(count * step) + 1);
    for (uint8_t& value : in) value = uint8_t(rng());
    // Both buffers start with the same 0x5A pattern, so bits outside the segment must be left
    // exactly as they were.
    std::vector<uint8_t> out(20, 0x5A), expected(20, 0x5A);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t column = first + i;
      const int threshold = 4 * (8 * (line % 8) + column % 8);
      const uint8_t bit = uint8_t(0x80 >> (column % 8));
      expected[size_t(column / 8)] = uint8_t(in[size_t(i * step)] > threshold ? expected[size_t(column / 8)] | bit
                                                                              : expected[size_t(column / 8)] & ~bit);
    }
    ASSERT_EQ(component.Line(in.data(), out.data(), count, first, line, step), HT2_SUCCESS);
    ASSERT_EQ(out, expected) << "round " << round << ": first " << first << ", count " << count << ", step "
                             << step << ", line " << line;
  }
}

TEST(DitherKernelTest, LinearCurveDotsFromTheThresholdsLevel) {
  // 2040 becomes level 127: 128 prints, 127 does not. With the adjustment
  // flag, a stored 2048 counts as 2032 (level 127) as well; without, it
  // is level 128.
  struct Case {
    int32_t stored;
    uint32_t adjust;
    uint8_t input;
    uint8_t expected;
  };
  // 2047 lies below the 2048 mark the adjustment acts on, and is already level 127 since 2032 ≤
  // 2047 < 2048, so 128 prints.
  const Case cases[] = {
      {2040, 0, 128, 0xFF}, {2040, 0, 127, 0x00}, {2048, kAdjust, 128, 0xFF},
      {2048, 0, 128, 0x00}, {2048, 0, 129, 0xFF}, {2047, kAdjust, 128, 0xFF},
  };
  for (const Case& c : cases) {
    const BlockSpec matrix = MatrixSpec(Constant(c.stored), c.adjust);
    DitherComponent component({}, &matrix);
    ASSERT_EQ(component.init_result(), HT2_SUCCESS);
    const std::vector<uint8_t> in(8, c.input);
    // Starting from 0x5A proves all eight bits are rewritten, both to 1 and to 0.
    uint8_t out[1] = {0x5A};
    ASSERT_EQ(component.Line(in.data(), out, 8, 0, 0), HT2_SUCCESS);
    EXPECT_EQ(out[0], c.expected) << c.stored << " " << c.adjust << " " << int(c.input);
  }
}

TEST(DitherKernelTest, DoubleResolutionCodes) {
  // Same dot (variant bit set, 8 x 8): code 10 above the threshold.
  const BlockSpec matrix = MatrixSpec(Constant(2048));  // level 128
  DitherComponent same({.bits = 2, .mode_flags = 1, .double_resolution = true}, &matrix);
  ASSERT_EQ(same.init_result(), HT2_SUCCESS);
  const uint8_t in[6] = {129, 128, 255, 0, 200, 200};
  uint8_t out[2] = {0xFF, 0xFF};
  // Columns 1 to 6 take 129, 128, 255, 0, 200, 200. Only 128 and 0 fail to exceed level 128, so
  // they get 00 and the rest get 10.
  ASSERT_EQ(same.Line(in, out, 6, 1, 0), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0b11'10'00'10);  // column 0 kept
  EXPECT_EQ(out[1], 0b00'10'10'11);  // column 7 kept

  // Pairs: 2048 becomes (1024, 3056), levels 64 and 191; arrangement 2
  // swaps the pair.
  for (uint32_t arrangement : {1u, 2u}) {
    DitherComponent pairs({.bits = 2, .mode_flags = arrangement << kModeArrangementShift, .double_resolution = true},
                          &matrix);
    ASSERT_EQ(pairs.init_result(), HT2_SUCCESS);
    const uint8_t levels[4] = {64, 65, 191, 192};
    uint8_t codes[1] = {0};
    // 64 exceeds neither level (00) and 192 exceeds both (11). 65 and 191 exceed only the lower
    // level: code 10 under arrangement 1, 01 under arrangement 2.
    ASSERT_EQ(pairs.Line(levels, codes, 4, 0, 5), HT2_SUCCESS);
    EXPECT_EQ(codes[0], arrangement == 1 ? 0b00'10'10'11 : 0b00'01'01'11) << arrangement;
  }
}

TEST(DitherKernelTest, LineCallRefusals) {
  const BlockSpec matrix = MatrixSpec(StepMatrix());
  DitherComponent component({.max_line_width = 16}, &matrix);
  ASSERT_EQ(component.init_result(), HT2_SUCCESS);
  uint8_t in[32] = {}, out[4] = {0xAB};
  EXPECT_EQ(component.Line(in, out, 0, 0, 0), HT2_SUCCESS);
  EXPECT_EQ(out[0], 0xAB);
  // Count 17 exceeds max_line_width 16. Starting at column 9, count 8 ends at 17 and is refused as
  // well.
  EXPECT_EQ(component.Line(in, out, 17, 0, 0), HT2_ERR_INVALID);
  EXPECT_EQ(component.Line(in, out, 8, 9, 0), HT2_ERR_INVALID);
  EXPECT_EQ(component.Line(in, out, -1, 0, 0), HT2_ERR_INVALID);
  void* empty = nullptr;
  // A null work pointer is refused by both the line call and the export call.
  EXPECT_EQ(DitherBinary(in, out, 8, 0, 0, 1, &empty), HT2_ERR_INVALID);
  EXPECT_EQ(DitherExport(out, &empty), HT2_ERR_INVALID);
  // A dithering component has no matrix to hand over.
  EXPECT_EQ(DitherExport(out, component.slot()), HT2_ERR_INVALID);
}

TEST(DitherExportTest, PreparedBlockGoesToTheCaller) {
  std::vector<int32_t> cells = StepMatrix();
  cells[1] = 2048;
  const BlockSpec matrix = MatrixSpec(cells, kAdjust);
  struct Case {
    uint32_t flags;
    bool inverted;
  };
  for (const Case c : {Case{kModeMatrixExport, false}, Case{kModeMatrixExport | kModeSwitch16, true},
                       Case{kModeCallerDithers, true}}) {
    DitherComponent component({.mode_flags = c.flags}, &matrix);
    const int size = component.init_result();
    // In export mode, init returns the size of the block to hand over instead of HT2_SUCCESS. It
    // equals the encoded size of the source record.
    ASSERT_GT(size, 0);
    EXPECT_EQ(uint32_t(size), EncodedBlockSize(matrix));
    std::vector<uint8_t> out(size_t(size), 0xEE);
    ASSERT_EQ(DitherExport(out.data(), component.slot()), HT2_SUCCESS);
    // Lines are not dithered in export mode.
    uint8_t line[8] = {};
    EXPECT_EQ(component.Line(line, line, 8, 0, 0), HT2_ERR_INVALID);

    ASSERT_TRUE(ValidateTableBlock(out).ok());
    auto exported = ReadDitherMatrix(TableBlockView(out));
    ASSERT_TRUE(exported.ok());
    // The exported record's flag is 0 while its values already include the adjustment, so a reader
    // does not adjust twice.
    EXPECT_EQ(exported->adjustment_flag, 0);
    const ArrayView plane = exported->Plane(0);
    for (uint32_t i = 0; i < 64; ++i) {
      // The adjustment lowers every stored value from 2048 by 16 (one
      // level on the linear curve): 2048 becomes 127, rows 4 .. 7 lose one.
      const uint32_t stored = i == 1 ? 2048 : 16 * (32 * (i / 8) + 4 * (i % 8));
      // Examples: cell 1 (2048) becomes 2032, level 127. Cell 32 (row 4, column 0) also stores
      // 2048, giving 127. Cell 31 stores 1984, giving 124.
      const uint32_t level = (stored >= 2048 ? stored - 16 : stored) / 16;
      // Switch16 and caller dithering both store 255 minus the level; plain export stores the
      // level itself.
      EXPECT_EQ(plane.Unsigned(i), c.inverted ? 255 - level : level) << i;
    }
  }
}

TEST(DitherExportTest, MissingRecordSwitchesOffAndArrangementIsRefused) {
  DitherComponent missing({.mode_flags = kModeMatrixExport}, nullptr);
  // In export mode a missing record switches the component off rather than failing init.
  EXPECT_EQ(missing.init_result(), HT2_PLANE_UNUSED);
  EXPECT_EQ(*missing.slot(), nullptr);
  const BlockSpec matrix = MatrixSpec(StepMatrix());
  DitherComponent arranged({.mode_flags = kModeMatrixExport | (1u << kModeArrangementShift)}, &matrix);
  EXPECT_EQ(arranged.init_result(), HT2_ERR_INVALID);
}

// Through the set-up: four dithered components with their own matrices,
// component c's thresholds 16 (c + i), i.e. levels c + i.
class DitherSetupTest : public ::testing::Test {
 protected:
  DitherSetupTest() { EXPECT_EQ(HT2Open(&handle_), HT2_SUCCESS); }
  ~DitherSetupTest() override { HT2Close(handle_); }

  JobParams Write(JobParams params, int with_records = 4) {
    testing::TestDatabase database(machine_);
    std::vector<testing::Component> components;
    for (int c = 0; c < 4; ++c) {
      components.push_back({.method_code = 0, .table = c < with_records ? 200 + c : 0});
      // All four records are written; only the table number decides whether a component finds one,
      // and table 0 finds none.
      database.HalftoneRecord(uint16_t(200 + c), MatrixSpec(testing::Ramp(64, 16 * c, 16)));
    }
    return database.Components(components).Write(params);
  }

  trsm::testing::ScopedMachine machine_;
  HT2HANDLE handle_ = nullptr;
};

TEST_F(DitherSetupTest, ExportedMatricesComeBlackFirstAsWordsAndBytes) {
  JobParams params = testing::TestDatabase::Job();
  params.matrix_export = 1;
  params = Write(params);
  ASSERT_EQ(HT2Init(&params, handle_), HT2_SUCCESS);
  // A 2-byte count, then four records of 6 header bytes and 64 two-byte thresholds: 2 + 4 × 134 =
  // 538.
  ASSERT_EQ(HT2GetHSDitherMatrixSize(handle_), 2u + 4 * (6 + 2 * 64));
  std::vector<uint8_t> words(HT2GetHSDitherMatrixSize(handle_));
  ASSERT_EQ(HT2GetHSDitherMatrix(words.data(), handle_), HT2_SUCCESS);
  const int order[] = {3, 2, 1, 0};
  for (int k = 0; k < 4; ++k) {
    const uint8_t* record = &words[2 + k * 134];
    // Record k belongs to component 3 − k, whose threshold i is level 3 − k + i. So the first
    // record starts at 3.
    EXPECT_EQ(paramdb::LoadU16(record + 6), order[k]);
    EXPECT_EQ(paramdb::LoadU16(record + 6 + 2 * 63), order[k] + 63);
  }

  // Byte thresholds into the caller's buffers, same order.
  std::vector<uint8_t> records(HT2GetDitherMatrixSize(handle_));
  ASSERT_EQ(HT2GetDitherMatrix(records.data(), handle_), HT2_SUCCESS);
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(64));
  const size_t record_bytes = 8 + sizeof(void*);
  for (int k = 0; k < 4; ++k) {
    uint8_t* pointer = planes[size_t(k)].data();
    // Each record is 8 bytes plus a pointer slot. The test stores its own buffer's address there,
    // and the threshold call fills that buffer.
    std::memcpy(&records[2 + k * record_bytes + 8], &pointer, sizeof pointer);
  }
  ASSERT_EQ(HT2GetDitherMatrixThresholdArray(records.data(), 0, handle_), HT2_SUCCESS);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(planes[size_t(k)][0], order[k]);
    EXPECT_EQ(planes[size_t(k)][63], order[k] + 63);
  }
}

TEST_F(DitherSetupTest, CallerDithersWithInvertedMatricesAndMissingRecordsAreOff) {
  JobParams params = testing::TestDatabase::Job();
  params.halftone_kind = 256;
  params = Write(params, 3);  // component 3 has no record
  ASSERT_EQ(HT2Init(&params, handle_), HT2_SUCCESS);
  EXPECT_EQ(handle_->component_count, 1);
  // The component without a record gets no exported matrix.
  EXPECT_EQ(handle_->exported[3], nullptr);
  std::vector<uint8_t> words(HT2GetHSDitherMatrixSize(handle_));
  // Only the three components with records contribute matrices to the size.
  ASSERT_EQ(words.size(), 2u + 3 * (6 + 2 * 64));
  ASSERT_EQ(HT2GetHSDitherMatrix(words.data(), handle_), HT2_SUCCESS);
  // One component is reported, in component order: component 0's matrix,
  // whose first threshold (level 0) is inverted.
  EXPECT_EQ(paramdb::LoadU16(&words[0]), 1);
  EXPECT_EQ(paramdb::LoadU16(&words[2 + 6]), 255);
  EXPECT_EQ(paramdb::LoadU16(&words[2 + 6 + 2 * 63]), 255 - 63);
}

TEST_F(DitherSetupTest, DitheredLinesThroughTheLineCall) {
  JobParams params = Write(testing::TestDatabase::Job());
  ASSERT_EQ(HT2Init(&params, handle_), 1 * 256 + 4);
  // Black (component 3) on line 0: thresholds 3 .. 10 for columns 0 .. 7.
  uint8_t in[8 * 4] = {};
  for (int x = 0; x < 8; ++x) in[4 * x + 3] = 7;
  uint8_t out[1] = {0};
  ASSERT_EQ(HT2Binary(in, out, HT2_LAYOUT_CMYK, 3, 8, 0, 0, 0, 0, 0, 0, handle_), HT2_SUCCESS);
  // 7 exceeds black's thresholds 3 to 6 only, so columns 0 to 3 print.
  EXPECT_EQ(out[0], 0b1111'0000);
}

}  // namespace
}  // namespace trsm::htone
