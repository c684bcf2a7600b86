// The rendering job: job parameters, WC4Init and HT2Init, then line by line
// WC4LineColorConversion into the ink planes (after WC4BitmapColorCorrection
// when asked) and HT2Binary on each plane (then WC4OnDotBlack when asked).
// Print modes that halftone light and dark inks together are set up with
// HT2InitComponent and take every plane of a line in one HT2BinaryComponent.
//
// The libraries' contexts and handles serve one thread at a time, so every
// thread converts with a context of its own and every halftoning chain (a
// plane, or all planes of a mode that halftones them together) has its own
// handle. The scheduler hands out the ready work: a chain's next band once
// that band is converted, on-dot black of a band once every chain is past
// it, and conversion of the next band. Chains come before conversion, as
// they are what the page waits for.
#include "render_job.h"

#include <cmatch/cmatch.h>
#include <htone/htone.h>
#include <platform/machine.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace trsm_render {
namespace {

// Lines per band: enough that the scheduler's lock is rare, few enough that
// the chains start soon after the first conversion.
constexpr int kBandLines = 32;

// The job parameters of the page: the database's directory and name, the
// print-mode keys, the line width and the resolutions.
struct JobParameters {
  std::string directory;  // Windows spelling; member 150 points at it
  JobParams params{};
};

bool MakeJob(const Page& page, const RenderOptions& options, JobParameters& job, std::string& error) {
  std::filesystem::path database(options.database);
  std::string name = database.filename().string();
  if (name.empty() || name.size() >= sizeof job.params.database_name) {
    error = options.database + ": the database's file name must have 1 to 19 characters";
    return false;
  }
  job.directory = trsm::platform::WindowsPathFromLinux(std::filesystem::absolute(database).parent_path().string());
  JobParams& p = job.params;
  p.print_mode_table = static_cast<int16_t>(options.table);
  p.key_94 = static_cast<int16_t>(options.quality);
  p.key_104 = static_cast<int16_t>(options.media);
  p.key_106 = static_cast<int16_t>(options.pairs);
  p.density = static_cast<int16_t>(options.density);
  p.input_resolution_x = p.input_resolution_y = static_cast<int16_t>(options.resolution);
  p.output_resolution_x = p.output_resolution_y = static_cast<int16_t>(options.resolution);
  p.max_line_width = static_cast<int16_t>(page.width);
  std::snprintf(p.database_name, sizeof p.database_name, "%s", name.c_str());
  trsm::paramdb::SetDatabaseDirectory(p, job.directory.c_str());
  return true;
}

struct ContextCloser {
  void operator()(WC4Context* ctx) const { WC4Close(ctx); }
};
struct HandleCloser {
  void operator()(HT2Handle* handle) const { HT2Close(handle); }
};
using ContextPtr = std::unique_ptr<WC4Context, ContextCloser>;
using HandlePtr = std::unique_ptr<HT2Handle, HandleCloser>;

std::string Code(long code) { return std::to_string(code); }

// A colour context for the job; its colour mode comes back from recording
// the auxiliary kind.
bool OpenContext(JobParams& params, const std::string& database, ContextPtr& ctx, int& colour_mode,
                 std::string& error) {
  WC4Context* raw = nullptr;
  LONG init = WC4Init(&raw, &params);
  ctx.reset(raw);
  if (init < 0 || init > 1 || !ctx) {
    error = "WC4Init answered " + Code(init) + " for " + database;
    return false;
  }
  colour_mode = WC4InitColorConversion(ctx.get(), 0, nullptr);
  return true;
}

// A halftoning handle for the job; `together` when the print mode takes
// every plane of a line in one call.
bool OpenHandle(JobParams& params, HandlePtr& handle, bool& together, int& bits, std::string& error) {
  HT2Handle* raw = nullptr;
  LONG opened = HT2Open(&raw);
  handle.reset(raw);
  if (opened != 0) {
    error = "HT2Open answered " + Code(opened);
    return false;
  }
  LONG setup = HT2Init(&params, handle.get());
  together = setup == HT2_ERR_PLANE_API_ONLY;
  if (together) setup = HT2InitComponent(&params, handle.get());
  if (setup <= 0) {
    error = "HT2Init answered " + Code(setup) + " (this print mode's halftoning is not available)";
    return false;
  }
  bits = setup >> 8;
  return true;
}

// The planes a colour mode produces, by ink number.
std::vector<int> InksOf(int colour_mode) {
  if (colour_mode == 1) return {3};
  std::vector<int> inks;
  for (int i = 0; i < colour_mode; ++i) inks.push_back(i);
  return inks;
}

// The dot levels of every packed byte, most significant bits first: a
// page's dots are unpacked a byte at a time, not a bit field at a time.
class DotUnpacker {
 public:
  explicit DotUnpacker(int bits = 1) : per_byte_(8 / bits) {
    const int mask = (1 << bits) - 1;
    for (int byte = 0; byte < 256; ++byte)
      for (int i = 0; i < per_byte_; ++i) levels_[byte][i] = static_cast<uint8_t>((byte >> (8 - bits * (i + 1))) & mask);
  }

