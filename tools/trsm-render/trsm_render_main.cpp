// trsm-render: renders a picture the way the printer driver's rendering
// library does, through cmatch and htone: colour matching of every line into
// ink planes, then halftoning of every plane into dots. Writes each ink
// plane and each dot plane as a PNG in its ink's colour, and the inks and
// the dots of all planes laid over each other.
#include "default_database.h"
#include "page_image.h"
#include "picture_files.h"
#include "progress_bar.h"
#include "render_job.h"

#include <cli/command_line.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace trsm_render;
using trsm::cli::Failure;
using trsm::cli::UsageError;

// Pages from this size on show a progress bar on a terminal.
constexpr int64_t kLargePagePixels = 1000000;
// The largest page rendered: its planes, dots and previews take some 40
// bytes a pixel, so this keeps a run within a few gigabytes.
constexpr int64_t kMostPagePixels = 64 * 1000 * 1000;
// The widest or tallest page (the limit of the PNG writer).
constexpr int64_t kMostPageSide = 32767;

constexpr trsm::cli::Program kProgram{
    "trsm-render",
    "usage: trsm-render [options] PICTURE.png OUTPUT_FOLDER\n"
    "Renders a PNG picture (RGB or gray) into ink planes and dot planes.\n"
    "  --database FILE  parameter database (default: the machine's sample database)\n"
    "  --table N        print-mode table, 0..32767; in the sample database 0 four inks,\n"
    "                   1 six, 2 seven, 3 black only (default 0)\n"
    "  --quality N      print quality, 0..31; in the sample database 0 draft, 1 normal,\n"
    "                   2 fine, 3 best (default 2)\n"
    "  --media N        media, 0..255; in the sample database 0 plain, 1 photo, 2 matte\n"
    "                   (default 1)\n"
    "  --pairs N        six-ink key (member 106), 0..3 (default 0)\n"
    "  --density N      density, -50..50 (default 0)\n"
    "  --scale N        enlarge the picture N times, 1..16 (default 1); the enlarged page\n"
    "                   may have at most 64 million pixels and 32767 on a side\n"
    "  --correct        correct the colours through the print mode's correction table first\n"
    "  --on-dot-black   after 1-bit halftoning, a black dot where cyan, magenta and yellow\n"
    "                   meet (only print modes with 1-bit dots, e.g. --quality 0 --media 0\n"
    "                   of the sample database)\n"
    "  --threads N      threads to render and write with, 1..64 (default: one per core)\n"
    "  --compression N  PNG compression, 0 none .. 9 smallest (default 1, the fastest)\n"
    "  --quiet          no progress bar\n"
    "  --help, --version\n"
    "Writes NAME-ink-INK.png and NAME-dots-INK.png for every ink, NAME-inks.png and NAME-dots.png\n"
    "with all inks together.\n"
    "Exit status: 0 done, 1 a file or value that cannot be used, 2 a bad command line.\n"};

struct Arguments {
  RenderOptions options;
  std::string picture;
  std::string folder;
  int scale = 1;
  int compression = kFastCompression;
  bool quiet = false;
};

Arguments ParseArguments(int argc, char** argv) {
  Arguments args;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    auto number = [&](int low, int high, int& out) {
      out = static_cast<int>(trsm::cli::ParseInteger(arg, value(), low, high));
    };
    if (arg == "--database") args.options.database = value();
    else if (arg == "--table") number(0, 32767, args.options.table);
    else if (arg == "--quality") number(0, 31, args.options.quality);
    else if (arg == "--media") number(0, 255, args.options.media);
    else if (arg == "--pairs") number(0, 3, args.options.pairs);
    else if (arg == "--density") number(-50, 50, args.options.density);
    else if (arg == "--scale") number(1, 16, args.scale);
    else if (arg == "--threads") number(1, 64, args.options.threads);
    else if (arg == "--compression") number(0, 9, args.compression);
    else if (arg == "--quiet") args.quiet = true;
    else if (arg == "--correct") args.options.correct = true;
    else if (arg == "--on-dot-black") args.options.on_dot_black = true;
    else if (arg.starts_with("-") && arg != "-") throw UsageError("unknown option " + arg);
    else positional.push_back(arg);
  }
  if (positional.size() != 2) throw UsageError("wants a picture and an output folder");
  // Looked for only now: finding it needs the machine root, which a usage
  // error does not.
  if (args.options.database.empty()) args.options.database = DefaultDatabase();
  args.picture = positional[0];
  args.folder = positional[1];
  return args;
}

