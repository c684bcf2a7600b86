// trsm-render: renders a picture the way the printer driver's rendering
// library does, through cmatch and htone: colour matching of every line into
// ink planes, then halftoning of every plane into dots. Writes each ink
// plane and each dot plane as a PNG in its ink's colour, and the inks and
// the dots of all planes laid over each other.
#include "ink_preview.h"
#include "page_image.h"
#include "picture_files.h"
#include "progress_bar.h"
#include "render_job.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace trsm_render;

// Pages from this size on show a progress bar on a terminal.
constexpr int64_t kLargePagePixels = 1000000;

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: trsm-render [options] PICTURE.png OUTPUT_FOLDER\n"
               "Renders a PNG picture (RGB or gray) into ink planes and dot planes.\n"
               "  --database FILE  parameter database (default: the build's sample database)\n"
               "  --table N        print-mode table: 0 four inks, 1 six, 2 seven, 3 black only (default 0)\n"
               "  --quality N      print quality: 0 draft, 1 normal, 2 fine, 3 best (default 2)\n"
               "  --media N        media: 0 plain, 1 photo, 2 matte (default 1)\n"
               "  --pairs N        six-ink key (member 106) (default 0)\n"
               "  --density N      density -50..50 (default 0)\n"
               "  --scale N        enlarge the picture N times, 1..16 (default 1)\n"
               "  --correct        correct the colours through the print mode's correction table first\n"
               "  --on-dot-black   after 1-bit halftoning, a black dot where cyan, magenta and yellow meet\n"
               "  --threads N      threads to render and write with, 1..64 (default: one per core)\n"
               "  --compression N  PNG compression, 0 none .. 9 smallest (default 1, the fastest)\n"
               "  --quiet          no progress bar\n"
               "Writes NAME-ink-INK.png and NAME-dots-INK.png for every ink, NAME-inks.png and NAME-dots.png\n"
               "with all inks together.\n");
}

struct Arguments {
  RenderOptions options;
  std::string picture;
  std::string folder;
  int scale = 1;
  int compression = kFastCompression;
  bool quiet = false;
};

bool ParseNumber(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

bool ParseArguments(int argc, char** argv, Arguments& args) {
  args.options.database = TRSM_RENDER_DEFAULT_DATABASE;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto number = [&](int low, int high, int& value) {
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], low, high, value)) {
        std::fprintf(stderr, "trsm-render: %s needs a number from %d to %d\n", arg.c_str(), low, high);
        return false;
      }
      ++i;
      return true;
    };
    bool ok = true;
    if (arg == "--database" && i + 1 < argc) args.options.database = argv[++i];
    else if (arg == "--table") ok = number(0, 32767, args.options.table);
    else if (arg == "--quality") ok = number(0, 31, args.options.quality);
    else if (arg == "--media") ok = number(0, 255, args.options.media);
    else if (arg == "--pairs") ok = number(0, 3, args.options.pairs);
    else if (arg == "--density") ok = number(-50, 50, args.options.density);
    else if (arg == "--scale") ok = number(1, 16, args.scale);
    else if (arg == "--threads") ok = number(1, 64, args.options.threads);
    else if (arg == "--compression") ok = number(0, 9, args.compression);
    else if (arg == "--quiet") args.quiet = true;
    else if (arg == "--correct") args.options.correct = true;
    else if (arg == "--on-dot-black") args.options.on_dot_black = true;
    else if (arg.starts_with("--")) {
      std::fprintf(stderr, "trsm-render: unknown option %s\n", arg.c_str());
      return false;
    } else positional.push_back(arg);
    if (!ok) return false;
  }
  if (positional.size() != 2) return false;
  args.picture = positional[0];
  args.folder = positional[1];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    PrintUsage(stderr);
    return 2;
  }
  std::string error;
  Page page;
  if (!ReadPng(args.picture, args.scale, page, error)) {
    std::fprintf(stderr, "trsm-render: %s\n", error.c_str());
    return 1;
  }
  std::error_code made;
  std::filesystem::create_directories(args.folder, made);
  if (made) {
    std::fprintf(stderr, "trsm-render: cannot make %s: %s\n", args.folder.c_str(), made.message().c_str());
    return 1;
  }

  // One bar for the whole run: the lines rendered, then the rows of every
  // picture written.
  Rendering rendering;
  bool large = int64_t(page.width) * page.height >= kLargePagePixels;
  // The pictures' rows as for four inks, until the print mode has said how
  // many inks it makes.
  ProgressBar bar(stderr, int64_t(page.height) * (1 + 4 * 2 + 2), large && !args.quiet);
  if (!RenderPage(page, args.options, [&bar](int done) { bar.Update(done); }, rendering, error)) {
    bar.Finish();
    std::fprintf(stderr, "trsm-render: %s\n", error.c_str());
    return 1;
  }
  bar.SetTotal(rendering.height + PictureRows(rendering));
  std::string stem = std::filesystem::path(args.picture).stem().string();
  const PictureOptions pictures{args.options.threads, args.compression};
  const int64_t rendered = rendering.height;
  if (!WritePictures(rendering, args.folder, stem, pictures, [&](int64_t rows) { bar.Update(rendered + rows); },
                     error)) {
    bar.Finish();
    std::fprintf(stderr, "trsm-render: %s\n", error.c_str());
    return 1;
  }
  bar.Finish();
  std::printf("%s: %d x %d %s, %d ink%s, %d bit%s per dot; pictures in %s\n", args.picture.c_str(), rendering.width,
              rendering.height, page.gray ? "gray" : "RGB", rendering.colour_mode, rendering.colour_mode == 1 ? "" : "s",
              rendering.output_bits, rendering.output_bits == 1 ? "" : "s", args.folder.c_str());
  return 0;
}
