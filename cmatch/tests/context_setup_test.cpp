// Building a colour context: what WC4Init answers for each failure, which
// parameter changes WC4Reset rebuilds for, the curve formulas, node lists
// and the prepared index table, the caches' first contents, and the
// profile queries.
#include "cmatch_fixture.h"

#include <paramdb/database_file.h>

namespace cmatch_testing {
namespace {

using cmatch::ColourCache;
using cmatch::kCorrectionSlot;
using cmatch::kInkSlot;

// Four inks, identity correction (tables 0 and 1), scrambled ink table 20
// on the default nodes.
Database FourInkDatabase(const JobParams& params, uint32_t format_word = 0x00000001, int correction = 1) {
  Database database;
  database.AddMode(0, format_word, params, Mode(4, correction, 20))
      .AddTable(0, IdentityCorrection())
      .AddTable(1, IdentityCorrection())
      .AddTable(20, ColourTableBytes(ColourTableHeaderType::kNone, {}, 17, 4, ScrambledNode));
  return database;
}

class CmatchSetupTest : public CmatchTest {};

// Each case writes its own database and calls WC4Init with the handle preset to a sentinel.
// Failures found while reading the print-mode record (no table, unknown format, no entry for the
// job's key) leave the handle as it was. Failures after that, while loading tables, set it to
// null. The "unknown format" case expects 7, the same value as the record's leading byte.
TEST_F(CmatchSetupTest, InitFailuresLeaveNoContext) {
  JobParams params = Job();
  PrintModeRecord bad_ink = Mode(4, 1, 20);
  // `what` labels the trace, `database` is written before the call, and `expected` is WC4Init's
  // answer.
  struct Case {
    const char* what;
    Database database;
    LONG expected;
    bool handle_cleared;  // *handle_out set to null rather than left alone
  } cases[] = {
      {"no print-mode table", Database().AddTable(1, IdentityCorrection()), WC4_ERR_FILE, false},
      {"unknown format", Database().Add(RecordKind::kPrintMode, 1000, {7, 0, 0, 0, 0, 0, 0, 0, 41, 0, 0, 0}), 7,
       false},
      {"no entry for the key",
       Database().Add(RecordKind::kPrintMode, 1000, trsm::paramdb::testing::PrintModeTableBytes(0x00000001, {{0x12345, bad_ink}})),
       WC4_ERR_INVALID, false},
      {"correction table missing", Database().AddMode(0, 1, params, bad_ink), WC4_ERR_NOMEM, true},
      {"ink table missing", Database().AddMode(0, 1, params, bad_ink).AddTable(1, IdentityCorrection()),
       WC4_ERR_NOMEM, true},
      {"ink table with a repeated node",
       Database().AddMode(0, 1, params, bad_ink).AddTable(1, IdentityCorrection())
           .AddTable(20, ColourTableBytes(ColourTableHeaderType::kNodes, {Nodes({0, 128, 128, 255})}, 4, 4,
                                          ScrambledNode)),
       WC4_ERR_NOMEM, true},
      {"ink table with node lists",
       Database().AddMode(0, 1, params, bad_ink).AddTable(1, IdentityCorrection())
           .AddTable(20, ColourTableBytes(ColourTableHeaderType::kNodeLists, {Nodes({0, 128, 255})}, 3, 4,
                                          ScrambledNode)),
       WC4_ERR_NOMEM, true},
      {"ink table shorter than its grid",
       Database().AddMode(0, 1, params, bad_ink).AddTable(1, IdentityCorrection()).AddTable(20, {1, 2, 3}),
       WC4_ERR_NOMEM, true},
      {"extended profile missing",
       FourInkDatabase(params, 0x00020001), WC4_ERR_NOMEM, true},
      {"extended profile size word not 84",
       FourInkDatabase(params, 0x00020001).AddTable(1600, std::vector<uint8_t>(88, 0)), WC4_ERR_NOMEM, true},
  };
  // Cases share one fixture, so each Write replaces the database file the job names before the
  // next WC4Init.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.database);
    // 0x1234 is only compared, never dereferenced; it shows whether WC4Init touched *handle_out at
    // all.
    auto* sentinel = reinterpret_cast<WC4Context*>(0x1234);
    WC4Context* ctx = sentinel;
    EXPECT_EQ(WC4Init(&ctx, &params), c.expected);
    EXPECT_EQ(ctx, c.handle_cleared ? nullptr : sentinel);
  }

