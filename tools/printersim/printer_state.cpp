// The simulated printer's condition and how it reads in the status fields.
//
// The codes come from the reply grammar and the status classification: a
// DOC status item 1000 is paper out, 1200 a paper jam, 1300 an open cover,
// 1400 a cartridge not in place, 16xx an empty ink; DWS 15xx warns of low ink;
// DBS CC and DJS CC mean cancelling; the device ID's STA is 10 when the
// printer can be asked, odd when busy and 20 when off-line.
#include "printer_state.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace trsm::printersim {
namespace {

// The entries follow the ink order of ink_levels_; a four-ink printer uses only the first four.
struct InkCodes {
  const char* short_name;  // as CIR and the commands name it
  const char* long_name;
  const char* low_warning; // DWS item
  const char* out_status;  // DOC status item
};

constexpr InkCodes kInks[kInkCount] = {
    {"K", "black", "1501", "1601"},       {"C", "cyan", "1511", "1611"},
    {"M", "magenta", "1512", "1612"},     {"Y", "yellow", "1513", "1613"},
    {"LC", "light-cyan", "1534", "1634"}, {"LM", "light-magenta", "1535", "1635"},
};

// Also the upper bound the ink command accepts.
constexpr int kFullInk = 100;
// Below kLowInkWarning, so ink-low makes the low-ink warning appear.
constexpr int kLowInk = 15;
// At or below this level (and above 0) the printer warns of low ink.
constexpr int kLowInkWarning = 20;
// How long Advance keeps the printer cancelling before it clears the job.
constexpr uint32_t kCancelMs = 1500;
// The page counter of the reply wraps after this many pages.
constexpr uint32_t kPageCounterWrap = 127;

// The position of each name must match the Fault value it stands for, because both lookups convert
// between index and enum.
constexpr std::string_view kFaultNames[static_cast<size_t>(Fault::kCount)] = {
    "no-reply", "cut-short", "garbage", "bad-chunk-length", "slow-chunks", "vanish", "refuse-writes", "no-device-id",
};
// vanish defaults to kDefaultVanishMs and every other kind to this delay, unless the fault command
// gives one.
constexpr uint32_t kDefaultSlowChunkMs = 300;
constexpr uint32_t kDefaultVanishMs = 2000;

// The whole text must be a number: "12x", "" and "+3" give nullopt, while "-3" parses and is left
// to the caller's range checks.
std::optional<long> Number(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Uppercase and zero-padded to at least the given width; wider values are not cut, so 0x1A gives
// "1A" and 0x100 gives "100".
std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

std::optional<Fault> FaultNamed(std::string_view name) {
  for (size_t i = 0; i < std::size(kFaultNames); ++i)
    if (kFaultNames[i] == name) return static_cast<Fault>(i);
  return std::nullopt;
}

std::string_view FaultName(Fault fault) { return kFaultNames[static_cast<size_t>(fault)]; }

// Any ink count other than 6 becomes 4.
Printer::Printer(std::string model, int inks) : model_(std::move(model)), inks_(inks == 6 ? 6 : 4) {
  ink_levels_.fill(kFullInk);
}

// Rebuilding from the model and ink count returns every other member to its initial value, faults,
// overrides and job included.
void Printer::Reset() { *this = Printer(model_, inks_); }

// Returns an empty string on success and a message otherwise. A known verb with the wrong number
// of arguments falls through to the final message, except the verbs that ignore extra words.
std::string Printer::Apply(const std::vector<std::string>& words) {
  if (words.empty()) return "empty command";
  const std::string& verb = words[0];
  const size_t arguments = words.size() - 1;
  auto flag = [&](bool& which, bool value) {
    which = value;
    return std::string();
  };
  if (verb == "idle") {
    // Also ends any cancel countdown, so the printer is idle at once.
    job_pages_ = pages_done_ = page_elapsed_ms_ = cancel_left_ms_ = 0;
    return {};
  }
  if (verb == "print") {
    // The page time is optional and defaults to the previous value, so "print 3" reuses the last
    // per-page time while "print 3 500" sets it.
    auto pages = arguments >= 1 ? Number(words[1]) : std::nullopt;
    auto page_ms = arguments >= 2 ? Number(words[2]) : std::optional<long>(page_ms_);
    if (!pages || *pages < 1 || *pages > 9999 || !page_ms || *page_ms < 1)
      return "print needs a page count (1-9999) and optionally milliseconds per page";
    job_pages_ = static_cast<uint32_t>(*pages);
    page_ms_ = static_cast<uint32_t>(*page_ms);
    pages_done_ = page_elapsed_ms_ = cancel_left_ms_ = 0;
    return {};
  }
  if (verb == "cancel") {
    // Cancelling an idle printer does nothing.
    if (printing()) cancel_left_ms_ = kCancelMs;
    return {};
  }
  if (verb == "paper-out") return flag(paper_out_, true);
  if (verb == "paper-loaded") return flag(paper_out_, false);
  if (verb == "jam") return flag(paper_jam_, true);
  if (verb == "jam-cleared") return flag(paper_jam_, false);
  if (verb == "cover-open") return flag(cover_open_, true);
  if (verb == "cover-closed") return flag(cover_open_, false);
  if (verb == "busy") return flag(busy_, true);
  if (verb == "ready") return flag(busy_, false);
  if (verb == "offline") return flag(online_, false);
  if (verb == "online") return flag(online_, true);
  // Only "power on" and "power off" are accepted; anything else falls through to the final
  // message.
  if (verb == "power" && arguments == 1 && (words[1] == "on" || words[1] == "off"))
    return flag(powered_, words[1] == "on");
  if ((verb == "cartridge-out" || verb == "cartridge-in") && arguments == 1) {
    bool missing = verb == "cartridge-out";
    if (words[1] == "black") return flag(black_cartridge_missing_, missing);
    if (words[1] == "colour") return flag(colour_cartridge_missing_, missing);
    return "cartridges are black and colour";
  }
  if (verb == "ink" && arguments == 2) {
    auto level = Number(words[2]);
    if (!level || *level < 0 || *level > kFullInk) return "ink levels run from 0 to 100";
    return SetInk(words[1], static_cast<int>(*level));
  }
  if (verb == "ink-low" && arguments == 1) return SetInk(words[1], kLowInk);
  if (verb == "ink-out" && arguments == 1) return SetInk(words[1], 0);
  // With exactly one argument only that ink is refilled; any other argument count refills every
  // ink.
  if (verb == "refill") {
    if (arguments == 1) return SetInk(words[1], kFullInk);
    ink_levels_.fill(kFullInk);
    return {};
  }
  // "-" removes an override. For id-field, "none" stores an empty value, which DeviceId takes as
  // leaving the field out. A field override replaces the computed value in FieldValue.
  if ((verb == "field" || verb == "id-field") && arguments == 2) {
    auto& overrides = verb == "field" ? field_overrides_ : id_overrides_;
    if (words[1].size() != 3) return "field keys have three letters";
    if (words[2] == "-") {
      overrides.erase(words[1]);
    } else {
      overrides[words[1]] = verb == "id-field" && words[2] == "none" ? std::string() : words[2];
    }
    return {};
  }
  if (verb == "chunk-bytes" && arguments == 1) {
    auto bytes = Number(words[1]);
    if (!bytes || *bytes < 1 || *bytes > 1000) return "chunks hold 1 to 1000 bytes";
    chunk_bytes_ = static_cast<size_t>(*bytes);
    return {};
  }
  if (verb == "fault") return ApplyFault(words);
  if (verb == "reset") {
    Reset();
    return {};
  }
  return "unknown command or wrong arguments: " + verb;
}

// Accepts "fault none", "fault KIND off", or "fault KIND [COUNT|always] [MS]". Without a count,
// remaining keeps ActiveFault's default, and TakeFault expires a fault only while remaining is
// above zero.
std::string Printer::ApplyFault(const std::vector<std::string>& words) {
  if (words.size() == 2 && words[1] == "none") {
    faults_.fill(std::nullopt);
    return {};
  }
  auto fault = words.size() >= 2 ? FaultNamed(words[1]) : std::nullopt;
  if (!fault) return "fault needs a kind: none, no-reply, cut-short, garbage, bad-chunk-length, slow-chunks, "
                     "vanish, refuse-writes or no-device-id";
  auto& slot = faults_[static_cast<size_t>(*fault)];
  if (words.size() == 3 && words[2] == "off") {
    slot.reset();
    return {};
  }
  ActiveFault active;
  // Without a delay argument, vanish gets 2000 ms and every other kind 300 ms.
  active.delay_ms = *fault == Fault::kVanish ? kDefaultVanishMs : kDefaultSlowChunkMs;
  if (words.size() >= 3 && words[2] != "always") {
    auto count = Number(words[2]);
    if (!count || *count < 1) return "a fault's count is a number from 1, or always";
    active.remaining = static_cast<int>(*count);
  }
  if (words.size() >= 4) {
    auto delay = Number(words[3]);
    if (!delay || *delay < 0 || *delay > 60000) return "a fault's delay is 0 to 60000 ms";
    active.delay_ms = static_cast<uint32_t>(*delay);
  }
  // The word count is checked only after the count and delay have parsed, so five words with valid
  // values still get this message.
  if (words.size() > 4) return "fault KIND [COUNT|always] [MS]";
  // Replaces any earlier setting for the same kind.
  slot = active;
  return {};
}

// Matches the short or the long name, but only among the inks this printer has, so "LC" fails on a
// four-ink printer.
std::string Printer::SetInk(std::string_view colour, int level) {
  for (int ink = 0; ink < inks_; ++ink) {
    if (colour == kInks[ink].short_name || colour == kInks[ink].long_name) {
      ink_levels_[ink] = level;
      return {};
    }
  }
  return "no such ink on this printer: " + std::string(colour);
}

// The fault is returned as it stood before the decrement: with a count of 2 it is served twice and
// then cleared.
std::optional<ActiveFault> Printer::TakeFault(Fault fault) {
  auto& slot = faults_[static_cast<size_t>(fault)];
  if (!slot) return std::nullopt;
  ActiveFault taken = *slot;
  if (slot->remaining > 0 && --slot->remaining == 0) slot.reset();
  return taken;
}

bool Printer::FaultActive(Fault fault) const { return faults_[static_cast<size_t>(fault)].has_value(); }

// Any one of these conditions stops page progress in Advance.
bool Printer::Stopped() const {
  bool ink_out = false;
  for (int ink = 0; ink < inks_; ++ink) ink_out = ink_out || ink_levels_[ink] == 0;
  return !powered_ || !online_ || busy_ || paper_out_ || paper_jam_ || cover_open_ || black_cartridge_missing_ ||
         colour_cartridge_missing_ || ink_out;
}

// While cancelling, elapsed time only counts down the cancel; when the countdown reaches zero the
// job is dropped. Otherwise time advances pages: with 500 ms pages, 1200 ms finish two pages and
// carry 200 ms over.
void Printer::Advance(uint32_t elapsed_ms) {
  if (cancel_left_ms_ > 0) {
    cancel_left_ms_ = elapsed_ms >= cancel_left_ms_ ? 0 : cancel_left_ms_ - elapsed_ms;
    if (cancel_left_ms_ == 0) job_pages_ = pages_done_ = page_elapsed_ms_ = 0;
    return;
  }
  if (!printing() || Stopped()) return;
  page_elapsed_ms_ += elapsed_ms;
  while (page_elapsed_ms_ >= page_ms_ && pages_done_ < job_pages_) {
    page_elapsed_ms_ -= page_ms_;
    ++pages_done_;
  }
  // A finished job is cleared, so printing() turns false.
  if (pages_done_ >= job_pages_) job_pages_ = pages_done_ = page_elapsed_ms_ = 0;
}

// low selects levels 1 to 20 and their warning codes; otherwise it selects empty inks and their
// status codes, joined by commas.
std::string Printer::InkCodes(bool low) const {
  std::string codes;
  for (int ink = 0; ink < inks_; ++ink) {
    int level = ink_levels_[ink];
    bool applies = low ? level > 0 && level <= kLowInkWarning : level == 0;
    if (!applies) continue;
    if (!codes.empty()) codes += ',';
    codes += low ? kInks[ink].low_warning : kInks[ink].out_status;
  }
  return codes;
}

// The percentage is time-based: with four 1000 ms pages, one done and 500 ms into the next,
// 1500*100/4000 = 37, written as hex "25".
std::string Printer::DocumentField() const {
  const std::string job = printing() ? "0001" : "0000";
  uint32_t percent = 0;
  if (printing()) {
    uint64_t done = static_cast<uint64_t>(pages_done_) * page_ms_ + page_elapsed_ms_;
    percent = static_cast<uint32_t>(done * 100 / (static_cast<uint64_t>(job_pages_) * page_ms_));
  }
  const std::string head = job + "," + Hex(percent, 2) + ",";
  std::vector<std::string> states;
  if (paper_out_) states.push_back("1000");
  if (paper_jam_) states.push_back("1200");
  if (cover_open_) states.push_back("1300");
  if (black_cartridge_missing_ || colour_cartridge_missing_) states.push_back("1400");
  std::string out = InkCodes(/*low=*/false);
  // Each code is four characters followed by a comma, hence the stride of 5.
  for (size_t start = 0; start < out.size(); start += 5) states.push_back(out.substr(start, 4));
  if (states.empty()) states.push_back("NO");
  std::string field;
  for (const std::string& state : states) {
    if (!field.empty()) field += ',';
    // Every state gets the same job and percentage prefix, as in "0000,00,NO".
    field += head + state;
  }
  return field;
}

std::optional<std::string> Printer::FieldValue(std::string_view key) const {
  // Overrides come first, even for keys the printer does not otherwise report.
  if (auto found = field_overrides_.find(std::string(key)); found != field_overrides_.end()) return found->second;
  const bool cancelling = cancel_left_ms_ > 0;
  // The page number wraps at kPageCounterWrap: on page 127 (126 done) it gives 127 % 127 = 0, that
  // is "0000".
  if (key == "PID") return printing() ? "00" + Hex((pages_done_ + 1) % kPageCounterWrap, 2) : "0000";
  // Cancelling outranks printing in both this field and DBS.
  if (key == "DJS") return cancelling ? "CC" : printing() ? "PR" : "NO";
  if (key == "DBS") return cancelling ? "CC" : busy_ ? "WU" : "NO";
  if (key == "CIL") return "ON";
  if (key == "TNK") return "NO";
  if (key == "CHD")
    return std::string(black_cartridge_missing_ ? "NO" : "BK") + "," + (colour_cartridge_missing_ ? "NO" : "CL");
  if (key == "DWS") {
    std::string low = InkCodes(/*low=*/true);
    return low.empty() ? "NO" : low;
  }
  if (key == "DOC") return DocumentField();
  if (key == "DSC") return "NO";
  if (key == "LVR") return "00,N";
  if (key == "CIR") {
    std::string levels;
    for (int ink = 0; ink < inks_; ++ink) {
      if (!levels.empty()) levels += ',';
      levels += std::string(kInks[ink].short_name) + "=" + std::to_string(ink_levels_[ink]);
    }
    return levels;
  }
  if (key == "CTK")
    return std::string("BK,") + (black_cartridge_missing_ ? "NO" : "SET") + ",CL," +
           (colour_cartridge_missing_ ? "NO" : "SET");
  if (key == "HCU" || key == "REG" || key == "SPS" || key == "OPT") return "NO";
  // Unknown keys give nullopt, and StatusText leaves them out.
  return std::nullopt;
}

// Fields appear in the order of keys, each as KEY:VALUE followed by a semicolon.
std::string Printer::StatusText(const std::vector<std::string>& keys) const {
  std::string text;
  for (const std::string& key : keys) {
    if (auto value = FieldValue(key)) text += key + ":" + *value + ";";
  }
  return text;
}

std::string Printer::DeviceId() const {
  if (!powered_) return {};
  // STA reads 20 when off-line, 11 when busy, and 10 otherwise; being off-line outranks being
  // busy.
  const std::string state = !online_ ? "20" : busy_ ? "11" : "10";
  const std::pair<const char*, std::string> fields[] = {
      {"MFG", "Ulvar"},       {"MDL", model_}, {"CMD", "KVRaster3,BSCC"},
      {"CLS", "PRINTER"},     {"DES", "Ulvar " + model_}, {"STA", state},
  };
  std::string id;
  // Fields keep this fixed order. An override replaces a value, and an empty override drops the
  // field.
  for (const auto& [key, value] : fields) {
    auto found = id_overrides_.find(key);
    const std::string& text = found != id_overrides_.end() ? found->second : value;
    if (found != id_overrides_.end() && text.empty()) continue;  // told to leave it out
    id += std::string(key) + ":" + text + ";";
  }
  return id;
}

}  // namespace trsm::printersim
