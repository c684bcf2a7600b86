// Channel names from the format strings of both programs.
#include <mailslot/channel_names.h>

namespace trsm::mailslot {

// Walks `format` once, copying every character except a "%s" pair, which takes the next argument;
// a '%' not followed by 's' stays as it is, and arguments beyond the last "%s" are ignored.
std::string FormatChannelName(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string name;
  const std::string_view* next = arguments.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (next != arguments.end()) name += *next++;
      // Skips the 's' as well, also when no argument was left.
      ++i;
      continue;
    }
    name += format[i];
  }
  return name;
}

// find answers npos when there is no colon, and substr then keeps the whole port; "LPT1:" gives
// "LPT1", ":x" gives an empty port.
std::string_view ChannelPort(std::string_view port) { return port.substr(0, port.find(':')); }

std::string ChannelName(Channel channel) {
  switch (channel) {
    // The format's only "%s" takes "540".
    case Channel::kComToSm: return FormatChannelName(kComToSmFormat, {kVersionTag});
    // The status monitor's name already holds the tag, so it needs no formatting.
    case Channel::kLmToSm: return kLmToSmName;
    case Channel::kSmToCom: return FormatChannelName(kSmToComFormat, {kVersionTag});
    case Channel::kLmToCom: return FormatChannelName(kLmToComFormat, {kVersionTag});
    case Channel::kLstToCom: return FormatChannelName(kLstToComFormat, {kVersionTag});
    case Channel::kComToLst: return FormatChannelName(kComToLstFormat, {kVersionTag});
  }
  // Reached only for a value outside the enumerators: an empty name.
  return {};
}

std::string MonitorToLangmonName(std::string_view port) {
  return FormatChannelName(kSmToLmFormat, {ChannelPort(port)});
}

std::string MonitorToDriverName(std::string_view port) {
  return FormatChannelName(kSmToDrvFormat, {ChannelPort(port)});
}

std::string ServiceToLangmonName(std::string_view port) {
  // The tag fills the first "%s" and the cut port the second: port "LPT1:" gives
  // \\.\mailslot\TRSM9X\WW\540\LPT1\COMtolm.
  return FormatChannelName(kComToLmFormat, {kVersionTag, ChannelPort(port)});
}

}  // namespace trsm::mailslot