  // The job names a file that was never written, so opening fails with WC4_ERR_FILE before any
  // context exists, and the null handle stays null.
  JobParams missing = Job("MISSING.PRM");
  WC4Context* ctx = nullptr;
  EXPECT_EQ(WC4Init(&ctx, &missing), WC4_ERR_FILE);
  EXPECT_EQ(ctx, nullptr);
}

// The handle check comes after the database is read. With a readable file a null handle gives
// WC4_ERR_INVALID, but an unreadable one reports WC4_ERR_FILE first.
TEST_F(CmatchSetupTest, NullHandleIsRefusedAfterTheDatabaseIsRead) {
  JobParams params = Job();
  Write(FourInkDatabase(params));
  EXPECT_EQ(WC4Init(nullptr, &params), WC4_ERR_INVALID);
  // An unreadable database is found out first.
  JobParams missing = Job("MISSING.PRM");
  EXPECT_EQ(WC4Init(nullptr, &missing), WC4_ERR_FILE);
}

// This test calls DeriveWorkingSetup and BuildContext directly instead of WC4Init. That reaches
// the state where the context is allocated but its tables' file cannot be opened: the half-built
// context is handed back, not freed.
TEST_F(CmatchSetupTest, FileThatCannotBeOpenedLeavesTheIncompleteContextWithTheCaller) {
  JobParams params = Job();
  PrintModeRecord record = Mode(4, 1, 20);
  std::strcpy(record.database_name, "GONE.PRM");  // the tables' file, distinct from the job's
  WC4Context* ctx = nullptr;
  EXPECT_EQ(cmatch::BuildContext(&ctx, cmatch::DeriveWorkingSetup(params, record)), WC4_ERR_FILE);
  // ASSERT rather than EXPECT, because the following lines dereference ctx.
  ASSERT_NE(ctx, nullptr);
  // ready stays 0, while setup_mark and device_kind are already filled. Conversions must go by
  // `ready`, not by the mark.
  EXPECT_EQ(ctx->ready, 0);
  EXPECT_EQ(ctx->setup_mark, cmatch::kSetupMark);
  EXPECT_EQ(ctx->device_kind, 2);
  uint8_t out[4] = {};
  const uint8_t in[3] = {1, 2, 3};
  // An unready context is refused before any pixel is read, so `out` is not relied on afterwards.
  EXPECT_EQ(WC4BitmapColorConversion(3, 13, in, out, 1, 0, 0, 0, ctx), WC4_ERR_INVALID);
  // WC4Close accepts the incomplete context and answers 0, which is how the caller releases it.
  EXPECT_EQ(WC4Close(ctx), 0);
}

// WC4Init answers 0 for a plain job. With manual_adjustment set it answers 1, the same value it
// stores in adjustment_result.
TEST_F(CmatchSetupTest, InitAnswersTheAdjustmentResult) {
  JobParams params = Job();
  Write(FourInkDatabase(params));
  WC4Context* ctx = Open(params);
  EXPECT_EQ(ctx->ready, 1);
  EXPECT_EQ(ctx->colour_mode, 4);
  // 0x08101800 is the key layout this job's device kind gets. The conversion test replaces it with
  // kKeyLayoutKind9 to drop the white shortcut.
  EXPECT_EQ(ctx->key_layout, 0x08101800u);
  params.manual_adjustment = 1;
  WC4Context* adjusted = nullptr;
  EXPECT_EQ(WC4Init(&adjusted, &params), 1);
  // This context came from WC4Init rather than Open, so it is added to the fixture's contexts_
  // list by hand.
  contexts_.push_back(adjusted);
  EXPECT_EQ(adjusted->adjustment_result, 1);
}

// Starting from a context built on `base`, each case changes some members and calls WC4Reset.
// Answers 2 or 3 keep the same context pointer. Answers 0 or 1 rebuild the context, with 1 when
// the new block has manual adjustment. Balance and matching-method members only count when manual
// adjustment is on, and some members are never compared.
TEST_F(CmatchSetupTest, ResetKeepsTheContextWhenNothingThatMattersChanged) {
  JobParams base = Job();
  Write(FourInkDatabase(base));
  struct Case {
    const char* what;
    std::function<void(JobParams&)> change;
    LONG expected;  // 2 or 3: kept; 0 or 1: rebuilt
  } cases[] = {
      {"nothing", [](JobParams&) {}, 2},
      {"member 54", [](JobParams& p) { p.unused_54 = 9; }, 2},
      {"balances without manual adjustment", [](JobParams& p) { p.cyan_balance = 20; p.media_class = 10; }, 2},
      {"member 48 alone", [](JobParams& p) { p.manual_adjustment = 1; }, 2},
      {"a member after 66 that is not compared", [](JobParams& p) { p.key_94 = 3; p.unused_188 = 4; }, 2},
      {"balance with manual adjustment", [](JobParams& p) { p.manual_adjustment = 1; p.black_balance = 5; }, 1},
      {"matching method with manual adjustment", [](JobParams& p) { p.manual_adjustment = 1; p.matching_method = 2; },
       1},
      {"member 18", [](JobParams& p) { p.input_resolution_x = 300; }, 0},
      {"member 0", [](JobParams& p) { p.compared_0 = 1; }, 0},
      {"density", [](JobParams& p) { p.density = -10; }, 0},
      {"member 134", [](JobParams& p) { p.compared_134[2] = 1; }, 0},
  };
  // Each case gets a fresh context, because a rebuild replaces `ctx` and the next case must start
  // from `base` again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WC4Context* ctx = nullptr;
    // `base` has no manual adjustment, so Init answers 0 here, not 1.
    ASSERT_EQ(WC4Init(&ctx, &base), 0);
    JobParams next = base;
    c.change(next);
    // `before` is kept so that a kept context can be told apart from a rebuilt one by address.
    WC4Context* before = ctx;
    EXPECT_EQ(WC4Reset(&ctx, &next), c.expected);
    ASSERT_NE(ctx, nullptr);
    if (c.expected >= 2) {
      EXPECT_EQ(ctx, before);
    } else {
      // A rebuilt context holds a byte-for-byte copy of the new parameter block, so later Reset
      // calls compare against it.
      EXPECT_EQ(0, std::memcmp(&ctx->params, &next, sizeof next));  // made from the new block
    }
    // These contexts are not in the fixture's list, so each one is closed here.
    WC4Close(ctx);
  }
}

