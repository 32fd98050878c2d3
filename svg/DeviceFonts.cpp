#include "svg/DeviceFonts.h"

#include <map>
#include <mutex>
#include <unordered_map>

#include "svg/FontModule.h"
#include "svg/SvgStyles.h"

namespace korvan {
namespace {

// FreeType and fontconfig calls of the whole process go through this lock.
std::mutex& FontLock() {
  static std::mutex lock;
  return lock;
}

// The font module, or null when it cannot be loaded: device texts then draw nothing, as without fonts.
const FontModule* Fonts() {
  static const auto* module =
      static_cast<const FontModule*>(LoadModule(kFontModule, kFontInterface, nullptr));
  return module;
}

// The family fontconfig is asked for: the player's face first, then the kind of face the name asks for.
const char* GenericFamily(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "_serif" || lower.find("times") != std::string::npos ||
      lower.find("georgia") != std::string::npos ||
      (lower.find("serif") != std::string::npos && lower.find("sans") == std::string::npos)) {
    return "serif";
  }
  if (lower == "_typewriter" || lower.find("courier") != std::string::npos ||
      lower.find("mono") != std::string::npos || lower.find("consolas") != std::string::npos) {
    return "monospace";
  }
  return "sans-serif";
}

constexpr const char* kPlayerFamily = "Noto Sans";

std::string FileFor(const std::string& name, bool bold, bool italic) {
  const FontModule* fonts = Fonts();
  if (fonts == nullptr) return {};
  std::string file = fonts->matchFile(kPlayerFamily, bold, italic, true);
  if (file.empty()) file = fonts->matchFile(GenericFamily(name), bold, italic, false);
  return file;
}

// A glyph's outline as SVG path data: font units, y down.
std::string OutlinePath(const std::vector<OutlineStep>& outline) {
  std::string data;
  bool open = false;
  for (const OutlineStep& step : outline) {
    if (step.command == 'M') {
      if (open) data += " Z";
      open = true;
    }
    const size_t points = step.command == 'C' ? 3 : (step.command == 'Q' ? 2 : 1);
    for (size_t i = 0; i < points; ++i) {
      if (!data.empty()) data += ' ';
      if (i == 0) {
        data += step.command;
        data += ' ';
      }
      AppendTwips(data, static_cast<double>(step.x[i]));
      data += ',';
      AppendTwips(data, -static_cast<double>(step.y[i]));
    }
  }
  if (open) data += " Z";
  return data;
}

class FreeTypeFace final : public DeviceFace {
 public:
  FreeTypeFace(const FontModule& fonts, void* face, const FaceMetrics& metrics, std::string key)
      : fonts_(fonts), face_(face), metrics_(metrics), key_(std::move(key)) {}

  double UnitsPerEm() const override { return metrics_.unitsPerEm; }
  int32_t Ascent() const override { return metrics_.ascent; }
  int32_t Descent() const override { return metrics_.descent; }
  bool HasKerning() const override { return metrics_.kerning; }
  std::string Key() const override { return key_; }

  bool Advance(char32_t c, int32_t& units) const override {
    const Glyph& glyph = Load(c);
    units = glyph.advance;
    return glyph.found;
  }

  int32_t Kerning(char32_t left, char32_t right) const override {
    if (!metrics_.kerning) return 0;
    std::lock_guard<std::mutex> lock(FontLock());
    return fonts_.kerning(face_, left, right);
  }

  std::string GlyphPath(char32_t c) const override { return Load(c).path; }

 private:
  struct Glyph {
    bool found = false;
    int32_t advance = 0;
    std::string path;
  };

  const Glyph& Load(char32_t c) const {
    std::lock_guard<std::mutex> lock(FontLock());
    auto found = glyphs_.find(c);
    if (found != glyphs_.end()) return found->second;
    Glyph glyph;
    std::vector<OutlineStep> outline;
    glyph.found = fonts_.loadGlyph(face_, c, &glyph.advance, &outline);
    if (glyph.found) glyph.path = OutlinePath(outline);
    return glyphs_.emplace(c, std::move(glyph)).first->second;
  }

  const FontModule& fonts_;
  void* face_;
  FaceMetrics metrics_;
  std::string key_;
  mutable std::unordered_map<char32_t, Glyph> glyphs_;
};

class SystemFonts final : public DeviceFontSource {
 public:
  const DeviceFace* Face(const std::string& name, bool bold, bool italic) override {
    std::lock_guard<std::mutex> lock(FontLock());
    const auto request = std::make_tuple(name, bold, italic);
    auto known = files_.find(request);
    if (known == files_.end()) known = files_.emplace(request, FileFor(name, bold, italic)).first;
    const std::string& file = known->second;
    if (file.empty()) return nullptr;
    auto loaded = faces_.find(file);
    if (loaded != faces_.end()) return loaded->second.get();
    // A file was found: the module is there.
    const FontModule& fonts = *Fonts();
    FaceMetrics metrics;
    std::unique_ptr<FreeTypeFace> made;
    if (void* face = fonts.openFace(file.c_str(), &metrics)) {
      made = std::make_unique<FreeTypeFace>(fonts, face, metrics, "device_" + std::to_string(faces_.size()));
    }
    const DeviceFace* result = made.get();
    faces_.emplace(file, std::move(made));
    return result;
  }

 private:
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
  std::lock_guard<std::mutex> lock(FontLock());
  return FileFor(name, bold, italic);
}

}  // namespace korvan
