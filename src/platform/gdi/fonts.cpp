#include "platform/gdi/fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace gdi_internal {
namespace {

// The face files are loaded from fixed paths rather than looked up by name,
// so the choice of face (and so every width) never depends on the font
// configuration of the machine.
constexpr const char* kRegularFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct SansFace {
  cairo_font_face_t* face = nullptr;
  double ascentPerEm = 0.928;  // of the packaged face, used when it is missing
  double descentPerEm = 0.236;
};

struct SansFaces {
  SansFace regular;
  SansFace bold;
};

SansFace LoadFace(FT_Library library, const char* file, bool bold) {
  SansFace result;
  FT_Face ftFace = nullptr;
  if (library && FT_New_Face(library, file, 0, &ftFace) == 0 && ftFace->units_per_EM > 0) {
    result.face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    result.ascentPerEm = double(ftFace->ascender) / ftFace->units_per_EM;
    result.descentPerEm = -double(ftFace->descender) / ftFace->units_per_EM;
    // ftFace stays open for the life of the process, as the face needs it.
    return result;
  }
  // Without the file, the same family by name.
  result.face =
      cairo_toy_font_face_create("DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                 bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  return result;
}

const SansFaces& Faces() {
  static const SansFaces faces = [] {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    return SansFaces{LoadFace(library, kRegularFile, false), LoadFace(library, kBoldFile, true)};
  }();
  return faces;
}

cairo_font_options_t* TextOptions() {
  // Grey anti-aliasing as the platform's smoothed text; whole-pixel metrics so
  // that widths add up and stay the same from call to call.
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    return o;
  }();
  return options;
}

// Windows-1252 code points of the bytes 0x80..0x9F; 0 where none is defined.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

FontData MakeSansFont(int height, bool bold) {
  constexpr int kLargest = 2000;
  const SansFace& face = bold ? Faces().bold : Faces().regular;
  const double cellPerEm = face.ascentPerEm + face.descentPerEm;
  int cellHeight = height > 0   ? height
                   : height < 0 ? int(std::lround(-double(height) * cellPerEm))
                                : 16;
  cellHeight = std::max(1, std::min(cellHeight, kLargest));
  const double em = cellHeight / cellPerEm;
  cairo_matrix_t fontMatrix;
  cairo_matrix_t identity;
  cairo_matrix_init_scale(&fontMatrix, em, em);
  cairo_matrix_init_identity(&identity);
  FontData font;
  font.font.reset(cairo_scaled_font_create(face.face, &fontMatrix, &identity, TextOptions()));
  font.ascent = static_cast<int>(std::lround(em * face.ascentPerEm));
  font.descent = cellHeight - font.ascent;
  font.bold = bold;
  return font;
}

void AnsiToUtf8(const char* text, int count, std::string& out) {
  for (int i = 0; i < count; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    unsigned code = byte;
    if (byte == 0) {
      code = ' ';
    } else if (byte >= 0x80 && byte < 0xA0) {
      code = kHighControls[byte - 0x80] ? kHighControls[byte - 0x80] : '?';
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
}

int TextWidth(const FontData& font, const char* utf8) {
  if (!font.font || !*utf8) return 0;
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(font.font.get(), utf8, &extents);
  return static_cast<int>(std::lround(extents.x_advance));
}

}  // namespace gdi_internal