// When the context was built with manual adjustment, an unchanged Reset answers 3 rather than 2.
// Both mean the same context was kept.
TEST_F(CmatchSetupTest, ResetWithAdjustmentKeepsAnsweringThree) {
  JobParams params = Job();
  params.manual_adjustment = 1;
  Write(FourInkDatabase(params));
  WC4Context* ctx = nullptr;
  ASSERT_EQ(WC4Init(&ctx, &params), 1);
  EXPECT_EQ(WC4Reset(&ctx, &params), 3);
  // A rebuild that fails leaves the caller with no context.
  JobParams missing = params;
  std::strcpy(missing.database_name, "MISSING.PRM");  // not compared by itself
  // A change to a compared member forces the rebuild, which then has to open the missing file.
  missing.compared_0 = 1;
  EXPECT_EQ(WC4Reset(&ctx, &missing), WC4_ERR_FILE);
  EXPECT_EQ(ctx, nullptr);
  // A null handle pointer is refused outright, while WC4Close(nullptr) is accepted and answers 0.
  EXPECT_EQ(WC4Reset(nullptr, &params), WC4_ERR_INVALID);
  EXPECT_EQ(WC4Close(nullptr), 0);
}

// The expected values come from the formulas in the case comments, with s = setting × 127 / 50
// rounded toward zero. For example, 60 × 127 / 50 = 152.4 gives 152, and −25 gives −63. Trace for
// setting 50, v = 100: the density is 383 × 100 / 256 = 149.6, so 149, and the balance is 255 ×
// 100 / 128 = 199.2, so 199. For setting −25, v = 10, the density numerator 119180 − 173565 is
// negative, so it clamps to 0.
TEST(CmatchCurveTest, DensityAndBalanceFunctions) {
  struct Case {
    int setting, v, density, balance;
  } cases[] = {
      {0, 77, 77, 77},
      {50, 171, 255, 255},    // s = 127: 383 v / 256 and 255 v / 128, clamped
      {50, 100, 149, 199},
      {25, 200, 249, 255},    // s = 63: 319 v / 256; 191 v / 128
      {-50, 255, 192, 128},   // s = -127: (11022 v - 349885) / 12800; v x 16511 / 32640
      {-50, 0, 0, 0},         // -27 clamped to 0
      {-25, 255, 223, 192},   // s = -63: (11918 v - 173565) / 12800; v x 24639 / 32640
      {-25, 10, 0, 7},
      {60, 100, 159, 100},    // s = 152: 408 v / 256; a balance beyond 127 is the identity
  };
  // Both functions are checked on the same row, so one trace names the setting for either failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(cmatch::DensityFunction(c.setting, c.v), c.density);
    EXPECT_EQ(cmatch::BalanceFunction(c.setting, c.v), c.balance);
  }
}

