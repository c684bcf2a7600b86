// Socket addresses of mailslot names.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <optional>
#include <string>
#include <string_view>

namespace trsm::platform {

// True when `name` starts with \\.\mailslot\ (any case, either slash).
bool IsMailslotPath(std::string_view name);

// The abstract-namespace address of a mailslot name under `root`. Names
// ignore case; a name too long for a socket address is replaced by a 128-bit
// digest, so distinct names stay distinct. nullopt for a malformed name.
std::optional<sockaddr_un> MailslotAddress(std::string_view root, std::string_view name, socklen_t& length);

}  // namespace trsm::platform
