// Names of the mailslot channels between the status monitor, the port
// service, the language monitor, the printer driver and the list client.
//
// Every name starts with \\.\mailslot\TRSM9X\WW\540\. The port service builds
// its names from format strings whose first "%s" is the version tag "540";
// the status monitor has the tag spelled into its names. Where a name holds a
// port, it is the port name cut before its first colon (LPT1: gives LPT1).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace trsm::mailslot {

inline constexpr const char* kVersionTag = "540";

// The port service's format strings: the tag, then (for COMtolm) the port.
inline constexpr const char* kComToSmFormat = "\\\\.\\mailslot\\TRSM9X\\WW\\%s\\COMtosm";
inline constexpr const char* kComToLstFormat = "\\\\.\\mailslot\\TRSM9X\\WW\\%s\\COMtoLST";
inline constexpr const char* kSmToComFormat = "\\\\.\\mailslot\\TRSM9X\\WW\\%s\\smtoCOM";
inline constexpr const char* kLmToComFormat = "\\\\.\\mailslot\\TRSM9X\\WW\\%s\\lmtoCOM";
inline constexpr const char* kLstToComFormat = "\\\\.\\mailslot\\TRSM9X\\WW\\%s\\LSTtoCOM";
inline constexpr const char* kComToLmFormat = "\\\\.\\mailslot\\TRSM9X\\WW\\%s\\%s\\COMtolm";

// The status monitor's names, tag spelled in; the per-port ones take the port.
inline constexpr const char* kComToSmName = "\\\\.\\mailslot\\TRSM9X\\WW\\540\\COMtosm";
inline constexpr const char* kLmToSmName = "\\\\.\\mailslot\\TRSM9X\\WW\\540\\lmtosm";
inline constexpr const char* kSmToLmFormat = "\\\\.\\mailslot\\TRSM9X\\WW\\540\\%s\\smtolm";
inline constexpr const char* kSmToDrvFormat = "\\\\.\\mailslot\\TRSM9X\\WW\\540\\%s\\smtodrv";

// Channels without a port.
enum class Channel {
  kComToSm,   // port service -> status monitor
  kLmToSm,    // language monitor -> status monitor
  kSmToCom,   // status monitor -> port service
  kLmToCom,   // language monitor -> port service
  kLstToCom,  // list client -> port service
  kComToLst,  // port service -> list client
};

// Replaces each "%s" of `format`, in order, by the next argument; a "%s"
// without an argument is replaced by nothing.
std::string FormatChannelName(std::string_view format, std::initializer_list<std::string_view> arguments);

// The port as channel names carry it: cut before its first colon.
std::string_view ChannelPort(std::string_view port);

std::string ChannelName(Channel channel);

// <port>\smtolm (status monitor -> language monitor).
std::string MonitorToLangmonName(std::string_view port);
// <port>\smtodrv (status monitor -> printer driver).
std::string MonitorToDriverName(std::string_view port);
// <port>\COMtolm (port service -> language monitor).
std::string ServiceToLangmonName(std::string_view port);

}  // namespace trsm::mailslot
