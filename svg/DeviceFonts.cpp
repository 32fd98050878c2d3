/*
 * Finds a font file on the system for a requested name, weight and slant, opens it once, and hands
 * out its metrics, kerning and glyph outlines as SVG path data. A request goes through two caches
 * under one lock: first from name and style to a file chosen by fontconfig, then from file to an
 * opened FreeType face, so names that resolve to the same file share one face. Each face in turn
 * keeps the glyphs it has loaded. The matching helpers take no lock themselves, so whoever calls
 * them must already hold it.
 */
#include "svg/DeviceFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

#include "svg/SvgStyles.h"

namespace korvan {
namespace {

// FreeType and fontconfig calls of the whole process go through this lock.
std::mutex& FontLock() {
  // Not recursive: code that runs with it held, such as MatchFile or the FreeTypeFace constructor,
  // must not call Load or Kerning, which take it again.
  static std::mutex lock;
  return lock;
}

// The family fontconfig is asked for: the player's face first, then the kind of face the name asks for.
const char* GenericFamily(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // The order of the tests decides mixed names. "MS Sans Serif" holds both "serif" and "sans", so
  // it falls through to sans-serif, while a name with "times" and "mono" is serif. Only ASCII
  // letters are lowered; other bytes stay as they are.
  if (lower == "_serif" || lower.find("times") != std::string::npos || lower.find("georgia") != std::string::npos ||
      (lower.find("serif") != std::string::npos && lower.find("sans") == std::string::npos)) {
    return "serif";
  }
  if (lower == "_typewriter" || lower.find("courier") != std::string::npos || lower.find("mono") != std::string::npos ||
      lower.find("consolas") != std::string::npos) {
    return "monospace";
  }
  return "sans-serif";
}

constexpr const char* kPlayerFamily = "Noto Sans";

// The file fontconfig matches for a family, weight and slant; with exact set, only a face of that family.
std::string MatchFile(const char* family, bool bold, bool italic, bool exact) {
  // Runs once per process, so a failed start is remembered and every later match returns an empty
  // path.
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
  // Both substitutions have to come before FcFontMatch: they apply the configuration's rules and
  // fill in the properties left unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  if (match != nullptr) {
    FcChar8* path = nullptr;
    FcChar8* found = nullptr;
    // FcFontMatch returns the nearest font it has, which may belong to another family. Comparing
    // the family name is what lets an exact request come back empty, so that FileFor can move on
    // to its fallback.
    const bool sameFamily = FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
                            FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(family)) == 0;
    if ((!exact || sameFamily) && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
      // The path belongs to the match pattern, so it is copied before the pattern is destroyed.
      file = reinterpret_cast<const char*>(path);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

// The requested name matters only when no face of kPlayerFamily is found; otherwise every name
// with the same style gets the same file.
std::string FileFor(const std::string& name, bool bold, bool italic) {
  std::string file = MatchFile(kPlayerFamily, bold, italic, true);
  if (file.empty()) file = MatchFile(GenericFamily(name), bold, italic, false);
  return file;
}

// Collects one glyph's outline as path data. FreeType's y axis points up and SVG's points down, so
// y is negated: the point (100, 700) is appended as 100 and -700.
struct PathSink {
  std::string data;
  bool open = false;

  void Point(char command, const FT_Vector& p) {
    if (!data.empty()) data += ' ';
    data += command;
    data += ' ';
    AppendTwips(data, static_cast<double>(p.x));
    data += ',';
    AppendTwips(data, -static_cast<double>(p.y));
  }
  void MorePoint(const FT_Vector& p) {
    data += ' ';
    AppendTwips(data, static_cast<double>(p.x));
    data += ',';
    AppendTwips(data, -static_cast<double>(p.y));
  }
};

// FreeType reports no end of a contour, so each new one closes the one before it, and Load closes
// the last. Returning 0 lets the decomposition go on; any other value would stop it.
int MoveTo(const FT_Vector* to, void* user) {
  auto* sink = static_cast<PathSink*>(user);
  if (sink->open) sink->data += " Z";
  sink->Point('M', *to);
  sink->open = true;
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  static_cast<PathSink*>(user)->Point('L', *to);
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* sink = static_cast<PathSink*>(user);
  sink->Point('Q', *control);
  sink->MorePoint(*to);
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* sink = static_cast<PathSink*>(user);
  sink->Point('C', *c1);
  sink->MorePoint(*c2);
  sink->MorePoint(*to);
  return 0;
}

class FreeTypeFace final : public DeviceFace {
 public:
  FreeTypeFace(FT_Face face, std::string key) : face_(face), key_(std::move(key)) {
    unitsPerEm_ = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    // The player takes the horizontal header's ascender and descender.
    ascent_ = face->ascender;
    // Descenders are normally negative in the font, so -200 becomes a descent of 200.
    descent_ = -face->descender;
    kerning_ = FT_HAS_KERNING(face) != 0;
  }

  double UnitsPerEm() const override { return unitsPerEm_; }
  int32_t Ascent() const override { return ascent_; }
  int32_t Descent() const override { return descent_; }
  bool HasKerning() const override { return kerning_; }
  std::string Key() const override { return key_; }

  bool Advance(char32_t c, int32_t& units) const override {
    const Glyph& glyph = Load(c);
    units = glyph.advance;
    return glyph.found;
  }

  int32_t Kerning(char32_t left, char32_t right) const override {
    if (!kerning_) return 0;
    std::lock_guard<std::mutex> lock(FontLock());
    const FT_UInt l = FT_Get_Char_Index(face_, left);
    const FT_UInt r = FT_Get_Char_Index(face_, right);
    // Index 0 means that the face lacks the character, so such a pair gets no kerning.
    if (l == 0 || r == 0) return 0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face_, l, r, FT_KERNING_UNSCALED, &delta) != 0) return 0;
    return static_cast<int32_t>(delta.x);
  }

