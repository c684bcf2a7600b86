// Opening, setting up and closing handles: the set-up's result and state,
// every way it fails (the handle then holds nothing), what each method's
// init is shown, and the hand-over of dither matrices with the matrix
// queries. Stand-in methods record their calls where a method of the
// library does not exist yet.
#include "../htone_internal.h"
#include "htone_database.h"

#include <htone/htone.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace trsm::htone {
namespace {

using testing::Component;
using testing::TestDatabase;

// Opens a fresh handle for every test and closes it in the destructor. The destructor body runs
// before the members are destroyed, so machine_ outlives the handle.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() { EXPECT_EQ(HT2Open(&handle_), HT2_SUCCESS); }
  ~SetupTest() override { HT2Close(handle_); }

  // Checks the state every failed set-up must leave. The state is none, no components are counted,
  // every work and exported slot is null and every output bit count is 0. A halftoning call on the
  // handle must also be refused.
  void ExpectNotSetUp() {
    EXPECT_EQ(handle_->state, kStateNone);
    EXPECT_EQ(handle_->component_count, 0);
    for (int i = 0; i < kComponents; ++i) {
      EXPECT_EQ(handle_->work[i], nullptr);
      EXPECT_EQ(handle_->exported[i], nullptr);
      EXPECT_EQ(handle_->entries[i].output_bits, 0);
    }
    uint8_t in[4] = {}, out[1] = {};
    EXPECT_EQ(HT2Binary(in, out, HT2_LAYOUT_CMYK, 0, 1, 0, 0, 0, 0, 0, 0, handle_), HT2_ERR_INVALID);
  }

  trsm::testing::ScopedMachine machine_;
  HT2HANDLE handle_ = nullptr;
};

TEST_F(SetupTest, OpenGivesAnOpenedHandleThatIsNotSetUp) {
  // A null place to put the handle is refused without touching the fixture's handle.
  EXPECT_EQ(HT2Open(nullptr), HT2_ERR_INVALID);
  EXPECT_EQ(handle_->magic, kMagicOpen);
  EXPECT_EQ(handle_->cached_layout, kNoCachedLayout);
  ExpectNotSetUp();
  HT2Close(nullptr);  // ignored
}

// Set-up returns the largest output bit count times 256 plus the component count. Bits 1, 4 and 2
// over three components give 4 * 256 + 3 = 1027.
TEST_F(SetupTest, ErrorDiffusionModeSetsUpWithBitsAndCount) {
  JobParams params = TestDatabase(machine_)
                         .Components({{.bits = 1}, {.method_code = 3, .bits = 4, .levels = 9}, {.bits = 2, .levels = 3}})
                         .Write();
  EXPECT_EQ(HT2Init(&params, handle_), 4 * 256 + 3);
  EXPECT_EQ(handle_->state, kStateInit);
  EXPECT_EQ(handle_->component_count, 3);
  EXPECT_EQ(handle_->max_line_width, 64);
  // Method code 3 maps to index 3; see MethodCodeTest for the full mapping.
  EXPECT_EQ(handle_->entries[1].method_index, 3);
  EXPECT_EQ(handle_->entries[1].output_bits, 4);
  EXPECT_NE(handle_->work[2], nullptr);
  // Slot 3 stays empty because only three components are listed.
  EXPECT_EQ(handle_->work[3], nullptr);

  // Set up again through the component interface: the first set-up is
  // released and the new one takes its place.
  EXPECT_EQ(HT2InitComponent(&params, handle_), 4 * 256 + 3);
  // The component interface leaves the handle in the per-plane state, and a later HT2Init switches
  // it back to the whole-job state.
  EXPECT_EQ(handle_->state, kStatePerPlane);
  EXPECT_EQ(HT2Init(&params, handle_), 4 * 256 + 3);
  EXPECT_EQ(handle_->state, kStateInit);
}