  void Line(const uint8_t* packed, int width, uint8_t* levels) const {
    const int whole = width / per_byte_;
    for (int i = 0; i < whole; ++i) std::memcpy(levels + size_t(i) * per_byte_, levels_[packed[i]], size_t(per_byte_));
    const int rest = width - whole * per_byte_;  // the last byte's pixels, when it is not full
    if (rest > 0) std::memcpy(levels + size_t(whole) * per_byte_, levels_[packed[whole]], size_t(rest));
  }

 private:
  int per_byte_;
  uint8_t levels_[256][8] = {};
};

// The line's colours corrected through the print mode's correction table,
// into `corrected`.
bool CorrectLine(const uint8_t* pixels, int layout, std::vector<uint8_t>& corrected, int width, WC4Context* ctx,
                 std::string& error) {
  std::copy_n(pixels, corrected.size(), corrected.begin());
  LONG result =
      WC4BitmapColorCorrection(layout, corrected.data(), corrected.data(), static_cast<SHORT>(width), 0, 0, ctx);
  if (result != 0) error = "WC4BitmapColorCorrection answered " + Code(result);
  return result == 0;
}

void Invert(uint8_t* dots, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) dots[i] = static_cast<uint8_t>(~dots[i]);
}

// On-dot black over one line's 1-bit planes (cyan, magenta, yellow, black,
// or black alone). The library takes colour dots as light, 1 meaning no
// ink, and answers ink dots: where cyan, magenta and yellow would all
// print, a black dot prints instead, and the halftoned black plane gives
// way to those dots. In black-only mode the black plane goes in as light
// and comes back as dots.
bool PrintBlackOnDots(const std::vector<uint8_t*>& rows, size_t row_bytes, int width, WC4Context* ctx,
                      std::string& error) {
  bool four_inks = rows.size() == 4;
  for (size_t ink = 0; ink < (four_inks ? 3u : 1u); ++ink) Invert(rows[ink], row_bytes);
  uint8_t* black = rows[four_inks ? 3 : 0];
  LONG result = four_inks ? WC4OnDotBlack(rows[0], rows[1], rows[2], black, static_cast<SHORT>(width), 0, 0, 0, ctx)
                          : WC4OnDotBlack(nullptr, nullptr, nullptr, black, static_cast<SHORT>(width), 0, 0, 0, ctx);
  if (result != 0) error = "WC4OnDotBlack answered " + Code(result);
  return result == 0;
}

// The page's work and the scheduler that shares it among threads.
class PageRun {
 public:
  PageRun(const Page& page, const RenderOptions& options, const LineProgress& progress, Rendering& out)
      : page_(page), options_(options), progress_(progress), out_(out) {}

  bool Prepare(JobParameters& job, std::vector<ContextPtr> contexts, int threads, std::string& error);
  bool Run(std::string& error);

 private:
  enum class Kind { kNone, kConvert, kHalftone, kFinish };
  struct Task {
    Kind kind = Kind::kNone;
    int band = 0;
    int chain = 0;
  };