  std::string GlyphPath(char32_t c) const override { return Load(c).path; }

 private:
  struct Glyph {
    bool found = false;
    int32_t advance = 0;
    std::string path;
  };

  // Returns a reference that callers read after the lock is released. That holds because entries
  // are never erased or changed, and an unordered_map keeps references valid when it grows.
  // Characters that are missing are cached too, with found false and advance 0.
  const Glyph& Load(char32_t c) const {
    std::lock_guard<std::mutex> lock(FontLock());
    auto found = glyphs_.find(c);
    if (found != glyphs_.end()) return found->second;
    Glyph glyph;
    const FT_UInt index = FT_Get_Char_Index(face_, c);
    // Without scaling, advances and points come in font units, to be read against UnitsPerEm, and
    // no size has to be set on the face.
    if (index != 0 && FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
      glyph.found = true;
      glyph.advance = static_cast<int32_t>(face_->glyph->metrics.horiAdvance);
      // A glyph without points, such as a space, still counts as found and keeps its advance, with
      // an empty path.
      if (face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face_->glyph->outline.n_points > 0) {
        FT_Outline_Funcs funcs{};
        funcs.move_to = MoveTo;
        funcs.line_to = LineTo;
        funcs.conic_to = ConicTo;
        funcs.cubic_to = CubicTo;
        PathSink sink;
        if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &sink) == 0) {
          if (sink.open) sink.data += " Z";
          glyph.path = std::move(sink.data);
        }
      }
    }
    return glyphs_.emplace(c, std::move(glyph)).first->second;
  }

  FT_Face face_;
  std::string key_;
  double unitsPerEm_ = 1000;
  int32_t ascent_ = 0;
  int32_t descent_ = 0;
  bool kerning_ = false;
  mutable std::unordered_map<char32_t, Glyph> glyphs_;
};

class SystemFonts final : public DeviceFontSource {
 public:
  const DeviceFace* Face(const std::string& name, bool bold, bool italic) override {
    std::string file;
    {
      std::lock_guard<std::mutex> lock(FontLock());
      const auto request = std::make_tuple(name, bold, italic);
      auto known = files_.find(request);
      // An empty result is stored as well, so a request that matched nothing is not tried again.
      if (known == files_.end()) known = files_.emplace(request, FileFor(name, bold, italic)).first;
      file = known->second;
      if (file.empty()) return nullptr;
      auto loaded = faces_.find(file);
      if (loaded != faces_.end()) return loaded->second.get();
      if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        return nullptr;
      }
      FT_Face face = nullptr;
      std::unique_ptr<FreeTypeFace> made;
      if (FT_New_Face(library_, file.c_str(), 0, &face) == 0 && FT_IS_SCALABLE(face)) {
        // The key takes the number of files tried so far: the first is device_0. Files that failed
        // also count, so keys may skip numbers but never repeat.
        made = std::make_unique<FreeTypeFace>(face, "device_" + std::to_string(faces_.size()));
      } else if (face != nullptr) {
        FT_Done_Face(face);
      }
      const DeviceFace* result = made.get();
      // A file that could not be used is stored as a null face, and later requests for it return
      // null without opening it again.
      faces_.emplace(file, std::move(made));
      return result;
    }
  }

 private:
  FT_Library library_ = nullptr;
  std::map<std::tuple<std::string, bool, bool>, std::string> files_;
  std::map<std::string, std::unique_ptr<FreeTypeFace>> faces_;
};

}  // namespace

DeviceFontSource& SystemDeviceFonts() {
  // Kept for the whole process: faces are handed out as plain pointers.
  static SystemFonts* fonts = new SystemFonts();
  return *fonts;
}

std::string DeviceFontFile(const std::string& name, bool bold, bool italic) {
  // FileFor expects the lock to be held. The match is made afresh here, without SystemFonts'
  // cache.
  std::lock_guard<std::mutex> lock(FontLock());
  return FileFor(name, bold, italic);
}

std::vector<std::pair<std::string, std::string>> DeviceFontLibraryVersions() {
  // fontconfig packs its version into one number: 30405 gives 30405 / 10000 = 3, 304 % 100 = 4 and
  // 30405 % 100 = 5, so "3.4.5". FreeType's comes from its headers at compile time.
  const int fontconfig = FcGetVersion();
  return {{"FreeType", std::to_string(FREETYPE_MAJOR) + "." + std::to_string(FREETYPE_MINOR) + "." +
                           std::to_string(FREETYPE_PATCH)},
          {"fontconfig", std::to_string(fontconfig / 10000) + "." + std::to_string(fontconfig / 100 % 100) +
                             "." + std::to_string(fontconfig % 100)}};
}

}  // namespace korvan
