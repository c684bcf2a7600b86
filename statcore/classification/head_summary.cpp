// The head summaries: the CHD items of a reply folded into bit sets, one for
// the whole printer and one that keeps the first head apart.
#include <classification/classification.h>

namespace trsm::statcore {
namespace {

constexpr uint16_t kHeadNone = 0x1;  // CHD NO: no cartridge in that head
constexpr uint16_t kHeadOther = 0x8000;

// The bit of one CHD item: a known head value is its own bit, 0 adds
// nothing, anything else (PL, MY, ... and unknown numbers) 0x8000.
uint16_t HeadBit(int16_t item) {
  switch (item) {
    case 0:
      return 0;
    case 0x1: case 0x2: case 0x4: case 0x8: case 0x10: case 0x20: case 0x40: case 0x80: case 0x200:
      return static_cast<uint16_t>(item);
    default:
      return kHeadOther;
  }
}

}  // namespace

uint16_t HeadSummary(const ReplyFields& fields) {
  uint16_t summary = 0;
  for (int16_t item : fields.chd) summary |= HeadBit(item);
  // The NO bit survives only when nothing else was reported.
  if (summary != kHeadNone) summary &= static_cast<uint16_t>(~kHeadNone);
  return summary;
}

uint16_t PerHeadSummary(const ReplyFields& fields) {
  // Item 0 moves to the high byte (bits above it fall off); items 1 to 50
  // are ORed in below it.
  uint32_t summary = static_cast<uint32_t>(HeadBit(fields.chd[0])) << 8;
  for (int i = 1; i < kReplyListItems; ++i) summary |= HeadBit(fields.chd[i]);
  return static_cast<uint16_t>(summary);
}

int32_t PageCounterOf(const ReplyFields& fields) { return static_cast<uint16_t>(fields.pid) & 0xFF; }

}  // namespace trsm::statcore
