#pragma once

#include <cstdint>

#include "export/ExportNaming.h"

namespace korvan {

class FramePlayer;
class SwfDocument;

// The standalone SVG file of a shape: shape/STEM_shape_NNNNN.svg, the shape's bounds as its view box.
// False when the id names no shape or the file could not be written (the reason goes to the report).
bool ExportShapeSvg(const SwfDocument& doc, uint16_t id, ExportReport* report = nullptr);

// The SVG file of a morph shape at its start (ratio 0), morph/STEM_morph_NNNNN.svg, its view box holding
// both its start and its end bounds; the standalone movie shows its motion. False as above.
bool ExportMorphSvg(const SwfDocument& doc, uint16_t id, ExportReport* report = nullptr);

// The SVG file of a static text drawn in its fonts' glyph outlines, text/STEM_text_NNNNN.svg. False as above.
bool ExportTextSvg(const SwfDocument& doc, uint16_t id, ExportReport* report = nullptr);

// The SVG file of frame n of the movie (sprite id 0: frame/STEM_frame_NNNNN.svg) or of a sprite
// (frame/STEM_sprite_IIIII_frame_NNNNN.svg, so that it never overwrites a frame of the movie). False when
// the id names no sprite or the file could not be written. player, when given, plays that timeline: frames
// exported in turn through one player are each drawn from the one before.
bool ExportFrameSvg(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report = nullptr,
                    FramePlayer* player = nullptr);

}  // namespace korvan
