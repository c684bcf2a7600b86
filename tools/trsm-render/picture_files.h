// The pictures of a rendering for a person to look at: every ink plane and
// every dot plane in its ink's colour, and all inks and all dots laid over
// each other, written as PNG files side by side on several threads.
#pragma once

#include "page_image.h"
#include "render_job.h"

#include <functional>
#include <string>

namespace trsm_render {

struct PictureOptions {
  int threads = 0;  // 0: one per core of the machine
  int compression = kFastCompression;
};

// Called with the rows written so far over all pictures, from one thread at
// a time (not always the caller's).
using PictureProgress = std::function<void(int64_t rows_written)>;

// The rows that writing the pictures of `rendering` takes, for a progress
// total.
int64_t PictureRows(const Rendering& rendering);

// Writes FOLDER/STEM-ink-INK.png and FOLDER/STEM-dots-INK.png for every
// ink, FOLDER/STEM-inks.png and FOLDER/STEM-dots.png with all inks; answers
// false with a message in `error` for the first file that fails.
bool WritePictures(const Rendering& rendering, const std::string& folder, const std::string& stem,
                   const PictureOptions& options, const PictureProgress& progress, std::string& error);

}  // namespace trsm_render
