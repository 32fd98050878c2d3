#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"

namespace korvan {

class SwfDocument;

// What a frame shows when the movie plays from its first frame without scripts: the display list replayed
// up to the frame, each object drawn in depth order with its placement's transform and the colour
// transforms composed down the nesting; shapes, morph shapes at their ratio, static texts as glyph
// outlines, edit texts with their initial text, buttons in their up state, bitmaps, embedded video at the
// frame the placement's ratio selects, and sprites at the frame they have reached (the frames elapsed since their placement, looping); clip layers mask the
// depths above them up to their clip depth and are not painted themselves.

// What a drawing could not hold: every drawing keeps to the ceilings in force (OutputLimits: its text, its
// elements and their nesting, the work it asks of a renderer), and past one leaves the rest out.
struct DrawingReport {
  std::vector<std::string> leftOut;  // a sentence for each ceiling reached; empty when the drawing is whole
  bool empty = false;                // nothing was drawn: the picture shows its background, if any
  double work = 0;                   // the drawing work it asks of a renderer at its size (DrawingCost)
};

// The SVG document of frame n (1-based) of the movie (timeline 0, with the stage's background colour as
// its first element; white when the movie sets none) or of a sprite (on a transparent stage). The view box
// is the movie's frame rectangle in both cases; width and height are its size times scale (a stage of no
// size gives a picture of one pixel at its origin, transparent). False, writing nothing, when the timeline id names no
// sprite. report, when given, says what the ceilings left out.
bool WriteFrameSvg(const SwfDocument& doc, uint16_t timelineId, uint32_t n, std::string& out, double scale = 1.0,
                   DrawingReport* report = nullptr);

// The SVG document of one character alone (a shape, morph shape, text, edit text, button, sprite at the
// given frame, bitmap, or video stream at its first frame), its bounds as the view box; one that shows
// nothing gives a transparent picture of one pixel. False, writing nothing, when the id names nothing that
// draws.
bool WriteCharacterSvg(const SwfDocument& doc, uint16_t id, uint32_t frame, std::string& out, double scale = 1.0,
                       DrawingReport* report = nullptr);

// The SVG document of a morph shape alone at ratio (0 its start, 65535 its end), drawn as a frame draws it;
// the view box holds both its start and its end bounds, so that every ratio shares it. False, writing
// nothing, when the id names no morph shape.
bool WriteMorphSvg(const SwfDocument& doc, uint16_t id, uint16_t ratio, std::string& out, double scale = 1.0,
                   DrawingReport* report = nullptr);

// The bounds of a character in twips as drawn at the given frame (sprites and buttons: the union of what
// they show); nothing when it shows nothing.
std::optional<Rect> CharacterBounds(const SwfDocument& doc, uint16_t id, uint32_t frame = 1);

}  // namespace korvan
