// Setting printers and jobs up: what the spooler then lists, set-ups that
// are refused, and the trsm-spool command line.
#include "spool_setup.h"

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace trsm::tools;
using trsm::testing::ScopedMachine;

// Tests that printers and jobs set up through the spool_setup functions read back the same way
// through the spooler's own calls (EnumPrintersA, OpenPrinterA, GetJobA), that bad set-ups are
// refused with the documented codes, and that the built trsm-spool program gives the documented
// exit statuses. Each test works inside its own ScopedMachine. Listed flattens a PRINTER_INFO_2A
// record into owned strings and numbers so whole lists compare with the defaulted ==.
struct Listed {
  std::string name, port, driver;
  DWORD attributes, jobs;
  bool operator==(const Listed&) const = default;
};

// The first call passes no buffer, only to learn the byte count in needed. Dividing by the record
// size rounds down and adding one record always gives at least needed bytes, and a vector of
// records keeps the buffer aligned for them. When the second call fails, an empty list comes back.
std::vector<Listed> SpoolerPrinters() {
  DWORD needed = 0, count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<PRINTER_INFO_2A> records(needed / sizeof(PRINTER_INFO_2A) + 1);
  std::vector<Listed> listed;
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<BYTE*>(records.data()),
                     static_cast<DWORD>(records.size() * sizeof(PRINTER_INFO_2A)), &needed, &count))
    return listed;
  // The string pointers point into records, which is freed on return, so each one is copied into a
  // std::string here.
  for (DWORD i = 0; i < count; ++i)
    listed.push_back({records[i].pPrinterName, records[i].pPortName, records[i].pDriverName, records[i].Attributes,
                      records[i].cJobs});
  return listed;
}

