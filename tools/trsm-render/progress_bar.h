// A progress bar on the terminal for pages that take a while.
#pragma once

#include <cstdio>

namespace trsm_render {

class ProgressBar {
 public:
  // Shows nothing unless `stream` is a terminal and `enabled`.
  ProgressBar(std::FILE* stream, int total, bool enabled);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(int done);

 private:
  std::FILE* stream_;
  int total_;
  bool shown_;
  int last_percent_ = -1;
};

}  // namespace trsm_render