  int FirstLine(int band) const { return band * kBandLines; }
  int EndLine(int band) const { return std::min(page_.height, (band + 1) * kBandLines); }
  uint8_t* PackedRow(size_t plane, int y) { return packed_[plane].data() + size_t(y) * row_bytes_; }
  uint8_t* InkRow(size_t plane, int y) { return out_.inks[plane].values.data() + size_t(y) * out_.width; }

  void Work(size_t thread);
  Task Pick();
  void Complete(const Task& task);
  void BandDone(int band);
  bool Do(const Task& task, size_t thread, std::string& error);
  bool Convert(int band, size_t thread, std::string& error);
  bool Halftone(int band, int chain, std::string& error);
  bool Finish(int band, size_t thread, std::string& error);
  void Unpack(size_t plane, int y) {
    unpacker_.Line(PackedRow(plane, y), out_.width, out_.dots[plane].values.data() + size_t(y) * out_.width);
  }

  const Page& page_;
  const RenderOptions& options_;
  const LineProgress& progress_;
  Rendering& out_;
  int layout_ = 0;
  bool together_ = false;
  size_t row_bytes_ = 0;
  int bands_ = 0;
  std::vector<ContextPtr> contexts_;                // one per thread
  std::vector<HandlePtr> handles_;                  // one per chain
  std::vector<std::vector<uint8_t>> packed_;        // per plane, the page's packed dots
  std::vector<std::vector<uint8_t>> corrected_;     // per thread, one line
  DotUnpacker unpacker_;

  std::mutex lock_;
  std::condition_variable changed_;
  int next_convert_ = 0;
  std::vector<char> converted_;      // per band
  std::vector<int> next_band_;       // per chain
  std::vector<char> chain_busy_;     // per chain
  std::vector<int> chains_past_;     // per band: chains done with it
  std::deque<int> finish_ready_;
  int bands_done_ = 0;
  int lines_done_ = 0;
  bool failed_ = false;
  std::string error_;
};

bool PageRun::Prepare(JobParameters& job, std::vector<ContextPtr> contexts, int threads, std::string& error) {
  contexts_ = std::move(contexts);
  for (int t = int(contexts_.size()); t < threads; ++t) {
    ContextPtr ctx;
    int mode = 0;
    if (!OpenContext(job.params, options_.database, ctx, mode, error)) return false;
    contexts_.push_back(std::move(ctx));
  }
  HandlePtr first;
  int bits = 0;
  if (!OpenHandle(job.params, first, together_, bits, error)) return false;
  handles_.push_back(std::move(first));
  out_.output_bits = bits;
  const size_t chains = together_ ? 1 : out_.inks.size();
  for (size_t c = 1; c < chains; ++c) {
    HandlePtr handle;
    bool together = false;
    if (!OpenHandle(job.params, handle, together, bits, error)) return false;
    handles_.push_back(std::move(handle));
  }
  if (options_.on_dot_black && out_.output_bits != 1) {
    error = "on-dot black needs 1-bit dots; this print mode makes " + Code(out_.output_bits);
    return false;
  }
  layout_ = page_.gray ? WC4_LAYOUT_GRAY8 : WC4_LAYOUT_RGB24;
  row_bytes_ = (size_t(out_.width) * out_.output_bits + 7) / 8;
  unpacker_ = DotUnpacker(out_.output_bits);
  packed_.assign(out_.inks.size(), std::vector<uint8_t>(row_bytes_ * out_.height));
  corrected_.assign(contexts_.size(), std::vector<uint8_t>(options_.correct ? size_t(out_.width) * page_.bytes_per_pixel() : 0));
  bands_ = (page_.height + kBandLines - 1) / kBandLines;
  converted_.assign(size_t(bands_), 0);
  next_band_.assign(chains, 0);
  chain_busy_.assign(chains, 0);
  chains_past_.assign(size_t(bands_), 0);
  return true;
}

