// A progress bar on the terminal for pages that take a while.
#pragma once

#include <cstdint>
#include <cstdio>

namespace trsm_render {

class ProgressBar {
 public:
  // Shows nothing unless `stream` is a terminal and `enabled`.
  ProgressBar(std::FILE* stream, int64_t total, bool enabled);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Never moves the bar back, also after a new total.
  void Update(int64_t done);
  void SetTotal(int64_t total);
  // Ends the bar's line, so that messages after it start on their own.
  void Finish();

 private:
  std::FILE* stream_;
  int64_t total_;
  bool shown_;
  int last_percent_ = -1;
};

}  // namespace trsm_render
