// Image jobs: the TrImg_ exports bind the image-job store by name and
// forward job and page operations to it, always on the one current job.
//
// The binding and its current job are process-wide and unprotected: the fax
// driver calls them from one thread.
#include "faxlink_internal.h"

#include <platform/debug.h>
#include <platform/error.h>
#include <platform/file.h>
#include <platform/module.h>

#include <cstring>
#include <new>
#include <string>

namespace faxlink {
namespace {

enum StoreFunction {
  kCreateJob,
  kDeleteJob,
  kOpenJob,
  kCloseJob,
  kWriteJobInfo,
  kReadJobInfo,
  kOpenPage,
  kClosePage,
  kWritePage,
  kReadPage,
  kWritePageInfo,
  kReadPageInfo,
  kStoreFunctionCount
};

// All twelve must exist for the store to count as loaded.
constexpr const char* kStoreFunctionNames[kStoreFunctionCount] = {
    "CreateIMJob", "DeleteIMJob", "OpenIMJob",   "CloseIMJob",  "WriteIMJobInfo",  "ReadIMJobInfo",
    "OpenIMPage",  "CloseIMPage", "WriteIMPage", "ReadIMPage",  "WriteIMPageInfo", "ReadIMPageInfo"};

// The store's functions leave their arguments for the caller to remove; on
// this platform that is the ordinary C call.
using CreateJobFunction = DWORD (*)(LPCSTR name);
using DeleteJobFunction = DWORD (*)(LPCSTR name);
using OpenJobFunction = HIMJOB (*)(LPCSTR name, DWORD mode);
using CloseJobFunction = DWORD (*)(HIMJOB job);
using PageFunction = DWORD (*)(HIMJOB job, DWORD page);
using WritePageFunction = DWORD (*)(HIMJOB job, DWORD page, LPCVOID data, DWORD length_bytes,
                                    LPDWORD written_bytes);

struct ImageStoreBinding {
  HMODULE store = nullptr;  // null when the store is not loaded
  HIMJOB current_job = nullptr;
  FARPROC functions[kStoreFunctionCount] = {};
};

ImageStoreBinding* g_binding = nullptr;

constexpr const char* kStoreFile = "imgstore.dll";
constexpr const char* kJobExtension = ".MLJ";
constexpr int kTemporaryNameAttempts = 16;

// A function of the loaded store, or null while it is not loaded.
template <typename Function>
Function Bound(StoreFunction which) {
  if (!g_binding || !g_binding->store) return nullptr;
  return reinterpret_cast<Function>(g_binding->functions[which]);
}

HIMJOB CurrentJob() { return g_binding ? g_binding->current_job : nullptr; }

std::string StorePath() {
  char directory[MAX_PATH];
  UINT length = GetSystemDirectoryA(directory, sizeof directory);
  if (length == 0 || length >= sizeof directory) return kStoreFile;
  std::string path(directory, length);
  if (path.back() != '\\') path += '\\';
  return path + kStoreFile;
}

bool BindAll(ImageStoreBinding& binding) {
  for (int i = 0; i < kStoreFunctionCount; ++i) {
    binding.functions[i] = GetProcAddress(binding.store, kStoreFunctionNames[i]);
    if (!binding.functions[i]) return false;
  }
  return true;
}

void Release(ImageStoreBinding* binding) {
  if (!binding) return;
  if (binding->store) ignore_failure(FreeLibrary(binding->store));
  delete binding;
}

// The temporary file's name with ".MLJ" for the part from the last dot of
// its file name on.
std::string JobNameFrom(const std::string& temporary) {
  size_t file = temporary.find_last_of('\\');
  size_t dot = temporary.find_last_of('.');
  if (dot == std::string::npos || (file != std::string::npos && dot < file)) return temporary + kJobExtension;
  return temporary.substr(0, dot) + kJobExtension;
}

// Makes a unique temporary file, deletes it again and takes its name for a
// job. A job file of that name may be left from an earlier job, so such a
// name is passed over.
DWORD MakeTemporaryJobName(LPSTR name) {
  OutputDebugStringA("TrImg_CreateIMJob() create temp file\n");
  char directory[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof directory, directory);
  if (length == 0 || length >= sizeof directory) return FAXLINK_NO_TEMP_NAME;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    char temporary[MAX_PATH];
    if (GetTempFileNameA(directory, "FAX", 0, temporary) == 0) return FAXLINK_NO_TEMP_NAME;
    ignore_failure(DeleteFileA(temporary));
    std::string job = JobNameFrom(temporary);
    if (job.size() > MAX_PATH) return FAXLINK_NO_TEMP_NAME;
    if (GetFileAttributesA(job.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    std::memcpy(name, job.c_str(), job.size() + 1);
    return 0;
  }
  return FAXLINK_NO_TEMP_NAME;
}

}  // namespace

void ReleaseImageStore() {
  Release(g_binding);
  g_binding = nullptr;
}

}  // namespace faxlink

using namespace faxlink;

extern "C" DWORD WINAPI TrImg_Load32() {
  auto* binding = new (std::nothrow) ImageStoreBinding{};
  if (!binding) return 0;
  binding->store = LoadLibraryA(StorePath().c_str());
  if (binding->store && !BindAll(*binding)) {
    ignore_failure(FreeLibrary(binding->store));
    binding->store = nullptr;
  }
  // The new binding replaces an earlier one, whose store reference goes.
  Release(g_binding);
  g_binding = binding;
  return binding->store ? 1 : 0;
}

extern "C" void WINAPI TrImg_Unload32() { ReleaseImageStore(); }

extern "C" DWORD WINAPI TrImg_CreateIMJob32(LPSTR name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  if (name[0] == '\0') {
    DWORD result = MakeTemporaryJobName(name);
    if (result != 0) return result;
  }
  auto create = Bound<CreateJobFunction>(kCreateJob);
  return create ? create(name) : FAXLINK_STORE_NOT_LOADED;
}

extern "C" DWORD WINAPI TrImg_DeleteIMJob32(LPCSTR name) {
  auto remove = Bound<DeleteJobFunction>(kDeleteJob);
  return remove ? remove(name) : FAXLINK_STORE_NOT_LOADED;
}

extern "C" HIMJOB WINAPI TrImg_OpenIMJob32(LPCSTR name, DWORD, DWORD, LPDWORD status, DWORD mode) {
  if (status) *status = FAXLINK_STORE_NOT_LOADED;
  auto open = Bound<OpenJobFunction>(kOpenJob);
  if (!open) return nullptr;
  HIMJOB job = open(name, mode);
  g_binding->current_job = job;
  if (job && status) *status = 0;
  return job;
}

extern "C" DWORD WINAPI TrImg_CloseIMJob32(HIMJOB) {
  auto close = Bound<CloseJobFunction>(kCloseJob);
  DWORD result = close ? close(CurrentJob()) : FAXLINK_STORE_NOT_LOADED;
  if (g_binding) g_binding->current_job = nullptr;
  return result;
}

extern "C" DWORD WINAPI TrImg_OpenIMPage32(HIMJOB, DWORD page) {
  auto open = Bound<PageFunction>(kOpenPage);
  return open ? open(CurrentJob(), page) : FAXLINK_STORE_NOT_LOADED;
}

extern "C" DWORD WINAPI TrImg_CloseIMPage32(HIMJOB, DWORD page) {
  auto close = Bound<PageFunction>(kClosePage);
  return close ? close(CurrentJob(), page) : FAXLINK_STORE_NOT_LOADED;
}

extern "C" DWORD WINAPI TrImg_WriteIMPage32(HIMJOB, DWORD page, LPCVOID data, DWORD length_bytes,
                                            LPDWORD written_bytes) {
  auto write = Bound<WritePageFunction>(kWritePage);
  return write ? write(CurrentJob(), page, data, length_bytes, written_bytes) : FAXLINK_STORE_NOT_LOADED;
}
