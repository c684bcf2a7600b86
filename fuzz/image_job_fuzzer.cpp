// Fuzz target for the fax image store's read path: any bytes stored as a
// job file are opened for reading (or refused), and every page's
// information and data read back through the store's exports. A job that
// opens is then opened for writing, gains a page and must read back with
// that page intact.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include "fuzz_machine.h"

#include <imgstore/imgstore.h>
#include <platform/win32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <string>

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr const char* kJob = "C:\\JOBS\\FUZZ.MLJ";
constexpr DWORD kMaxPagesRead = 64;

struct JobCloser {
  void operator()(HIMJOB job) const { CloseIMJob(job); }
};
using Job = std::unique_ptr<std::remove_pointer_t<HIMJOB>, JobCloser>;

// Reads every page; answers the job's page count.
DWORD ReadAll(HIMJOB job) {
  IMJOBINFO info{};
  Require(ReadIMJobInfo(job, &info) == ERROR_SUCCESS);
  Require(std::memchr(info.description, 0, sizeof info.description) != nullptr);
  for (DWORD page = 1; page <= info.page_count && page <= kMaxPagesRead; ++page) {
    IMPAGEINFO page_info{};
    if (ReadIMPageInfo(job, page, &page_info) != ERROR_SUCCESS) continue;
    if (OpenIMPage(job, page) != ERROR_SUCCESS) continue;
    uint8_t buffer[512];
    DWORD total = 0, read = 0;
    while (ReadIMPage(job, page, buffer, sizeof buffer, &read) == ERROR_SUCCESS && read) {
      Require(read <= sizeof buffer);
      total += read;
    }
    Require(total <= page_info.data_bytes);
    CloseIMPage(job, page);
  }
  return info.page_count;
}

void AppendPage(DWORD pages) {
  Job job(OpenIMJob(kJob, IMJOB_MODE_WRITE));
  if (!job) return;
  const char data[] = "appended page";
  DWORD written = 0;
  IMPAGEINFO info{0, 8, 2, 200, 200, 1};
  if (OpenIMPage(job.get(), pages + 1) != ERROR_SUCCESS) return;
  bool stored = WriteIMPage(job.get(), pages + 1, data, sizeof data, &written) == ERROR_SUCCESS &&
                written == sizeof data && WriteIMPageInfo(job.get(), pages + 1, &info) == ERROR_SUCCESS &&
                CloseIMPage(job.get(), pages + 1) == ERROR_SUCCESS;
  job.reset();
  if (!stored) return;

  // What the store committed must read back.
  Job again(OpenIMJob(kJob, IMJOB_MODE_READ));
  Require(again != nullptr);
  Require(OpenIMPage(again.get(), pages + 1) == ERROR_SUCCESS);
  char back[sizeof data] = {};
  DWORD read = 0;
  Require(ReadIMPage(again.get(), pages + 1, back, sizeof back, &read) == ERROR_SUCCESS);
  Require(read == sizeof data && std::memcmp(back, data, sizeof data) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static trsm::fuzz::ScratchMachine machine;
  machine.Store("jobs/FUZZ.MLJ", {data, size});
  DWORD pages = 0;
  {
    Job job(OpenIMJob(kJob, IMJOB_MODE_READ));
    if (!job) return 0;
    pages = ReadAll(job.get());
  }
  if (pages < kMaxPagesRead) AppendPage(pages);
  return 0;
}
