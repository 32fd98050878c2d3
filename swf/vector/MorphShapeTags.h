#pragma once

#include <cstdint>
#include <vector>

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

struct MorphGradient {
  uint8_t Count = 0;  // as read
  std::vector<MorphGradientRecord> records;
  bool operator==(const MorphGradient& o) const { return records == o.records; }
};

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

struct MorphLineStyle {
  uint16_t StartWidth = 0;
  uint16_t EndWidth = 0;
  Color StartColor;
  Color EndColor;
  bool operator==(const MorphLineStyle&) const = default;
};

struct DefineMorphShapeTag : CharacterTag {
  DefineMorphShapeTag() : CharacterTag(kDEFINEMORPHSHAPE) {}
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

void ReadRecord(ReadContext& ctx, DefineMorphShapeTag& tag);
void WriteRecord(const DefineMorphShapeTag& tag, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