TEST_F(SetupTest, EveryComponentSwitchedOffSetsUpWithNothingToHalftone) {
  JobParams params = TestDatabase(machine_).Components({{.bits = 0}, {.bits = 0}}).Write();
  // With every component at 0 bits, set-up still succeeds but counts no components.
  EXPECT_EQ(HT2Init(&params, handle_), 0);  // 0 bits x 256 + 0 components
  EXPECT_EQ(handle_->state, kStateInit);
  uint8_t in[4] = {}, out[1] = {};
  // Nothing is left to halftone, so the line call is refused even though set-up succeeded.
  EXPECT_EQ(HT2Binary(in, out, HT2_LAYOUT_CMYK, 0, 1, 0, 0, 0, 0, 0, 0, handle_), HT2_ERR_INVALID);

  // With halftone kind 256 the count becomes 1 once every component is done.
  JobParams kind256 = TestDatabase::Job();
  // The job is adjusted before Write so that the database is written for this kind.
  kind256.halftone_kind = 256;
  kind256 = TestDatabase(machine_).Components({{.bits = 0}}).Write(kind256);
  // With kind 256 the result is 0 * 256 + 1 and one component is counted.
  EXPECT_EQ(HT2Init(&kind256, handle_), 1);
  EXPECT_EQ(handle_->component_count, 1);
}

