// The line calls: which segments HT2Binary accepts, the margins it clears,
// what it hands to the component's method, the layout cache, and the same
// for HT2BinaryComponent.
#include "../htone_internal.h"
#include "htone_database.h"

#include <htone/htone.h>

#include <gtest/gtest.h>

#include <vector>

namespace trsm::htone {
namespace {

using testing::Component;
using testing::TestDatabase;

// Fixture that opens one handle per test in its constructor and closes it in its destructor. Each
// test then sets the handle up itself, through HT2Init or SetUpHandle, before it makes any line
// calls. machine_ is a member, so it is built before the constructor body runs and the test
// machine exists when HT2Open is called.
class LineCallsTest : public ::testing::Test {
 protected:
  LineCallsTest() { EXPECT_EQ(HT2Open(&handle_), HT2_SUCCESS); }
  ~LineCallsTest() override { HT2Close(handle_); }

  // Narrows the test's int arguments to the SHORT and WORD parameters of HT2Binary and always
  // passes 0 for the argument between extra and line. extra and line default to 0, so most calls
  // name only the segment.
  LONG Binary(const uint8_t* in, uint8_t* out, DWORD layout, int component, int count, int skip_left,
              int skip_right, int x, int extra = 0, int line = 0) {
    return HT2Binary(in, out, layout, SHORT(component), SHORT(count), SHORT(skip_left), SHORT(skip_right),
                     SHORT(x), SHORT(extra), 0, WORD(line), handle_);
  }

