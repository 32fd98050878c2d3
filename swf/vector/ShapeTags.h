#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "core/Arena.h"
#include "core/BitBuffer.h"
#include "core/Bytes.h"
#include "core/CompactVector.h"
#include "core/Records.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

// Coordinates and distances in twips. Fields that a fill type does not use are zero.

// How the style records of a shape are encoded, by the tag that holds them and the movie's version. A
// SHAPE without styles of its own (a glyph, a morph outline) has the plain format.
struct StyleFormat {
  bool rgba : 1 = false;        // colours are RGBA (DEFINESHAPE3 and later)
  bool lineStyle2 : 1 = false;  // line styles are LINESTYLE2 (DEFINESHAPE4)
  // A gradient's first byte holds its spread and interpolation modes beside a 4-bit stop count (all eight
  // bits are the count otherwise), and focal gradients (fill type 0x13) occur: DEFINESHAPE4, and
  // DEFINESHAPE3 in movies of version 8 or later.
  bool gradientModes : 1 = false;
  bool operator==(const StyleFormat&) const = default;
};

// The formats of the shape tags, by code, for a movie of the version given.
StyleFormat StyleFormatOf(uint16_t code, uint8_t movieVersion);

struct GradientRecord {
  uint8_t Ratio = 0;
  Color color;  // alpha 255 when read from RGB
  bool operator==(const GradientRecord&) const = default;
};

// A gradient's modes and its focal point are zero where the format has none (StyleFormat::gradientModes).
struct Gradient {
  uint8_t Count = 0;  // as read; records may hold fewer when the body ends first
  uint8_t SpreadMode = 0;         // 0 pad, 1 reflect, 2 repeat (3 reserved)
  uint8_t InterpolationMode = 0;  // 0 normal RGB, 1 linear RGB (2, 3 reserved)
  int16_t FocalPoint = 0;  // focal gradients (fill type 0x13) only: signed 8.8, -1.0 to 1.0 along the x axis
  std::vector<GradientRecord, ArenaAllocator<GradientRecord>> records;
  bool operator==(const Gradient& o) const {
    return SpreadMode == o.SpreadMode && InterpolationMode == o.InterpolationMode && FocalPoint == o.FocalPoint &&
           records == o.records;
  }
};

// The kinds of fill a fill style type stands for: 0x00 solid, 0x10 linear, 0x12 radial and 0x13 focal
// radial gradients, 0x40 to 0x43 bitmaps (repeating or clipped, smoothed or not). Focal gradients occur
// only where the format allows them (StyleFormat::gradientModes); elsewhere 0x13, like any type not
// listed, reads nothing after the type byte.
inline bool IsGradientFill(uint8_t type) { return type == 0x10 || type == 0x12 || type == 0x13; }
inline bool IsFocalGradientFill(uint8_t type) { return type == 0x13; }
inline bool IsBitmapFill(uint8_t type) { return type >= 0x40 && type <= 0x43; }

struct FillStyle {
  Matrix GradientMatrix;
  Matrix BitmapMatrix;
  Gradient gradient;
  Color color;
  uint16_t BitmapId = 0;
  uint8_t FillStyleType = 0;  // 0x00 solid, 0x10 linear, 0x12 radial, 0x13 focal, 0x40..0x43 bitmap
  bool operator==(const FillStyle&) const = default;
};

// LINESTYLE, and LINESTYLE2 in DEFINESHAPE4 (StyleFormat::lineStyle2). The fields after color belong to
// LINESTYLE2 and are zero in a LINESTYLE.
struct LineStyle {
  uint16_t Width = 0;
  Color color;  // alpha 255 when read from RGB; unused (zero) in a LINESTYLE2 with HasFillFlag
  uint8_t StartCapStyle = 0;  // 0 round, 1 none, 2 square
  uint8_t JoinStyle = 0;      // 0 round, 1 bevel, 2 miter
  uint8_t HasFillFlag = 0;    // the line is painted with FillType instead of color
  uint8_t NoHScaleFlag = 0;   // the stroke keeps its width when the shape is scaled horizontally
  uint8_t NoVScaleFlag = 0;   // ... vertically
  uint8_t PixelHintingFlag = 0;
  uint8_t Reserved = 0;  // 5 bits
  uint8_t NoClose = 0;   // a closed path is drawn without joining its ends
  uint8_t EndCapStyle = 0;
  uint16_t MiterLimitFactor = 0;  // JoinStyle 2 only: unsigned 8.8
  CompactVector<FillStyle> FillType;  // HasFillFlag only: one entry, the fill that paints the line
  bool operator==(const LineStyle&) const = default;
};

