// The twelve functions of the store. Job handles are checked against the
// jobs this process has open, so a closed or made-up handle is refused
// instead of followed.
#include "job_file.h"

#include <platform/error.h>

#include <map>
#include <mutex>

namespace imgstore {
namespace {

// The jobs this process has open. Jobs still open when the store is
// unloaded are closed with it.
struct OpenJobs {
  // Exported functions may be called from several threads, so every find, insert and erase on the
  // map below takes this lock.
  std::mutex mutex;
  // The key is the raw pointer that doubles as the handle, so a handle is checked by searching
  // rather than dereferencing it. The map's unique_ptr owns each job.
  std::map<JobFile*, std::unique_ptr<JobFile>> jobs;
};

// A function-local static is built on first use and destroyed with the module's statics, which
// closes any jobs still in the map.
OpenJobs& TheOpenJobs() {
  static OpenJobs open_jobs;
  return open_jobs;
}

// A handle the map doesn't hold gives nullptr, whether it is null, already closed or an address
// never handed out. No cast result is ever dereferenced.
JobFile* Lookup(HIMJOB job) {
  OpenJobs& open = TheOpenJobs();
  std::lock_guard lock(open.mutex);
  auto it = open.jobs.find(reinterpret_cast<JobFile*>(job));
  return it == open.jobs.end() ? nullptr : it->first;
}

// Takes ownership of the job and hands its own address back as the handle, so Lookup and
// Unregister find it by the same pointer.
HIMJOB Register(std::unique_ptr<JobFile> job) {
  OpenJobs& open = TheOpenJobs();
  std::lock_guard lock(open.mutex);
  JobFile* file = job.get();
  open.jobs.emplace(file, std::move(job));
  return reinterpret_cast<HIMJOB>(file);
}

// The job is moved out before erase so it outlives its map entry. An unknown handle returns
// nullptr, which CloseIMJob turns into ERROR_INVALID_HANDLE.
std::unique_ptr<JobFile> Unregister(HIMJOB job) {
  OpenJobs& open = TheOpenJobs();
  std::lock_guard lock(open.mutex);
  auto it = open.jobs.find(reinterpret_cast<JobFile*>(job));
  if (it == open.jobs.end()) return nullptr;
  std::unique_ptr<JobFile> file = std::move(it->second);
  open.jobs.erase(it);
  return file;
}

}  // namespace
}  // namespace imgstore

using namespace imgstore;

extern "C" DWORD CreateIMJob(LPCSTR name) { return JobFile::Create(name); }

extern "C" DWORD DeleteIMJob(LPCSTR name) { return JobFile::Delete(name); }

// Failure is reported as a null handle with the code in the thread's last error. Success also sets
// ERROR_SUCCESS, so a caller reading GetLastError never sees an older code.
extern "C" HIMJOB OpenIMJob(LPCSTR name, DWORD mode) {
  std::unique_ptr<JobFile> job;
  DWORD result = JobFile::Open(name, mode, job);
  if (result != ERROR_SUCCESS) {
    SetLastError(result);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return Register(std::move(job));
}

// The job returned by Unregister is a temporary, destroyed at the end of this statement, and that
// closes the job.
extern "C" DWORD CloseIMJob(HIMJOB job) { return Unregister(job) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

extern "C" DWORD WriteIMJobInfo(HIMJOB job, const IMJOBINFO* info) {
  JobFile* file = Lookup(job);
  if (!file) return ERROR_INVALID_HANDLE;
  // The handle is checked before the record pointer, so a bad handle with a null record reports
  // ERROR_INVALID_HANDLE.
  return info ? file->WriteInfo(*info) : ERROR_INVALID_PARAMETER;
}

extern "C" DWORD ReadIMJobInfo(HIMJOB job, IMJOBINFO* info) {
  JobFile* file = Lookup(job);
  if (!file) return ERROR_INVALID_HANDLE;
  if (!info) return ERROR_INVALID_PARAMETER;
  file->ReadInfo(*info);
  return ERROR_SUCCESS;
}

extern "C" DWORD OpenIMPage(HIMJOB job, DWORD page) {
  JobFile* file = Lookup(job);
  return file ? file->OpenPage(page) : ERROR_INVALID_HANDLE;
}

extern "C" DWORD CloseIMPage(HIMJOB job, DWORD page) {
  JobFile* file = Lookup(job);
  return file ? file->ClosePage(page) : ERROR_INVALID_HANDLE;
}

// The count is optional. It is set to 0 when the handle is bad, and otherwise to whatever
// WritePage reports, even on failure.
extern "C" DWORD WriteIMPage(HIMJOB job, DWORD page, LPCVOID data, DWORD length_bytes, LPDWORD written_bytes) {
  DWORD written = 0;
  JobFile* file = Lookup(job);
  DWORD result = file ? file->WritePage(page, data, length_bytes, written) : ERROR_INVALID_HANDLE;
  if (written_bytes) *written_bytes = written;
  return result;
}

// Mirrors WriteIMPage: read_bytes is optional and is written even when the call fails.
extern "C" DWORD ReadIMPage(HIMJOB job, DWORD page, LPVOID buffer, DWORD size, LPDWORD read_bytes) {
  DWORD read = 0;
  JobFile* file = Lookup(job);
  DWORD result = file ? file->ReadPage(page, buffer, size, read) : ERROR_INVALID_HANDLE;
  if (read_bytes) *read_bytes = read;
  return result;
}

extern "C" DWORD WriteIMPageInfo(HIMJOB job, DWORD page, const IMPAGEINFO* info) {
  JobFile* file = Lookup(job);
  if (!file) return ERROR_INVALID_HANDLE;
  return info ? file->SetPageInfo(page, *info) : ERROR_INVALID_PARAMETER;
}

extern "C" DWORD ReadIMPageInfo(HIMJOB job, DWORD page, IMPAGEINFO* info) {
  JobFile* file = Lookup(job);
  if (!file) return ERROR_INVALID_HANDLE;
  return info ? file->GetPageInfo(page, *info) : ERROR_INVALID_PARAMETER;
}