// With manual adjustment each ink curve is BalanceFunction(that ink's balance,
// DensityFunction(density, v)). The balance is applied to the density result, not to v.
TEST_F(CmatchSetupTest, InkCurvesFollowDensityThenBalance) {
  JobParams params = Job();
  params.manual_adjustment = 1;
  params.cyan_balance = 50;
  params.magenta_balance = -50;
  params.yellow_balance = 10;
  params.black_balance = -20;
  params.density = 30;
  // Flags: black balance off.
  Write(FourInkDatabase(params, 0x00010001));
  WC4Context* ctx = Open(params);
  // Black's balance is taken as 0 because the format word's flag turns black balance off. A zero
  // setting makes BalanceFunction the identity.
  const int balances[4] = {50, -50, 10, 0};
  for (int ink = 0; ink < 4; ++ink)
    for (int v = 0; v < 256; ++v)
      ASSERT_EQ(ctx->ink_curves[ink][v], cmatch::BalanceFunction(balances[ink], cmatch::DensityFunction(30, v)))
          << "ink " << ink << " v " << v;

  // Member 16 switches the balances off, the density setting stays.
  params.mode_switch = 1;
  // The mode record is keyed on the job parameters, so after changing mode_switch the database is
  // written again to keep the key matching.
  Write(FourInkDatabase(params));
  WC4Context* switched = Open(params);
  // Cyan's balance is still 50 in params, yet its curve is the density curve alone.
  for (int v = 0; v < 256; ++v) ASSERT_EQ(switched->ink_curves[0][v], cmatch::DensityFunction(30, v));
}

