#include "swf/vector/ShapeTags.h"

#include <algorithm>
#include <iterator>

#include "swf/SwfDocument.h"
#include "swf/TagIo.h"

namespace korvan {
namespace {

bool IsGradient(uint8_t type) { return type == 0x10 || type == 0x12; }
bool IsBitmap(uint8_t type) { return type >= 0x40 && type <= 0x43; }

void ReadStraightEdge(BitBuffer& in, StraightEdgeRecord& edge) {
  in.ReadBits(2);  // TypeFlag 1, StraightFlag 1
  edge.NumBits = static_cast<uint8_t>(in.ReadBits(4));
  const unsigned width = edge.NumBits + 2u;
  edge.GeneralLineFlag = static_cast<uint8_t>(in.ReadBits(1));
  if (edge.GeneralLineFlag) {
    edge.DeltaX = in.ReadSignedBits(width);
    edge.DeltaY = in.ReadSignedBits(width);
    return;
  }
  edge.VertLineFlag = static_cast<uint8_t>(in.ReadBits(1));
  if (edge.VertLineFlag) {
    edge.VerticalDeltaY = in.ReadSignedBits(width);
  } else {
    edge.HorizontalDeltaX = in.ReadSignedBits(width);
  }
}

void WriteStraightEdge(BitBuffer& out, const StraightEdgeRecord& edge) {
  out.WriteBits(0b11, 2);
  out.WriteBits(edge.NumBits, 4);
  const unsigned width = edge.NumBits + 2u;
  out.WriteBits(edge.GeneralLineFlag ? 1 : 0, 1);
  if (edge.GeneralLineFlag) {
    out.WriteSignedBits(edge.DeltaX, width);
    out.WriteSignedBits(edge.DeltaY, width);
    return;
  }
  out.WriteBits(edge.VertLineFlag ? 1 : 0, 1);
  out.WriteSignedBits(edge.VertLineFlag ? edge.VerticalDeltaY : edge.HorizontalDeltaX, width);
}

void ReadCurvedEdge(BitBuffer& in, CurvedEdgeRecord& edge) {
  in.ReadBits(2);  // TypeFlag 1, StraightFlag 0
  edge.NumBits = static_cast<uint8_t>(in.ReadBits(4));
  const unsigned width = edge.NumBits + 2u;
  edge.ControlDeltaX = in.ReadSignedBits(width);
  edge.ControlDeltaY = in.ReadSignedBits(width);
  edge.AnchorDeltaX = in.ReadSignedBits(width);
  edge.AnchorDeltaY = in.ReadSignedBits(width);
}

void WriteCurvedEdge(BitBuffer& out, const CurvedEdgeRecord& edge) {
  out.WriteBits(0b10, 2);
  out.WriteBits(edge.NumBits, 4);
  const unsigned width = edge.NumBits + 2u;
  for (int32_t v : {edge.ControlDeltaX, edge.ControlDeltaY, edge.AnchorDeltaX, edge.AnchorDeltaY}) {
    out.WriteSignedBits(v, width);
  }
}

void ReadStyleChange(SwfDocument& doc, StyleChangeRecord& change, bool rgba) {
  BitBuffer& in = doc.input;
  in.ReadBits(1);  // TypeFlag 0
  change.StateNewStyles = static_cast<uint8_t>(in.ReadBits(1));
  change.StateLineStyle = static_cast<uint8_t>(in.ReadBits(1));
  // The flag for fill style 1 comes before the one for fill style 0 in the file.
  change.StateFillStyle1 = static_cast<uint8_t>(in.ReadBits(1));
  change.StateFillStyle0 = static_cast<uint8_t>(in.ReadBits(1));
  change.StateMoveTo = static_cast<uint8_t>(in.ReadBits(1));
  if (change.StateMoveTo) {
    change.MoveBits = static_cast<uint8_t>(in.ReadBits(5));
    change.MoveDeltaX = in.ReadSignedBits(change.MoveBits);
    change.MoveDeltaY = in.ReadSignedBits(change.MoveBits);
  }
  if (change.StateFillStyle0) change.FillStyle0 = static_cast<uint16_t>(in.ReadBits(doc.fillBits));
  if (change.StateFillStyle1) change.FillStyle1 = static_cast<uint16_t>(in.ReadBits(doc.fillBits));
  if (change.StateLineStyle) change.LineStyle = static_cast<uint16_t>(in.ReadBits(doc.lineBits));
  if (change.StateNewStyles) {
    change.newStyles = std::make_unique<NewStyles>();
    NewStyles& styles = *change.newStyles;
    ReadFillStyleArray(doc, styles.NewFillStyles, rgba);
    ReadLineStyleArray(doc, styles.NewLineStyles, rgba);
    styles.NumFillBits = static_cast<uint8_t>(in.ReadBits(4));
    styles.NumLineBits = static_cast<uint8_t>(in.ReadBits(4));
    doc.fillBits = styles.NumFillBits;
    doc.lineBits = styles.NumLineBits;
  }
}

void WriteStyleChange(SwfDocument& doc, const StyleChangeRecord& change, bool rgba) {
  BitBuffer& out = doc.output;
  out.WriteBits(0, 1);
  for (uint8_t flag : {change.StateNewStyles, change.StateLineStyle, change.StateFillStyle1,
                       change.StateFillStyle0, change.StateMoveTo}) {
    out.WriteBits(flag ? 1 : 0, 1);
  }
  if (change.StateMoveTo) {
    out.WriteBits(change.MoveBits, 5);
    out.WriteSignedBits(change.MoveDeltaX, change.MoveBits);
    out.WriteSignedBits(change.MoveDeltaY, change.MoveBits);
  }
  if (change.StateFillStyle0) out.WriteBits(change.FillStyle0, doc.fillBits);
  if (change.StateFillStyle1) out.WriteBits(change.FillStyle1, doc.fillBits);
  if (change.StateLineStyle) out.WriteBits(change.LineStyle, doc.lineBits);
  if (change.StateNewStyles) {
    static const NewStyles kNone;
    const NewStyles& styles = change.newStyles != nullptr ? *change.newStyles : kNone;
    WriteFillStyleArray(doc, styles.NewFillStyles, rgba);
    WriteLineStyleArray(doc, styles.NewLineStyles, rgba);
    out.WriteBits(styles.NumFillBits, 4);
    out.WriteBits(styles.NumLineBits, 4);
    doc.fillBits = styles.NumFillBits;
    doc.lineBits = styles.NumLineBits;
  }
}

}  // namespace

uint16_t ReadStyleCount(BitBuffer& in) {
  uint16_t count = in.ReadU8();
  if (count == 255) count = in.ReadU16();
  return count;
}

void WriteStyleCount(BitBuffer& out, size_t count) {
  if (count < 255) {
    out.WriteU8(static_cast<uint8_t>(count));
  } else {
    out.WriteU8(255);
    out.WriteU16(static_cast<uint16_t>(std::min<size_t>(count, kMaxStyleEntries)));
  }
}

size_t ReadGradient(SwfDocument& doc, Gradient& gradient, bool rgba) {
  BitBuffer& in = doc.input;
  const size_t before = in.AlignToByte();
  gradient.Count = in.ReadU8();
  gradient.records.clear();
  for (unsigned i = 0; i < gradient.Count && !in.overrun(); ++i) {
    GradientRecord record;
    record.Ratio = in.ReadU8();
    ReadColor(in, record.color, rgba);
    if (!in.overrun()) gradient.records.push_back(record);
  }
  return in.BytePos() - before;
}

size_t WriteGradient(SwfDocument& doc, const Gradient& gradient, bool rgba) {
  BitBuffer& out = doc.output;
  const size_t before = out.AlignToByte();
  const size_t count = std::min<size_t>(gradient.records.size(), 255);
  out.WriteU8(static_cast<uint8_t>(count));
  for (size_t i = 0; i < count; ++i) {
    out.WriteU8(gradient.records[i].Ratio);
    WriteColor(out, gradient.records[i].color, rgba);
  }
  return out.BytePos() - before;
}

size_t ReadFillStyle(SwfDocument& doc, FillStyle& style, bool rgba) {
  BitBuffer& in = doc.input;
  const size_t before = in.AlignToByte();
  style = FillStyle{};
  style.FillStyleType = in.ReadU8();
  if (style.FillStyleType == 0x00) {
    ReadColor(in, style.color, rgba);
  } else if (IsGradient(style.FillStyleType)) {
    ReadMatrix(in, style.GradientMatrix);
    ReadGradient(doc, style.gradient, rgba);
  } else if (IsBitmap(style.FillStyleType)) {
    style.BitmapId = in.ReadU16();
    ReadMatrix(in, style.BitmapMatrix);
  }
  return in.BytePos() - before;
}

size_t WriteFillStyle(SwfDocument& doc, const FillStyle& style, bool rgba) {
  BitBuffer& out = doc.output;
  const size_t before = out.AlignToByte();
  out.WriteU8(style.FillStyleType);
  if (style.FillStyleType == 0x00) {
    WriteColor(out, style.color, rgba);
  } else if (IsGradient(style.FillStyleType)) {
    Matrix matrix = style.GradientMatrix;
    WriteMatrix(out, matrix);
    WriteGradient(doc, style.gradient, rgba);
  } else if (IsBitmap(style.FillStyleType)) {
    out.WriteU16(style.BitmapId);
    Matrix matrix = style.BitmapMatrix;
    WriteMatrix(out, matrix);
  }
  return out.BytePos() - before;
}

size_t ReadFillStyleArray(SwfDocument& doc, FillStyleArray& styles, bool rgba) {
  BitBuffer& in = doc.input;
  const size_t before = in.AlignToByte();
  const uint16_t count = ReadStyleCount(in);
  styles.clear();
  // Each entry takes at least one byte: the loop ends with the body, whatever the count says.
  for (unsigned i = 0; i < count && !in.overrun(); ++i) ReadFillStyle(doc, styles.emplace_back(), rgba);
  return in.BytePos() - before;
}

size_t WriteFillStyleArray(SwfDocument& doc, const FillStyleArray& styles, bool rgba) {
  BitBuffer& out = doc.output;
  const size_t before = out.AlignToByte();
  const size_t count = std::min(styles.size(), kMaxStyleEntries);
  WriteStyleCount(out, count);
  for (size_t i = 0; i < count; ++i) WriteFillStyle(doc, styles[i], rgba);
  return out.BytePos() - before;
}

size_t ReadLineStyle(SwfDocument& doc, LineStyle& style, bool rgba) {
  BitBuffer& in = doc.input;
  const size_t before = in.AlignToByte();
  style.Width = in.ReadU16();
  ReadColor(in, style.color, rgba);
  return in.BytePos() - before;
}

size_t WriteLineStyle(SwfDocument& doc, const LineStyle& style, bool rgba) {
  BitBuffer& out = doc.output;
  const size_t before = out.AlignToByte();
  out.WriteU16(style.Width);
  WriteColor(out, style.color, rgba);
  return out.BytePos() - before;
}

size_t ReadLineStyleArray(SwfDocument& doc, LineStyleArray& styles, bool rgba) {
  BitBuffer& in = doc.input;
  const size_t before = in.AlignToByte();
  const uint16_t count = ReadStyleCount(in);
  styles.clear();
  for (unsigned i = 0; i < count && !in.overrun(); ++i) ReadLineStyle(doc, styles.emplace_back(), rgba);
  return in.BytePos() - before;
}

size_t WriteLineStyleArray(SwfDocument& doc, const LineStyleArray& styles, bool rgba) {
  BitBuffer& out = doc.output;
  const size_t before = out.AlignToByte();
  const size_t count = std::min(styles.size(), kMaxStyleEntries);
  WriteStyleCount(out, count);
  for (size_t i = 0; i < count; ++i) WriteLineStyle(doc, styles[i], rgba);
  return out.BytePos() - before;
}

size_t ReadShapeRecords(SwfDocument& doc, Shape& shape, bool rgba) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  // Records gather in a table that lives on between shapes, then move to an array of exactly their
  // number: one allocation per shape, and no slack in movies that hold millions of records.
  thread_local std::vector<ShapeRecord> gathered;
  std::vector<ShapeRecord>& records = gathered;
  records.clear();
  for (;;) {
    // A list that meets the end of its tag before its end record ends there (zeros read as the end).
    const uint32_t next = in.PeekBits(6);
    if (next == 0) {
      in.ReadBits(6);
      break;
    }
    if (records.size() >= kMaxShapeRecords) {
      in.MarkOverrun();
      break;
    }
    if (next & 0b100000) {
      if (next & 0b010000) {
        ReadStraightEdge(in, std::get<StraightEdgeRecord>(records.emplace_back(StraightEdgeRecord{})));
      } else {
        ReadCurvedEdge(in, std::get<CurvedEdgeRecord>(records.emplace_back(CurvedEdgeRecord{})));
      }
    } else {
      ReadStyleChange(doc, std::get<StyleChangeRecord>(records.emplace_back(StyleChangeRecord{})), rgba);
    }
    if (in.overrun()) break;
  }
  shape.Records.assign(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
  records.clear();
  in.AlignToByte();
  return in.BytePos() - before;
}

size_t WriteShapeRecords(SwfDocument& doc, const Shape& shape, bool rgba) {
  BitBuffer& out = doc.output;
  const size_t before = out.BytePos();
  for (const ShapeRecord& record : shape.Records) {
    if (const auto* change = std::get_if<StyleChangeRecord>(&record)) {
      WriteStyleChange(doc, *change, rgba);
    } else if (const auto* straight = std::get_if<StraightEdgeRecord>(&record)) {
      WriteStraightEdge(out, *straight);
    } else {
      WriteCurvedEdge(out, std::get<CurvedEdgeRecord>(record));
    }
  }
  out.WriteBits(0, 6);
  return out.AlignToByte() - before;
}

size_t ReadShape(SwfDocument& doc, Shape& shape) {
  BitBuffer& in = doc.input;
  const size_t before = in.AlignToByte();
  shape.NumFillBits = static_cast<uint8_t>(in.ReadBits(4));
  shape.NumLineBits = static_cast<uint8_t>(in.ReadBits(4));
  doc.fillBits = shape.NumFillBits;
  doc.lineBits = shape.NumLineBits;
  ReadShapeRecords(doc, shape, false);
  return in.BytePos() - before;
}

size_t WriteShape(SwfDocument& doc, const Shape& shape) {
  BitBuffer& out = doc.output;
  const size_t before = out.AlignToByte();
  out.WriteBits(shape.NumFillBits, 4);
  out.WriteBits(shape.NumLineBits, 4);
  doc.fillBits = shape.NumFillBits;
  doc.lineBits = shape.NumLineBits;
  WriteShapeRecords(doc, shape, false);
  return out.BytePos() - before;
}

size_t ReadShapeWithStyle(SwfDocument& doc, ShapeWithStyle& shape, bool rgba) {
  BitBuffer& in = doc.input;
  const size_t before = in.AlignToByte();
  ReadFillStyleArray(doc, shape.FillStyles, rgba);
  ReadLineStyleArray(doc, shape.LineStyles, rgba);
  shape.NumFillBits = static_cast<uint8_t>(in.ReadBits(4));
  shape.NumLineBits = static_cast<uint8_t>(in.ReadBits(4));
  doc.fillBits = shape.NumFillBits;
  doc.lineBits = shape.NumLineBits;
  ReadShapeRecords(doc, shape, rgba);
  return in.BytePos() - before;
}

size_t WriteShapeWithStyle(SwfDocument& doc, const ShapeWithStyle& shape, bool rgba) {
  BitBuffer& out = doc.output;
  const size_t before = out.AlignToByte();
  WriteFillStyleArray(doc, shape.FillStyles, rgba);
  WriteLineStyleArray(doc, shape.LineStyles, rgba);
  out.WriteBits(shape.NumFillBits, 4);
  out.WriteBits(shape.NumLineBits, 4);
  doc.fillBits = shape.NumFillBits;
  doc.lineBits = shape.NumLineBits;
  WriteShapeRecords(doc, shape, rgba);
  return out.BytePos() - before;
}

size_t ReadDefineShape(SwfDocument& doc, DefineShapeTag& tag, bool rgba) {
  BitBuffer& in = doc.input;
  const size_t before = in.AlignToByte();
  tag.characterId = in.ReadU16();
  ReadRect(in, tag.ShapeBounds);
  ReadShapeWithStyle(doc, tag.Shapes, rgba);
  return in.AlignToByte() - before;
}

uint32_t WriteDefineShape(SwfDocument& doc, DefineShapeTag& tag, bool rgba, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(tag.length + 60);
  out.WriteU16(tag.characterId);
  WriteRect(out, tag.ShapeBounds);
  WriteShapeWithStyle(doc, tag.Shapes, rgba);
  return FinishTag(tag, tag.code, out, file);
}

}  // namespace korvan
