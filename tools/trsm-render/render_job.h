// One rendering job as the printer driver's rendering library runs it: a
// colour context and a halftoning handle made from the same job parameters,
// then for every line the colour conversion into ink planes (optionally
// after the colour correction) and the halftoning of each plane into dots
// (optionally followed by on-dot black).
//
// The page goes through in bands of lines, on as many threads as asked.
// Lines convert independently, so any thread converts any band with its own
// colour context. Error diffusion carries each plane's error from line to
// line, so a plane is halftoned band after band in order, on its own
// halftoning handle, while other planes go on beside it: the dots are the
// same whatever the number of threads.
#pragma once

#include "page_image.h"

#include <functional>
#include <string>
#include <vector>

namespace trsm_render {

struct RenderOptions {
  std::string database;  // Linux path of the parameter database
  int table = 0;         // print-mode table: 0 four inks, 1 six, 2 seven, 3 black (sample database)
  int quality = 2;       // print-mode key member 94
  int media = 1;         // print-mode key member 104
  int pairs = 0;         // print-mode key member 106
  int density = 0;       // -50..50
  int resolution = 600;  // dots per inch, input and output alike
  bool correct = false;       // correct each line's colours before converting it
  bool on_dot_black = false;  // after 1-bit halftoning, print black dots where all three colours meet
  int threads = 0;            // 0: one per core of the machine
};

// The threads a count of 0 stands for: the cores present, at least one.
int DefaultThreads();

// 8-bit values of one ink over the page: ink amounts, or dot levels.
struct Plane {
  int ink = 0;  // 0 cyan, 1 magenta, 2 yellow, 3 black, 4..6 inks 5 to 7
  std::vector<uint8_t> values;
};

struct Rendering {
  int width = 0;
  int height = 0;
  int colour_mode = 0;  // inks the print mode produces: 1, 4, 6 or 7
  int output_bits = 0;  // bits per dot
  std::vector<Plane> inks;
  std::vector<Plane> dots;  // one level per pixel (0 = no dot)
};

// Called with the number of lines done so far, after each band of lines,
// from one thread at a time (not always the caller's).
using LineProgress = std::function<void(int lines_done)>;

// Renders the page into `out`, using its planes' memory again when it
// holds an earlier page; answers false with a message in `error` when the
// database, the print mode or a library call refuses.
bool RenderPage(const Page& page, const RenderOptions& options, const LineProgress& progress, Rendering& out,
                std::string& error);

}  // namespace trsm_render