  trsm::testing::ScopedMachine machine_;
  HT2HANDLE handle_ = nullptr;
};

TEST_F(LineCallsTest, SegmentMustFitTheLineWidth) {
  JobParams params = TestDatabase(machine_).Write();  // 64 pixels per line
  // The result packs 256 times the output depth with the component count: 1 bit and 4 components
  // give 260.
  ASSERT_EQ(HT2Init(&params, handle_), 256 + 4);
  std::vector<uint8_t> in(64, 0);
  std::vector<uint8_t> out(8, 0);
  // With x 20 and count 40, the extra pixels may take the segment to exactly 64 (20 + 40 + 4) but
  // not to 65. The next two calls show the same bound with count alone.
  EXPECT_EQ(Binary(in.data(), out.data(), HT2_LAYOUT_PLANE, 0, 40, 0, 0, 20, 4), HT2_SUCCESS);
  EXPECT_EQ(Binary(in.data(), out.data(), HT2_LAYOUT_PLANE, 0, 40, 0, 0, 20, 5), HT2_ERR_INVALID);
  EXPECT_EQ(Binary(in.data(), out.data(), HT2_LAYOUT_PLANE, 0, 64, 0, 0, 0, 0), HT2_SUCCESS);
  EXPECT_EQ(Binary(in.data(), out.data(), HT2_LAYOUT_PLANE, 0, 65, 0, 0, 0, 0), HT2_ERR_INVALID);

  // Segments that would reach outside the line by a negative number.
  EXPECT_EQ(Binary(in.data(), out.data(), HT2_LAYOUT_PLANE, 0, 10, 0, 0, -2), HT2_ERR_INVALID);
  EXPECT_EQ(Binary(in.data(), out.data(), HT2_LAYOUT_PLANE, 0, -1, 0, 0, 0), HT2_ERR_INVALID);
  // The sum 10 + 64 - 20 = 54 fits the line, yet a negative extra is still refused, so each value
  // is checked on its own and not just the total.
  EXPECT_EQ(Binary(in.data(), out.data(), HT2_LAYOUT_PLANE, 0, 64, 0, 0, 10, -20), HT2_ERR_INVALID);
  EXPECT_EQ(Binary(in.data(), out.data(), HT2_LAYOUT_PLANE, 0, 10, -1, 0, 0), HT2_ERR_INVALID);
  // Margins of 6 and 5 add to 11, more than the count of 10. Margins that exactly fill the segment
  // are accepted in the margins test.
  EXPECT_EQ(Binary(in.data(), out.data(), HT2_LAYOUT_PLANE, 0, 10, 6, 5, 0), HT2_ERR_INVALID);
}

TEST_F(LineCallsTest, RefusesWhatCannotBeHalftoned) {
  uint8_t in[8] = {}, out[2] = {};
  // A null handle is refused before anything else is looked at.
  EXPECT_EQ(HT2Binary(in, out, HT2_LAYOUT_CMYK, 0, 1, 0, 0, 0, 0, 0, 0, nullptr), HT2_ERR_INVALID);
  EXPECT_EQ(Binary(in, out, HT2_LAYOUT_CMYK, 0, 1, 0, 0, 0), HT2_ERR_INVALID);  // not set up
  // The second component has no output bits, which switches it off.
  JobParams params = TestDatabase(machine_).Components({{}, {.bits = 0}}).Write();
  ASSERT_EQ(HT2Init(&params, handle_), 256 + 1);
  EXPECT_EQ(Binary(in, out, HT2_LAYOUT_CMYK, 1, 1, 0, 0, 0), HT2_ERR_INVALID);  // switched off
  EXPECT_EQ(Binary(in, out, HT2_LAYOUT_CMYK, 8, 1, 0, 0, 0), HT2_ERR_INVALID);  // no such component
  EXPECT_EQ(Binary(nullptr, out, HT2_LAYOUT_CMYK, 0, 1, 0, 0, 0), HT2_ERR_INVALID);
  // The same call that failed before set-up now succeeds, so each earlier refusal comes from the
  // one thing its call changed.
  EXPECT_EQ(Binary(in, out, HT2_LAYOUT_CMYK, 0, 1, 0, 0, 0), HT2_SUCCESS);
}

TEST_F(LineCallsTest, LayoutIsCachedByItsFullCodeAndMatchedOnItsLowHalf) {
  JobParams params = TestDatabase(machine_).Write();
  ASSERT_EQ(HT2Init(&params, handle_), 256 + 4);
  EXPECT_EQ(handle_->cached_layout, kNoCachedLayout);
  uint8_t in[8] = {}, out[2] = {};
  // The cache keeps the full code 0x1000F while the layout is chosen from its low 16 bits, 15.
  // Layout 15 has four bytes per pixel with cyan at offset 3.
  EXPECT_EQ(Binary(in, out, 0x1000F, 0, 2, 0, 0, 0), HT2_SUCCESS);  // layout 15: cyan in byte 3
  EXPECT_EQ(handle_->cached_layout, 0x1000F);
  EXPECT_EQ(handle_->bytes_per_pixel, 4);
  EXPECT_EQ(handle_->offsets[0], 3);
  // An unknown layout is refused and leaves the cache alone.
  EXPECT_EQ(Binary(in, out, 14, 0, 2, 0, 0, 0), HT2_ERR_INVALID);
  EXPECT_EQ(handle_->cached_layout, 0x1000F);
  // Layout 11 holds black only: cyan has no byte to read.
  EXPECT_EQ(Binary(in, out, HT2_LAYOUT_BLACK8, 0, 2, 0, 0, 0), HT2_ERR_INVALID);
  EXPECT_EQ(Binary(in, out, HT2_LAYOUT_BLACK8, 3, 2, 0, 0, 0), HT2_SUCCESS);
  // A new set-up forgets the layout.
  ASSERT_EQ(HT2Init(&params, handle_), 256 + 4);
  EXPECT_EQ(handle_->cached_layout, kNoCachedLayout);
}

TEST_F(LineCallsTest, MarginsAreClearedInsideSharedBytes) {
  // Full ink on the linear curve gives a dot at every halftoned pixel.
  JobParams params = TestDatabase(machine_).Components({{.bits = 1}, {.bits = 2, .levels = 4}}).Write();
  ASSERT_EQ(HT2Init(&params, handle_), 2 * 256 + 2);
  const std::vector<uint8_t> full(64, 255), none(64, 0);

  // 1 bit: segment columns 1..6 of byte 0, margins at 1 and 6.
  uint8_t out1[2] = {0x81, 0x00};
  // Columns 1..6 at 1 bit lie in byte 0, most significant bit first, so column 0 is 0x80 and
  // column 7 is 0x01. Full ink dots columns 2..5 (0x20|0x10|0x08|0x04 = 0x3C); the margin columns
  // are cleared and the columns outside the segment keep their bits.
  ASSERT_EQ(Binary(full.data(), out1, HT2_LAYOUT_PLANE, 0, 6, 1, 1, 1), HT2_SUCCESS);
  EXPECT_EQ(out1[0], 0x81 | 0x3C);  // columns 2..5 dotted, 1 and 6 cleared, 0 and 7 kept
  uint8_t keep1[2] = {0xFF, 0xFF};
  // With no ink every segment column ends 0, so 0x7E is cleared out of 0xFF. Byte 1 lies outside
  // the segment and stays as it was.
  ASSERT_EQ(Binary(none.data(), keep1, HT2_LAYOUT_PLANE, 0, 6, 1, 1, 1, 0, 1), HT2_SUCCESS);
  EXPECT_EQ(keep1[0], 0x81);
  EXPECT_EQ(keep1[1], 0xFF);

  // 2 bits: columns 3..6 across bytes 0 and 1, margins of one column each.
  uint8_t out2[3] = {0xFF, 0xFF, 0xFF};
  // At 2 bits four columns share a byte, so column 3 is the low two bits of byte 0 and columns
  // 4..7 fill byte 1 from the top: 11 11 00 11 = 0xF3.
  ASSERT_EQ(Binary(full.data(), out2, HT2_LAYOUT_PLANE, 1, 4, 1, 1, 3), HT2_SUCCESS);
  EXPECT_EQ(out2[0], 0xFC);  // column 3 cleared
  EXPECT_EQ(out2[1], 0xF3);  // columns 4, 5 full ink (11), column 6 cleared
  EXPECT_EQ(out2[2], 0xFF);

  // Margins that take the whole segment: everything cleared, nothing dotted.
  uint8_t out3[2] = {0xFF, 0xFF};
  // Margins of 2 and 3 fill the 5-column segment at columns 2..6, so bits 0x3E are cleared from
  // 0xFF, giving 0xC1, and no column is dotted.
  ASSERT_EQ(Binary(full.data(), out3, HT2_LAYOUT_PLANE, 0, 5, 2, 3, 2, 0, 2), HT2_SUCCESS);
  EXPECT_EQ(out3[0], 0xC1);
  EXPECT_EQ(out3[1], 0xFF);
}

// ---- What reaches the method ----

struct BinaryCall {
  const uint8_t* in;
  uint8_t* out;
  int32_t count, first_column, line, step;
  void** work;
};
// Global so the plain functions in the method table can write to it; SetUpWith clears it before
// each set-up.
std::vector<BinaryCall> calls;

// Gives the component's work slot a block of its own, so RecordingRelease has something to free.
int RecordingInit(const HtComponentSetup*, void** work) {
  *work = AllocateLockedBlock(8);
  return HT2_SUCCESS;
}
int RecordingBinary(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line,
                    int32_t step, void** work) {
  calls.push_back({in, out, count, first_column, line, step, work});
  // A line argument of 99 answers HT2_ERR_NOMEM, so a test can see that the method's own result is
  // passed back unchanged.
  return line == 99 ? HT2_ERR_NOMEM : HT2_SUCCESS;
}
int RecordingRelease(void** work) {
  FreeLockedBlock(*work);
  *work = nullptr;
  return HT2_SUCCESS;
}

// Only the third and fourth entries hold a method. Both use RecordingInit and RecordingRelease,
// but only the third has a binary operation, so HT2Binary refuses a component that reaches the
// fourth, as the first recording test shows with method code 3.
const HtMethodTable kRecordingMethods = {
    {
        {},
        {},
        {kLineMethod, RecordingInit, RecordingBinary, RecordingRelease, nullptr, nullptr, nullptr},
        {kLineMethod, RecordingInit, nullptr, RecordingRelease, nullptr, nullptr, nullptr},
        {},
        {},
        {},
    },
    kMethodCount,
};

class RecordingTest : public LineCallsTest {
 protected:
  // Sets the handle up through SetUpHandle with the recording table instead of HT2Init, in the
  // given state. kStateInit serves HT2Binary; HT2BinaryComponent refuses a kStateInit handle, as
  // the last test shows.
  void SetUpWith(uint32_t state, std::vector<Component> components = {{}, {}, {}, {}}) {
    calls.clear();
    JobParams params = TestDatabase(machine_).Components(components).Write();
    ASSERT_GT(SetUpHandle(&params, handle_, state, kRecordingMethods), 0);
  }
};

TEST_F(RecordingTest, BinaryHandsTheSegmentWithoutItsMarginsToTheMethod) {
  SetUpWith(kStateInit, {{}, {}, {.method_code = 3}, {}});
  uint8_t in[64 * 6] = {}, out[8] = {};
  // Magenta, component 1, is byte 2 of the six-byte reversed layout. A count of 20 less margins of
  // 3 and 2 leaves 15 pixels, and the first column is x 10 plus the left margin 3. The input
  // pointer moves by the left margin only (3 pixels of 6 bytes), while the output pointer is
  // handed over as given.
  ASSERT_EQ(Binary(in, out, HT2_LAYOUT_SIX_INKS_REVERSED, 1, 20, 3, 2, 10, 0, 7), HT2_SUCCESS);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].in, in + 2 + 6 * 3);  // magenta in byte 2, after three skipped pixels
  EXPECT_EQ(calls[0].out, out);
  EXPECT_EQ(calls[0].count, 15);
  EXPECT_EQ(calls[0].first_column, 13);
  EXPECT_EQ(calls[0].line, 7);
  EXPECT_EQ(calls[0].step, 6);
  // Each component's method gets that component's work slot in the handle.
  EXPECT_EQ(calls[0].work, &handle_->work[1]);
  // The method's own result comes back; a method without a binary operation is refused.
  EXPECT_EQ(Binary(in, out, HT2_LAYOUT_PLANE, 0, 1, 0, 0, 0, 0, 99), HT2_ERR_NOMEM);
  EXPECT_EQ(Binary(in, out, HT2_LAYOUT_PLANE, 2, 1, 0, 0, 0), HT2_ERR_INVALID);
}

