#pragma once

#include <cstdint>

namespace korvan {

// Export file types chosen by the user (all start at 0: the window's defaults, but for its script style).
struct ExportOptions {
  uint8_t shapes = 0;  // 0 SWF, 1 SVG
  uint8_t images = 0;  // 0 BMP, 1 PCX, 2 PNG
  uint8_t texts = 0;   // 0 SWF, 1 TXT, 2 SVG
  uint8_t frames = 0;  // 0 SWF, 1 SVG
  uint8_t sounds = 0;  // 0 stored data, 1 WAV
  uint8_t textEncoding = 0;  // 0 UTF-16, 1 UTF-8
  uint8_t scripts = 0;       // 0 as stored, 1 structured, 2 p-code (ScriptStyle)
  uint8_t morphs = 0;  // 0 SWF, 1 SVG (the start shape); the window offers no choice
  bool operator==(const ExportOptions&) const = default;
};

// What the command line exports by default, what a user expects of a modern tool: shapes, morph shapes,
// texts and frames as SVG, lossless images as PNG, sounds as WAV, texts in UTF-8, scripts structured.
constexpr ExportOptions kModernExportOptions{1, 2, 2, 1, 1, 1, 1, 1};

// The option addressed by kind in the window's Options (Shape, Image, Text, Sound, Frame, Script); 0 for
// any other kind.
uint8_t GetExportOption(const ExportOptions& options, int kind);
// Stores the low 8 bits of value and returns them; 0 and nothing stored for any other kind.
uint8_t SetExportOption(ExportOptions& options, int kind, unsigned value);

}  // namespace korvan
