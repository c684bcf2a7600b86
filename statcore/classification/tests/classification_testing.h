// Helpers of the classification tests: model keys, reply texts parsed into
// fields, a sink that records indicator messages and a string table.
#pragma once

#include <classification/classification.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trsm::statcore::testing {

// Model keys: the display-name string ids of the catalogue rows.
constexpr ModelKey kPx01 = 31018, kPx02 = 31010, kPx03 = 31012, kPx04 = 31020, kPx05 = 31014, kPx06 = 31016,
                   kPx07 = 30098, kPx08 = 31008, kPx09 = 31002, kPx10 = 31000, kPx11 = 30094, kPx12 = 30096,
                   kPx13 = 30088, kPx14 = 30092, kPx15 = 30082, kPx16 = 30084, kPx17 = 30086, kPx18 = 30080,
                   kPx19 = 30078, kPx20 = 30076, kPx21 = 30074, kPx22 = 30064;
constexpr ModelKey kCatalogueKeys[] = {kPx01, kPx02, kPx03, kPx04, kPx05, kPx06, kPx07, kPx08,
                                       kPx09, kPx10, kPx11, kPx12, kPx13, kPx14, kPx15, kPx16,
                                       kPx17, kPx18, kPx19, kPx20, kPx21, kPx22};

// The fields of a status text, parsed as the analysis parses a reply.
inline ReplyFields FieldsOf(std::string_view text, bool skip_first_head = false) {
  std::array<uint8_t, kReplyBufferBytes> buffer{};
  const size_t length = text.size() + 2;
  buffer[0] = static_cast<uint8_t>(length >> 8);
  buffer[1] = static_cast<uint8_t>(length);
  std::memcpy(buffer.data() + 2, text.data(), text.size());
  ReplyState state;
  EXPECT_EQ(ParseReply(state, buffer, length, skip_first_head), 1) << text;
  return state.fields;
}

class RecordingSink : public IndicatorSink {
 public:
  void Send(uint32_t message, uintptr_t wparam) override {
    // A cartridge report is only valid during the call: keep its words.
    if (message == SCM_CARTRIDGE) {
      const auto* report = reinterpret_cast<const CartridgeReport*>(wparam);
      cartridges.push_back({report->slot_flag, report->kind});
    }
    messages.push_back({message, static_cast<intptr_t>(wparam)});
  }
  std::vector<std::pair<uint32_t, intptr_t>> messages;
  std::vector<std::pair<int32_t, int32_t>> cartridges;
};

class TableStrings : public StringSource {
 public:
  explicit TableStrings(std::map<uint32_t, std::string> texts) : texts_(std::move(texts)) {}
  int Load(uint32_t id, char* buffer, int size) const override {
    buffer[0] = '\0';
    const auto found = texts_.find(id);
    if (found == texts_.end() || size <= 0) return 0;
    const size_t length = std::min(found->second.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, found->second.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
  }

 private:
  std::map<uint32_t, std::string> texts_;
};

}  // namespace trsm::statcore::testing