TEST_F(RecordingTest, ComponentCallHalftonesEveryComponentOnItsOwnLine) {
  SetUpWith(kStatePerPlane, {{}, {.bits = 0}, {}, {}});
  uint8_t in[4][256] = {}, out[4][16] = {};
  const BYTE* in_lines[8] = {in[0], in[1], in[2], in[3]};
  BYTE* out_lines[8] = {out[0], out[1], out[2], out[3]};
  // Component 2 runs over [5, 9) and component 3 over [60, 64). Component 1 is switched off, so
  // the second recorded call is component 2 and the third is component 3.
  LONG starts[8] = {0, 0, 5, 60};
  LONG ends[8] = {64, 0, 9, 64};
  ASSERT_EQ(HT2BinaryComponent(in_lines, out_lines, HT2_LAYOUT_CMYK, ends, starts, 3, handle_), HT2_SUCCESS);
  ASSERT_EQ(calls.size(), 3u);  // component 1 is switched off
  // Here the input pointer moves by the whole start (offset 2, then 5 pixels of 4 bytes), and
  // first_column is the start itself.
  EXPECT_EQ(calls[1].in, in[2] + 2 + 4 * 5);
  EXPECT_EQ(calls[1].out, out[2]);
  EXPECT_EQ(calls[1].count, 4);
  EXPECT_EQ(calls[1].first_column, 5);
  EXPECT_EQ(calls[2].in, in[3] + 3 + 4 * 60);
  EXPECT_EQ(calls[2].step, 4);

  struct Case {
    const char* what;
    int component;
    LONG start, end;
    bool null_in;
  } cases[] = {
      {"end past the line", 2, 0, 65, false},
      {"start after end", 2, 10, 9, false},
      {"negative start", 2, -3, 9, false},
      {"no input line", 3, 0, 8, true},
  };
  // Each case spoils one component's range or line while the others keep a valid [0, 8); that one
  // bad component is enough to refuse the whole call.
  for (const Case& c : cases) {
    LONG s[8] = {0, 0, 0, 0}, e[8] = {8, 0, 8, 8};
    s[c.component] = c.start;
    e[c.component] = c.end;
    const BYTE* lines[8] = {in[0], in[1], in[2], c.null_in ? nullptr : in[3]};
    EXPECT_EQ(HT2BinaryComponent(lines, out_lines, HT2_LAYOUT_CMYK, e, s, 4, handle_), HT2_ERR_INVALID) << c.what;
  }
  EXPECT_EQ(HT2BinaryComponent(nullptr, out_lines, HT2_LAYOUT_CMYK, ends, starts, 3, handle_), HT2_ERR_INVALID);
  // The black-only layout has no byte for the colour components being halftoned.
  EXPECT_EQ(HT2BinaryComponent(in_lines, out_lines, HT2_LAYOUT_BLACK8, ends, starts, 3, handle_), HT2_ERR_INVALID);
  EXPECT_EQ(HT2BinaryComponent(in_lines, out_lines, 99, ends, starts, 3, handle_), HT2_ERR_INVALID);
}

TEST_F(RecordingTest, ComponentCallNeedsTheComponentSetUp) {
  SetUpWith(kStateInit);
  uint8_t in[8] = {}, out[8] = {};
  const BYTE* in_lines[8] = {in, in, in, in};
  BYTE* out_lines[8] = {out, out, out, out};
  LONG starts[8] = {}, ends[8] = {1, 1, 1, 1};
  // A handle set up for plane calls is refused, and so is a null handle; neither reaches the
  // method, so no call is recorded.
  EXPECT_EQ(HT2BinaryComponent(in_lines, out_lines, HT2_LAYOUT_PLANE, ends, starts, 0, handle_), HT2_ERR_INVALID);
  EXPECT_EQ(HT2BinaryComponent(in_lines, out_lines, HT2_LAYOUT_PLANE, ends, starts, 0, nullptr), HT2_ERR_INVALID);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace trsm::htone
