// Mailslot names to abstract socket addresses, one to one per machine root.
#include "mailslot/mailslot_address.h"

#include "core/name_digest.h"

#include <cstring>

namespace trsm::platform {
namespace {

// Compared against lowered text, so the prefix itself is written in lower case with backslashes.
constexpr std::string_view kPrefix = "\\\\.\\mailslot\\";

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Slashes become backslashes, so "//./MAILSLOT/x" matches the prefix.
    if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace

bool IsMailslotPath(std::string_view name) {
  // Strictly longer: the bare prefix with no slot name is rejected.
  return name.size() > kPrefix.size() && Lower(name.substr(0, kPrefix.size())) == kPrefix;
}

std::optional<sockaddr_un> MailslotAddress(std::string_view root, std::string_view name, socklen_t& length) {
  if (!IsMailslotPath(name)) return std::nullopt;
  std::string slot = Lower(name.substr(kPrefix.size()));
  // The root's digest, cut to 16 characters, keeps the mailslots of different machine roots apart.
  std::string text = "trsm-mailslot/" + NameDigest(root).substr(0, 16) + "/";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t room = sizeof(address.sun_path) - 1;  // byte 0 marks the abstract namespace
  // Names that fit are stored readable under "n/", longer ones as a digest under "h/", so the two
  // forms cannot collide.
  if (text.size() + 2 + slot.size() <= room) {
    text += "n/" + slot;
  } else {
    text += "h/" + NameDigest(slot);
  }
  std::memcpy(address.sun_path + 1, text.data(), text.size());
  // The length counts the leading zero byte and the text but no terminator, because abstract
  // addresses are sized by length.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
  return address;
}

}  // namespace trsm::platform
