// A fax job whose file fails at each step of adding a page: a failed write,
// a short write, a failed flush or open. Whatever the step, the job still
// opens, the pages committed before read back whole, and a page the store
// reports is whole; a page is only reported stored when it is.
#include <imgstore/imgstore.h>

#include <platform/win32.h>
#include <platform_testing/fault_injection.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using trsm::platform::FaultKind;
using trsm::platform::FaultPlan;
using trsm::platform::FaultSeam;
using trsm::testing::ScopedFaults;
using trsm::testing::ScopedMachine;

constexpr const char* kJob = "C:\\WINDOWS\\TEMP\\FAULT.MLJ";
const std::string kFirstPage(300, 'A');
const std::string kSecondPage = std::string(200, 'B') + std::string(100, 'C');

// "<error n>" when a step fails.
std::string ReadPage(HIMJOB job, DWORD page) {
  if (DWORD result = OpenIMPage(job, page)) return "<error " + std::to_string(result) + ">";
  std::string data;
  char piece[64];
  for (DWORD read = 0;; data.append(piece, read)) {
    if (DWORD result = ReadIMPage(job, page, piece, sizeof piece, &read)) return "<error " + std::to_string(result) + ">";
    if (read == 0) break;
  }
  CloseIMPage(job, page);
  return data;
}

// Adds page 2 in two writes; answers whether every step said it worked.
bool AddSecondPage() {
  HIMJOB job = OpenIMJob(kJob, IMJOB_MODE_WRITE);
  if (!job) return false;
  bool ok = OpenIMPage(job, 2) == ERROR_SUCCESS;
  for (size_t at = 0; ok && at < kSecondPage.size(); at += 150) {
    DWORD written = 0;
    ok = WriteIMPage(job, 2, kSecondPage.data() + at, 150, &written) == ERROR_SUCCESS && written == 150;
  }
  IMPAGEINFO info{0, 24, 100, 200, 200, 1};
  ok = ok && WriteIMPageInfo(job, 2, &info) == ERROR_SUCCESS;
  ok = ok && CloseIMPage(job, 2) == ERROR_SUCCESS;
  ok = CloseIMJob(job) == ERROR_SUCCESS && ok;
  return ok;
}

void WriteFirstPage() {
  ASSERT_EQ(CreateIMJob(kJob), 0u);
  HIMJOB job = OpenIMJob(kJob, IMJOB_MODE_WRITE);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(OpenIMPage(job, 1), 0u);
  DWORD written = 0;
  ASSERT_EQ(WriteIMPage(job, 1, kFirstPage.data(), DWORD(kFirstPage.size()), &written), 0u);
  IMPAGEINFO info{0, 24, 100, 200, 200, 1};
  ASSERT_EQ(WriteIMPageInfo(job, 1, &info), 0u);
  ASSERT_EQ(CloseIMPage(job, 1), 0u);
  ASSERT_EQ(CloseIMJob(job), 0u);
}

void ExpectReadable(bool reported_stored) {
  HIMJOB job = OpenIMJob(kJob, IMJOB_MODE_READ);
  ASSERT_NE(job, nullptr) << "the job no longer opens";
  IMJOBINFO info{};
  ASSERT_EQ(ReadIMJobInfo(job, &info), 0u);
  EXPECT_EQ(ReadPage(job, 1), kFirstPage);
  if (info.page_count >= 2) {
    EXPECT_EQ(ReadPage(job, 2), kSecondPage);
  }
  if (reported_stored) {
    EXPECT_EQ(info.page_count, 2u) << "a page reported stored is missing";
  }
  EXPECT_LE(info.page_count, 2u);
  CloseIMJob(job);
}

TEST(ImageStoreFaults, AddingAPageFailingAtAnyFileStepLeavesTheJobReadable) {
  struct Case {
    const char* name;
    FaultKind kind;
    DWORD error;
    uint64_t bytes;
  } cases[] = {
      {"disk full", FaultKind::kFail, ERROR_DISK_FULL, 0},
      {"write cut short", FaultKind::kShort, 0, 7},
      {"device gone", FaultKind::kDropAfter, ERROR_DISK_FULL, 0},
  };
  for (const Case& c : cases) {
    bool fired = true;
    for (uint64_t call = 1; fired; ++call) {
      // A device that goes away is stepped by bytes written, 23 at a time.
      const bool by_bytes = c.kind == FaultKind::kDropAfter;
      const uint64_t bytes = by_bytes ? (call - 1) * 23 : c.bytes;
      SCOPED_TRACE(std::string(c.name) + (by_bytes ? " after byte " + std::to_string(bytes)
                                                   : " at file call " + std::to_string(call)));
      ScopedMachine machine;
      ScopedFaults faults;
      WriteFirstPage();
      trsm::testing::InjectFault({FaultSeam::kFile, c.kind, call, c.error, bytes});
      bool stored = AddSecondPage();
      fired = trsm::testing::FaultFired(FaultSeam::kFile);
      trsm::testing::ClearFaults();
      if (!fired) {
        EXPECT_TRUE(stored);
      }
      ExpectReadable(stored);
      ASSERT_LT(call, 100u) << "adding the page never completes";
    }
  }
}

}  // namespace