TEST_F(CmatchSetupTest, DensityCurveModes) {
  // These are the built-in curve's values at v = 0, 16, …, 240 and 255, used when `falling` is
  // false.
  const uint8_t sixteenths[17] = {255, 212, 172, 139, 112, 92, 76, 64, 54, 44, 36, 29, 22, 16, 10, 4, 0};
  struct Case {
    const char* what;
    uint32_t format_word;
    int16_t manual;
    int correction;
    bool falling;  // 255 - v rather than the built-in table
  } cases[] = {
      {"mode 0", 0x00000001, 0, 1, false},
      {"mode 2", 0x00080001, 0, 1, true},
      {"mode 3 as mode 0", 0x000C0001, 0, 1, false},
      {"manual adjustment overrides mode 0", 0x00000001, 1, 1, true},
      {"mode 1 without a correction table is mode 0", 0x00040001, 0, 0, false},
      {"mode 1 from the identity correction", 0x00040001, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobParams params = Job();
    params.manual_adjustment = c.manual;
    Write(FourInkDatabase(params, c.format_word, c.correction));
    WC4Context* ctx = Open(params);
    for (int i = 0; i <= 16; ++i) {
      // The seventeenth sample is taken at 255, not 256, which is past the end of the curve.
      int v = i == 16 ? 255 : 16 * i;
      EXPECT_EQ(ctx->density_curve[v], c.falling ? 255 - v : sixteenths[i]) << "v " << v;
    }
    // Apart from the sampled points, the built-in curve must never rise and must reach 0 by 252.
    if (!c.falling) {
      for (int v = 1; v < 256; ++v) EXPECT_LE(ctx->density_curve[v], ctx->density_curve[v - 1]);
      for (int v = 252; v < 256; ++v) EXPECT_EQ(ctx->density_curve[v], 0);
    }
  }
}

// The mode-1 smoothing: a prefix, then falling by one to 0, then 0.
std::array<uint8_t, 256> CurveStartingWith(std::initializer_list<int> prefix) {
  // A non-empty prefix is needed, because the loop reads curve[i − 1]. For example, {10, 10, 10,
  // 7, 6} continues 5, 4, …, 0 and then stays at 0 up to entry 255.
  std::array<uint8_t, 256> curve{};
  int i = 0;
  for (int v : prefix) curve[i++] = static_cast<uint8_t>(v);
  // std::max holds v at 0 once the fall reaches it, so the tail never wraps below zero.
  for (int v = curve[i - 1] - 1; i < 256; ++i, v = std::max(v - 1, 0)) curve[i] = static_cast<uint8_t>(v);
  return curve;
}

// A drop bigger than one next to flat steps is spread over them so each step falls by one. In the
// first case, 10, 10, 10, 7 becomes 10, 9, 8, 7 by lowering the two flat entries before the drop.
// Only the prefix is compared, because the tails agree by construction.
TEST(CmatchDensitySpreadingTest, LargeDropsSpreadOverNeighbouringFlatSteps) {
  struct Case {
    const char* what;
    std::initializer_list<int> before, after;
  } cases[] = {
      {"backwards over two flat steps", {10, 10, 10, 7, 6}, {10, 9, 8, 7, 6}},
      {"forwards over two flat steps", {10, 7, 7, 7, 6}, {10, 9, 8, 7, 6}},
      {"backwards stops at a step that is not flat", {20, 19, 19, 15, 14}, {20, 19, 18, 15, 14}},
      {"a drop keeps at least one", {30, 30, 30, 30, 30, 28, 27}, {30, 30, 30, 30, 29, 28, 27}},
      {"forwards after backwards", {40, 40, 35, 35, 34}, {40, 39, 36, 35, 34}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto curve = CurveStartingWith(c.before);
    // SpreadDensitySteps takes a reference to a 256-byte C array, so the std::array's storage is
    // viewed as one in place.
    uint8_t(&raw)[256] = *reinterpret_cast<uint8_t(*)[256]>(curve.data());
    cmatch::SpreadDensitySteps(raw);
    auto expected = CurveStartingWith(c.after);
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(curve[i], expected[i]) << "entry " << i;
  }
}

// A node list is accepted only if it starts at 0, rises strictly and ends at 255. A repeated node,
// a first node other than 0 or a last node other than 255 makes WC4Init fail with WC4_ERR_NOMEM.
TEST_F(CmatchSetupTest, NodeListsAreAcceptedOnlyFromZeroRisingTo255) {
  struct Case {
    NodeList nodes;
    bool accepted;
  } cases[] = {
      {Nodes({0, 128, 255}), true},
      {Nodes({0, 128, 128, 255}), false},
      {Nodes({1, 128, 255}), false},
      {Nodes({0, 128, 254}), false},
  };
  for (const Case& c : cases) {
    JobParams params = Job();
    Database database;
    database.AddMode(0, 1, params, Mode(4, 1, 20))
        .AddTable(1, IdentityCorrection())
        .AddTable(20, ColourTableBytes(ColourTableHeaderType::kNodes, {c.nodes}, c.nodes.count, 4, ScrambledNode));
    Write(database);
    WC4Context* ctx = nullptr;
    LONG result = WC4Init(&ctx, &params);
    // The second node is streamed so a failing row can be identified.
    EXPECT_EQ(result, c.accepted ? 0 : WC4_ERR_NOMEM) << int(c.nodes.positions[1]);
    // ctx is non-null only on success, because a failure after the database is read sets the
    // handle to null.
    if (ctx) {
      EXPECT_EQ(ctx->slots[kInkSlot].node_count, 3);
      EXPECT_EQ(ctx->slots[kInkSlot].lut->index[128].green_offset, 3u * 4);  // cell 1 of 3 nodes, 4 channels
    }
    // WC4Close is also called with null on the refused rows, which it accepts.
    WC4Close(ctx);
  }
}

// The correction table has no header, so it takes the default nodes 0, 16, …, 240, 255. Three
// channels make red_stride 17 × 17 × 3.
TEST_F(CmatchSetupTest, IndexTableOfTheDefaultNodes) {
  JobParams params = Job();
  Write(FourInkDatabase(params));
  WC4Context* ctx = Open(params);
  const cmatch::ColourLut& correction = *ctx->slots[kCorrectionSlot].lut;  // no header: default nodes
  EXPECT_EQ(correction.nodes, 17u);
  EXPECT_EQ(correction.red_stride, 17u * 17 * 3);
  struct Case {
    int v;
    uint32_t cell, fraction;
  } cases[] = {{0, 0, 0}, {8, 0, 32768}, {16, 1, 0}, {250, 15, 43691}, {254, 15, 61167}, {255, 16, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    const cmatch::IndexEntry& entry = correction.index[c.v];
    EXPECT_EQ(entry.fraction, c.fraction);
    EXPECT_EQ(entry.red_offset, c.cell * correction.red_stride);
    EXPECT_EQ(entry.green_offset, c.cell * 17 * 3);
    EXPECT_EQ(entry.blue_offset, c.cell * 3);
  }
  // The grid is interleaved per node and followed by a zero tail.
  const cmatch::ColourLut& ink = *ctx->slots[kInkSlot].lut;
  // The ink grid is stored interleaved: all four channels of node (r, g, b) sit together at (r ×
  // 289 + g × 17 + b) × 4.
  EXPECT_EQ(ink.grid()[(5 * 17 * 17 + 6 * 17 + 7) * 4 + 2], ScrambledNode(5, 6, 7, 2));
  // Tetrahedron 0's corners are offsets from the cell origin: one blue step, then green plus blue,
  // then the far corner across all three axes.
  const cmatch::Tetrahedron& t0 = ink.tetrahedra[0];
  EXPECT_EQ(t0.first, ink.blue_stride);
  EXPECT_EQ(t0.second, ink.green_stride + ink.blue_stride);
  EXPECT_EQ(t0.far, ink.red_stride + ink.green_stride + ink.blue_stride);
  size_t grid = 17 * 17 * 17 * 4;
  // After the 17³ × 4 grid bytes, t0.far further bytes are zero.
  for (size_t i = 0; i < t0.far; ++i) ASSERT_EQ(ink.grid()[grid + i], 0) << i;
}

// Each of the 4096 entries holds two words, a key and a result. The key 0xFFFFFF00 is white's key
// (r << 8 | g << 16 | b << 24 with all three at 255), so a fresh cache already answers white. The
// ink cache answers zero ink, and the correction cache answers 0xFFFFFFFF.
TEST_F(CmatchSetupTest, FreshCachesAnswerWhiteOnly) {
  JobParams params = Job();
  Write(FourInkDatabase(params));
  WC4Context* ctx = Open(params);
  const ColourCache& ink = *ctx->slots[kInkSlot].cache;
  const ColourCache& correction = *ctx->slots[kCorrectionSlot].cache;
  EXPECT_EQ(ink.entry_count, 4096);
  EXPECT_EQ(correction.entry_count, 4096);
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(ink.words()[2 * i], 0xFFFFFF00u);
    ASSERT_EQ(ink.words()[2 * i + 1], 0u);
    ASSERT_EQ(correction.words()[2 * i], 0xFFFFFF00u);
    ASSERT_EQ(correction.words()[2 * i + 1], 0xFFFFFFFFu);
  }
}

// With header type 2 the media class picks one of five node lists. Media 10 gives list 1, 18 gives
// 3, 22 gives 4, 32 gives 0, and any other gives 2. Matching method 3 with manual adjustment and
// no extended profile takes list 0. Types 0 and 1 use the default nodes, with second node 16. For
// type 0 the correction input curve at 16 depends on the media, and for method 3 it stays at 16.
TEST_F(CmatchSetupTest, CorrectionHeaderChoosesNodesAndInputCurve) {
  // Table 4 has header type 2 and five lists whose second node tells them
  // apart; tables 5 (type 0) and 6 (type 1) share the default nodes.
  std::vector<NodeList> lists;
  // Each list is 0, 10 + e, 255, so the second node tells which list was chosen.
  for (int e = 0; e < 5; ++e) lists.push_back(Nodes({0, 10 + e, 255}));
  // The grid contents do not matter here, so every node is 128.
  auto flat = [](int, int, int, int) -> uint8_t { return 128; };
  struct Case {
    const char* what;
    int table;
    int16_t media, manual, method;
    int second_node;
    uint8_t curve_at_16;  // correction input curve
  } cases[] = {
      {"type 2, media 10", 4, 10, 0, 0, 11, 16},
      {"type 2, media 18", 4, 18, 0, 0, 13, 16},
      {"type 2, media 22", 4, 22, 0, 0, 14, 16},
      {"type 2, media 32", 4, 32, 0, 0, 10, 16},
      {"type 2, other media", 4, 5, 0, 0, 12, 16},
      {"type 2, method 3 without extended profile", 4, 10, 1, 3, 10, 16},
      {"type 0, media 10", 5, 10, 0, 0, 16, 35},
      {"type 0, media 18", 5, 18, 0, 0, 16, 7},
      {"type 0, media 22", 5, 22, 0, 0, 16, 3},
      {"type 0, method 3", 5, 22, 1, 3, 16, 16},
      {"type 1, method 3 takes the default nodes", 6, 10, 1, 3, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobParams params = Job();
    params.media_class = c.media;
    params.manual_adjustment = c.manual;
    params.matching_method = c.method;
    Database database;
    database.AddMode(0, 1, params, Mode(4, c.table, 20))
        .AddTable(4, ColourTableBytes(ColourTableHeaderType::kNodeLists, lists, 3, 3, flat))
        .AddTable(5, ColourTableBytes(ColourTableHeaderType::kPlain, {}, 17, 3, flat))
        .AddTable(6, ColourTableBytes(ColourTableHeaderType::kNodes, {DefaultNodes()}, 17, 3, flat))
        .AddTable(20, ColourTableBytes(ColourTableHeaderType::kNone, {}, 17, 4, ScrambledNode));
    Write(database);
    WC4Context* ctx = Open(params);
    // nodes[1] is the chosen list's second node, so it identifies the list.
    EXPECT_EQ(ctx->slots[kCorrectionSlot].nodes[1], c.second_node);
    EXPECT_EQ(ctx->correction_input_curve[16], c.curve_at_16);
    EXPECT_EQ(ctx->slots[kCorrectionSlot].channels, 3);
  }
}

// One component gives colour mode 1 with no ink table or cache. rgb_output gives mode 3 with a
// four-channel ink table, whatever the component count. Otherwise the mode is the component count.
// Up to four channels use the four-channel cache form; six or seven use the eight-byte form.
TEST_F(CmatchSetupTest, ColourModeDecidesTheInkTable) {
  struct Case {
    const char* what;
    int components;
    int16_t rgb_output;
    int colour_mode, ink_channels;  // 0: no ink table
  } cases[] = {
      {"black only", 1, 0, 1, 0},
      {"RGB output", 4, 1, 3, 4},
      {"RGB output whatever the components", 1, 1, 3, 4},
      {"four inks", 4, 0, 4, 4},
      {"six inks", 6, 0, 6, 6},
      {"seven inks", 7, 0, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobParams params = Job();
    params.rgb_output = c.rgb_output;
    Database database;
    database.AddMode(0, 1, params, Mode(c.components, 1, 20))
        .AddTable(1, IdentityCorrection())
        .AddTable(20, ColourTableBytes(ColourTableHeaderType::kNone, {}, 17, std::max(c.ink_channels, 1),
                                       ScrambledNode));
    Write(database);
    WC4Context* ctx = Open(params);
    EXPECT_EQ(ctx->colour_mode, c.colour_mode);
    // WC4InitColorConversion answers the context's colour mode.
    EXPECT_EQ(WC4InitColorConversion(ctx, 4, nullptr), c.colour_mode);
    const cmatch::TableSlot& ink = ctx->slots[kInkSlot];
    if (c.ink_channels == 0) {
      EXPECT_EQ(ink.lut, nullptr);
      EXPECT_EQ(ink.cache, nullptr);
    } else {
      ASSERT_NE(ink.lut, nullptr);
      EXPECT_EQ(ink.lut->channels, uint32_t(c.ink_channels));
      EXPECT_EQ(ink.cache_form, c.ink_channels <= 4 ? cmatch::CacheForm::kFourChannel : cmatch::CacheForm::kEightByte);
    }
  }
}

// The requested auxiliary kind is stored even when it is refused. Kind 5 answers WC4_ERR_INVALID
// but still leaves auxiliary.kind at 5.
TEST_F(CmatchSetupTest, AuxiliaryKindIsRecorded) {
  JobParams params = Job();
  Write(FourInkDatabase(params));
  WC4Context* ctx = Open(params);
  EXPECT_EQ(WC4InitColorConversion(ctx, 1, nullptr), 4);
  EXPECT_EQ(ctx->auxiliary.kind, 1);
  EXPECT_EQ(ctx->auxiliary.table, nullptr);  // built only for device kind 9
  EXPECT_EQ(WC4InitColorConversion(ctx, 5, nullptr), WC4_ERR_INVALID);
  EXPECT_EQ(ctx->auxiliary.kind, 5);
  EXPECT_EQ(WC4InitColorConversion(nullptr, 1, nullptr), WC4_ERR_INVALID);
}

// Each query answers one value when the extended profile supplied the data and another when the
// print-mode record did, so the answer shows which source was read. The search data is four bytes
// followed by two 16-bit values, read here in host byte order.
TEST_F(CmatchSetupTest, ProfileQueriesPreferTheExtendedProfile) {
  // The sample's seven-ink modes carry an extended profile (table 1601 for
  // matching method 2); its four-ink photo mode names a profile in the record.
  JobParams seven = SampleJob(2, 1, 1);
  seven.manual_adjustment = 1;
  seven.matching_method = 2;
  WC4Context* ctx = Open(seven);
  BYTE search[8] = {};
  EXPECT_EQ(WC4GetSearchData(ctx, search, 0), 0x50524F46u);
  const BYTE expected_first[4] = {0x54, 0x52, 0x37, 0x56};
  EXPECT_EQ(0, std::memcmp(search, expected_first, 4));
  uint16_t halves[2];
  std::memcpy(halves, search + 4, 4);
  EXPECT_EQ(halves[0], 0x0001);
  EXPECT_EQ(halves[1], 0x0002);
  char name[25] = {};
  EXPECT_EQ(WC4GetProfileName(ctx, name, 0), 0x50524F46u);
  // WC4GetProfileNameC gives the other of the profile's two names.
  EXPECT_STREQ(name, "TR7 Vivid Printer");  // device kind 2: the second name
  std::memset(name, 0, sizeof name);
  EXPECT_EQ(WC4GetProfileNameC(ctx, name, 0), 0x50524F46u);
  EXPECT_STREQ(name, "TR7 Photo Printer");

  JobParams params = Job();
  Write(FourInkDatabase(params));
  WC4Context* plain = Open(params);
  EXPECT_EQ(WC4GetSearchDataC(plain, search, 0), 0x47415452u);
  const BYTE expected[8] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(0, std::memcmp(search, expected, 4));
  std::memcpy(halves, search + 4, 4);
  EXPECT_EQ(halves[0], 0x5566);
  EXPECT_EQ(halves[1], 0x7788);
  char exact[24];
  // The buffer is filled with '#' and only 24 bytes are compared. The name is written as a full
  // 24-byte field padded with zeros, and nothing is written past it.
  std::memset(exact, '#', sizeof exact);
  EXPECT_EQ(WC4GetProfileName(plain, exact, 0), 0x47415452u);
  EXPECT_EQ(0, std::memcmp(exact, "Second profile name\0\0\0\0\0", 24));
}

}  // namespace
}  // namespace cmatch_testing
