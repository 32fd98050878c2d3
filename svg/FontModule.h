#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Module.h"

namespace korvan {

// The font module, korvan_device_fonts: fontconfig and FreeType behind DeviceFonts.h, loaded on the first
// device font asked for, so that a program starts without them.
inline constexpr const char* kFontModule = "korvan_device_fonts";
inline constexpr unsigned kFontInterface = 1;

struct FaceMetrics {
  double unitsPerEm = 1000;
  int32_t ascent = 0;   // the horizontal header's ascender, font units
  int32_t descent = 0;  // its descender, positive below the baseline
  bool kerning = false;
};

// One step of a glyph's outline, in font units (y up): a move or a line to points[0], a quadratic curve
// through points[0] to points[1], a cubic one through points[0] and points[1] to points[2].
struct OutlineStep {
  char command = 'M';  // 'M', 'L', 'Q' or 'C'
  int64_t x[3] = {};
  int64_t y[3] = {};
};

// Not safe for threads: the caller holds one lock over every call.
struct FontModule {
  ModuleHeader header{kFontInterface};
  // The file fontconfig matches for a family, weight and slant; with exact set, only a face of that family.
  // Empty when there is none.
  std::string (*matchFile)(const char* family, bool bold, bool italic, bool exact) = nullptr;
  // A scalable face of a font file, kept for the process, with its metrics; null when it does not open.
  void* (*openFace)(const char* file, FaceMetrics* metrics) = nullptr;
  // The advance of a character's glyph and its outline; false when the face has no glyph for it.
  bool (*loadGlyph)(void* face, char32_t c, int32_t* advance, std::vector<OutlineStep>* outline) = nullptr;
  // The extra advance between two characters, font units.
  int32_t (*kerning)(void* face, char32_t left, char32_t right) = nullptr;
};

}  // namespace korvan
