// Tables of expected messages: each message is written as its number, its
// value and its port, so that a whole sequence compares as one text and a
// mismatch shows both sequences.
#pragma once

#include "recording_sink.h"

#include <sstream>
#include <string>
#include <vector>

namespace trsm::statcore::testing {

// {message, value, port}: the value is wParam, or what wParam points to for
// the pointer messages (the status code of a descriptor). Cartridge kinds
// are not compared; they follow from the head summary, tested elsewhere.
struct Out {
  uint32_t message;
  int64_t value;
  std::string port;
};

// SCM_WARNINGS of a reply without any DWS since the last clear.
constexpr int64_t kWarningsCleared = -32768;

inline int64_t ValueOf(const SentMessage& sent) {
  if (sent.value != -1) return sent.value;
  return static_cast<int64_t>(static_cast<intptr_t>(sent.wparam));
}

inline std::string Render(uint32_t message, int64_t value, const std::string& port) {
  std::ostringstream line;
  line << message << ' ';
  if (message == SCM_CARTRIDGE)
    line << '*';
  else
    line << value;
  line << " [" << port << "]\n";
  return line.str();
}

inline std::string Render(const std::vector<SentMessage>& got) {
  std::string text;
  for (const SentMessage& sent : got) text += Render(sent.message, ValueOf(sent), sent.port);
  return text;
}

inline std::string Render(const std::vector<Out>& want) {
  std::string text;
  for (const Out& out : want) text += Render(out.message, out.value, out.port);
  return text;
}

// The indicator messages of an analysed reply on PX-03 (a lever model with
// one cartridge slot) without CIL, CHD, CIR, CTK or DWS in the reply.
inline std::vector<Out> ReplyIndicators(const std::string& port, int32_t status) {
  return {{SCM_DOC_PRESENT, 1, port}, {SCM_DOC_BITS, 0, port},      {SCM_INK_LEVELS, 0, port},
          {SCM_CARTRIDGE_SET, 0, port}, {SCM_STATUS, status, port}, {SCM_STATUS_DETAIL, status, port},
          {SCM_WARNINGS, kWarningsCleared, port}, {SCM_LEVER, 3, port}, {SCM_CARTRIDGE, 0, port}};
}

inline std::vector<Out> Join(std::vector<Out> first, const std::vector<Out>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace trsm::statcore::testing
