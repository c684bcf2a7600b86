// The store's own functions, looked up by name like faxlink does.
#include "job_readback.h"

#include <imgstore/imgstore.h>

#include <platform/win32.h>

namespace faxdrv16 {
namespace {

// Each pointer takes its type from the imgstore.h declaration, so every call is checked against
// the declared parameters.
struct StoreFunctions {
  decltype(&OpenIMJob) open_job;
  decltype(&CloseIMJob) close_job;
  decltype(&ReadIMJobInfo) read_job_info;
  decltype(&OpenIMPage) open_page;
  decltype(&ReadIMPage) read_page;
  decltype(&CloseIMPage) close_page;
};

// Answers null when the export is missing; ReadBackJob checks all six before using any of them.
template <typename Function>
Function Find(HMODULE store, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(store, name));
}

// Appends the page in reads of up to 4096 bytes until a read returns zero bytes. The page is
// closed both on success and on a read error. An empty result means success.
std::string ReadPage(const StoreFunctions& store, HIMJOB job, DWORD page, std::string& data) {
  if (DWORD result = store.open_page(job, page)) return "page " + std::to_string(page) + " does not open (" +
                                                        std::to_string(result) + ")";
  char chunk[4096];
  for (;;) {
    DWORD read = 0;
    if (DWORD result = store.read_page(job, page, chunk, sizeof chunk, &read)) {
      store.close_page(job, page);
      return "page " + std::to_string(page) + " does not read (" + std::to_string(result) + ")";
    }
    if (read == 0) break;
    data.append(chunk, read);
  }
  store.close_page(job, page);
  return {};
}

// pages takes the stored count even when it does not match. For example, a 3-page job against 2
// images reports "holds 3 pages, not 2" with pages 3. Pages are compared in order, and the first
// problem stops the loop.
Readback Compare(const StoreFunctions& store, HIMJOB job, const std::vector<std::string>& images) {
  Readback outcome;
  IMJOBINFO info{};
  if (DWORD result = store.read_job_info(job, &info)) {
    outcome.problem = "no job information (" + std::to_string(result) + ")";
    return outcome;
  }
  outcome.pages = info.page_count;
  if (info.page_count != images.size()) {
    outcome.problem = "the job holds " + std::to_string(info.page_count) + " pages, not " +
                      std::to_string(images.size());
    return outcome;
  }
  for (DWORD page = 1; page <= info.page_count; ++page) {
    std::string data;
    outcome.problem = ReadPage(store, job, page, data);
    if (outcome.problem.empty() && data != images[page - 1])
      outcome.problem = "page " + std::to_string(page) + " differs from its image";
    if (!outcome.problem.empty()) break;
  }
  return outcome;
}

}  // namespace

// Every failure answers a problem with pages 0 or the stored count. An opened job is closed
// whatever Compare found, and the library is freed on every path once it is loaded.
Readback ReadBackJob(const std::string& job_name, const std::vector<std::string>& images) {
  HMODULE module = LoadLibraryA("imgstore.dll");
  if (!module) return {"imgstore.dll does not load", 0};
  StoreFunctions store{Find<decltype(&OpenIMJob)>(module, "OpenIMJob"),
                       Find<decltype(&CloseIMJob)>(module, "CloseIMJob"),
                       Find<decltype(&ReadIMJobInfo)>(module, "ReadIMJobInfo"),
                       Find<decltype(&OpenIMPage)>(module, "OpenIMPage"),
                       Find<decltype(&ReadIMPage)>(module, "ReadIMPage"),
                       Find<decltype(&CloseIMPage)>(module, "CloseIMPage")};
  Readback outcome;
  if (!store.open_job || !store.close_job || !store.read_job_info || !store.open_page || !store.read_page ||
      !store.close_page) {
    outcome.problem = "imgstore.dll lacks a reading function";
  } else if (HIMJOB job = store.open_job(job_name.c_str(), IMJOB_MODE_READ); !job) {
    outcome.problem = "the job does not open (" + std::to_string(GetLastError()) + ")";
  } else {
    outcome = Compare(store, job, images);
    store.close_job(job);
  }
  FreeLibrary(module);
  return outcome;
}

}  // namespace faxdrv16
