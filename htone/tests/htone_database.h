// Small parameter databases for the set-up tests: one print-mode table
// (format 1, table 0 = record 1000) with one entry that the default job
// selects, the main tone curves (record 100, a linear curve for components
// 0..7) and any component records a test adds. The file goes into the test
// machine's C:\PARAMS.
#pragma once

#include "table_specs.h"

#include <paramdb/byte_order.h>
#include <paramdb/container.h>
#include <paramdb/job_params.h>
#include <paramdb/print_mode.h>

#include <platform_testing/machine_fixture.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trsm::htone::testing {

inline constexpr int kMainTable = 100;
inline constexpr const char* kDatabaseName = "HTTEST.PRM";

struct Component {
  int method_code = 1;  // error diffusion
  int bits = 1;
  int levels = 2;
  int table = 0;
  int flags = 0;
  int arrangement = 0;
};

class TestDatabase {
 public:
  explicit TestDatabase(const trsm::testing::ScopedMachine& machine) : machine_(machine) {}

  // Components 0..n-1 as given, the rest switched off.
  TestDatabase& Components(std::vector<Component> components) {
    components_ = std::move(components);
    return *this;
  }
  TestDatabase& MainTable(int number) {
    main_table_ = number;
    return *this;
  }
  TestDatabase& WithoutMainRecord() {
    main_record_ = false;
    return *this;
  }
  TestDatabase& HalftoneRecord(uint16_t number, const BlockSpec& block) {
    auto bytes = BuildTableBlock(block);
    EXPECT_TRUE(bytes.ok());
    extra_.push_back({paramdb::RecordKind::kHalftone, number,
                      std::vector<uint8_t>(bytes->data(), bytes->data() + bytes->size())});
    return *this;
  }

  // Writes the file with the entry keyed for `params`, and answers them.
  JobParams Write(JobParams params = Job()) const {
    std::vector<paramdb::RecordImage> records;
    records.push_back({paramdb::RecordKind::kPrintMode, 1000, PrintModeTable(params)});
    if (main_record_) {
      auto main = BuildTableBlock(ToneCurveSetSpec(8));
      records.push_back({paramdb::RecordKind::kHalftone, kMainTable,
                         std::vector<uint8_t>(main->data(), main->data() + main->size())});
    }
    records.insert(records.end(), extra_.begin(), extra_.end());
    std::filesystem::create_directories(machine_.root() + "/params");
    const auto bytes = paramdb::WriteCanonicalDatabase({}, records);
    std::ofstream(machine_.root() + "/params/" + kDatabaseName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return params;
  }

  // The job parameters of every test: 600 dpi in and out, lines of 64 pixels.
  static JobParams Job() {
    JobParams params{};
    std::strncpy(params.database_name, kDatabaseName, sizeof params.database_name);
    paramdb::SetDatabaseDirectory(params, "C:\\PARAMS");
    params.input_resolution_x = params.input_resolution_y = 600;
    params.output_resolution_x = params.output_resolution_y = 600;
    params.max_line_width = 64;
    return params;
  }

 private:
  std::vector<uint8_t> PrintModeTable(const JobParams& params) const {
    paramdb::PrintModeRecord record;
    record.main_halftone_table = main_table_;
    for (size_t i = 0; i < components_.size(); ++i) {
      const Component& c = components_[i];
      record.components[i] = {uint8_t(c.flags), uint16_t(c.levels), uint8_t(c.bits), uint16_t(c.table),
                              uint16_t(c.method_code), uint8_t(c.arrangement)};
    }
    const int32_t format = 1;
    const int32_t stride = paramdb::MinimumStrideWords(format);
    std::vector<uint8_t> bytes(paramdb::kPrintModeTableHeaderBytes + size_t(stride) * 4);
    paramdb::StoreU32(bytes.data(), uint32_t(format));
    paramdb::StoreU32(bytes.data() + 4, 1);
    paramdb::StoreU32(bytes.data() + 8, uint32_t(stride));
    paramdb::EncodePrintModeEntry(format, paramdb::PrintModeKey(params, format), record,
                                  {bytes.data() + paramdb::kPrintModeTableHeaderBytes, size_t(stride) * 4});
    return bytes;
  }

  const trsm::testing::ScopedMachine& machine_;
  std::vector<Component> components_ = {{}, {}, {}, {}};
  int main_table_ = kMainTable;
  bool main_record_ = true;
  std::vector<paramdb::RecordImage> extra_;
};

}  // namespace trsm::htone::testing
