// The keyword tables of the status reply, in the order the printers' words
// have always been listed.
#include <reply/reply_keywords.h>

namespace trsm::statcore {
namespace {

// Seven CHD keywords (PL, MY, MM, MC, MR, MG, MB) share this number, so a decoded head cannot tell
// them apart.
constexpr int16_t kMissingHead = -32768;  // 0x8000: a head the printer cannot use

// UK gives -1, which a query of kUnknownItem (0xFFFF) matches when compared as 16-bit; DjsValue
// reports NO, UK and anything outside 1 to 6 as 0.
constexpr ReplyKeyword kDjs[] = {{"PR", 1}, {"LD", 2}, {"EJ", 3}, {"CC", 4},
                                 {"WP", 5}, {"DM", 6}, {"NO", 0}, {"UK", -1}};
constexpr ReplyKeyword kDbs[] = {{"WU", 1}, {"CL", 2}, {"CC", 3}, {"TP", 4},
                                 {"NO", 0}, {"UK", -1}, {"DS", 5}, {"TC", 6}};
constexpr ReplyKeyword kCil[] = {{"ON", 1}, {"OF", 2}};
// Unlike the other tables, UK is 0 and NO is 4 here.
constexpr ReplyKeyword kTnk[] = {{"UK", 0}, {"CL", 1}, {"BK", 2}, {"AL", 3}, {"NO", 4}};
constexpr ReplyKeyword kDwsDsc[] = {{"NO", 0}, {"UK", -1}};
// OF gives 1, the value that makes DecodeDoc set document_flag.
constexpr ReplyKeyword kDocStatus[] = {{"NO", 0}, {"OF", 1}, {"DS", 2}, {"UK", -1}};
// Table order matters to the device information queries; UK gives 0, so a UK head ends the CHD
// list for the queries.
constexpr ReplyKeyword kChd[] = {
    {"NO", 1},    {"NS", 0x200},        {"SC", 2},            {"CL", 4},            {"LD", 0x10},
    {"BK", 8},    {"VC", 0x40},         {"VL", 0x80},         {"PL", kMissingHead}, {"MY", kMissingHead},
    {"MM", kMissingHead}, {"MC", kMissingHead}, {"MR", kMissingHead}, {"MG", kMissingHead}, {"MB", kMissingHead},
    {"UK", 0}};
constexpr ReplyKeyword kSps[] = {{"K1", 10}, {"K2", 11}};
constexpr ReplyKeyword kOpt[] = {{"ASF", 1}, {"NO", 0}};
// Keywords compare whole, so a status such as "WW" is no keyword and decodes to 0.
constexpr ReplyKeyword kLvr[] = {{"U", 3}, {"W", 1}, {"N", 2}};
// DecodeCir tries these as prefixes in table order and keeps the first match.
constexpr ReplyKeyword kCir[] = {{"K=", 4}, {"C=", 5}, {"M=", 6}, {"Y=", 7}, {"LC=", 8}, {"LM=", 9}};
constexpr ReplyKeyword kCtkCartridge[] = {{"BK", 1}, {"CL", 2}};
constexpr ReplyKeyword kCtkState[] = {{"SET", 0x100}, {"NO", 0x200}};

}  // namespace

// Each span views a static constexpr array, so it stays valid for the whole program.
std::span<const ReplyKeyword> DjsKeywords() { return kDjs; }
std::span<const ReplyKeyword> DbsKeywords() { return kDbs; }
std::span<const ReplyKeyword> CilKeywords() { return kCil; }
std::span<const ReplyKeyword> TnkKeywords() { return kTnk; }
std::span<const ReplyKeyword> DwsDscKeywords() { return kDwsDsc; }
std::span<const ReplyKeyword> DocStatusKeywords() { return kDocStatus; }
std::span<const ReplyKeyword> ChdKeywords() { return kChd; }
std::span<const ReplyKeyword> SpsKeywords() { return kSps; }
std::span<const ReplyKeyword> OptKeywords() { return kOpt; }
std::span<const ReplyKeyword> LvrKeywords() { return kLvr; }
std::span<const ReplyKeyword> CirPrefixes() { return kCir; }
std::span<const ReplyKeyword> CtkCartridgeKeywords() { return kCtkCartridge; }
std::span<const ReplyKeyword> CtkStateKeywords() { return kCtkState; }

// A linear, case-sensitive, whole-text search; the first entry with equal text wins.
std::optional<int16_t> FindKeyword(std::span<const ReplyKeyword> table, std::string_view text) {
  for (const ReplyKeyword& keyword : table)
    if (keyword.text == text) return keyword.number;
  return std::nullopt;
}

}  // namespace trsm::statcore
