// One simulated printer: its condition (job, paper, cover, inks, cartridges,
// busy, off-line, power), how that condition reads in the status fields and
// the device ID, the faults it has been told to show, and the commands that
// change all of these.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trsm::printersim {

enum Ink { kBlack, kCyan, kMagenta, kYellow, kLightCyan, kLightMagenta, kInkCount };

// Misbehaviour on request. Reply faults change the next status replies;
// the others change writes and device ID queries.
enum class Fault {
  kNoReply,         // the request is taken and never answered
  kCutShort,        // only the first half of the reply's bytes is sent
  kGarbage,         // bytes that are no reply at all
  kBadChunkLength,  // the first chunk's length word says more than the reply holds
  kSlowChunks,      // each chunk on its own, a delay apart
  kVanish,          // half the reply, then the port disappears for a while
  kRefuseWrites,    // the printer takes none of the bytes written to it
  kNoDeviceId,      // device ID queries go unanswered
  kCount,
};

std::optional<Fault> FaultNamed(std::string_view name);
std::string_view FaultName(Fault fault);

struct ActiveFault {
  int remaining = -1;       // occurrences left; -1 until cleared
  uint32_t delay_ms = 0;    // slow chunks: the gap; vanish: how long the port stays away
};

class Printer {
 public:
  // `inks` is 4 (K, C, M, Y) or 6 (and light cyan, light magenta).
  Printer(std::string model, int inks);

  // Runs one command (the words of a line without the port selector).
  // Answers an empty text, or what was wrong with the command.
  std::string Apply(const std::vector<std::string>& words);

  // Moves the job on by `elapsed_ms`, unless something stops the printer.
  void Advance(uint32_t elapsed_ms);

  // The value of one status field, or nothing for a key this printer does
  // not answer. Overrides set with `field` come first.
  std::optional<std::string> FieldValue(std::string_view key) const;
  // The status text for the keys of a request, in request order.
  std::string StatusText(const std::vector<std::string>& keys) const;
  // The device ID text; empty while the printer is switched off.
  std::string DeviceId() const;

  // Whether a status request gets an answer at all (on and on-line).
  bool AnswersStatus() const { return powered_ && online_; }
  // Whether written bytes are taken (switched on).
  bool TakesWrites() const { return powered_; }

  // Uses up one occurrence of a fault when it is active; its settings then.
  std::optional<ActiveFault> TakeFault(Fault fault);
  bool FaultActive(Fault fault) const;

  const std::string& model() const { return model_; }
  size_t reply_chunk_bytes() const { return chunk_bytes_; }
  bool printing() const { return job_pages_ > 0; }
  uint32_t pages_done() const { return pages_done_; }

 private:
  std::string ApplyFault(const std::vector<std::string>& words);
  std::string SetInk(std::string_view colour, int level);
  std::string InkCodes(bool low) const;   // DWS warnings or DOC ink-out items
  bool Stopped() const;                   // an error or state that halts the job
  std::string DocumentField() const;
  void Reset();

  std::string model_;
  int inks_;
  bool powered_ = true;
  bool online_ = true;
  bool busy_ = false;
  bool paper_out_ = false;
  bool paper_jam_ = false;
  bool cover_open_ = false;
  bool black_cartridge_missing_ = false;
  bool colour_cartridge_missing_ = false;
  std::array<int, kInkCount> ink_levels_{};
  uint32_t job_pages_ = 0;
  uint32_t pages_done_ = 0;
  uint32_t page_ms_ = 2000;
  uint32_t page_elapsed_ms_ = 0;
  uint32_t cancel_left_ms_ = 0;
  size_t chunk_bytes_ = 64;
  std::map<std::string, std::string> field_overrides_;
  std::map<std::string, std::string> id_overrides_;  // empty value: the field is left out
  std::array<std::optional<ActiveFault>, static_cast<size_t>(Fault::kCount)> faults_{};
};

}  // namespace trsm::printersim
