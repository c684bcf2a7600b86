// Channel names: both programs' spellings give the same names, and ports are
// cut before their first colon.
#include <mailslot/channel_names.h>

#include <gtest/gtest.h>

namespace {

using namespace trsm::mailslot;

// Every fixed channel maps to one full mailslot path under the same prefix.
TEST(ChannelNames, FixedChannelsFromTheFormatStrings) {
  struct Case {
    Channel channel;
    const char* name;
  };
  const Case cases[] = {
      {Channel::kComToSm, "\\\\.\\mailslot\\TRSM9X\\WW\\540\\COMtosm"},
      {Channel::kLmToSm, "\\\\.\\mailslot\\TRSM9X\\WW\\540\\lmtosm"},
      {Channel::kSmToCom, "\\\\.\\mailslot\\TRSM9X\\WW\\540\\smtoCOM"},
      {Channel::kLmToCom, "\\\\.\\mailslot\\TRSM9X\\WW\\540\\lmtoCOM"},
      {Channel::kLstToCom, "\\\\.\\mailslot\\TRSM9X\\WW\\540\\LSTtoCOM"},
      {Channel::kComToLst, "\\\\.\\mailslot\\TRSM9X\\WW\\540\\COMtoLST"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChannelName(c.channel), c.name);
  // The status monitor spells the tag in; the port service formats it.
  EXPECT_EQ(ChannelName(Channel::kComToSm), kComToSmName);
}

// The port is cut at its first colon, so "LPT1:" gives LPT1 and "COM1:9600" gives COM1. A port
// with no colon is used whole, and one that begins with a colon leaves an empty segment, which
// shows as a doubled backslash.
TEST(ChannelNames, PortChannelsCutThePortBeforeItsFirstColon) {
  struct Case {
    std::string (*make)(std::string_view);
    const char* port;
    const char* name;
  };
  const Case cases[] = {
      {MonitorToLangmonName, "LPT1:", "\\\\.\\mailslot\\TRSM9X\\WW\\540\\LPT1\\smtolm"},
      {MonitorToLangmonName, "TRUSBPRN01", "\\\\.\\mailslot\\TRSM9X\\WW\\540\\TRUSBPRN01\\smtolm"},
      {MonitorToDriverName, "COM1:9600", "\\\\.\\mailslot\\TRSM9X\\WW\\540\\COM1\\smtodrv"},
      {ServiceToLangmonName, "UVKV1394_001", "\\\\.\\mailslot\\TRSM9X\\WW\\540\\UVKV1394_001\\COMtolm"},
      {ServiceToLangmonName, "LPT2:", "\\\\.\\mailslot\\TRSM9X\\WW\\540\\LPT2\\COMtolm"},
      {ServiceToLangmonName, ":x", "\\\\.\\mailslot\\TRSM9X\\WW\\540\\\\COMtolm"},
  };
  // Printing the port names the failing case.
  for (const Case& c : cases) EXPECT_EQ(c.make(c.port), c.name) << c.port;
}

TEST(ChannelNames, FormatsTakeTheirArgumentsInOrder) {
  // Each %s takes the next argument in turn. A %s left without an argument prints nothing, and a
  // trailing % stays as it is.
  EXPECT_EQ(FormatChannelName("%s-%s", {"a", "b"}), "a-b");
  EXPECT_EQ(FormatChannelName("%s-%s", {"a"}), "a-");
  EXPECT_EQ(FormatChannelName("100%", {"a"}), "100%");
}

}  // namespace
