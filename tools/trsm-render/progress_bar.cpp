// The bar redraws itself in place with a carriage return, once per percent.
// Whether the output is a terminal is asked of the C library directly: the
// platform layer has no console service, and only this tool needs one.
#include "progress_bar.h"

#include <algorithm>
#include <cstdint>

#include <unistd.h>

namespace trsm_render {

constexpr int kBarWidth = 40;

ProgressBar::ProgressBar(std::FILE* stream, int64_t total, bool enabled)
    : stream_(stream), total_(total > 0 ? total : 1), shown_(enabled && isatty(fileno(stream))) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::SetTotal(int64_t total) { total_ = total > 0 ? total : 1; }

void ProgressBar::Finish() {
  if (shown_ && last_percent_ >= 0) std::fputc('\n', stream_);
  shown_ = false;
}

void ProgressBar::Update(int64_t done) {
  if (!shown_) return;
  int percent = static_cast<int>(std::min<int64_t>(done * 100 / total_, 100));
  if (percent <= last_percent_) return;
  last_percent_ = percent;
  int filled = percent * kBarWidth / 100;
  std::fprintf(stream_, "\r[%.*s%*s] %3d%%", filled, "########################################", kBarWidth - filled, "",
               percent);
  std::fflush(stream_);
}

}  // namespace trsm_render
