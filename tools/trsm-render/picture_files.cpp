// Each picture is composed and compressed on its own, so the pictures are
// shared among threads whole: a thread takes the next picture not yet
// taken until none is left.
#include "picture_files.h"

#include "ink_preview.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace trsm_render {
namespace {

struct Picture {
  std::string path;
  std::vector<const Plane*> planes;
  int full;  // the value that stands for the most ink
};

std::vector<Picture> PicturesOf(const Rendering& r, const std::string& folder, const std::string& stem) {
  const int highest_level = HighestLevel(r.dots);
  std::vector<Picture> pictures;
  std::vector<const Plane*> inks, dots;
  for (size_t i = 0; i < r.inks.size(); ++i) {
    const std::string name = InkName(r.inks[i].ink);
    pictures.push_back({folder + "/" + stem + "-ink-" + name + ".png", {&r.inks[i]}, 255});
    pictures.push_back({folder + "/" + stem + "-dots-" + name + ".png", {&r.dots[i]}, highest_level});
    inks.push_back(&r.inks[i]);
    dots.push_back(&r.dots[i]);
  }
  pictures.push_back({folder + "/" + stem + "-inks.png", inks, 255});
  pictures.push_back({folder + "/" + stem + "-dots.png", dots, highest_level});
  return pictures;
}

}  // namespace

int64_t PictureRows(const Rendering& rendering) { return int64_t(rendering.inks.size() * 2 + 2) * rendering.height; }

bool WritePictures(const Rendering& rendering, const std::string& folder, const std::string& stem,
                   const PictureOptions& options, const PictureProgress& progress, std::string& error) {
  const std::vector<Picture> pictures = PicturesOf(rendering, folder, stem);
  const size_t pixels = size_t(rendering.width) * rendering.height;
  std::atomic<size_t> next{0};
  std::mutex lock;  // guards the rows count, the progress calls and the first error
  int64_t rows_written = 0;
  bool failed = false;

  auto work = [&] {
    for (size_t i = next++; i < pictures.size(); i = next++) {
      {
        std::lock_guard held(lock);
        if (failed) return;
      }
      const Picture& picture = pictures[i];
      int reported = 0;
      auto rows = [&](int done) {
        std::lock_guard held(lock);
        rows_written += done - reported;
        reported = done;
        if (progress) progress(rows_written);
      };
      std::string failure;
      if (!WriteRgbPng(picture.path, rendering.width, rendering.height, Composite(picture.planes, pixels, picture.full),
                       failure, options.compression, rows)) {
        std::lock_guard held(lock);
        if (!failed) error = failure;
        failed = true;
        return;
      }
    }
  };

  const int threads = std::min<int>(options.threads > 0 ? options.threads : DefaultThreads(), int(pictures.size()));
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads write the same pictures
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return !failed;
}

}  // namespace trsm_render
