#pragma once

#include <cstdint>
#include <vector>

#include "core/CompactVector.h"
#include "core/Records.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"
#include "swf/vector/ShapeTags.h"

namespace korvan {

// Every colour of a morph shape is RGBA.
struct MorphGradientRecord {
  uint8_t StartRatio = 0;
  Color StartColor;
  uint8_t EndRatio = 0;
  Color EndColor;
  bool operator==(const MorphGradientRecord&) const = default;
};

// The modes and focal points are zero in DEFINEMORPHSHAPE, whose gradients have none.
struct MorphGradient {
  uint8_t Count = 0;  // as read
  uint8_t SpreadMode = 0;         // 0 pad, 1 reflect, 2 repeat
  uint8_t InterpolationMode = 0;  // 0 normal RGB, 1 linear RGB
  int16_t StartFocalPoint = 0;    // focal gradients (fill type 0x13) only: signed 8.8
  int16_t EndFocalPoint = 0;
  std::vector<MorphGradientRecord> records;
  bool operator==(const MorphGradient& o) const {
    return SpreadMode == o.SpreadMode && InterpolationMode == o.InterpolationMode &&
           StartFocalPoint == o.StartFocalPoint && EndFocalPoint == o.EndFocalPoint && records == o.records;
  }
};

// Fill types as in FillStyle; focal gradients (0x13) occur in DEFINEMORPHSHAPE2 only.
struct MorphFillStyle {
  uint8_t FillStyleType = 0;
  Color StartColor;
  Color EndColor;
  Matrix StartGradientMatrix;
  Matrix EndGradientMatrix;
  MorphGradient gradient;
  uint16_t BitmapId = 0;
  Matrix StartBitmapMatrix;
  Matrix EndBitmapMatrix;
  bool operator==(const MorphFillStyle&) const = default;
};

// MORPHLINESTYLE, and MORPHLINESTYLE2 in DEFINEMORPHSHAPE2: the fields after EndColor belong to
// MORPHLINESTYLE2 (as in LineStyle) and are zero in a MORPHLINESTYLE.
struct MorphLineStyle {
  uint16_t StartWidth = 0;
  uint16_t EndWidth = 0;
  Color StartColor;  // unused (zero) in a MORPHLINESTYLE2 with HasFillFlag
  Color EndColor;
  uint8_t StartCapStyle = 0;  // 0 round, 1 none, 2 square
  uint8_t JoinStyle = 0;      // 0 round, 1 bevel, 2 miter
  uint8_t HasFillFlag = 0;
  uint8_t NoHScaleFlag = 0;
  uint8_t NoVScaleFlag = 0;
  uint8_t PixelHintingFlag = 0;
  uint8_t Reserved = 0;  // 5 bits
  uint8_t NoClose = 0;
  uint8_t EndCapStyle = 0;
  uint16_t MiterLimitFactor = 0;           // JoinStyle 2 only: unsigned 8.8
  CompactVector<MorphFillStyle> FillType;  // HasFillFlag only: one entry
  bool operator==(const MorphLineStyle&) const = default;
};

struct DefineMorphShapeTag : CharacterTag {
  DefineMorphShapeTag() : CharacterTag(kDEFINEMORPHSHAPE) {}
  explicit DefineMorphShapeTag(uint16_t tagCode) : CharacterTag(tagCode) {}
  Rect StartBounds;
  Rect EndBounds;
  uint32_t Offset = 0;  // locates the end edges; recomputed when written
  std::vector<MorphFillStyle> MorphFillStyles;
  std::vector<MorphLineStyle> MorphLineStyles;
  Shape StartEdges;
  Shape EndEdges;
  bool operator==(const DefineMorphShapeTag& o) const {
    return CharacterTag::operator==(o) && StartBounds == o.StartBounds && EndBounds == o.EndBounds &&
           MorphFillStyles == o.MorphFillStyles && MorphLineStyles == o.MorphLineStyles &&
           StartEdges == o.StartEdges && EndEdges == o.EndEdges;
  }
};

// DEFINEMORPHSHAPE2 (84): the bounds of both outlines without their strokes, the kinds of stroke, and
// MORPHLINESTYLE2 line styles; its gradients have modes and may be focal.
struct DefineMorphShape2Tag : DefineMorphShapeTag {
  DefineMorphShape2Tag() : DefineMorphShapeTag(kDEFINEMORPHSHAPE2) {}
  Rect StartEdgeBounds;
  Rect EndEdgeBounds;
  uint8_t Reserved = 0;  // 6 bits
  uint8_t UsesNonScalingStrokes = 0;
  uint8_t UsesScalingStrokes = 0;
  bool operator==(const DefineMorphShape2Tag&) const = default;
};

void ReadRecord(ReadContext& ctx, DefineMorphShapeTag& tag);
void WriteRecord(const DefineMorphShapeTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineMorphShape2Tag& tag);
void WriteRecord(const DefineMorphShape2Tag& tag, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