bool PageRun::Run(std::string& error) {
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < contexts_.size(); ++t) {
    try {
      helpers.emplace_back([this, t] { Work(t); });
    } catch (const std::system_error&) {
      break;  // fewer threads share the same work
    }
  }
  Work(0);
  for (std::thread& helper : helpers) helper.join();
  if (failed_) error = error_;
  return !failed_;
}

void PageRun::Work(size_t thread) {
  std::unique_lock held(lock_);
  while (!failed_ && bands_done_ < bands_) {
    const Task task = Pick();
    if (task.kind == Kind::kNone) {
      changed_.wait(held);
      continue;
    }
    held.unlock();
    std::string error;
    const bool ok = Do(task, thread, error);
    held.lock();
    if (ok) {
      Complete(task);
    } else if (!failed_) {
      failed_ = true;
      error_ = error;
    }
    changed_.notify_all();
  }
}

PageRun::Task PageRun::Pick() {
  if (!finish_ready_.empty()) {
    const int band = finish_ready_.front();
    finish_ready_.pop_front();
    return {Kind::kFinish, band, 0};
  }
  // The chain furthest behind first, so that the planes keep abreast.
  int chosen = -1;
  for (size_t c = 0; c < next_band_.size(); ++c) {
    const int band = next_band_[c];
    if (chain_busy_[c] || band >= bands_ || converted_[size_t(band)] != 2) continue;
    if (chosen < 0 || band < next_band_[size_t(chosen)]) chosen = int(c);
  }
  if (chosen >= 0) {
    chain_busy_[size_t(chosen)] = 1;
    return {Kind::kHalftone, next_band_[size_t(chosen)], chosen};
  }
  if (next_convert_ < bands_) {
    converted_[size_t(next_convert_)] = 1;
    return {Kind::kConvert, next_convert_++, 0};
  }
  return {};
}

void PageRun::Complete(const Task& task) {
  switch (task.kind) {
    case Kind::kConvert: converted_[size_t(task.band)] = 2; break;
    case Kind::kHalftone:
      chain_busy_[size_t(task.chain)] = 0;
      ++next_band_[size_t(task.chain)];
      if (++chains_past_[size_t(task.band)] == int(next_band_.size())) {
        if (options_.on_dot_black)
          finish_ready_.push_back(task.band);
        else
          BandDone(task.band);
      }
      break;
    case Kind::kFinish: BandDone(task.band); break;
    case Kind::kNone: break;
  }
}

void PageRun::BandDone(int band) {
  ++bands_done_;
  lines_done_ += EndLine(band) - FirstLine(band);
  if (progress_) progress_(lines_done_);
}

bool PageRun::Do(const Task& task, size_t thread, std::string& error) {
  switch (task.kind) {
    case Kind::kConvert: return Convert(task.band, thread, error);
    case Kind::kHalftone: return Halftone(task.band, task.chain, error);
    case Kind::kFinish: return Finish(task.band, thread, error);
    case Kind::kNone: break;
  }
  return true;
}

bool PageRun::Convert(int band, size_t thread, std::string& error) {
  WC4Context* ctx = contexts_[thread].get();
  std::vector<uint8_t>& corrected = corrected_[thread];
  WC4Line line{layout_, nullptr, {}};
  for (int y = FirstLine(band); y < EndLine(band); ++y) {
    line.pixels = page_.line(y);
    if (options_.correct) {
      if (!CorrectLine(page_.line(y), layout_, corrected, out_.width, ctx, error)) {
        error += " on line " + Code(y);
        return false;
      }
      line.pixels = corrected.data();
    }
    for (size_t i = 0; i < out_.inks.size(); ++i) line.planes[out_.inks[i].ink] = InkRow(i, y);
    LONG converted = WC4LineColorConversion(&line, static_cast<SHORT>(out_.width), 0, 0, 0, ctx);
    if (converted != 0) {
      error = "WC4LineColorConversion answered " + Code(converted) + " on line " + Code(y);
      return false;
    }
  }
  return true;
}