// The command goes through the shell, so quotes in arguments group words as on a terminal, and all
// output is thrown away. Returns the exit status, or -1 when the program did not exit normally,
// for example when killed by a signal.
int Tool(const std::string& arguments) {
  const std::string tool = TRSM_BUILT_PROGRAM("trsm-spool");
  int status = std::system((tool + " " + arguments + " > /dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SpoolSetup, PrintersAndJobsAsTheSpoolerListsThem) {
  ScopedMachine machine;
  ASSERT_EQ(AddPrinter({"Office", "LPT1:", "Ulvar PX-03 Printer", 0}), ERROR_SUCCESS);
  ASSERT_EQ(AddPrinter({"Upstairs", "TRUSBPRN01", "Ulvar PX-01", PRINTER_ATTRIBUTE_QUEUED}), ERROR_SUCCESS);
  JobSetup job;
  job.printer = "office";  // printers are named without case
  job.id = 12;
  job.document = "Letter";
  job.size = 4096;
  job.status = JOB_STATUS_SPOOLING;
  ASSERT_EQ(AddJob(job), ERROR_SUCCESS);
  // The same id a second time on the same printer is refused.
  EXPECT_EQ(AddJob(job), ERROR_ALREADY_EXISTS);

  // Office comes first and counts the one job; PRINTER_ATTRIBUTE_QUEUED reads back as 1.
  EXPECT_EQ(SpoolerPrinters(), (std::vector<Listed>{{"Office", "LPT1:", "Ulvar PX-03 Printer", 0, 1},
                                                     {"Upstairs", "TRUSBPRN01", "Ulvar PX-01", 1, 0}}));

  HANDLE printer = nullptr;
  // A writable array, since OpenPrinterA takes a non-const name.
  char name[] = "Office";
  ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
  // Aligned so the JOB_INFO_2A cast below is well aligned; the record and its strings must fit in
  // the 1024 bytes.
  alignas(8) BYTE buffer[1024];
  DWORD needed = 0;
  ASSERT_TRUE(GetJobA(printer, 12, 2, buffer, sizeof buffer, &needed));
  const auto* read = reinterpret_cast<const JOB_INFO_2A*>(buffer);
  EXPECT_EQ(read->Size, 4096u);
  EXPECT_EQ(read->Status, JOB_STATUS_SPOOLING);
  EXPECT_STREQ(read->pDocument, "Letter");
  ClosePrinter(printer);

  // Setting a printer up again changes it in place.
  ASSERT_EQ(AddPrinter({"OFFICE", "LPT2:", "Ulvar PX-04 Printer", 0}), ERROR_SUCCESS);
  // The name takes the new spelling, and the job count stays at 1, so re-adding keeps the queued
  // job.
  EXPECT_EQ(SpoolerPrinters().front(), (Listed{"OFFICE", "LPT2:", "Ulvar PX-04 Printer", 0, 1}));

  EXPECT_EQ(RemoveJob("Office", 12), ERROR_SUCCESS);
  EXPECT_EQ(RemoveJob("Office", 12), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RemovePrinter("Upstairs"), ERROR_SUCCESS);
  EXPECT_EQ(SpoolerPrinters().size(), 1u);
}

TEST(SpoolSetup, RefusedSetUps) {
  ScopedMachine machine;
  struct Case {
    const char* what;
    PrinterSetup printer;
  };
  const Case cases[] = {
      {"empty name", {"", "LPT1:", "Ulvar PX-01", 0}},
      {"backslash in the name", {"a\\b", "LPT1:", "Ulvar PX-01", 0}},
      {"no port", {"Office", "", "Ulvar PX-01", 0}},
      {"name of 256 characters", {std::string(256, 'n'), "LPT1:", "Ulvar PX-01", 0}},
  };
  // Each case is refused with the same code, and the message names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(AddPrinter(c.printer), ERROR_INVALID_NAME) << c.what;
  // No refused set-up left a printer behind.
  EXPECT_TRUE(SpoolerPrinters().empty());

  JobSetup job;
  job.printer = "Nowhere";
  job.id = 1;
  // Tried before any printer exists, so only the printer name can be at fault.
  EXPECT_EQ(AddJob(job), ERROR_INVALID_PRINTER_NAME);
  ASSERT_EQ(AddPrinter({"Office", "LPT1:", "Ulvar PX-01", 0}), ERROR_SUCCESS);
  job.printer = "Office";
  job.id = 0;
  // Id 0 is refused even though the printer now exists.
  EXPECT_EQ(AddJob(job), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RemovePrinter("Nowhere"), ERROR_FILE_NOT_FOUND);
}

TEST(SpoolSetup, CommandLineSetsUpTwoPrintersAndAJob) {
  ScopedMachine machine;
  EXPECT_EQ(Tool("add-printer 'Office PX-03' LPT1: 'Ulvar PX-03 Printer'"), 0);
  // 0x40 checks that hexadecimal numbers are read.
  EXPECT_EQ(Tool("add-printer Upstairs TRUSBPRN01 'Ulvar PX-01' --attributes 0x40"), 0);
  EXPECT_EQ(Tool("add-job 'Office PX-03' 7 --document Report --size 2048 --status 8 --pages 2"), 0);
  EXPECT_EQ(Tool("list"), 0);
  EXPECT_EQ(SpoolerPrinters(), (std::vector<Listed>{{"Office PX-03", "LPT1:", "Ulvar PX-03 Printer", 0, 1},
                                                     {"Upstairs", "TRUSBPRN01", "Ulvar PX-01", 0x40, 0}}));

  struct Case {
    const char* arguments;
    int status;
  };
  // Status 2 is a bad command line (no command, too few words, an id that is not a number, a
  // negative size, an unknown option); status 1 is a refusal by the spooler set-up.
  const Case refused[] = {
      {"", 2},
      {"add-printer Office LPT1:", 2},
      {"add-job Upstairs x", 2},
      {"add-job Upstairs 1 --size -5", 2},
      {"add-job Upstairs 1 --colour red", 2},
      {"add-job Nowhere 1", 1},
      {"remove-job Upstairs 99", 1},
  };
  for (const Case& c : refused) EXPECT_EQ(Tool(c.arguments), c.status) << c.arguments;
  EXPECT_EQ(Tool("remove-job 'Office PX-03' 7"), 0);
  // Office PX-03 lists first, and its only job is gone.
  EXPECT_EQ(SpoolerPrinters().front().jobs, 0u);
}

}  // namespace
