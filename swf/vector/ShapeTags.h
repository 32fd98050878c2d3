#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "core/Records.h"
#include "swf/Tag.h"

namespace korvan {

class SwfDocument;

// Coordinates and distances in twips. Fields that a fill type does not use are zero.

struct GradientRecord {
  uint8_t Ratio = 0;
  Color color;  // alpha 255 when read from RGB
  bool operator==(const GradientRecord&) const = default;
};

struct Gradient {
  uint8_t Count = 0;  // as read; records may hold fewer when the body ends first
  std::vector<GradientRecord> records;
  bool operator==(const Gradient& o) const { return records == o.records; }
};

struct FillStyle {
  uint8_t FillStyleType = 0;  // 0x00 solid, 0x10 linear, 0x12 radial, 0x40..0x43 bitmap
  Color color;
  Matrix GradientMatrix;
  Gradient gradient;
  uint16_t BitmapId = 0;
  Matrix BitmapMatrix;
  bool operator==(const FillStyle&) const = default;
};

struct LineStyle {
  uint16_t Width = 0;
  Color color;
  bool operator==(const LineStyle&) const = default;
};

using FillStyleArray = std::vector<FillStyle>;
using LineStyleArray = std::vector<LineStyle>;

// The style arrays a style-change record brings, held apart so that the far more common records stay small.
struct NewStyles {
  FillStyleArray NewFillStyles;
  LineStyleArray NewLineStyles;
  uint8_t NumFillBits = 0;
  uint8_t NumLineBits = 0;
  bool operator==(const NewStyles&) const = default;
};

struct StyleChangeRecord {
  uint8_t StateNewStyles = 0;
  uint8_t StateLineStyle = 0;
  uint8_t StateFillStyle0 = 0;
  uint8_t StateFillStyle1 = 0;
  uint8_t StateMoveTo = 0;
  uint8_t MoveBits = 0;  // width of the move deltas as read
  int32_t MoveDeltaX = 0;  // the pen position, relative to the shape origin
  int32_t MoveDeltaY = 0;
  // 1-based indexes into the arrays in force; 0 means none. Index fields are at most 15 bits wide, so
  // 16 bits hold every value the file can state.
  uint16_t FillStyle0 = 0;
  uint16_t FillStyle1 = 0;
  uint16_t LineStyle = 0;
  std::unique_ptr<NewStyles> newStyles;  // present when StateNewStyles is 1
  bool operator==(const StyleChangeRecord& o) const {
    const bool sameStyles = (newStyles == nullptr && o.newStyles == nullptr) ||
                            (newStyles != nullptr && o.newStyles != nullptr && *newStyles == *o.newStyles);
    return StateNewStyles == o.StateNewStyles && StateLineStyle == o.StateLineStyle &&
           StateFillStyle0 == o.StateFillStyle0 && StateFillStyle1 == o.StateFillStyle1 &&
           StateMoveTo == o.StateMoveTo && MoveBits == o.MoveBits && MoveDeltaX == o.MoveDeltaX &&
           MoveDeltaY == o.MoveDeltaY && FillStyle0 == o.FillStyle0 && FillStyle1 == o.FillStyle1 &&
           LineStyle == o.LineStyle && sameStyles;
  }
};

// NumBits is the 4-bit field as stored: the deltas are NumBits + 2 bits wide. Exactly one delta form is
// meaningful: DeltaX/DeltaY for a general line, HorizontalDeltaX or VerticalDeltaY otherwise.
struct StraightEdgeRecord {
  uint8_t NumBits = 0;
  uint8_t GeneralLineFlag = 0;
  uint8_t VertLineFlag = 0;
  int32_t DeltaX = 0;
  int32_t DeltaY = 0;
  int32_t HorizontalDeltaX = 0;
  int32_t VerticalDeltaY = 0;
  bool operator==(const StraightEdgeRecord&) const = default;
};

// The control point is relative to the pen, the anchor relative to the control point.
struct CurvedEdgeRecord {
  uint8_t NumBits = 0;
  int32_t ControlDeltaX = 0;
  int32_t ControlDeltaY = 0;
  int32_t AnchorDeltaX = 0;
  int32_t AnchorDeltaY = 0;
  bool operator==(const CurvedEdgeRecord&) const = default;
};

// The kind stands for the format's TypeFlag and StraightFlag.
using ShapeRecord = std::variant<StyleChangeRecord, StraightEdgeRecord, CurvedEdgeRecord>;

// The format's SHAPE: index widths and records, without style arrays of its own. Also a font glyph and a
// morph outline.
struct Shape {
  uint8_t NumFillBits = 0;
  uint8_t NumLineBits = 0;
  std::vector<ShapeRecord> Records;  // the end record is not stored
  bool operator==(const Shape&) const = default;
};

struct ShapeWithStyle : Shape {
  FillStyleArray FillStyles;
  LineStyleArray LineStyles;
  bool operator==(const ShapeWithStyle&) const = default;
};

// DEFINESHAPE (2), DEFINESHAPE2 (22), DEFINESHAPE3 (32); colours are RGBA in DEFINESHAPE3 only.
struct DefineShapeTag : CharacterTag {
  using CharacterTag::CharacterTag;
  Rect ShapeBounds;
  ShapeWithStyle Shapes;
  uint16_t ShapeId() const { return characterId; }
  bool operator==(const DefineShapeTag& o) const {
    return code == o.code && characterId == o.characterId && ShapeBounds == o.ShapeBounds && Shapes == o.Shapes;
  }
};

// Documented capacities: past them the reader stops and the tag is marked malformed.
constexpr size_t kMaxShapeRecords = 100000;
constexpr size_t kMaxStyleEntries = 65535;

size_t ReadDefineShape(SwfDocument& doc, DefineShapeTag& tag, bool rgba);
uint32_t WriteDefineShape(SwfDocument& doc, DefineShapeTag& tag, bool rgba, std::vector<uint8_t>& file);

size_t ReadShape(SwfDocument& doc, Shape& shape);
size_t WriteShape(SwfDocument& doc, const Shape& shape);
size_t ReadShapeWithStyle(SwfDocument& doc, ShapeWithStyle& shape, bool rgba);
size_t WriteShapeWithStyle(SwfDocument& doc, const ShapeWithStyle& shape, bool rgba);
size_t ReadFillStyleArray(SwfDocument& doc, FillStyleArray& styles, bool rgba);
size_t WriteFillStyleArray(SwfDocument& doc, const FillStyleArray& styles, bool rgba);
size_t ReadFillStyle(SwfDocument& doc, FillStyle& style, bool rgba);
size_t WriteFillStyle(SwfDocument& doc, const FillStyle& style, bool rgba);
size_t ReadGradient(SwfDocument& doc, Gradient& gradient, bool rgba);
size_t WriteGradient(SwfDocument& doc, const Gradient& gradient, bool rgba);
size_t ReadLineStyleArray(SwfDocument& doc, LineStyleArray& styles, bool rgba);
size_t WriteLineStyleArray(SwfDocument& doc, const LineStyleArray& styles, bool rgba);
size_t ReadLineStyle(SwfDocument& doc, LineStyle& style, bool rgba);
size_t WriteLineStyle(SwfDocument& doc, const LineStyle& style, bool rgba);
size_t ReadShapeRecords(SwfDocument& doc, Shape& shape, bool rgba);
size_t WriteShapeRecords(SwfDocument& doc, const Shape& shape, bool rgba);

// A style array count: one byte, or 255 and a 16-bit count. Shared with morph shapes.
uint16_t ReadStyleCount(BitBuffer& in);
void WriteStyleCount(BitBuffer& out, size_t count);

}  // namespace korvan
