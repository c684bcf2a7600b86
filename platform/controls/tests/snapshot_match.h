// Snapshot tests: a PNG a test saved compared with the reference PNG kept
// beside the test. Small differences (antialiased text edges) are allowed:
// a pixel differs when one of its channels is off by more than
// `channel_tolerance`, and at most `max_differing_pixels` may differ.
//
// With TRSM_UPDATE_SNAPSHOTS=1 in the environment the saved PNG becomes the
// new reference instead (after an intended change of the look); the test
// then passes and says so.
#pragma once

#include <string>

namespace trsm::platform::testing {

struct SnapshotTolerance {
  int channel_tolerance = 48;
  int max_differing_pixels = 40;
};

// Empty when the snapshot matches (or was taken as the reference), else
// what differs; on a mismatch a picture of the differing pixels is written
// beside `actual_png` (".diff.png").
std::string MatchSnapshot(const std::string& actual_png, const std::string& reference_png,
                          SnapshotTolerance tolerance = {});

}  // namespace trsm::platform::testing