// A join style of 2 (miter) brings a miter limit, a set HasFillFlag a fill style instead of a colour.
template <class Style>
bool HasMiterLimit(const Style& style) {
  return style.JoinStyle == 2;
}

using FillStyleArray = std::vector<FillStyle, ArenaAllocator<FillStyle>>;
using LineStyleArray = std::vector<LineStyle, ArenaAllocator<LineStyle>>;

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

// What the records of a shape are read and written with: the index widths in force (a style change with
// new styles brings new ones) and the format of the styles that style changes bring.
struct ShapeContext {
  uint8_t fillBits = 0;
  uint8_t lineBits = 0;
  StyleFormat format;
  bool operator==(const ShapeContext&) const = default;
};

// The records of a SHAPE (the end record is not stored). A loaded list keeps them as the bits they were
// read from, a view of the movie's body that the load checked whole, and decodes them each time it is
// walked; Edit turns it into a list of records that can be changed.
class ShapeRecordList {
 public:
  // Walks the records in order: Next gives each in turn, then null.
  //
  // What a walk hands out lives for two different spans. The record Next returns is valid until the next
  // call to Next (a loaded list decodes every record into the same place). The style arrays a style change
  // brings (its newStyles, and what FillStyles and LineStyles return) are valid until the cursor is
  // destroyed: the cursor keeps every set it decoded, so that a consumer may hold the arrays in force for
  // the whole walk. A loaded list's records are decoded on the heap, whatever arena the calling thread
  // has in scope.
  class Cursor {
   public:
    explicit Cursor(const ShapeRecordList& list);
    // A walk of a shape with style arrays of its own, which are in force until a style change replaces them.
    Cursor(const ShapeRecordList& list, std::span<const FillStyle> fills, std::span<const LineStyle> lines);
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    const ShapeRecord* Next();
    // The style arrays in force after the record Next gave last, as a player reads them: new styles
    // replace both arrays, an empty one included.
    std::span<const FillStyle> FillStyles() const { return fills_; }
    std::span<const LineStyle> LineStyles() const { return lines_; }

   private:
    const std::vector<ShapeRecord>* records_ = nullptr;
    size_t index_ = 0;
    BitBuffer in_;
    ShapeContext context_;
    uint32_t left_ = 0;
    ShapeRecord current_;
    // The new styles of every style change decoded so far but the current one: moved here before current_
    // is overwritten, so that they stay where they are for the rest of the walk.
    std::vector<std::unique_ptr<NewStyles>> kept_;
    std::span<const FillStyle> fills_;
    std::span<const LineStyle> lines_;
  };

  // A range-for iterator over the records: each record is valid until the next step, the style arrays
  // that style changes bring until the loop ends (Cursor).
  class Iterator {
   public:
    explicit Iterator(const ShapeRecordList& list) : cursor_(list), current_(cursor_.Next()) {}
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;
    const ShapeRecord& operator*() const { return *current_; }
    Iterator& operator++() {
      current_ = cursor_.Next();
      return *this;
    }
    bool operator==(std::default_sentinel_t) const { return current_ == nullptr; }

   private:
    Cursor cursor_;
    const ShapeRecord* current_;
  };

  ShapeRecordList() = default;
  ShapeRecordList(std::vector<ShapeRecord> records)  // NOLINT
      : list_(std::make_unique<std::vector<ShapeRecord>>(std::move(records))) {}
  // Records kept as their stored bits: count records starting at the first bit of bits (a view of bytes
  // that outlive the list), read with start.
  static ShapeRecordList Stored(std::span<const uint8_t> bits, uint32_t count, ShapeContext start);

  size_t size() const { return stored_ ? count_ : (list_ != nullptr ? list_->size() : 0); }
  bool empty() const { return size() == 0; }
  Iterator begin() const { return Iterator(*this); }
  std::default_sentinel_t end() const { return {}; }
  // Indexed access decodes the whole list once.
  const ShapeRecord& operator[](size_t i) const { return Decoded()[i]; }
  const ShapeRecord& at(size_t i) const { return Decoded().at(i); }
  // The records as a list that can be changed; a stored list is decoded into it first.
  std::vector<ShapeRecord>& Edit();
  bool operator==(const ShapeRecordList& o) const;

