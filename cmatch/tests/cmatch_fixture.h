// Test support for cmatch: parameter databases made in the test (print-mode
// tables, colour tables with chosen headers and grids, extended profiles),
// written into a fresh machine, and job parameters that select them.
#pragma once

#include "cmatch_internal.h"
#include "print_mode_image.h"

#include <cmatch/cmatch.h>
#include <paramdb/container.h>
#include <platform/machine.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace cmatch_testing {

using namespace trsm::paramdb;

// Node (r, g, b) of a grid with `n` nodes per axis, channel `channel`.
using GridFunction = std::function<uint8_t(int r, int g, int b, int channel)>;

// A colour table payload: the header (none, type 0, 1 or 2 with its lists)
// and then one plane of n x n x n bytes per channel.
inline std::vector<uint8_t> ColourTableBytes(ColourTableHeaderType type, const std::vector<NodeList>& lists, int n,
                                             int channels, const GridFunction& value) {
  ColourTableHeader header;
  header.type = type;
  if (!lists.empty()) {
    header.node_count = lists[0].count;
    header.list_count = static_cast<uint8_t>(lists.size());
  }
  std::vector<uint8_t> bytes = EncodeColourTableHeader(header, lists);
  for (int c = 0; c < channels; ++c)
    for (int r = 0; r < n; ++r)
      for (int g = 0; g < n; ++g)
        for (int b = 0; b < n; ++b) bytes.push_back(value(r, g, b, c));
  return bytes;
}

inline NodeList Nodes(std::initializer_list<int> positions) {
  NodeList nodes;
  for (int p : positions) nodes.positions[nodes.count++] = static_cast<uint8_t>(p);
  return nodes;
}

// A grid value that differs between neighbouring nodes and channels, so that
// a wrong node, corner or channel shows in the results.
inline uint8_t ScrambledNode(int r, int g, int b, int channel) {
  uint32_t x = uint32_t(r * 73856093) ^ uint32_t(g * 19349663) ^ uint32_t(b * 83492791) ^ uint32_t(channel * 2654435761u);
  x ^= x >> 13;
  x *= 0x5bd1e995;
  x ^= x >> 15;
  return static_cast<uint8_t>(x);
}

// The correction table that changes nothing: node value = node position.
inline std::vector<uint8_t> IdentityCorrection() {
  NodeList nodes = DefaultNodes();
  return ColourTableBytes(ColourTableHeaderType::kNone, {}, nodes.count, 3, [&](int r, int g, int b, int c) {
    int axis[3] = {r, g, b};
    return nodes.positions[axis[c]];
  });
}

// A print mode with `components` components (colour mode), a correction
// table number and an ink table number.
inline PrintModeRecord Mode(int components, int correction, int ink) {
  PrintModeRecord record;
  for (int i = 0; i < components; ++i) record.components[i].output_bits = 1;
  record.correction_tables[0] = record.correction_tables[1] = record.correction_tables[2] = correction;
  record.ink_table = ink;
  std::strcpy(record.first_profile_name, "First profile name");
  std::strcpy(record.second_profile_name, "Second profile name");
  record.first_search_value = 0x11223344;
  record.second_search_value = 0x55667788;
  record.profile_tag = 0x47415452;
  return record;
}

// Records of one database file.
struct Database {
  std::vector<RecordImage> records;

  Database& Add(RecordKind kind, int number, std::vector<uint8_t> payload) {
    records.push_back({kind, static_cast<uint16_t>(number), std::move(payload)});
    return *this;
  }
  // Print-mode table 1000 + table with one entry for the key of `params`.
  Database& AddMode(int table, uint32_t format_word, const JobParams& params, const PrintModeRecord& record) {
    uint32_t key = PrintModeKey(params, PrintModeFormat(format_word));
    return Add(RecordKind::kPrintMode, 1000 + table, trsm::paramdb::testing::PrintModeTableBytes(format_word, {{key, record}}));
  }
  Database& AddTable(int number, std::vector<uint8_t> payload) {
    return Add(RecordKind::kColourTable, number, std::move(payload));
  }
};

class CmatchTest : public ::testing::Test {
 protected:
  // Writes the database as <root>/params/<name>.
  void Write(const Database& database, const std::string& name = "TEST.PRM") {
    std::filesystem::create_directories(machine_.root() + "/params");
    auto bytes = WriteCanonicalDatabase({}, database.records);
    std::ofstream(machine_.root() + "/params/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Job parameters that name <root>/params/<name> and print-mode table 0
  // with the key quality 1, media 0.
  JobParams Job(const std::string& name = "TEST.PRM") {
    JobParams params = trsm::paramdb::testing::JobWithKeys(0, 0, 1, 0);
    std::snprintf(params.database_name, sizeof params.database_name, "%s", name.c_str());
    SetDatabaseDirectory(params, "C:\\PARAMS");
    return params;
  }

  // Job parameters that name the sample database of the build.
  JobParams SampleJob(int16_t table, int16_t quality, int16_t media, int16_t m106 = 0) {
    std::filesystem::path sample(TRSM_PARAMDB_SAMPLE);
    sample_directory_ = trsm::platform::WindowsPathFromLinux(sample.parent_path().string());
    JobParams params = trsm::paramdb::testing::JobWithKeys(0, 0, quality, media, m106);
    params.print_mode_table = table;
    std::snprintf(params.database_name, sizeof params.database_name, "%s", sample.filename().c_str());
    SetDatabaseDirectory(params, sample_directory_.c_str());
    return params;
  }

  // A context that must build; released by the fixture.
  WC4Context* Open(const JobParams& params) {
    WC4Context* ctx = nullptr;
    LONG result = WC4Init(&ctx, &params);
    EXPECT_TRUE(result == 0 || result == 1) << "WC4Init answered " << result;
    EXPECT_NE(ctx, nullptr);
    contexts_.push_back(ctx);
    return ctx;
  }

  void TearDown() override {
    for (WC4Context* ctx : contexts_) WC4Close(ctx);
  }

  trsm::testing::ScopedMachine machine_;
  std::string sample_directory_;
  std::vector<WC4Context*> contexts_;
};

}  // namespace cmatch_testing
