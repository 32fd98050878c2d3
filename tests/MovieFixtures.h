/*
 * Builds SWF tags directly as objects, so a drawing test needs no encoded bytes. Style changes and
 * edges are gathered into record lists, which become shapes or glyphs, and the resulting tags go
 * into a Movie or are nested in a sprite. Each tag is held by a unique_ptr until the document or
 * sprite takes it over. Tags play in the order they are added, so placements come before the
 * ShowFrame that displays them. Movie::Frame then turns the assembled document into SVG text for
 * the test to compare.
 */
#pragma once

// Movies assembled in code for the drawing tests: shapes, placements and sprites as a reader would leave
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "svg/FrameSvg.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/ShapeTags.h"

namespace korvan::fixtures {

inline FillStyle Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  FillStyle fill;
  fill.color = {r, g, b, a};
  return fill;
}

inline LineStyle Stroke(uint16_t width, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  LineStyle line;
  line.Width = width;
  line.color = {r, g, b, a};
  return line;
}

// A style change: a move when asked, and each style index that is not -1.
inline StyleChangeRecord Change(bool move, int32_t x, int32_t y, int fill0 = -1, int fill1 = -1,
                                int line = -1) {
  StyleChangeRecord change;
  change.StateMoveTo = move ? 1 : 0;
  change.MoveDeltaX = x;
  change.MoveDeltaY = y;
  // An index of 0 is a real change that selects no style, while -1 leaves the current one alone.
  // So fill0 = 0 sets the flag and stores 0, and fill0 = -1 clears the flag; the clamp keeps -1
  // from wrapping to 65535 in the unsigned field.
  change.StateFillStyle0 = fill0 >= 0 ? 1 : 0;
  change.FillStyle0 = static_cast<uint16_t>(std::max(fill0, 0));
  change.StateFillStyle1 = fill1 >= 0 ? 1 : 0;
  change.FillStyle1 = static_cast<uint16_t>(std::max(fill1, 0));
  change.StateLineStyle = line >= 0 ? 1 : 0;
  change.LineStyle = static_cast<uint16_t>(std::max(line, 0));
  return change;
}

inline StyleChangeRecord NewStylesChange(std::vector<FillStyle> fills, std::vector<LineStyle> lines,
                                         int fill1, int line) {
  // The pen stays where it is and fill 0 is switched off. fill1 and line count from 1 within the
  // new lists, since these replace the shape's earlier styles.
  StyleChangeRecord change = Change(false, 0, 0, 0, fill1, line);
  change.StateNewStyles = 1;
  change.newStyles = std::make_unique<NewStyles>();
  change.newStyles->NewFillStyles.assign(fills.begin(), fills.end());
  change.newStyles->NewLineStyles.assign(lines.begin(), lines.end());
  return change;
}

inline StraightEdgeRecord Line(int32_t dx, int32_t dy) {
  StraightEdgeRecord edge;
  edge.GeneralLineFlag = 1;
  edge.DeltaX = dx;
  edge.DeltaY = dy;
  return edge;
}

template <class... Records>
std::vector<ShapeRecord> RecordsOf(Records&&... records) {
  // The fold appends from left to right, which matters because each edge starts where the previous
  // one ended.
  std::vector<ShapeRecord> list;
  (list.emplace_back(std::forward<Records>(records)), ...);
  return list;
}

inline std::unique_ptr<DefineShapeTag> MakeShape(uint16_t id, std::vector<FillStyle> fills,
                                                 std::vector<LineStyle> lines,
                                                 std::vector<ShapeRecord> records,
                                                 Rect bounds = {0, 0, 4000, 0, 4000}) {
  // DefineShape3 is the tag whose colours carry alpha, which Solid and Stroke can set. The bounds
  // are taken as given, not worked out from the records; by default they span the same 4000 twips
  // each way as Movie's stage.
  auto shape = std::make_unique<DefineShapeTag>(kDEFINESHAPE3);
  shape->characterId = id;
  shape->ShapeBounds = bounds;
  shape->Shapes.FillStyles = StyleArray<FillStyle>::Array(fills.begin(), fills.end());
  shape->Shapes.LineStyles = StyleArray<LineStyle>::Array(lines.begin(), lines.end());
  shape->Shapes.Records = ShapeRecordList(std::move(records));
  return shape;
}

