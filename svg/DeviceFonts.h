#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "svg/TextLayout.h"

namespace korvan {

// A font installed on the system that stands for a device font: the layout's metrics and advances, and
// each glyph's outline as SVG path data (font units, y down, scaled by 0.05 like glyphs of the movie's
// fonts, so that both take the same transform).
class DeviceFace : public LayoutFont {
 public:
  bool IsDevice() const override { return true; }
  // Empty when the font has no outline for c (a space, or a character it lacks).
  virtual std::string GlyphPath(char32_t c) const = 0;
  // Names the face in ids: letters, digits and '_' only.
  virtual std::string Key() const = 0;
};

// Where device fonts come from. Face() returns null when no font can stand for the name.
class DeviceFontSource {
 public:
  virtual ~DeviceFontSource() = default;
  virtual const DeviceFace* Face(const std::string& name, bool bold, bool italic) = 0;
};

// The fonts of this system, found with fontconfig and read with FreeType: "Noto Sans" (what the player
// draws device text with) in the asked weight and slant, else the sans-serif, serif or monospace family the
// name asks for. Faces are loaded once and kept for the process; safe to use from several threads.
DeviceFontSource& SystemDeviceFonts();

// The file the system's fonts would use for a device font name; empty when fontconfig finds none.
std::string DeviceFontFile(const std::string& name, bool bold, bool italic);

// The font libraries device text is drawn with, and their versions.
std::vector<std::pair<std::string, std::string>> DeviceFontLibraryVersions();

}  // namespace korvan
