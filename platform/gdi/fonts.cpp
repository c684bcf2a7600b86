// Fonts: face names to font families, sizes in pixels at 96 dots per inch,
// and the metrics GetTextMetricsA reports.
//
// The face names programs ask for (the classic user-interface faces) map to
// the DejaVu families shipped with the system, so text measures the same on
// every machine. Any other name is used only when fontconfig has a family of
// exactly that name; otherwise DejaVu Sans stands in, never a per-machine
// substitute.
#include "gdi/gdi_internal.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace trsm::platform::gdi {
namespace {

constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kMono = "DejaVu Sans Mono";
constexpr const char* kSerif = "DejaVu Serif";
// Em size in pixels used when lfHeight is 0.
constexpr int kDefaultEmPixels = 12;  // lfHeight 0

struct FaceMapping {
  const char* face;
  const char* family;
};

// The keys are lower case and matched whole against the lower-cased face. A name outside this list
// goes through FamilyInstalled instead.
constexpr FaceMapping kFaces[] = {
    {"ms sans serif", kSans},    {"ms shell dlg", kSans}, {"ms shell dlg 2", kSans},
    {"system", kSans},           {"arial", kSans},        {"tahoma", kSans},
    {"verdana", kSans},          {"segoe ui", kSans},     {"helvetica", kSans},
    {"sans-serif", kSans},       {"dejavu sans", kSans},  {"courier", kMono},
    {"courier new", kMono},      {"fixedsys", kMono},     {"terminal", kMono},
    {"lucida console", kMono},   {"consolas", kMono},     {"monospace", kMono},
    {"dejavu sans mono", kMono}, {"times", kSerif},       {"times new roman", kSerif},
    {"ms serif", kSerif},        {"georgia", kSerif},     {"serif", kSerif},
    {"dejavu serif", kSerif},
};

// FcFontList with a family pattern returns only fonts whose family equals the name, so the
// fontconfig substitution rules never run. All three fontconfig objects are freed before
// returning.
bool FamilyInstalled(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);  // exact names only, no substitution
  bool found = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

std::string FamilyFor(const LOGFONTA& logical) {
  // strnlen caps the read at LF_FACESIZE, because the caller's name may lack a terminator.
  std::string face(logical.lfFaceName, strnlen(logical.lfFaceName, LF_FACESIZE));
  if (face.empty()) {
    // With no face, the pitch bits (FIXED_PITCH) or the FF_MODERN family pick mono, FF_ROMAN picks
    // serif, and anything else picks sans.
    if ((logical.lfPitchAndFamily & 0x3) == FIXED_PITCH || (logical.lfPitchAndFamily & 0xF0) == FF_MODERN) return kMono;
    return (logical.lfPitchAndFamily & 0xF0) == FF_ROMAN ? kSerif : kSans;
  }
  std::string lower = face;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const FaceMapping& mapping : kFaces)
    if (lower == mapping.face) return mapping.family;
  // An installed unmapped face is returned in its original case.
  return FamilyInstalled(face) ? face : kSans;
}

// This sets the description's size in place, so callers that use the description afterwards get
// em_pixels. The caller must unref the returned metrics.
PangoFontMetrics* MetricsAt(PangoFontDescription* description, double em_pixels) {
  pango_font_description_set_absolute_size(description, em_pixels * PANGO_SCALE);
  return pango_context_get_metrics(TextContext(), description, pango_language_from_string("en"));
}

LONG WidthOf(PangoFontDescription* description, const char* text) {
  PangoLayout* layout = pango_layout_new(TextContext());
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, text, -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return logical.width;
}

