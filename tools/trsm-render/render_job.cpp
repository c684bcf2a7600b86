// The rendering job: job parameters, WC4Init and HT2Init, then line by line
// WC4LineColorConversion into the ink planes (after WC4BitmapColorCorrection
// when asked) and HT2Binary on each plane (then WC4OnDotBlack when asked).
// Print modes that halftone light and dark inks together are set up with
// HT2InitComponent and take every plane of a line in one HT2BinaryComponent.
#include "render_job.h"

#include <cmatch/cmatch.h>
#include <htone/htone.h>
#include <platform/machine.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace trsm_render {
namespace {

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

// The planes a colour mode produces, by ink number.
std::vector<int> InksOf(int colour_mode) {
  if (colour_mode == 1) return {3};
  std::vector<int> inks;
  for (int i = 0; i < colour_mode; ++i) inks.push_back(i);
  return inks;
}

// Dot levels of one packed output line, most significant bits first.
void UnpackDots(const std::vector<uint8_t>& packed, int bits, int width, uint8_t* levels) {
  int mask = (1 << bits) - 1;
  for (int x = 0; x < width; ++x) {
    int bit = x * bits;
    levels[x] = static_cast<uint8_t>((packed[bit / 8] >> (8 - bits - bit % 8)) & mask);
  }
}

std::string Code(long code) { return std::to_string(code); }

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

void Invert(std::vector<uint8_t>& dots) {
  for (uint8_t& byte : dots) byte = static_cast<uint8_t>(~byte);
}

// On-dot black over one line's 1-bit planes (cyan, magenta, yellow, black,
// or black alone). The library takes colour dots as light, 1 meaning no
// ink, and answers ink dots: where cyan, magenta and yellow would all
// print, a black dot prints instead, and the halftoned black plane gives
// way to those dots. In black-only mode the black plane goes in as light
// and comes back as dots.
bool PrintBlackOnDots(std::vector<std::vector<uint8_t>>& packed, int width, WC4Context* ctx, std::string& error) {
  bool four_inks = packed.size() == 4;
  for (size_t ink = 0; ink < (four_inks ? 3u : 1u); ++ink) Invert(packed[ink]);
  uint8_t* black = packed[four_inks ? 3 : 0].data();
  LONG result = four_inks ? WC4OnDotBlack(packed[0].data(), packed[1].data(), packed[2].data(), black,
                                          static_cast<SHORT>(width), 0, 0, 0, ctx)
                          : WC4OnDotBlack(nullptr, nullptr, nullptr, black, static_cast<SHORT>(width), 0, 0, 0, ctx);
  if (result != 0) error = "WC4OnDotBlack answered " + Code(result);
  return result == 0;
}

// Every plane of line y in one call; each plane's packed line is cleared first.
LONG HalftoneLineTogether(Rendering& out, int y, std::vector<std::vector<uint8_t>>& packed, HT2Handle* handle) {
  const BYTE* in[8] = {};
  BYTE* dots[8] = {};
  LONG starts[8] = {}, ends[8] = {};
  for (size_t i = 0; i < out.inks.size(); ++i) {
    const int ink = out.inks[i].ink;
    std::fill(packed[i].begin(), packed[i].end(), 0);
    in[ink] = out.inks[i].values.data() + size_t(y) * out.width;
    dots[ink] = packed[i].data();
    ends[ink] = out.width;
  }
  return HT2BinaryComponent(in, dots, HT2_LAYOUT_PLANE, ends, starts, y, handle);
}

}  // namespace

