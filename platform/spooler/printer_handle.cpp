// Printer handles and the jobs table: OpenPrinterA, ClosePrinter, GetJobA
// and SetJobA over the printers' registry keys.
#include <platform/error.h>
#include <platform/spooler.h>

#include "core/kernel_object.h"
#include "core/last_error.h"
#include "spooler/printer_registry.h"

#include <cstring>
#include <vector>

namespace trsm::platform {
namespace {

// An open printer. It names the printer's key as it was when opened, so a
// job is looked up in the queue of the printer the caller opened.
class PrinterObject final : public KernelObject {
 public:
  // Holds a copy of the record taken at open time; later registry changes to name, driver or job
  // count do not reach it, but jobs are still read live under its key.
  explicit PrinterObject(PrinterRecord printer) : printer_(std::move(printer)) {}
  const PrinterRecord& printer() const { return printer_; }

 private:
  PrinterRecord printer_;
};

// Null when the handle is not an open printer, which each entry point turns into
// ERROR_INVALID_HANDLE.
std::shared_ptr<PrinterObject> PrinterOf(HANDLE handle) { return LookupHandleAs<PrinterObject>(handle); }

// The record plus four strings, each with its NUL (the +4). Example: "Office PX-03" (12),
// "Quarterly report" (16), "RAW" (3) and "Ulvar PX-03 Printer" (19) give sizeof(JOB_INFO_2A) + 54.
size_t JobBytes(const PrinterRecord& printer, const JobRecord& job) {
  return sizeof(JOB_INFO_2A) + printer.name.size() + job.document.size() + job.datatype.size() +
         printer.driver.size() + 4;
}

// Writes into a buffer already checked to hold JobBytes(printer, job).
void PackJob(const PrinterRecord& printer, const JobRecord& job, BYTE* buffer) {
  // Zero-initialised, so fields not filled below, such as pUserName, come out null or zero.
  JOB_INFO_2A record{};
  // Strings follow the record in the order JobBytes counts them.
  size_t tail = sizeof record;
  auto text = [&](const std::string& value) {
    LPSTR at = reinterpret_cast<LPSTR>(buffer + tail);
    std::memcpy(at, value.c_str(), value.size() + 1);
    tail += value.size() + 1;
    return at;
  };
  record.JobId = job.id;
  record.pPrinterName = text(printer.name);
  record.pDocument = text(job.document);
  record.pDatatype = text(job.datatype);
  record.pDriverName = text(printer.driver);
  record.Status = job.status;
  record.TotalPages = job.total_pages;
  record.Size = job.size;
  record.PagesPrinted = job.pages_printed;
  // The caller's buffer need not be aligned for the copy itself.
  std::memcpy(buffer, &record, sizeof record);
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

// The printer is found by its "Name" value, not its subkey name.
extern "C" BOOL WINAPI OpenPrinterA(LPSTR printer_name, LPHANDLE printer, LPPRINTER_DEFAULTSA) {
  if (!printer_name || !printer) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  *printer = nullptr;
  // *printer was nulled above, so a failed lookup leaves the caller holding no handle.
  auto found = FindPrinter(printer_name);
  if (!found) return FailWith(ERROR_INVALID_PRINTER_NAME, FALSE);
  *printer = InsertHandle(std::make_shared<PrinterObject>(std::move(*found)));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

extern "C" BOOL WINAPI ClosePrinter(HANDLE printer) {
  // A handle that is already closed is no longer found, so a second close fails instead of
  // removing anything.
  if (!PrinterOf(printer)) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  RemoveHandle(printer);
  return TRUE;
}

extern "C" BOOL WINAPI GetJobA(HANDLE printer, DWORD job_id, DWORD level, LPBYTE buffer, DWORD size,
                               LPDWORD needed) {
  auto object = PrinterOf(printer);
  if (!object) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  // The handle is checked before `needed`, so a bad handle reports ERROR_INVALID_HANDLE even when
  // `needed` is null.
  if (!needed) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  *needed = 0;
  if (level != 2) return FailWith(ERROR_INVALID_LEVEL, FALSE);
  auto job = ReadJob(object->printer().key, job_id);
  // A job that is not queued reports ERROR_INVALID_PARAMETER.
  if (!job) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  size_t bytes = JobBytes(object->printer(), *job);
  *needed = static_cast<DWORD>(bytes);
  // On this failure the caller's buffer is left untouched and *needed holds the full size for the
  // next call.
  if (!buffer || size < bytes) return FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
  PackJob(object->printer(), *job, buffer);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

extern "C" BOOL WINAPI SetJobA(HANDLE printer, DWORD job_id, DWORD level, LPBYTE, DWORD command) {
  auto object = PrinterOf(printer);
  if (!object) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  // Only level 0 is taken; the level data pointer is never read.
  if (level != 0) return FailWith(ERROR_INVALID_LEVEL, FALSE);
  // Cancel and delete both remove the job's key, so they act the same.
  if (command != JOB_CONTROL_CANCEL && command != JOB_CONTROL_DELETE) return FailWith(ERROR_NOT_SUPPORTED, FALSE);
  LONG result = DeleteJob(object->printer().key, job_id);
  // A job that is not queued, including id 0, reports ERROR_INVALID_PARAMETER, the same error
  // GetJobA gives.
  if (result == ERROR_FILE_NOT_FOUND) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  if (result != ERROR_SUCCESS) return FailWith(static_cast<DWORD>(result), FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