 private:
  const std::vector<ShapeRecord>& Decoded() const;

  std::span<const uint8_t> bits_;
  // The records of a list made or changed in code; for a stored list, its records once decoded for indexing.
  mutable std::unique_ptr<std::vector<ShapeRecord>> list_;
  uint32_t count_ = 0;
  ShapeContext start_;
  bool stored_ = false;
};

// The format's SHAPE: index widths and records, without style arrays of its own. Also a font glyph and a
// morph outline.
struct Shape {
  uint8_t NumFillBits = 0;
  uint8_t NumLineBits = 0;
  ShapeRecordList Records;
  bool operator==(const Shape&) const = default;
};

// A shape's own style array. A loaded one is kept as the bytes it was read from (a view of the movie's
// body, checked whole at load) and decoded on first use; Edit turns it into an array that can be changed.
template <class Style>
class StyleArray {
 public:
  using Array = std::vector<Style, ArenaAllocator<Style>>;

  StyleArray() = default;
  StyleArray(Array styles) : styles_(std::make_unique<Array>(std::move(styles))) {}  // NOLINT
  // count entries stored in bytes (a view of bytes that outlive the array), in the format given.
  static StyleArray Stored(std::span<const uint8_t> bytes, uint32_t count, StyleFormat format);

  size_t size() const { return stored_ ? count_ : (styles_ != nullptr ? styles_->size() : 0); }
  bool empty() const { return size() == 0; }
  const Style& operator[](size_t i) const { return Styles()[i]; }
  const Style& at(size_t i) const { return Styles().at(i); }
  typename Array::const_iterator begin() const { return Styles().begin(); }
  typename Array::const_iterator end() const { return Styles().end(); }
  // The entries, decoded once.
  const Array& Styles() const;
  Array& Edit();
  bool operator==(const StyleArray& o) const { return Styles() == o.Styles(); }

 private:
  std::span<const uint8_t> bytes_;
  mutable std::unique_ptr<Array> styles_;
  uint32_t count_ = 0;
  StyleFormat format_;
  bool stored_ = false;
};

struct ShapeWithStyle : Shape {
  StyleArray<FillStyle> FillStyles;
  StyleArray<LineStyle> LineStyles;
  bool operator==(const ShapeWithStyle&) const = default;
};

// DEFINESHAPE (2), DEFINESHAPE2 (22), DEFINESHAPE3 (32); colours are RGBA from DEFINESHAPE3 on. The
// styles' format (StyleFormatOf) follows from the code and the movie's version.
struct DefineShapeTag : CharacterTag {
  using CharacterTag::CharacterTag;
  Rect ShapeBounds;
  ShapeWithStyle Shapes;
  uint16_t ShapeId() const { return characterId; }
  bool operator==(const DefineShapeTag&) const = default;
};

// DEFINESHAPE4 (83): a DEFINESHAPE3 with the bounds of the outline without its strokes, the kinds of
// stroke it holds, LINESTYLE2 line styles, and gradients with modes and focal points.
struct DefineShape4Tag : DefineShapeTag {
  DefineShape4Tag() : DefineShapeTag(kDEFINESHAPE4) {}
  Rect EdgeBounds;
  uint8_t Reserved = 0;               // 5 bits
  uint8_t UsesFillWindingRule = 0;    // fills use the non-zero winding rule (even-odd otherwise)
  uint8_t UsesNonScalingStrokes = 0;  // some line style has NoHScaleFlag or NoVScaleFlag
  uint8_t UsesScalingStrokes = 0;     // some line style scales with the shape
  bool operator==(const DefineShape4Tag&) const = default;
};

// Documented capacities: past them the reader stops and the tag is marked malformed.
constexpr size_t kMaxShapeRecords = 100000;
constexpr size_t kMaxStyleEntries = 65535;

void ReadRecord(ReadContext& ctx, DefineShapeTag& tag);
void WriteRecord(const DefineShapeTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineShape4Tag& tag);
void WriteRecord(const DefineShape4Tag& tag, BitBuffer& out, WriteContext& ctx);

