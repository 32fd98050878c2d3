#pragma once

#include <cstddef>
#include <string>

#include "svg/FrameModel.h"

namespace korvan {

class FieldLayouts;
class SvgWriter;
class SwfDocument;
class VideoPictures;
struct DrawingReport;

// Writes a placed model (PlaceFrameModel) as SVG, item after item: each object in a group with its
// transform and blend mode, clip layers as masks over what they clip, filtered objects in the root's user
// space, objects whose blend mode SVG lacks (ComposedBlend) as a filter that takes what lies under them in
// their blend group and stands in its place, each character by the SVG writer of its kind. What the document's ceilings of text, elements and
// nesting leave no room for is left out. Returns how many characters that show something themselves
// were written (none: an empty picture). stageScale is the picture's pixels per stage pixel. What the
// stage's objects blend with starts at offset stageFrom of the document's text (its background), or where
// the model starts.
size_t WriteFrameModel(SvgWriter& svg, const FrameModel& model, VideoPictures& videos, double stageScale,
                       size_t stageFrom = std::string::npos);

// The view box of a drawing, in pixels; a box of no size is drawn as one pixel at its origin.
struct DrawingBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool sized = false;
};
// The movie's frame rectangle.
DrawingBox StageBox(const SwfDocument& doc);
// A rectangle in twips.
DrawingBox BoxOf(const Rect& twips);

// A whole SVG document of a model: the prolog for box at scale, the stage's background colour when asked
// (white when the movie sets none; not on a box of no size), the model placed on the picture and written
// (a model drawn only on a sized box when onlySized), the end. report, when given, says what the ceilings
// left out.
struct DocumentOptions {
  bool background = false;
  bool onlySized = false;
  double scale = 1;
};
void WriteModelDocument(const SwfDocument& doc, FrameModel& model, const DrawingBox& box,
                        const DocumentOptions& options, FieldLayouts& layouts, std::string& out,
                        DrawingReport* report);

}  // namespace korvan
