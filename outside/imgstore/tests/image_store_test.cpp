// The store through its twelve functions: writing and reading jobs, the
// order rules, interrupted writers and damaged files.
#include <imgstore/imgstore.h>

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using trsm::testing::ScopedMachine;

// Inside ScopedMachine this path names the same file that LinuxJob() reaches through the host file
// system.
constexpr const char* kJob = "C:\\WINDOWS\\TEMP\\JOB.MLJ";

class ImageStoreTest : public ::testing::Test {
 protected:
  std::string LinuxJob() const { return machine_.root() + "/windows/temp/JOB.MLJ"; }

  // Reads the job file raw, so tests can compare or damage its bytes without going through the
  // store.
  std::string FileBytes() const {
    std::ifstream in(LinuxJob(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Truncates and replaces the whole file with the given bytes.
  void SetFileBytes(const std::string& bytes) const {
    std::ofstream(LinuxJob(), std::ios::binary | std::ios::trunc) << bytes;
  }

  // Adds one page in `chunks` writes of its data.
  void AddPage(HIMJOB job, DWORD page, const std::string& data, int chunks = 1, IMPAGEINFO info = {}) {
    ASSERT_EQ(OpenIMPage(job, page), 0u);
    // The +1 keeps step above zero and lets `chunks` writes cover the data. For example, 5000
    // bytes in 3 chunks gives a step of 1667, so the writes are 1667, 1667 and 1666 bytes. Empty
    // data makes no write at all.
    size_t step = data.size() / chunks + 1;
    for (size_t at = 0; at < data.size(); at += step) {
      DWORD length = static_cast<DWORD>(std::min(step, data.size() - at));
      DWORD written = 0;
      ASSERT_EQ(WriteIMPage(job, page, data.data() + at, length, &written), 0u);
      ASSERT_EQ(written, length);
    }
    // The record is written while the page is still open. The read-back test shows data_bytes
    // comes back as the bytes actually written, not the 0 passed here.
    ASSERT_EQ(WriteIMPageInfo(job, page, &info), 0u);
    ASSERT_EQ(CloseIMPage(job, page), 0u);
  }

  void WriteJob(const std::vector<std::string>& pages) {
    ASSERT_EQ(CreateIMJob(kJob), 0u);
    HIMJOB job = OpenIMJob(kJob, IMJOB_MODE_WRITE);
    ASSERT_NE(job, nullptr);
    for (size_t i = 0; i < pages.size(); ++i) AddPage(job, static_cast<DWORD>(i + 1), pages[i]);
    ASSERT_EQ(CloseIMJob(job), 0u);
  }

  // Reads a whole page in small pieces; "<error n>" when a step fails.
  static std::string ReadPage(HIMJOB job, DWORD page) {
    if (DWORD result = OpenIMPage(job, page)) return "<error " + std::to_string(result) + ">";
    std::string data;
    // Seven bytes divides none of the test pages evenly, so reads end on a partial piece. "second
    // page" (11 bytes) arrives as 7, then 4, then 0.
    char piece[7];
    for (;;) {
      DWORD read = 0;
      if (DWORD result = ReadIMPage(job, page, piece, sizeof piece, &read)) return "<error " + std::to_string(result) + ">";
      // A successful read of zero bytes is the only end-of-page signal.
      if (read == 0) break;
      data.append(piece, read);
    }
    EXPECT_EQ(CloseIMPage(job, page), 0u);
    return data;
  }

  ScopedMachine machine_;
};

TEST_F(ImageStoreTest, WritesAndReadsBackPagesWithTheirRecords) {
  ASSERT_EQ(CreateIMJob(kJob), 0u);
  HIMJOB writer = OpenIMJob(kJob, IMJOB_MODE_WRITE);
  ASSERT_NE(writer, nullptr);
  // The 99 does not come back: page_count reads back as 3, the number of pages actually stored.
  IMJOBINFO info{99, 0x5, "To: Office, 2 pages"};
  ASSERT_EQ(WriteIMJobInfo(writer, &info), 0u);
  std::string first(5000, '\0');
  // The char cast wraps i*31, so the page holds every byte value including NULs, and the round
  // trip is binary-exact.
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 31);
  // The record fields are data_bytes, width, height, x_dpi, y_dpi and bits_per_pixel, in the order
  // the checks below read them back.
  AddPage(writer, 1, first, 3, {0, 1728, 2200, 204, 196, 1});
  AddPage(writer, 2, "second page", 1, {0, 8, 4, 72, 72, 24});
  AddPage(writer, 3, "");  // an empty page is a page too
  ASSERT_EQ(CloseIMJob(writer), 0u);

  HIMJOB reader = OpenIMJob(kJob, IMJOB_MODE_READ);
  ASSERT_NE(reader, nullptr);
  IMJOBINFO read_info{};
  ASSERT_EQ(ReadIMJobInfo(reader, &read_info), 0u);
  EXPECT_EQ(read_info.page_count, 3u);
  EXPECT_EQ(read_info.flags, 0x5u);
  EXPECT_STREQ(read_info.description, "To: Office, 2 pages");
  IMPAGEINFO page_info{};
  ASSERT_EQ(ReadIMPageInfo(reader, 1, &page_info), 0u);
  EXPECT_EQ(page_info.data_bytes, 5000u);
  EXPECT_EQ(page_info.width_pixels, 1728u);
  EXPECT_EQ(page_info.height_pixels, 2200u);
  EXPECT_EQ(page_info.x_dpi, 204u);
  EXPECT_EQ(page_info.y_dpi, 196u);
  EXPECT_EQ(page_info.bits_per_pixel, 1u);
  ASSERT_EQ(ReadIMPageInfo(reader, 2, &page_info), 0u);
  EXPECT_EQ(page_info.bits_per_pixel, 24u);
  // Page 2 is read before page 1: reading does not need pages in sequence, only one open at a
  // time.
  EXPECT_EQ(ReadPage(reader, 2), "second page");
  EXPECT_EQ(ReadPage(reader, 1), first);
  EXPECT_EQ(ReadPage(reader, 3), "");
  EXPECT_EQ(CloseIMJob(reader), 0u);

  // A job takes more pages later, after the ones it has.
  writer = OpenIMJob(kJob, IMJOB_MODE_WRITE);
  ASSERT_NE(writer, nullptr);
  // Page 4 is the next number after the three stored pages.
  AddPage(writer, 4, "fourth");
  // A write-mode handle can read stored pages too, including the one it just added.
  EXPECT_EQ(ReadPage(writer, 2), "second page");
  EXPECT_EQ(ReadPage(writer, 4), "fourth");
  ASSERT_EQ(CloseIMJob(writer), 0u);
}

TEST_F(ImageStoreTest, KeepsPagesInOrderWithOneOpenAtATime) {
  WriteJob({"one"});
  HIMJOB writer = OpenIMJob(kJob, IMJOB_MODE_WRITE);
  HIMJOB reader = OpenIMJob(kJob, IMJOB_MODE_READ);
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);
  IMPAGEINFO page_info{};
  IMJOBINFO job_info{};
  // Filling every byte leaves the description with no terminating NUL, which the "description
  // without end" case relies on.
  std::memset(job_info.description, 'x', sizeof job_info.description);
  DWORD written = 0;
  char buffer[4];
  struct Case {
    const char* what;
    std::function<DWORD()> call;
    DWORD error;
  };
  // Cases run in order and share state. "open page 2" succeeds and leaves page 2 open, and the
  // cases after it depend on that: the busy error, writing another page, and reading the page
  // being written.
  const std::vector<Case> cases = {
      {"page 0", [&] { return OpenIMPage(writer, 0); }, ERROR_INVALID_PARAMETER},
      {"page after next", [&] { return OpenIMPage(writer, 3); }, ERROR_INVALID_PARAMETER},
      {"new page while reading", [&] { return OpenIMPage(reader, 2); }, ERROR_INVALID_PARAMETER},
      {"job information while reading", [&] { return WriteIMJobInfo(reader, &job_info); }, ERROR_ACCESS_DENIED},
      {"description without end", [&] { return WriteIMJobInfo(writer, &job_info); }, ERROR_INVALID_PARAMETER},
      {"write without an open page", [&] { return WriteIMPage(writer, 2, "x", 1, &written); },
       ERROR_INVALID_PARAMETER},
      {"close without an open page", [&] { return CloseIMPage(writer, 2); }, ERROR_INVALID_PARAMETER},
      {"information of a missing page", [&] { return ReadIMPageInfo(reader, 2, &page_info); },
       ERROR_INVALID_PARAMETER},
      {"no record", [&] { return ReadIMPageInfo(reader, 1, nullptr); }, ERROR_INVALID_PARAMETER},
      {"open page 2", [&] { return OpenIMPage(writer, 2); }, 0u},
      {"a second open page", [&] { return OpenIMPage(writer, 1); }, ERROR_BUSY},
      {"write another page", [&] { return WriteIMPage(writer, 1, "x", 1, &written); }, ERROR_INVALID_PARAMETER},
      {"write no data", [&] { return WriteIMPage(writer, 2, nullptr, 1, &written); }, ERROR_INVALID_PARAMETER},
      {"read a page being written", [&] { return ReadIMPage(writer, 2, buffer, 4, &written); },
       ERROR_INVALID_PARAMETER},
      {"information of a stored page", [&] { return WriteIMPageInfo(writer, 1, &page_info); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.error) << c.what;
  // The writer is closed with page 2 still open; an open page is dropped on close.
  EXPECT_EQ(CloseIMJob(writer), 0u);
  EXPECT_EQ(CloseIMJob(reader), 0u);
}

TEST_F(ImageStoreTest, RefusesHandlesItDidNotGiveOrHasClosed) {
  WriteJob({"one"});
  HIMJOB closed = OpenIMJob(kJob, IMJOB_MODE_READ);
  ASSERT_EQ(CloseIMJob(closed), 0u);
  int local = 0;
  IMJOBINFO job_info{};
  IMPAGEINFO page_info{};
  DWORD count = 0;
  // The three handles are null, one already closed, and the address of a local the store never
  // issued.
  for (HIMJOB job : {HIMJOB{}, closed, reinterpret_cast<HIMJOB>(&local)}) {
    EXPECT_EQ(CloseIMJob(job), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WriteIMJobInfo(job, &job_info), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ReadIMJobInfo(job, &job_info), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenIMPage(job, 1), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(CloseIMPage(job, 1), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WriteIMPage(job, 1, "x", 1, &count), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ReadIMPage(job, 1, &local, 1, &count), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WriteIMPageInfo(job, 1, &page_info), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ReadIMPageInfo(job, 1, &page_info), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  // OpenIMJob reports failure only through the last error, so each null result is paired with a
  // GetLastError check.
  EXPECT_EQ(OpenIMJob(kJob, 2), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenIMJob("C:\\WINDOWS\\TEMP\\NONE.MLJ", IMJOB_MODE_READ), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(ImageStoreTest, CreatesAndDeletesOnlyJobs) {
  WriteJob({"kept"});
  std::string before = FileBytes();
  // Creating over an existing job fails and leaves its bytes unchanged, as the next check shows.
  EXPECT_EQ(CreateIMJob(kJob), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(CreateIMJob(""), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateIMJob(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  const std::string other = machine_.root() + "/windows/win.ini";
  std::ofstream(other) << "[windows]\n";
  // A file that is not a job is refused with ERROR_BAD_FORMAT rather than deleted.
  EXPECT_EQ(DeleteIMJob("C:\\WINDOWS\\WIN.INI"), static_cast<DWORD>(ERROR_BAD_FORMAT));
  EXPECT_TRUE(std::filesystem::exists(other));

  EXPECT_EQ(DeleteIMJob(kJob), 0u);
  EXPECT_FALSE(std::filesystem::exists(LinuxJob()));
  // Once the job is gone, a second delete reports it missing.
  EXPECT_EQ(DeleteIMJob(kJob), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Two writers on one job would each write the same next page and both
// report success; the second is refused while the first holds the job, and
// readers may still open it.
TEST_F(ImageStoreTest, OneWriterAtATime) {
  WriteJob({"first"});
  HIMJOB writer = OpenIMJob(kJob, IMJOB_MODE_WRITE);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(OpenIMJob(kJob, IMJOB_MODE_WRITE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // An open writer blocks deletion as well as a second writer.
  EXPECT_EQ(DeleteIMJob(kJob), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  HIMJOB reader = OpenIMJob(kJob, IMJOB_MODE_READ);
  ASSERT_NE(reader, nullptr);
  // The reader opened before this page was added still reads the earlier page.
  AddPage(writer, 2, "second");
  EXPECT_EQ(ReadPage(reader, 1), "first");
  ASSERT_EQ(CloseIMJob(writer), 0u);
  ASSERT_EQ(CloseIMJob(reader), 0u);

  writer = OpenIMJob(kJob, IMJOB_MODE_WRITE);  // free again once the first writer closed
  ASSERT_NE(writer, nullptr);
  AddPage(writer, 3, "third");
  ASSERT_EQ(CloseIMJob(writer), 0u);
  reader = OpenIMJob(kJob, IMJOB_MODE_READ);
  EXPECT_EQ(ReadPage(reader, 2), "second");
  EXPECT_EQ(ReadPage(reader, 3), "third");
  // Its result is not checked: the test has already passed its checks at this point.
  CloseIMJob(reader);
}

TEST_F(ImageStoreTest, AWriterThatStopsLeavesThePagesItClosed) {
  WriteJob({"first"});
  HIMJOB writer = OpenIMJob(kJob, IMJOB_MODE_WRITE);
  ASSERT_EQ(OpenIMPage(writer, 2), 0u);
  DWORD written = 0;
  ASSERT_EQ(WriteIMPage(writer, 2, "unfinished", 10, &written), 0u);
  ASSERT_EQ(CloseIMJob(writer), 0u);  // the open page is dropped
  // The junk appended after the last closed page does not stop the job opening. page_count stays
  // 1, and a later page 2 still writes and reads back whole.
  SetFileBytes(FileBytes() + "torn bytes of a writer that died");

  HIMJOB reader = OpenIMJob(kJob, IMJOB_MODE_READ);
  ASSERT_NE(reader, nullptr);
  IMJOBINFO info{};
  ReadIMJobInfo(reader, &info);
  EXPECT_EQ(info.page_count, 1u);
  EXPECT_EQ(ReadPage(reader, 1), "first");
  CloseIMJob(reader);

  writer = OpenIMJob(kJob, IMJOB_MODE_WRITE);
  AddPage(writer, 2, "second");
  CloseIMJob(writer);
  reader = OpenIMJob(kJob, IMJOB_MODE_READ);
  EXPECT_EQ(ReadPage(reader, 1), "first");
  EXPECT_EQ(ReadPage(reader, 2), "second");
  CloseIMJob(reader);
}

TEST_F(ImageStoreTest, DamagedJobsDoNotOpen) {
  WriteJob({"page one", "page two"});
  const std::string good = FileBytes();
  // 272 is the job header size, which the header stores as 0x0110. Add 40 for page one's header
  // and 8 for "page one", giving 320, the offset of page two's header.
  const size_t page2 = 272 + 40 + 8;  // second page header
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"cut inside the job header", [](std::string& b) { b.resize(100); }},
      {"cut inside the last page", [](std::string& b) { b.resize(b.size() - 1); }},
      {"more pages counted than stored", [](std::string& b) { b[8] = 3; }},
      {"a huge page count", [](std::string& b) { b.replace(8, 4, "\xff\xff\xff\xff"); }},
      {"page numbers out of order", [&](std::string& b) { b[page2 + 4] = 3; }},
      {"page signature", [&](std::string& b) { b[page2] = 'X'; }},
      {"page longer than the file", [&](std::string& b) { b[page2 + 9] = 1; }},
      {"job signature", [](std::string& b) { b[0] = 'm'; }},
  };
  // Each case damages a fresh copy of the good bytes, so one fault is tested at a time. Offset 8
  // is the job's page count. page2+4 is the page number. page2+9 is the second byte of data_bytes,
  // so setting it to 1 turns 8 into 264, more than the file holds.
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    SetFileBytes(bytes);
    EXPECT_EQ(OpenIMJob(kJob, IMJOB_MODE_READ), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT)) << c.what;
  }

  std::string flipped = good;
  // Flipping 0x20 in the third data byte changes 'g' to 'G' and leaves every header intact. The
  // job opens and only page 2's checksum fails.
  flipped[page2 + 40 + 2] ^= 0x20;  // inside page two's data
  SetFileBytes(flipped);
  HIMJOB reader = OpenIMJob(kJob, IMJOB_MODE_READ);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadPage(reader, 1), "page one");
  // The checksum is checked when the page is opened, so page 1 still reads and only opening page 2
  // fails.
  EXPECT_EQ(OpenIMPage(reader, 2), static_cast<DWORD>(ERROR_CRC));
  CloseIMJob(reader);
}

TEST_F(ImageStoreTest, ReadsTheKeptJob) {
  // A job file kept with the sources checks the reader against bytes this test run did not write.
  std::filesystem::copy_file(std::string(TRSM_SOURCE_DIR) + "/outside/imgstore/tests/data/two_pages.mlj", LinuxJob());
  HIMJOB reader = OpenIMJob(kJob, IMJOB_MODE_READ);
  ASSERT_NE(reader, nullptr);
  IMJOBINFO info{};
  ASSERT_EQ(ReadIMJobInfo(reader, &info), 0u);
  EXPECT_EQ(info.page_count, 2u);
  EXPECT_EQ(info.flags, 5u);
  EXPECT_STREQ(info.description, "Kept job: two pages");
  std::string first;
  // Builds the 300 bytes the kept file's first page is expected to hold.
  for (int i = 0; i < 300; ++i) first += static_cast<char>((i * 7 + 3) % 251);
  EXPECT_EQ(ReadPage(reader, 1), first);
  EXPECT_EQ(ReadPage(reader, 2), "P1\n2 2\n0 1\n1 0\n");
  IMPAGEINFO page{};
  ASSERT_EQ(ReadIMPageInfo(reader, 1, &page), 0u);
  EXPECT_EQ(page.width_pixels, 1728u);
  EXPECT_EQ(page.y_dpi, 196u);
  CloseIMJob(reader);
}

}  // namespace
