// An image store for tests that records every call, one line each, and
// answers a distinct value per function, so that a test sees exactly what
// faxlink forwarded. Built a second time without "ReadIMPage" as a store
// that is not complete. RecordedStoreCalls() answers the lines so far.
//
// OpenIMJob answers the job 0x1000, or null for a name containing "NONE".
// CreateIMJob records whether a file of the name existed at the call.
#include <platform/win32.h>

#include <cstdio>
#include <string>

namespace {

std::string g_calls;

template <typename... T>
void Record(const char* function, const char* format, T... arguments) {
  char line[512];
  std::snprintf(line, sizeof line, format, arguments...);
  g_calls += std::string(function) + " " + line + "\n";
}

void* const kJob = reinterpret_cast<void*>(uintptr_t{0x1000});

// Pointers as plain hexadecimal, null as 0.
unsigned long long Hex(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

}  // namespace

extern "C" {
TRSM_API const char* RecordedStoreCalls() { return g_calls.c_str(); }

TRSM_API DWORD CreateIMJob(LPCSTR name) {
  bool existed = GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
  Record("CreateIMJob", "%s existed=%d", name, existed ? 1 : 0);
  return 1001;
}
TRSM_API DWORD DeleteIMJob(LPCSTR name) {
  Record("DeleteIMJob", "%s", name);
  return 1002;
}
TRSM_API void* OpenIMJob(LPCSTR name, DWORD mode) {
  Record("OpenIMJob", "%s %u", name, mode);
  return std::string(name).find("NONE") == std::string::npos ? kJob : nullptr;
}
TRSM_API DWORD CloseIMJob(void* job) {
  Record("CloseIMJob", "%llx", Hex(job));
  return 1003;
}
TRSM_API DWORD OpenIMPage(void* job, DWORD page) {
  Record("OpenIMPage", "%llx %u", Hex(job), page);
  return 1004;
}
TRSM_API DWORD CloseIMPage(void* job, DWORD page) {
  Record("CloseIMPage", "%llx %u", Hex(job), page);
  return 1005;
}
TRSM_API DWORD WriteIMPage(void* job, DWORD page, const void* data, DWORD length, DWORD* written) {
  Record("WriteIMPage", "%llx %u %llx %u %llx", Hex(job), page, Hex(data), length, Hex(written));
  if (written) *written = length;
  return 1006;
}
TRSM_API DWORD WriteIMJobInfo(void*, const void*) { return 0; }
TRSM_API DWORD ReadIMJobInfo(void*, void*) { return 0; }
#ifndef RECORDING_STORE_INCOMPLETE
TRSM_API DWORD ReadIMPage(void*, DWORD, void*, DWORD, DWORD*) { return 0; }
#endif
TRSM_API DWORD WriteIMPageInfo(void*, DWORD, const void*) { return 0; }
TRSM_API DWORD ReadIMPageInfo(void*, DWORD, void*) { return 0; }
}
