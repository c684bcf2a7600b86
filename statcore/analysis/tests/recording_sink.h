// Records every message the analysis sends, copying what lParam and wParam
// point to while the call lasts, and builds message records for the tests.
#pragma once

#include <analysis/status_analysis.h>
#include <mailslot/message_record.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trsm::statcore::testing {

struct SentMessage {
  uint32_t message;
  uintptr_t wparam;
  std::string port;    // lParam's port (a pair's first name)
  std::string driver;  // a pair's second name; empty for port messages
  std::string text;    // what wParam points to for the text messages (wparam is then 0)
  // What wParam points to for the pointer messages, copied during the call:
  // the descriptor's status code (0 for none), the cartridge kind, the
  // request's length; -1 for other messages.
  int64_t value = -1;
};

// Messages whose wParam points to a text.
inline bool TakesText(uint32_t message) {
  return message == SCM_PRINTER_NAME || message == SCM_PORT_COMMENT || message == SCM_LANGMON_PORT ||
         message == SCM_INK_TEXT;
}

// Messages whose lParam points to a pair; the others point to the port.
inline bool TakesPair(uint32_t message) {
  switch (message) {
    case SCM_ADD_PRINTER: case SCM_SELECT_PRINTER: case SCM_STATUS: case SCM_STATUS_DETAIL:
    case SCM_WARNINGS: case SCM_CIL: case SCM_DSC_CODE: case SCM_JOB_COUNTED: case SCM_INK_TEXT:
    case SCM_EVENT_0206: case SCM_EVENT_0207: case SCM_PORT_OFFLINE: case SCM_DOC_PRESENT:
    case SCM_EVENT_030B: case SCM_CANCEL_REQUEST: case SCM_DOC_BITS: case SCM_LEVER:
    case SCM_INK_LEVELS: case SCM_CARTRIDGE_SET:
      return true;
    default:
      return false;
  }
}

class RecordingSink : public MessageSink {
 public:
  intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    SentMessage sent{message, wparam, {}, {}, {}, -1};
    if (message == SCM_STATUS || message == SCM_STATUS_DETAIL) {
      const auto* descriptor = reinterpret_cast<const StatusDescriptor*>(wparam);
      sent.value = descriptor ? descriptor->code : 0;
    } else if (message == SCM_CARTRIDGE) {
      sent.value = reinterpret_cast<const CartridgeReport*>(wparam)->kind;
    } else if (message == SCM_SEND_REQUEST) {
      sent.value = reinterpret_cast<const DataBlock*>(wparam)->length;
    }
    if (TakesText(message)) {
      sent.text = reinterpret_cast<const char*>(wparam);
      sent.wparam = 0;
    }
    if (TakesPair(message)) {
      const auto* pair = reinterpret_cast<const PortPair*>(lparam);
      sent.port = pair->port;
      sent.driver = pair->driver;
    } else if (lparam != 0) {
      sent.port = reinterpret_cast<const char*>(lparam);
    }
    messages.push_back(sent);
    if (on_message) on_message(messages.back());
    return 0;
  }

  std::vector<SentMessage> messages;
  std::function<void(const SentMessage&)> on_message;  // runs inside the call, for nested calls
};

// A record as the status monitor hands it over: 524 bytes, zero-filled.
inline std::array<uint8_t, kRecordBytes> MakeRecord(uint16_t type, const std::string& driver, const std::string& port,
                                                    std::vector<uint8_t> item = {}) {
  std::array<uint8_t, kRecordBytes> record{};
  mailslot::RecordFields fields;
  fields.type = static_cast<int16_t>(type);
  fields.driver = driver;
  fields.port = port;
  fields.item = item;
  EXPECT_TRUE(mailslot::EncodeRecord(mailslot::LengthRule::kStatusMonitor, fields, record).has_value());
  return record;
}

inline std::vector<uint8_t> Word32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

inline std::vector<uint8_t> Text(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// {message, wparam, port} as the tables of expected sequences write them.
struct Expected {
  uint32_t message;
  uintptr_t wparam;
  std::string port;
};

inline void ExpectSequence(const std::vector<SentMessage>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].message, want[i].message) << "message " << i;
    EXPECT_EQ(got[i].wparam, want[i].wparam) << "message " << i;
    EXPECT_EQ(got[i].port, want[i].port) << "message " << i;
  }
}

}  // namespace trsm::statcore::testing