// A square of side 100 twips at (x, y), traced clockwise with fill 1 inside.
inline std::unique_ptr<DefineShapeTag> Square(uint16_t id, const FillStyle& fill, int32_t x = 0,
                                              int32_t y = 0) {
  return MakeShape(
      id, {fill}, {},
      RecordsOf(Change(true, x, y, -1, 1), Line(100, 0), Line(0, 100), Line(-100, 0), Line(0, -100)));
}

inline Matrix Translate(int32_t x, int32_t y) {
  Matrix m;
  m.translateX = x;
  m.translateY = y;
  return m;
}

inline std::unique_ptr<PlaceObject2Tag> Place(uint16_t depth, uint16_t id, Matrix matrix = {},
                                              uint16_t clipDepth = 0) {
  auto place = std::make_unique<PlaceObject2Tag>();
  place->depth = depth;
  place->characterId = id;
  // The has* fields hold a nonzero mask value rather than 1. An id or clipDepth of 0 means absent
  // and leaves its flag clear, whereas the matrix is marked present even when it is the default
  // one.
  place->hasCharacter = id != 0 ? 0x02 : 0;
  place->hasMatrix = 0x04;
  place->matrix = matrix;
  place->clipDepth = clipDepth;
  place->hasClipDepth = clipDepth != 0 ? 0x40 : 0;
  return place;
}

inline std::unique_ptr<RemoveObject2Tag> Remove(uint16_t depth) {
  auto remove = std::make_unique<RemoveObject2Tag>();
  remove->depth = depth;
  return remove;
}

// A movie assembled in code: version 8, a stage of 200 x 200 pixels.
struct Movie {
  SwfDocument doc;
  Movie() {
    doc.ownsTags = true;
    doc.version = 8;
    doc.frameRect = {0, 0, 4000, 0, 4000};
  }
  template <class Record>
  Record* Add(std::unique_ptr<Record> tag) {
    // Taken before release() empties the unique_ptr, so the caller can still adjust the tag after
    // the document has it.
    Record* record = tag.get();
    EXPECT_NE(doc.AddTag(tag.release()), 0u);
    return record;
  }
  void ShowFrame() { Add(std::make_unique<ShowFrameTag>()); }
  std::string Frame(uint32_t n, uint16_t timeline = 0) {
    std::string svg;
    EXPECT_TRUE(WriteFrameSvg(doc, timeline, n, svg));
    return svg;
  }
};

inline std::unique_ptr<DefineSpriteTag> Sprite(uint16_t id, std::vector<std::unique_ptr<Tag>> tags) {
  auto sprite = std::make_unique<DefineSpriteTag>();
  sprite->characterId = id;
  for (auto& tag : tags) {
    // The code is read before the move below empties the pointer. Two ShowFrame tags in the list
    // raise frameCount by 2; placements after the last one add no frame.
    if (tag->code == kSHOWFRAME) ++sprite->frameCount;
    sprite->spriteTags.push_back(OwnedTag(std::move(tag)));
  }
  return sprite;
}

// A DEFINEFONT of one glyph, a triangle an em wide.
inline std::unique_ptr<DefineFontTag> TriangleFont(uint16_t id) {
  auto font = std::make_unique<DefineFontTag>();
  font->characterId = id;
  Shape glyph;
  // In the 1024-unit em, with y pointing down, the outline runs from (0, 0) to the apex (512,
  // -1024), on to (1024, 0) and back along the baseline.
  glyph.Records = ShapeRecordList(
      RecordsOf(Change(true, 0, 0, -1, 1), Line(512, -1024), Line(512, 1024), Line(-1024, 0)));
  font->GlyphShapes.push_back(std::move(glyph));
  return font;
}

template <class... Tags>
std::vector<std::unique_ptr<Tag>> TagsOf(Tags&&... tags) {
  // Filled by push_back because an initializer list would have to copy its unique_ptr elements.
  // Arguments must be temporaries or moved, and each converts to a pointer to Tag.
  std::vector<std::unique_ptr<Tag>> list;
  (list.push_back(std::forward<Tags>(tags)), ...);
  return list;
}

}  // namespace korvan::fixtures