TEST_F(SetupTest, FailuresLeaveTheHandleNotSetUp) {
  struct Case {
    const char* what;
    std::vector<Component> components;
    // adjust changes the job after the database is written; database changes the database before
    // it is written.
    void (*adjust)(JobParams&);
    void (*database)(TestDatabase&);
    int expected;
  } cases[] = {
      {"kind 256 with matrix export", {{}}, [](JobParams& p) { p.halftone_kind = 256, p.matrix_export = 1; },
       nullptr, HT2_ERR_INVALID},
      {"lines per band without member 26", {{}}, [](JobParams& p) { p.lines_per_band = 8; }, nullptr,
       HT2_ERR_INVALID},
      {"unknown method code", {{}, {.method_code = 4}}, nullptr, nullptr, HT2_ERR_INVALID},
      {"unknown method code on a switched-off component", {{}, {.method_code = 6, .bits = 0}}, nullptr, nullptr,
       HT2_ERR_INVALID},
      {"8 bits of error diffusion", {{.bits = 8}}, nullptr, nullptr, HT2_ERR_INVALID},
      {"no database", {{}}, [](JobParams& p) { std::strcpy(p.database_name, "NONE.PRM"); }, nullptr,
       HT2_ERR_FILE},
      {"no print-mode entry for the job", {{}}, [](JobParams& p) { p.key_94 = 3; }, nullptr, HT2_ERR_INVALID},
      {"main table number 0", {{}}, nullptr, [](TestDatabase& d) { d.MainTable(0); }, HT2_ERR_INVALID},
      {"main record missing", {{}}, nullptr, [](TestDatabase& d) { d.WithoutMainRecord(); }, HT2_ERR_FILE},
      {"component record missing", {{}, {.table = 120}}, nullptr, nullptr, HT2_ERR_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A working set-up first, so that the failure has something to release.
    JobParams good = TestDatabase(machine_).Write();
    // 256 + 4 is 1 bit over the default four components.
    ASSERT_EQ(HT2Init(&good, handle_), 256 + 4);
    TestDatabase database(machine_);
    database.Components(c.components);
    if (c.database) c.database(database);
    JobParams params = database.Write();
    // Applied after Write, so the database stays as written and only the job parameters differ.
    if (c.adjust) c.adjust(params);
    EXPECT_EQ(HT2Init(&params, handle_), c.expected);
    ExpectNotSetUp();
  }
  // With band_switch set, the same 8 lines per band that the case list refuses now sets up.
  JobParams params = TestDatabase(machine_).Write();
  params.lines_per_band = 8;
  params.band_switch = 1;
  EXPECT_EQ(HT2Init(&params, handle_), 256 + 4);
}

TEST_F(SetupTest, UnopenedOrMissingHandleIsRefused) {
  JobParams params = TestDatabase(machine_).Write();
  EXPECT_EQ(HT2Init(&params, nullptr), HT2_ERR_INVALID);
  EXPECT_EQ(HT2InitComponent(&params, nullptr), HT2_ERR_INVALID);
  // A zero-filled handle lacks the open mark, so set-up refuses it and leaves its state untouched.
  HT2Handle never_opened{};
  EXPECT_EQ(HT2Init(&params, &never_opened), HT2_ERR_INVALID);
  EXPECT_EQ(never_opened.state, kStateNone);
  HT2Close(&never_opened);  // ignored: it carries no open mark
  // A null job is refused on an opened handle.
  EXPECT_EQ(HT2Init(nullptr, handle_), HT2_ERR_INVALID);
}

TEST_F(SetupTest, MethodsWithoutTheirComponentRecordFailTheirSetUp) {
  // Dither matrices (codes 0, 2, 256), modulated threshold (5) and the
  // coefficient table (7) read their component record. The pair method
  // (306) needs the component interface, and reports a missing record as
  // memory it could not reach.
  for (int code : {0, 2, 256, 5, 7}) {
    // No halftone record is written for the second component, so its method cannot find its
    // component record.
    JobParams params = TestDatabase(machine_).Components({{}, {.method_code = code}}).Write();
    EXPECT_EQ(HT2Init(&params, handle_), HT2_ERR_INVALID) << code;
    EXPECT_EQ(HT2InitComponent(&params, handle_), HT2_ERR_INVALID) << code;
  }
  JobParams params = TestDatabase(machine_).Components({{}, {.method_code = 306}}).Write();
  // The pair method refuses the whole-job interface, and the handle is left not set up.
  EXPECT_EQ(HT2Init(&params, handle_), HT2_ERR_PLANE_API_ONLY);
  ExpectNotSetUp();
  // Through the component interface the missing record is reported as HT2_ERR_NOMEM, again leaving
  // nothing set up.
  EXPECT_EQ(HT2InitComponent(&params, handle_), HT2_ERR_NOMEM);
  ExpectNotSetUp();
}

// One int carries either a method index or an error. Codes 0, 256 and 300 all map to index 0,
// codes 1 and 2 map crosswise, and the gaps 4, 6, 299, 307 and 511 are refused.
TEST(MethodCodeTest, CodesMapToMethodIndices) {
  const int cases[][2] = {{0, 0},   {256, 0}, {1, 2},   {2, 1},   {3, 3},   {5, 4},
                          {7, 5},   {300, 0}, {306, 6}, {307, HT2_ERR_INVALID}, {4, HT2_ERR_INVALID},
                          {6, HT2_ERR_INVALID}, {299, HT2_ERR_INVALID}, {511, HT2_ERR_INVALID}};
  for (const auto& c : cases) EXPECT_EQ(MethodIndexOfCode(c[0]), c[1]) << c[0];
}

// ---- Stand-in methods ----

// What the stand-in methods saw and did; reset by each test.
struct FakeLog {
  // A copy of the set-up record each init received, indexed by component.
  HtComponentSetup setups[kComponents];
  int inits = 0;
  int releases = 0;
  // A positive value makes each init return its component's matrix size from matrices. Any other
  // value is returned as it is.
  int init_result = HT2_SUCCESS;
  // -1 means no component fails.
  int failing_component = -1;
  std::vector<std::vector<uint8_t>> matrices;  // what export hands over, by component
};
FakeLog fake;

// Remembers its component, so that export can find that component's matrix.
struct FakeWork {
  int component;
};

// Records the set-up and allocates a work block, storing it in *work before any return. Even the
// failing path leaves a block for the set-up to free.
int FakeInit(const HtComponentSetup* setup, void** work) {
  fake.setups[setup->component] = *setup;
  ++fake.inits;
  auto* block = static_cast<FakeWork*>(AllocateLockedBlock(sizeof(FakeWork)));
  block->component = setup->component;
  *work = block;
  // A failing init that leaves its block behind: the set-up must free it.
  if (setup->component == fake.failing_component) return HT2_ERR_NOMEM;
  // A positive result is the byte count of the matrix this component will hand over.
  if (fake.init_result > 0) return int(fake.matrices[setup->component].size());
  return fake.init_result;
}

// Frees the block, nulls the slot and counts the release, so tests can check that every block came
// back.
int FakeRelease(void** work) {
  FreeLockedBlock(*work);
  *work = nullptr;
  ++fake.releases;
  return HT2_SUCCESS;
}

// Copies exactly as many bytes as init reported for this component.
int FakeExport(void* destination, void** work) {
  const auto& matrix = fake.matrices[static_cast<FakeWork*>(*work)->component];
  std::memcpy(destination, matrix.data(), matrix.size());
  return HT2_SUCCESS;
}

int FakeBinary(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, void**) { return HT2_SUCCESS; }

// Methods 0 to 2 have export, method 3 has init and release but no export, methods 4 and 5 have no
// operations, and method 6 is the multi-component kind. Seven entries, one per method index.
const HtMethodTable kFakeMethods = {
    {
        {kLineMethod, FakeInit, FakeBinary, FakeRelease, FakeExport, nullptr, nullptr},
        {kLineMethod, FakeInit, FakeBinary, FakeRelease, FakeExport, nullptr, nullptr},
        {kLineMethod, FakeInit, FakeBinary, FakeRelease, FakeExport, nullptr, nullptr},
        {kLineMethod, FakeInit, FakeBinary, FakeRelease, nullptr, nullptr, nullptr},
        {kLineMethod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {kLineMethod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {kMultiComponentMethod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    },
    kMethodCount,
};

// An 8 x 8 (or other) matrix whose thresholds say which component it is:
// component c, cell i holds 16 c + i.
std::vector<uint8_t> MatrixOf(int component, int width = 8, int height = 8) {
  // Takes the dither spec and replaces its last entry, the only plane, with the ramp 16 c + i. For
  // example, component 3 holds 48 to 111.
  BlockSpec spec = testing::DitherSpec(width, height);
  spec.entries.back() = EntrySpec::Words(ArrayTypeWord(2, true, uint32_t(width * height)),
                                         testing::Ramp(uint32_t(width * height), 16 * component, 1));
  // The spec is well formed, so the build is taken as succeeding.
  auto bytes = BuildTableBlock(spec);
  return {bytes->data(), bytes->data() + bytes->size()};
}

class FakeMethodTest : public SetupTest {
 protected:
  // Each test starts with an empty log.
  FakeMethodTest() { fake = FakeLog{}; }

  int SetUpFake(const JobParams& params, uint32_t state = kStateInit) {
    return SetUpHandle(&params, handle_, state, kFakeMethods);
  }
};

TEST_F(FakeMethodTest, InitSeesTheComponentsSetUpRecord) {
  JobParams params = TestDatabase::Job();
  params.mode_switch = 1;
  params.matrix_export = 1;
  params.lines_per_band = 16;
  params.band_switch = 1;
  params.output_resolution_x = 1200;
  params = TestDatabase(machine_)
               .Components({{}, {}, {.method_code = 1, .bits = 2, .levels = 3, .table = 7, .flags = 5,
                                     .arrangement = 3}})
               .HalftoneRecord(7, testing::DitherSpec())
               .Write(params);
  // Components at default bits and one at 2 bits give 2 * 256 + 3.
  ASSERT_EQ(SetUpFake(params), 2 * 256 + 3);
  const HtComponentSetup& s = fake.setups[2];
  EXPECT_EQ(s.component, 2);
  EXPECT_EQ(s.component_count, 3);
  EXPECT_EQ(s.method_index, 2);
  EXPECT_EQ(s.input_resolution_x, 600);
  EXPECT_EQ(s.output_resolution_x, 1200);
  EXPECT_EQ(s.output_bits, 2);
  EXPECT_EQ(s.levels, 3);
  // The component's flags 5, the export bit and kModeSwitch16 are combined with the arrangement 3
  // shifted up by 16.
  EXPECT_EQ(s.mode_flags, 5u | kModeMatrixExport | kModeSwitch16 | (3u << 16));
  EXPECT_EQ(s.max_line_width, 64);
  EXPECT_EQ(s.lines_per_band, 16);
  EXPECT_NE(s.main_block, nullptr);
  EXPECT_NE(s.component_block, nullptr);
  // Component 0 names no table, so it gets no component block.
  EXPECT_EQ(fake.setups[0].component_block, nullptr);
  // Each init is given the handle's own work array, not a copy.
  EXPECT_EQ(s.work_blocks, handle_->work);
}

TEST_F(FakeMethodTest, FailedInitReleasesEverythingSetUpSoFar) {
  fake.failing_component = 2;
  JobParams params = TestDatabase(machine_).Write();
  // The failing init's error is returned as set-up's result.
  EXPECT_EQ(SetUpFake(params), HT2_ERR_NOMEM);
  // Components 0, 1 and 2 are initialised; component 3 is never reached.
  EXPECT_EQ(fake.inits, 3);
  EXPECT_EQ(fake.releases, 3);  // components 0 and 1, and the block the failing init left
  ExpectNotSetUp();
}

TEST_F(FakeMethodTest, UnusedPlaneIsSwitchedOffWithoutAnError) {
  // Every init reports its plane unused.
  fake.init_result = HT2_PLANE_UNUSED;
  JobParams params = TestDatabase(machine_).Write();
  // The result still reports 1 bit over 4 components, although each component is then released and
  // switched off.
  EXPECT_EQ(SetUpFake(params), 256 + 4);
  EXPECT_EQ(fake.releases, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(handle_->entries[i].output_bits, 0);
}

// Method code 3 maps to index 3, whose entry has no export. A positive init result then has
// nowhere to go.
TEST_F(FakeMethodTest, ExportWithoutAnExportOperationIsInvalid) {
  fake.init_result = 1;
  fake.matrices.assign(kComponents, MatrixOf(0));
  JobParams params = TestDatabase(machine_).Components({{.method_code = 3}}).Write();
  EXPECT_EQ(SetUpFake(params), HT2_ERR_INVALID);
  ExpectNotSetUp();
}

class ExportedMatrixTest : public FakeMethodTest {
 protected:
  // Sets up `count` components whose inits all hand over a matrix.
  void SetUpExports(int count, std::vector<std::vector<uint8_t>> matrices = {}) {
    fake.init_result = 1;
    for (int c = 0; c < kComponents; ++c) fake.matrices.push_back(c < int(matrices.size()) ? matrices[c] : MatrixOf(c));
    JobParams params = TestDatabase(machine_).Components(std::vector<Component>(size_t(count))).Write();
    // Set-up returns 0 once every component has handed over its matrix, while component_count
    // still holds count.
    ASSERT_EQ(SetUpFake(params), 0);
    ASSERT_EQ(handle_->component_count, count);
  }
};

TEST_F(ExportedMatrixTest, HandedOverMatricesSwitchTheirComponentsOff) {
  SetUpExports(4);
  // Each component's work is released as soon as its matrix is exported.
  EXPECT_EQ(fake.releases, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(handle_->exported[i], nullptr);
    EXPECT_EQ(handle_->work[i], nullptr);
    EXPECT_EQ(handle_->entries[i].output_bits, 0);
  }
}

TEST_F(ExportedMatrixTest, SixteenBitMatricesComeBlackFirst) {
  SetUpExports(4);
  const DWORD size = HT2GetHSDitherMatrixSize(handle_);
  // The 16-bit form is a 2-byte count followed by, for each component, a 6-byte header and 64
  // words: 2 + 4 * 134 = 538 bytes.
  ASSERT_EQ(size, 2u + 4 * (6 + 2 * 64));
  std::vector<uint8_t> out(size);
  ASSERT_EQ(HT2GetHSDitherMatrix(out.data(), handle_), HT2_SUCCESS);
  EXPECT_EQ(paramdb::LoadU16(&out[0]), 4);
  const int order[] = {3, 2, 1, 0};
  for (int k = 0; k < 4; ++k) {
    // Each record is 134 bytes. It holds width, height and the record size, then the thresholds
    // from offset 6.
    const uint8_t* record = &out[2 + k * 134];
    EXPECT_EQ(paramdb::LoadU16(record), 8);
    EXPECT_EQ(paramdb::LoadU16(record + 2), 8);
    EXPECT_EQ(paramdb::LoadU16(record + 4), 134);
    EXPECT_EQ(paramdb::LoadU16(record + 6), 16 * order[k]);
    EXPECT_EQ(paramdb::LoadU16(record + 6 + 2 * 63), 16 * order[k] + 63);
  }
}

TEST_F(ExportedMatrixTest, ByteMatricesGoIntoTheCallersBuffers) {
  SetUpExports(6);
  const DWORD size = HT2GetDitherMatrixSize(handle_);
  // The byte form has an 8-byte header and one pointer slot per component. The stride of 16 used
  // below assumes 8-byte pointers.
  ASSERT_EQ(size, 2u + 6 * (8 + sizeof(void*)));
  std::vector<uint8_t> out(size, 0xEE);
  ASSERT_EQ(HT2GetDitherMatrix(out.data(), handle_), HT2_SUCCESS);
  const int order[] = {3, 2, 1, 0, 5, 4};
  uint8_t buffers[6][64] = {};
  for (int k = 0; k < 6; ++k) {
    uint8_t* record = &out[2 + k * 16];
    EXPECT_EQ(paramdb::LoadU16(record + 4), 16);  // 8 + one 8-byte slot
    EXPECT_EQ(paramdb::LoadU16(record + 6), 1);
    void* slot;
    std::memcpy(&slot, record + 8, sizeof slot);
    // The library leaves every slot null, and the caller fills it with its own buffer.
    EXPECT_EQ(slot, nullptr);
    slot = buffers[k];
    // All slots but the last are filled, so the first threshold call must fail.
    if (k != 5) std::memcpy(record + 8, &slot, sizeof slot);
  }
  // The last slot is still empty.
  EXPECT_EQ(HT2GetDitherMatrixThresholdArray(out.data(), 0, handle_), HT2_ERR_INVALID);
  void* last = buffers[5];
  std::memcpy(&out[2 + 5 * 16 + 8], &last, sizeof last);
  ASSERT_EQ(HT2GetDitherMatrixThresholdArray(out.data(), 0, handle_), HT2_SUCCESS);
  // Six components: black, yellow, magenta, cyan, then the fifth and
  // sixth ink swapped.
  for (int k = 0; k < 6; ++k) {
    // Each value is 16 times the component plus the cell. The largest, for component 5, is 80 + 63
    // = 143, which still fits a byte.
    EXPECT_EQ(buffers[k][0], 16 * order[k]) << k;
    EXPECT_EQ(buffers[k][63], 16 * order[k] + 63) << k;
  }
}

TEST_F(ExportedMatrixTest, SizesAreZeroForLargeOrMissingMatrices) {
  // A 16 x 16 matrix among them makes the 16-bit size 0, while the byte form still has a size.
  SetUpExports(4, {MatrixOf(0), MatrixOf(1, 16, 16)});
  EXPECT_EQ(HT2GetHSDitherMatrixSize(handle_), 0u);
  EXPECT_EQ(HT2GetDitherMatrixSize(handle_), 2u + 4 * (8 + sizeof(void*)));

  // Three matrices for four components: both sizes are 0.
  FreeLockedBlock(handle_->exported[3]);
  // The slot is nulled so that it no longer refers to the freed block.
  handle_->exported[3] = nullptr;
  EXPECT_EQ(HT2GetHSDitherMatrixSize(handle_), 0u);
  EXPECT_EQ(HT2GetDitherMatrixSize(handle_), 0u);
  // A null handle gives size 0, and a null buffer with a null handle is refused.
  EXPECT_EQ(HT2GetHSDitherMatrixSize(nullptr), 0u);
  EXPECT_EQ(HT2GetDitherMatrix(nullptr, nullptr), HT2_ERR_INVALID);
}

}  // namespace
}  // namespace trsm::htone
