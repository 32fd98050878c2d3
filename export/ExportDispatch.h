#pragma once

#include <cstdint>

#include "swf/ExportNaming.h"
#include "swf/SwfDocument.h"

namespace korvan {

// The eleven categories of the resource tree; also the icon index and the kind of an export walk.
enum ResourceKind : uint8_t {
  kShapeKind = 0,
  kImageKind = 1,
  kMorphKind = 2,
  kFontKind = 3,
  kTextKind = 4,
  kSoundKind = 5,
  kButtonKind = 6,
  kSpriteKind = 7,
  kVideoKind = 8,
  kFrameKind = 9,
  kScriptKind = 10,
  kAllKinds = 255,
};

// The option addressed by kind (Shape, Image, Text, Frame); 0 for any other kind.
uint8_t GetExportOption(const ExportOptions& options, int kind);
// Stores the low 8 bits of value and returns them; 0 and nothing stored for any other kind.
uint8_t SetExportOption(ExportOptions& options, int kind, unsigned value);

// Exports the character with this id by its tag's writer and the document's export options. 0 when no
// tag defines the id, 1 otherwise (also when the kind has no writer).
int ExportResource(SwfDocument& doc, uint16_t id, ExportReport* report = nullptr);
// Every resource of a kind in list order (kAllKinds: every character), then the kind's closing exports.
int ExportAllOfKind(SwfDocument& doc, int kind, ExportReport* report = nullptr);
// Frame n (1-based) of the movie (sprite id 0) or of a sprite.
void ExportFrame(SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report = nullptr);

}  // namespace korvan
