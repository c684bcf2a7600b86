// Queries over the decoded reply fields. A list query that reaches the last
// item without meeting the list's end answers as it would at the end.
#include <reply/reply_parser.h>

namespace trsm::statcore {
namespace {

bool Equals(int16_t item, uint16_t value) { return static_cast<uint16_t>(item) == value; }

// Whether an item at first, first + step, ... before the first 0 one equals `value`.
bool StridedHas(const int16_t (&items)[kReplyListItems], int first, int step, uint16_t value) {
  for (int i = first; i < kReplyListItems; i += step) {
    if (items[i] == 0) return false;
    if (Equals(items[i], value)) return true;
  }
  return false;
}

constexpr int kDocStatusFirst = 2;
constexpr int kDocStride = 3;
constexpr uint16_t kAnyItem = 0xFF;

}  // namespace

bool DscHas(const ReplyFields& fields, uint16_t value) {
  if (value == 0) return fields.dsc[0] == 0;
  if (value == kAnyItem) return fields.dsc[0] != 0;
  return StridedHas(fields.dsc, 0, 1, value);
}

bool DwsHas(const ReplyFields& fields, uint16_t value) { return StridedHas(fields.dws, 0, 1, value); }

bool DocStatusHas(const ReplyFields& fields, uint16_t value) {
  if (value == 0) return fields.doc[kDocStatusFirst] == 0;
  return StridedHas(fields.doc, kDocStatusFirst, kDocStride, value);
}

bool DocCodeHas(const ReplyFields& fields, uint16_t value) {
  for (int i = 0; i < kReplyListItems; i += kDocStride)
    if (Equals(fields.doc[i], value)) return true;
  return false;
}

bool LvrHas(const ReplyFields& fields, uint16_t value) { return StridedHas(fields.lvr, 1, 2, value); }

bool DbsIs(const ReplyFields& fields, uint16_t value) { return Equals(fields.dbs, value); }
bool CilIs(const ReplyFields& fields, uint16_t value) { return Equals(fields.cil, value); }
bool TnkIs(const ReplyFields& fields, uint16_t value) { return Equals(fields.tnk, value); }

int DjsValue(const ReplyFields& fields) { return fields.djs >= 1 && fields.djs <= 6 ? fields.djs : 0; }

}  // namespace trsm::statcore