// A SHAPE (a glyph, a morph outline) and a SHAPEWITHSTYLE, from and to the cursor.
void ReadShape(BitBuffer& in, Shape& shape);
void WriteShape(const Shape& shape, BitBuffer& out);
void ReadShapeWithStyle(BitBuffer& in, StyleFormat format, ShapeWithStyle& shape);
void WriteShapeWithStyle(const ShapeWithStyle& shape, StyleFormat format, BitBuffer& out);
void ReadFillStyleArray(BitBuffer& in, StyleFormat format, FillStyleArray& styles);
void WriteFillStyleArray(const FillStyleArray& styles, StyleFormat format, BitBuffer& out);
void ReadFillStyle(BitBuffer& in, StyleFormat format, FillStyle& style);
void WriteFillStyle(const FillStyle& style, StyleFormat format, BitBuffer& out);
// focal: the FOCALGRADIENT of fill type 0x13, whose stops are followed by the focal point.
void ReadGradient(BitBuffer& in, StyleFormat format, bool focal, Gradient& gradient);
void WriteGradient(const Gradient& gradient, StyleFormat format, bool focal, BitBuffer& out);
// A gradient's first byte: with modes, spread (2 bits), interpolation (2 bits) and a 4-bit count; without,
// all eight bits are the count. Shared with morph shapes.
void ReadGradientHead(BitBuffer& in, bool withModes, uint8_t& count, uint8_t& spread, uint8_t& interpolation);
void WriteGradientHead(BitBuffer& out, bool withModes, size_t count, uint8_t spread, uint8_t interpolation);
void ReadLineStyleArray(BitBuffer& in, StyleFormat format, LineStyleArray& styles);
void WriteLineStyleArray(const LineStyleArray& styles, StyleFormat format, BitBuffer& out);
void ReadLineStyle(BitBuffer& in, StyleFormat format, LineStyle& style);
void WriteLineStyle(const LineStyle& style, StyleFormat format, BitBuffer& out);
// The 16 bits of a LINESTYLE2 (and of a MORPHLINESTYLE2) between the width and the miter limit: cap and
// join styles and flags.
template <class Style>
void ReadLineStyle2Flags(BitBuffer& in, Style& style) {
  in.AlignToByte();
  style.StartCapStyle = static_cast<uint8_t>(in.ReadBits(2));
  style.JoinStyle = static_cast<uint8_t>(in.ReadBits(2));
  style.HasFillFlag = static_cast<uint8_t>(in.ReadBits(1));
  style.NoHScaleFlag = static_cast<uint8_t>(in.ReadBits(1));
  style.NoVScaleFlag = static_cast<uint8_t>(in.ReadBits(1));
  style.PixelHintingFlag = static_cast<uint8_t>(in.ReadBits(1));
  style.Reserved = static_cast<uint8_t>(in.ReadBits(5));
  style.NoClose = static_cast<uint8_t>(in.ReadBits(1));
  style.EndCapStyle = static_cast<uint8_t>(in.ReadBits(2));
}

template <class Style>
void WriteLineStyle2Flags(const Style& style, BitBuffer& out) {
  out.AlignToByte();
  out.WriteBits(style.StartCapStyle & 3u, 2);
  out.WriteBits(style.JoinStyle & 3u, 2);
  out.WriteBits(style.HasFillFlag ? 1 : 0, 1);
  out.WriteBits(style.NoHScaleFlag ? 1 : 0, 1);
  out.WriteBits(style.NoVScaleFlag ? 1 : 0, 1);
  out.WriteBits(style.PixelHintingFlag ? 1 : 0, 1);
  out.WriteBits(style.Reserved & 31u, 5);
  out.WriteBits(style.NoClose ? 1 : 0, 1);
  out.WriteBits(style.EndCapStyle & 3u, 2);
}
// Records up to and including the end record, checked whole and kept as their stored bits.
void ReadShapeRecords(BitBuffer& in, ShapeContext context, ShapeRecordList& records);
void WriteShapeRecords(const ShapeRecordList& records, ShapeContext context, BitBuffer& out);
// One record at the cursor (not the end record), read with the context in force, which new styles change.
void ReadShapeRecord(BitBuffer& in, ShapeContext& context, ShapeRecord& record);

// A style array count: one byte, or 255 and a 16-bit count. Shared with morph shapes.
uint16_t ReadStyleCount(BitBuffer& in);
void WriteStyleCount(BitBuffer& out, size_t count);

}  // namespace korvan