// tmHeight is ascent plus descent, each rounded up. Internal leading is the height above the
// rounded em, never below zero. For example, em 12 with ascent 12 and descent 3 gives height 15
// and leading 3.
TEXTMETRICA MetricsFor(const LOGFONTA& logical, PangoFontDescription* description, double em_pixels) {
  PangoFontMetrics* metrics = MetricsAt(description, em_pixels);
  TEXTMETRICA out{};
  out.tmAscent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics));
  out.tmDescent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
  out.tmHeight = out.tmAscent + out.tmDescent;
  out.tmInternalLeading = std::max<LONG>(0, out.tmHeight - static_cast<LONG>(std::lround(em_pixels)));
  out.tmAveCharWidth = std::max(1, PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics)));
  pango_font_metrics_unref(metrics);
  // WidthOf runs after MetricsAt has set the description to em_pixels, so "W" is measured at this
  // size.
  out.tmMaxCharWidth = std::max(out.tmAveCharWidth, WidthOf(description, "W"));
  out.tmWeight = logical.lfWeight ? logical.lfWeight : FW_NORMAL;
  out.tmDigitizedAspectX = out.tmDigitizedAspectY = 96;
  out.tmFirstChar = 0x20;
  out.tmLastChar = 0xFF;
  out.tmDefaultChar = 0x1F;
  out.tmBreakChar = 0x20;
  out.tmItalic = logical.lfItalic ? 0xFF : 0;
  out.tmUnderlined = logical.lfUnderline ? 0xFF : 0;
  out.tmStruckOut = logical.lfStrikeOut ? 0xFF : 0;
  // Only the exact family DejaVu Sans Mono counts as fixed pitch; other monospace families report
  // variable pitch.
  bool fixed = std::strcmp(pango_font_description_get_family(description), kMono) == 0;
  // In this field a set lowest bit means a variable pitch; 0x06 marks an
  // outline (vector, TrueType) font.
  out.tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : 1) | 0x06 | (fixed ? FF_MODERN : FF_SWISS));
  out.tmCharSet = ANSI_CHARSET;
  return out;
}

// The largest em size, in quarter pixels, whose cell (ascent + descent,
// each rounded up) is at most `cell` pixels.
double EmForCell(const LOGFONTA& logical, PangoFontDescription* description, int cell) {
  // Metrics at a 1000-pixel probe give the ratio of cell to em. The estimate is rounded up to a
  // quarter pixel, then lowered by 0.25 until the rounded cell fits. For example, a probe cell of
  // 1164 and cell 16 give 16000 / 1164 = 13.75 after rounding. A zero probe cell uses `cell`
  // itself, and em never goes below 1.
  constexpr double kProbe = 1000;
  PangoFontMetrics* metrics = MetricsAt(description, kProbe);
  double probe_cell =
      (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / double(PANGO_SCALE);
  pango_font_metrics_unref(metrics);
  if (probe_cell <= 0) return cell;
  double em = std::ceil(cell * kProbe / probe_cell * 4) / 4;
  while (em > 1 && MetricsFor(logical, description, em).tmHeight > cell) em -= 0.25;
  return em;
}

}  // namespace

// One context, created once and shared by all fonts, at 96 dpi so that pixel sizes match the
// metrics. The font map is unref'd because the context keeps its own reference.
PangoContext* TextContext() {
  static PangoContext* context = [] {
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96);
    PangoContext* made = pango_font_map_create_context(map);
    g_object_unref(map);
    // Fixed rendering options, so that glyph widths do not follow a
    // machine's font settings.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(made, options);
    cairo_font_options_destroy(options);
    pango_context_set_language(made, pango_language_from_string("en"));
    return made;
  }();
  return context;
}

Font::~Font() {
  if (description) pango_font_description_free(description);
}

// Weight 0 becomes 400, and the result is clamped to 100..1000.
std::unique_ptr<Font> NewFont(const LOGFONTA& logical) {
  auto font = std::make_unique<Font>();
  font->logical = logical;
  // The stored copy is forced to end in a terminator, so GetObjectA always returns a terminated
  // name.
  font->logical.lfFaceName[LF_FACESIZE - 1] = '\0';
  font->description = pango_font_description_new();
  std::string family = FamilyFor(logical);
  pango_font_description_set_family(font->description, family.c_str());
  pango_font_description_set_weight(font->description, static_cast<PangoWeight>(std::clamp<LONG>(
                                                           logical.lfWeight ? logical.lfWeight : 400, 100, 1000)));
  pango_font_description_set_style(font->description, logical.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // A negative height is the em size in pixels, 0 means 12, and a positive height is the cell
  // height found by EmForCell.
  double em = logical.lfHeight < 0    ? -static_cast<double>(logical.lfHeight)
              : logical.lfHeight == 0 ? kDefaultEmPixels
                                      : EmForCell(logical, font->description, logical.lfHeight);
  font->metrics = MetricsFor(logical, font->description, em);
  // EmForCell and MetricsFor resize the description while probing; this leaves it at the chosen
  // em.
  pango_font_description_set_absolute_size(font->description, em * PANGO_SCALE);
  return font;
}

// Assumes the selected font slot holds a font object. DefaultState starts every context with
// SYSTEM_FONT.
const Font& CurrentFont(const DeviceContext& dc) { return *dc.state.font->font; }

}  // namespace trsm::platform::gdi
