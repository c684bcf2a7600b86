// Parsing a status reply in place: a scan that finds the known fields and
// ends each value with a NUL, then a decode of every field found, in the
// fixed key order, into the reply fields.
#include <reply/reply_keywords.h>
#include <reply/reply_parser.h>

#include <string_view>

namespace trsm::statcore {
namespace {

constexpr size_t kLengthBytes = 2;
constexpr size_t kKeyLength = 3;
constexpr size_t kMaxHexDigits = 5;
constexpr size_t kCirLevelDigits = 3;
constexpr int kMaxCirItems = 25;

// The known keys, in the order their fields are decoded.
enum Key { kPid, kDjs, kDbs, kCil, kTnk, kDws, kDoc, kDsc, kChd, kSps, kOpt, kLvr, kCir, kCtk, kKeyCount };
constexpr std::string_view kKeys[kKeyCount] = {"PID", "DJS", "DBS", "CIL", "TNK", "DWS", "DOC",
                                                "DSC", "CHD", "SPS", "OPT", "LVR", "CIR", "CTK"};

struct Slot {
  bool found = false;
  std::string_view value;
};
using Slots = Slot[kKeyCount];

int KeyIndex(std::string_view key) {
  for (int i = 0; i < kKeyCount; ++i)
    if (kKeys[i] == key) return i;
  return -1;
}

// Finds the fields of `text`, ending each known value with a NUL. Answers
// false when the reply must be rejected whole.
bool Scan(char* text, size_t size, Slots& slots) {
  std::string_view view(text, size);
  size_t position = 0;
  for (;;) {
    size_t colon = view.find(':', position);
    if (colon == std::string_view::npos) return true;
    if (colon - position != kKeyLength) return false;
    int key = KeyIndex(view.substr(position, kKeyLength));
    size_t semicolon = view.find(';', colon + 1);
    // An unknown field without its ';' ends the text; a known one is broken.
    if (semicolon == std::string_view::npos) return key < 0;
    if (key >= 0) {
      text[semicolon] = '\0';
      slots[key] = {true, view.substr(colon + 1, semicolon - colon - 1)};
    }
    position = semicolon + 1;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Up to five hexadecimal digits; anything else (also nothing) gives 0.
int16_t ReadHex(std::string_view text) {
  if (text.empty() || text.size() > kMaxHexDigits) return 0;
  uint32_t value = 0;
  for (char c : text) {
    int digit = HexDigit(c);
    if (digit < 0) return 0;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// A keyword of `table`, else hexadecimal; "OB" keeps `field` as it was.
void DecodeScalar(std::string_view value, std::span<const ReplyKeyword> table, int16_t& field) {
  if (auto number = FindKeyword(table, value)) {
    field = *number;
  } else if (value != kKeepValue) {
    field = ReadHex(value);
  }
}

// The class from the first two characters, the page counter from the next
// two, once the commas up to the second one are gone.
int16_t DecodePid(std::string_view value) {
  char compact[4];
  size_t count = 0;
  int commas = 0;
  for (char c : value) {
    if (c == ',') {
      if (++commas == 2) break;
      continue;
    }
    if (count < sizeof compact) compact[count++] = c;
  }
  std::string_view digits(compact, count);
  int cls = digits.substr(0, 2) == "00" ? 0x200 : digits.substr(0, 2) == "02" ? 0x300 : 0x100;
  std::string_view page = count > 2 ? digits.substr(2) : std::string_view();
  return static_cast<int16_t>(cls | (ReadHex(page) & 0xFF));
}

// The items of a list value, separated by ','; an item that starts with '/'
// is passed over with its comma.
class ItemReader {
 public:
  explicit ItemReader(std::string_view value) : value_(value) {}

  bool Next(std::string_view& item) {
    while (position_ < value_.size()) {
      size_t comma = value_.find(',', position_);
      size_t end = comma == std::string_view::npos ? value_.size() : comma;
      item = value_.substr(position_, end - position_);
      position_ = comma == std::string_view::npos ? value_.size() : comma + 1;
      if (item.empty() || item.front() != '/') return true;
    }
    return false;
  }

 private:
  std::string_view value_;
  size_t position_ = 0;
};

void ClearList(int16_t (&items)[kReplyListItems]) {
  for (int16_t& item : items) item = 0;
}

void DecodeScalarList(std::string_view value, std::span<const ReplyKeyword> table, int16_t (&items)[kReplyListItems],
                      bool skip_first = false) {
  ClearList(items);
  ItemReader reader(value);
  std::string_view item;
  for (int position = 0; position < kReplyListItems && reader.Next(item);) {
    if (skip_first) {
      skip_first = false;
      continue;
    }
    DecodeScalar(item, table, items[position++]);
  }
}

void DecodeDoc(std::string_view value, ReplyState& state) {
  int16_t(&items)[kReplyListItems] = state.fields.doc;
  ClearList(items);
  ItemReader reader(value);
  std::string_view item;
  for (int position = 0; position < kReplyListItems && reader.Next(item); ++position) {
    state.document_flag = 0;
    if (position % 3 != 2) {
      items[position] = ReadHex(item);
      continue;
    }
    auto status = FindKeyword(DocStatusKeywords(), item);
    items[position] = status ? *status : ReadHex(item);
    if (items[position] == 1) state.document_flag = 1;
  }
}

void DecodeLvr(std::string_view value, ReplyState& state) {
  int16_t(&items)[kReplyListItems] = state.fields.lvr;
  ClearList(items);
  ItemReader reader(value);
  std::string_view item;
  for (int position = 0; position < kReplyListItems && reader.Next(item); ++position) {
    state.document_flag = 0;
    if (position % 2 == 1) items[position] = FindKeyword(LvrKeywords(), item).value_or(0);
  }
}

// The level of a colour from the decimal number after its prefix.
int16_t CirLevel(std::string_view digits) {
  int n = 0;
  for (size_t i = 0; i < digits.size() && i < kCirLevelDigits && digits[i] >= '0' && digits[i] <= '9'; ++i)
    n = n * 10 + (digits[i] - '0');
  return n < 56 ? 3 : n < 86 ? 2 : 1;
}

void DecodeCir(std::string_view value, ReplyState& state) {
  int16_t(&items)[kReplyListItems] = state.fields.cir;
  ClearList(items);
  ItemReader reader(value);
  std::string_view item;
  for (int kept = 0; kept < kMaxCirItems && reader.Next(item); ++kept) {
    state.document_flag = 0;
    for (const ReplyKeyword& prefix : CirPrefixes()) {
      if (!item.starts_with(prefix.text)) continue;
      items[2 * kept] = prefix.number;
      items[2 * kept + 1] = CirLevel(item.substr(prefix.text.size()));
      break;
    }
  }
}

void DecodeCtk(std::string_view value, int16_t (&items)[kReplyListItems]) {
  ClearList(items);
  ItemReader reader(value);
  std::string_view item;
  for (int position = 0; position < kReplyListItems && reader.Next(item); ++position) {
    auto table = position % 2 == 0 ? CtkCartridgeKeywords() : CtkStateKeywords();
    items[position] = FindKeyword(table, item).value_or(0);
  }
}

void Decode(const Slots& slots, ReplyState& state, bool skip_first_head) {
  ReplyFields& fields = state.fields;
  ReplyPresence& present = state.present;
  auto found = [&](Key key) { return slots[key].found; };
  auto value = [&](Key key) { return slots[key].value; };

  if (found(kPid)) fields.pid = DecodePid(value(kPid));
  if (found(kDjs)) {
    DecodeScalar(value(kDjs), DjsKeywords(), fields.djs);
    present.djs = true;
  }
  if (found(kDbs)) DecodeScalar(value(kDbs), DbsKeywords(), fields.dbs);
  if (found(kCil)) {
    DecodeScalar(value(kCil), CilKeywords(), fields.cil);
    present.cil = true;
  }
  if (found(kTnk)) DecodeScalar(value(kTnk), TnkKeywords(), fields.tnk);
  if (found(kDws)) DecodeScalarList(value(kDws), DwsDscKeywords(), fields.dws);
  if (found(kDoc)) {
    DecodeDoc(value(kDoc), state);
    present.doc = true;
  }
  if (found(kDsc)) DecodeScalarList(value(kDsc), DwsDscKeywords(), fields.dsc);
  if (found(kChd)) {
    DecodeScalarList(value(kChd), ChdKeywords(), fields.chd, skip_first_head);
    present.chd = true;
  }
  if (found(kSps)) {
    DecodeScalarList(value(kSps), SpsKeywords(), fields.sps);
    present.sps = true;
  }
  if (found(kOpt)) {
    DecodeScalarList(value(kOpt), OptKeywords(), fields.opt);
    present.opt = true;
  }
  if (found(kLvr)) {
    DecodeLvr(value(kLvr), state);
    present.lvr = true;
  }
  if (found(kCir)) DecodeCir(value(kCir), state);
  if (found(kCtk)) {
    DecodeCtk(value(kCtk), fields.ctk);
    present.ctk = true;
  }
}

}  // namespace

int ParseReply(ReplyState& state, std::span<uint8_t> buffer, size_t length, bool skip_first_head) {
  if (length < kLengthBytes || length > buffer.size()) return 0;
  Slots slots;
  char* text = reinterpret_cast<char*>(buffer.data() + kLengthBytes);
  if (!Scan(text, length - kLengthBytes, slots)) return 0;
  bool any = false;
  for (const Slot& slot : slots) any = any || slot.found;
  if (!any) return 0;
  Decode(slots, state, skip_first_head);
  return 1;
}

}  // namespace trsm::statcore
