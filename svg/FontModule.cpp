// The font module (FontModule.h): fontconfig and FreeType.

#include "svg/FontModule.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdlib>

namespace korvan {
namespace {

// Asks fontconfig for its nearest font, which may belong to another family, so exact compares the
// match's first family name, ignoring case, with the one asked for. If "Noto Sans" is asked for
// and "DejaVu Sans" is matched, exact gives an empty string, and without it the DejaVu file is
// returned.
std::string MatchFile(const char* family, bool bold, bool italic, bool exact) {
  // Runs once per process: a failed start is remembered too, and every later call then returns an
  // empty string.
  static const bool ready = [] {
    if (FcInit() == FcFalse) return false;
    // fontconfig keeps its configuration until it is finished with.
    std::atexit(FcFini);
    return true;
  }();
  if (!ready) return {};
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must come before FcFontMatch, which expects a pattern already completed by
  // the configuration's rules and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  if (match != nullptr) {
    FcChar8* path = nullptr;
    FcChar8* found = nullptr;
    const bool sameFamily = FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
                            FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(family)) == 0;
    if ((!exact || sameFamily) && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        path != nullptr) {
      // The path belongs to match, so it is copied before match is destroyed.
      file = reinterpret_cast<const char*>(path);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

// All faces share one FreeType library, created on the first call; if that fails the pointer stays
// null and the next call tries again. metrics is written only on success.
void* OpenFace(const char* file, FaceMetrics* metrics) {
  static FT_Library library = nullptr;
  if (library == nullptr && FT_Init_FreeType(&library) != 0) {
    library = nullptr;
    return nullptr;
  }
  FT_Face face = nullptr;
  // A file that opens but holds only bitmaps is refused as well, and its face is released here.
  if (FT_New_Face(library, file, 0, &face) != 0 || !FT_IS_SCALABLE(face)) {
    if (face != nullptr) FT_Done_Face(face);
    return nullptr;
  }
  metrics->unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  // The player takes the horizontal header's ascender and descender.
  metrics->ascent = face->ascender;
  // FreeType gives a descender below the baseline as negative, so -293 is stored as 293.
  metrics->descent = -face->descender;
  metrics->kerning = FT_HAS_KERNING(face) != 0;
  return face;
}

// Takes at most three points, the size of the step's arrays; unused places stay 0. A 'Q' through
// (10, 20) to (30, 0) gives x = {10, 30, 0} and y = {20, 0, 0}.
OutlineStep Step(char command, std::initializer_list<const FT_Vector*> points) {
  OutlineStep step;
  step.command = command;
  size_t i = 0;
  for (const FT_Vector* p : points) {
    step.x[i] = p->x;
    step.y[i] = p->y;
    ++i;
  }
  return step;
}

// In these four callbacks user is the vector LoadGlyph hands to FT_Outline_Decompose, and
// returning anything but 0 would stop the walk.
int MoveTo(const FT_Vector* to, void* user) {
  static_cast<std::vector<OutlineStep>*>(user)->push_back(Step('M', {to}));
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  static_cast<std::vector<OutlineStep>*>(user)->push_back(Step('L', {to}));
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  static_cast<std::vector<OutlineStep>*>(user)->push_back(Step('Q', {control, to}));
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<std::vector<OutlineStep>*>(user)->push_back(Step('C', {c1, c2, to}));
  return 0;
}

// A space succeeds with an advance and an empty outline; on false the advance is left untouched.
bool LoadGlyph(void* handle, char32_t c, int32_t* advance, std::vector<OutlineStep>* outline) {
  auto face = static_cast<FT_Face>(handle);
  outline->clear();
  const FT_UInt index = FT_Get_Char_Index(face, c);
  // Index 0 means the face lacks the character. FT_LOAD_NO_SCALE keeps advance and points in font
  // units, so no size has to be set.
  if (index == 0 ||
      FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
    return false;
  }
  *advance = static_cast<int32_t>(face->glyph->metrics.horiAdvance);
  if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    // A failed walk drops the partial outline but keeps the advance.
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, outline) != 0) outline->clear();
  }
  return true;
}

// Returns 0 also when either character is missing or the lookup fails.
int32_t Kerning(void* handle, char32_t left, char32_t right) {
  auto face = static_cast<FT_Face>(handle);
  const FT_UInt l = FT_Get_Char_Index(face, left);
  const FT_UInt r = FT_Get_Char_Index(face, right);
  if (l == 0 || r == 0) return 0;
  FT_Vector delta{0, 0};
  if (FT_Get_Kerning(face, l, r, FT_KERNING_UNSCALED, &delta) != 0) return 0;
  return static_cast<int32_t>(delta.x);
}

// The functions are listed in the order of FontModule's fields.
const FontModule kModule{ModuleHeader{kFontInterface}, MatchFile, OpenFace, LoadGlyph, Kerning};

}  // namespace
}  // namespace korvan

// C linkage keeps the symbol's name unmangled, so it can be looked up by name.
extern "C" __attribute__((visibility("default"))) const void* korvan_device_fonts_entry() {
  return &korvan::kModule;
}