// Reads the picture's size from its header and refuses what is not a PNG or
// would be too large once enlarged, before any pixel is allocated.
void CheckPicture(const std::string& path, int scale) {
  trsm::cli::RequireInputFile(path);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char header[24] = {};
  std::ifstream file(path, std::ios::binary);
  if (!file.read(reinterpret_cast<char*>(header), sizeof header) ||
      std::memcmp(header, kSignature, sizeof kSignature) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0)
    throw Failure(path + ": not a PNG picture");
  auto big_endian = [&](int at) {
    return int64_t(header[at]) << 24 | int64_t(header[at + 1]) << 16 | int64_t(header[at + 2]) << 8 | header[at + 3];
  };
  const int64_t width = big_endian(16) * scale;
  const int64_t height = big_endian(20) * scale;
  if (width == 0 || height == 0) throw Failure(path + ": a PNG picture without pixels");
  if (width > kMostPageSide || height > kMostPageSide || width * height > kMostPagePixels)
    throw Failure(path + ": " + std::to_string(width) + " x " + std::to_string(height) + " pixels at --scale " +
                  std::to_string(scale) + " is more than the " + std::to_string(kMostPagePixels) +
                  " pixels (and 32767 on a side) a page may have");
}

int Render(int argc, char** argv) {
  const Arguments args = ParseArguments(argc, argv);
  CheckPicture(args.picture, args.scale);
  trsm::cli::RequireInputFile(args.options.database);
  std::error_code error_code;
  if (std::filesystem::exists(args.folder, error_code) && !std::filesystem::is_directory(args.folder, error_code))
    throw Failure(args.folder + ": is not a folder");

  std::string error;
  Page page;
  if (!ReadPng(args.picture, args.scale, page, error)) throw Failure(error);
  // One bar for the whole run: the lines rendered, then the rows of every
  // picture written; the pictures' rows count as for four inks until the
  // print mode has said how many inks it makes.
  Rendering rendering;
  const bool shown = int64_t(page.width) * page.height >= kLargePagePixels && !args.quiet;
  ProgressBar bar(stderr, int64_t(page.height) * (1 + 4 * 2 + 2), shown);
  if (!RenderPage(page, args.options, [&bar](int done) { bar.Update(done); }, rendering, error)) {
    bar.Finish();  // the message goes below the bar
    throw Failure(error);
  }
  bar.SetTotal(rendering.height + PictureRows(rendering));
  // The folder is made only once there is something to put into it.
  std::filesystem::create_directories(args.folder, error_code);
  if (error_code) {
    bar.Finish();
    throw Failure(args.folder + ": cannot be made: " + error_code.message());
  }
  std::string stem = std::filesystem::path(args.picture).stem().string();
  const PictureOptions pictures{args.options.threads, args.compression};
  const int64_t rendered = rendering.height;
  if (!WritePictures(rendering, args.folder, stem, pictures, [&](int64_t rows) { bar.Update(rendered + rows); },
                     error)) {
    bar.Finish();
    throw Failure(error);
  }
  bar.Finish();
  std::printf("%s: %d x %d %s, %d ink%s, %d bit%s per dot; pictures in %s\n", args.picture.c_str(), rendering.width,
              rendering.height, page.gray ? "gray" : "RGB", rendering.colour_mode, rendering.colour_mode == 1 ? "" : "s",
              rendering.output_bits, rendering.output_bits == 1 ? "" : "s", args.folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Render(argc, argv); });
}