bool PageRun::Halftone(int band, int chain, std::string& error) {
  HT2Handle* handle = handles_[size_t(chain)].get();
  for (int y = FirstLine(band); y < EndLine(band); ++y) {
    if (together_) {
      const BYTE* in[8] = {};
      BYTE* dots[8] = {};
      LONG starts[8] = {}, ends[8] = {};
      for (size_t i = 0; i < out_.inks.size(); ++i) {
        const int ink = out_.inks[i].ink;
        in[ink] = InkRow(i, y);
        dots[ink] = PackedRow(i, y);
        ends[ink] = out_.width;
      }
      LONG halftoned = HT2BinaryComponent(in, dots, HT2_LAYOUT_PLANE, ends, starts, y, handle);
      if (halftoned != 0) {
        error = "HT2BinaryComponent answered " + Code(halftoned) + " on line " + Code(y);
        return false;
      }
    } else {
      const size_t i = size_t(chain);
      LONG halftoned = HT2Binary(InkRow(i, y), PackedRow(i, y), HT2_LAYOUT_PLANE, static_cast<SHORT>(out_.inks[i].ink),
                                 static_cast<SHORT>(out_.width), 0, 0, 0, 0, 0, static_cast<WORD>(y), handle);
      if (halftoned != 0) {
        error = "HT2Binary answered " + Code(halftoned) + " on line " + Code(y);
        return false;
      }
    }
    if (!options_.on_dot_black) {
      if (together_)
        for (size_t i = 0; i < out_.inks.size(); ++i) Unpack(i, y);
      else
        Unpack(size_t(chain), y);
    }
  }
  return true;
}

bool PageRun::Finish(int band, size_t thread, std::string& error) {
  std::vector<uint8_t*> rows(out_.inks.size());
  for (int y = FirstLine(band); y < EndLine(band); ++y) {
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = PackedRow(i, y);
    if (!PrintBlackOnDots(rows, row_bytes_, out_.width, contexts_[thread].get(), error)) {
      error += " on line " + Code(y);
      return false;
    }
    for (size_t i = 0; i < rows.size(); ++i) Unpack(i, y);
  }
  return true;
}

}  // namespace

int DefaultThreads() { return std::max(1, int(std::thread::hardware_concurrency())); }

bool RenderPage(const Page& input, const RenderOptions& options, const LineProgress& progress, Rendering& out,
                std::string& error) {
  if (input.width < 1 || input.width > 32767 || input.height < 1 || input.height > 65535) {
    error = "the page must be 1 to 32767 pixels wide and 1 to 65535 lines high";
    return false;
  }
  JobParameters job;
  if (!MakeJob(input, options, job, error)) return false;

  std::vector<ContextPtr> contexts(1);
  int colour_mode = 0;
  if (!OpenContext(job.params, options.database, contexts[0], colour_mode, error)) return false;
  if (colour_mode != 1 && colour_mode != 4 && colour_mode != 6 && colour_mode != 7) {
    error = "the print mode's colour mode " + Code(colour_mode) + " has no line conversion";
    return false;
  }

  // Colour mode 1 converts gray only.
  Page gray;
  if (colour_mode == 1) gray = GrayOf(input);
  const Page& page = colour_mode == 1 ? gray : input;
  // The planes of an earlier page are used again: every line of every plane
  // is written, and a page's planes are large enough that fresh memory costs.
  const std::vector<int> inks = InksOf(colour_mode);
  out.width = page.width;
  out.height = page.height;
  out.colour_mode = colour_mode;
  out.output_bits = 0;
  out.inks.resize(inks.size());
  out.dots.resize(inks.size());
  for (size_t i = 0; i < inks.size(); ++i) {
    out.inks[i].ink = out.dots[i].ink = inks[i];
    out.inks[i].values.resize(size_t(page.width) * page.height);
    out.dots[i].values.resize(size_t(page.width) * page.height);
  }
  const int threads = options.threads > 0 ? options.threads : DefaultThreads();
  PageRun run(page, options, progress, out);
  return run.Prepare(job, std::move(contexts), threads, error) && run.Run(error);
}

}  // namespace trsm_render
