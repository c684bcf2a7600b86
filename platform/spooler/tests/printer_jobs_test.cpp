// Printer handles and the jobs table: OpenPrinterA by name, GetJobA level 2
// with its buffer-size protocol, SetJobA cancel, and job counts in
// EnumPrintersA, all over registry keys written as a tool would write them.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using trsm::testing::ScopedMachine;

// Ends in a backslash, so a printer's key name can be appended directly.
const std::string kPrinters = "System\\CurrentControlSet\\Control\\Print\\Printers\\";

void SetText(HKEY key, const char* name, const std::string& text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
}

void SetNumber(HKEY key, const char* name, DWORD number) {
  // The DWORD's own bytes are stored, which ReadNumber reads back low byte first.
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

HKEY Create(const std::string& path) {
  HKEY key = nullptr;
  // EXPECT_EQ lets the test go on, in which case the helper returns a null key and later writes
  // fail.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

void AddPrinter(const std::string& key_name, const std::string& name, const std::string& port) {
  HKEY key = Create(kPrinters + key_name);
  SetText(key, "Name", name);
  SetText(key, "Port", port);
  SetText(key, "Printer Driver", "Ulvar PX-03 Printer");
  RegCloseKey(key);
}

// A null document leaves the Document value out, to test its default; Datatype is never written,
// so every job reads as "RAW".
void AddJob(const std::string& printer_key, const std::string& id, const char* document, DWORD status, DWORD size) {
  HKEY key = Create(kPrinters + printer_key + "\\Jobs\\" + id);
  if (document) SetText(key, "Document", document);
  SetNumber(key, "Status", status);
  SetNumber(key, "Size", size);
  SetNumber(key, "TotalPages", 3);
  SetNumber(key, "PagesPrinted", 1);
  RegCloseKey(key);
}

std::vector<DWORD> JobCounts() {
  DWORD needed = 0, count = 0;
  // The first call only learns the size; its failure for a too-small buffer is expected and not
  // checked.
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  std::vector<DWORD> counts;
  // On failure an empty list comes back, which fails the comparison in the caller.
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return counts;
  // Records lie at the start of the buffer in subkey order, so the counts come out in that order.
  for (DWORD i = 0; i < count; ++i) counts.push_back(reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data())[i].cJobs);
  return counts;
}

TEST(SpoolerJobs, OpensPrintersByNameAndClosesEachHandleOnce) {
  ScopedMachine machine;
  AddPrinter("Office", "Office PX-03", "LPT1:");

  HANDLE printer = nullptr;
  // The lower-case spelling still opens the printer because names compare without case.
  char name[] = "office px-03";  // names compare without case
  ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
  EXPECT_TRUE(ClosePrinter(printer));
  // The second close of the same handle must fail and set ERROR_INVALID_HANDLE.
  EXPECT_FALSE(ClosePrinter(printer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  char other[] = "Office";  // the key name is not the printer's name
  EXPECT_FALSE(OpenPrinterA(other, &printer, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // A failed open leaves the handle null even though it held a closed handle before.
  EXPECT_EQ(printer, nullptr);
}

TEST(SpoolerJobs, GetJobAtLevelTwoWithItsBufferSizeProtocol) {
  ScopedMachine machine;
  AddPrinter("Office", "Office PX-03", "LPT1:");
  // Job 17 has status flags, a size, a document and page counts, so each JOB_INFO_2A field can be
  // checked; job 18 has no document.
  AddJob("Office", "17", "Quarterly report", JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING, 123456);
  AddJob("Office", "18", nullptr, 0, 0);

  HANDLE printer = nullptr;
  char name[] = "Office PX-03";
  ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));

  DWORD needed = 0;
  // A null buffer with size 0 only learns the needed size.
  EXPECT_FALSE(GetJobA(printer, 17, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_GT(needed, sizeof(JOB_INFO_2A));
  // One byte short of the needed size must still fail and leave every byte of the buffer at 0xEE.
  std::vector<BYTE> small(needed - 1, 0xEE);
  EXPECT_FALSE(GetJobA(printer, 17, 2, small.data(), needed - 1, &needed));
  EXPECT_EQ(small, std::vector<BYTE>(needed - 1, 0xEE));

  // Aligned so the JOB_INFO_2A read through the cast is aligned.
  alignas(8) BYTE buffer[1024];  // what the analysis reads a job into
  ASSERT_TRUE(GetJobA(printer, 17, 2, buffer, sizeof buffer, &needed));
  const auto* job = reinterpret_cast<const JOB_INFO_2A*>(buffer);
  EXPECT_EQ(job->JobId, 17u);
  EXPECT_EQ(job->Size, 123456u);
  EXPECT_TRUE(job->Status & JOB_STATUS_SPOOLING);
  EXPECT_EQ(job->TotalPages, 3u);
  EXPECT_EQ(job->PagesPrinted, 1u);
  EXPECT_STREQ(job->pPrinterName, "Office PX-03");
  EXPECT_STREQ(job->pDocument, "Quarterly report");
  EXPECT_STREQ(job->pDatatype, "RAW");
  EXPECT_STREQ(job->pDriverName, "Ulvar PX-03 Printer");
  EXPECT_EQ(job->pUserName, nullptr);
  // Each string must start inside the buffer and end with its NUL inside the first `needed` bytes.
  for (const char* text : {job->pPrinterName, job->pDocument, job->pDatatype, job->pDriverName})
    EXPECT_TRUE(text >= reinterpret_cast<const char*>(buffer) &&
                text + std::strlen(text) < reinterpret_cast<const char*>(buffer) + needed);

  ASSERT_TRUE(GetJobA(printer, 18, 2, buffer, sizeof buffer, &needed));
  // `job` still points into the same buffer, which now holds job 18.
  EXPECT_STREQ(job->pDocument, "");

  struct Refusal {
    DWORD job_id, level, error;
  };
  // Job 19 is not queued, 0 is never a job id, and level 1 is not supported.
  for (const Refusal& r : {Refusal{19, 2, ERROR_INVALID_PARAMETER}, Refusal{0, 2, ERROR_INVALID_PARAMETER},
                           Refusal{17, 1, ERROR_INVALID_LEVEL}}) {
    EXPECT_FALSE(GetJobA(printer, r.job_id, r.level, buffer, sizeof buffer, &needed)) << r.job_id;
    EXPECT_EQ(GetLastError(), r.error) << r.job_id;
  }
  ClosePrinter(printer);
  // After ClosePrinter the handle is no longer a printer handle.
  EXPECT_FALSE(GetJobA(printer, 17, 2, buffer, sizeof buffer, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(SpoolerJobs, CancelTakesTheJobOutOfItsPrintersQueue) {
  ScopedMachine machine;
  AddPrinter("A", "Office PX-03", "LPT1:");
  AddPrinter("B", "Upstairs PX-03", "TRUSBPRN01");
  AddJob("A", "5", "one", 0, 10);
  AddJob("A", "6", "two", 0, 20);
  AddJob("B", "5", "three", 0, 30);
  // "007" and "x" are not job ids, so they neither count as jobs nor can be read or cancelled.
  AddJob("B", "007", "not a job id", 0, 0);
  AddJob("B", "x", "not a job id", 0, 0);
  // Printer A has jobs 5 and 6; B counts only its job 5.
  EXPECT_EQ(JobCounts(), (std::vector<DWORD>{2, 1}));

  HANDLE printer = nullptr;
  char name[] = "Office PX-03";
  ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
  // Pause is not a supported command.
  EXPECT_FALSE(SetJobA(printer, 5, 0, nullptr, JOB_CONTROL_PAUSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // The level is checked before the command.
  EXPECT_FALSE(SetJobA(printer, 5, 1, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

  ASSERT_TRUE(SetJobA(printer, 5, 0, nullptr, JOB_CONTROL_CANCEL));
  // Job 5 of A is gone while B's job 5 stays, since each handle reaches only its own printer's
  // Jobs key.
  EXPECT_EQ(JobCounts(), (std::vector<DWORD>{1, 1}));  // the other printer's job 5 stays
  DWORD needed = 0;
  BYTE buffer[1024];
  EXPECT_FALSE(GetJobA(printer, 5, 2, buffer, sizeof buffer, &needed));
  // Cancelling a job that is no longer queued reports ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(SetJobA(printer, 5, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Delete removes a job just as cancel does.
  ASSERT_TRUE(SetJobA(printer, 6, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(JobCounts(), (std::vector<DWORD>{0, 1}));
  ClosePrinter(printer);
}

}  // namespace