bool RenderPage(const Page& input, const RenderOptions& options, const LineProgress& progress, Rendering& out,
                std::string& error) {
  if (input.width < 1 || input.width > 32767 || input.height < 1 || input.height > 65535) {
    error = "the page must be 1 to 32767 pixels wide and 1 to 65535 lines high";
    return false;
  }
  JobParameters job;
  if (!MakeJob(input, options, job, error)) return false;

  WC4Context* raw_ctx = nullptr;
  LONG init = WC4Init(&raw_ctx, &job.params);
  std::unique_ptr<WC4Context, ContextCloser> ctx(raw_ctx);
  if (init < 0 || init > 1 || !ctx) {
    error = "WC4Init answered " + Code(init) + " for " + options.database;
    return false;
  }
  // The colour mode comes back from recording the auxiliary kind.
  int colour_mode = WC4InitColorConversion(ctx.get(), 0, nullptr);
  if (colour_mode != 1 && colour_mode != 4 && colour_mode != 6 && colour_mode != 7) {
    error = "the print mode's colour mode " + Code(colour_mode) + " has no line conversion";
    return false;
  }

  HT2Handle* raw_handle = nullptr;
  LONG opened = HT2Open(&raw_handle);
  std::unique_ptr<HT2Handle, HandleCloser> handle(raw_handle);
  if (opened != 0) {
    error = "HT2Open answered " + Code(opened);
    return false;
  }
  LONG setup = HT2Init(&job.params, handle.get());
  const bool together = setup == HT2_ERR_PLANE_API_ONLY;
  if (together) setup = HT2InitComponent(&job.params, handle.get());
  if (setup <= 0) {
    error = "HT2Init answered " + Code(setup) + " (this print mode's halftoning is not available)";
    return false;
  }
  int bits = setup >> 8;

  // Colour mode 1 converts gray only.
  const Page page = colour_mode == 1 ? GrayOf(input) : input;
  const int width = page.width;
  out = {width, page.height, colour_mode, bits, {}, {}};
  for (int ink : InksOf(colour_mode)) {
    out.inks.push_back({ink, std::vector<uint8_t>(size_t(width) * page.height)});
    out.dots.push_back({ink, std::vector<uint8_t>(size_t(width) * page.height)});
  }

  if (options.on_dot_black && bits != 1) {
    error = "on-dot black needs 1-bit dots; this print mode makes " + Code(bits);
    return false;
  }

  const int layout = page.gray ? WC4_LAYOUT_GRAY8 : WC4_LAYOUT_RGB24;
  std::vector<uint8_t> corrected(options.correct ? size_t(width) * (page.gray ? 1 : 3) : 0);
  std::vector<std::vector<uint8_t>> packed(out.inks.size(), std::vector<uint8_t>((size_t(width) * bits + 7) / 8));
  WC4Line line{layout, nullptr, {}};
  for (int y = 0; y < page.height; ++y) {
    line.pixels = page.line(y);
    if (options.correct) {
      if (!CorrectLine(page.line(y), layout, corrected, width, ctx.get(), error)) {
        error += " on line " + Code(y);
        return false;
      }
      line.pixels = corrected.data();
    }
    for (Plane& plane : out.inks) line.planes[plane.ink] = plane.values.data() + size_t(y) * width;
    LONG converted = WC4LineColorConversion(&line, static_cast<SHORT>(width), 0, 0, 0, ctx.get());
    if (converted != 0) {
      error = "WC4LineColorConversion answered " + Code(converted) + " on line " + Code(y);
      return false;
    }
    if (together) {
      LONG halftoned = HalftoneLineTogether(out, y, packed, handle.get());
      if (halftoned != 0) {
        error = "HT2BinaryComponent answered " + Code(halftoned) + " on line " + Code(y);
        return false;
      }
    }
    for (size_t i = 0; i < out.inks.size(); ++i) {
      if (!together) {
        std::fill(packed[i].begin(), packed[i].end(), 0);
        const BYTE* ink_line = out.inks[i].values.data() + size_t(y) * width;
        LONG halftoned = HT2Binary(ink_line, packed[i].data(), HT2_LAYOUT_PLANE, static_cast<SHORT>(out.inks[i].ink),
                                   static_cast<SHORT>(width), 0, 0, 0, 0, 0, static_cast<WORD>(y), handle.get());
        if (halftoned != 0) {
          error = "HT2Binary answered " + Code(halftoned) + " on line " + Code(y);
          return false;
        }
      }
    }
    if (options.on_dot_black && !PrintBlackOnDots(packed, width, ctx.get(), error)) {
      error += " on line " + Code(y);
      return false;
    }
    for (size_t i = 0; i < out.inks.size(); ++i)
      UnpackDots(packed[i], bits, width, out.dots[i].values.data() + size_t(y) * width);
    if (progress) progress(y + 1);
  }
  return true;
}

}  // namespace trsm_render
