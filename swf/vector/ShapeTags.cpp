#include "swf/vector/ShapeTags.h"

#include <algorithm>
#include <iterator>

#include <bit>
#include <cstring>
#include <mutex>

namespace korvan {
namespace {


void ReadStraightEdge(BitBuffer& in, StraightEdgeRecord& edge) {
  in.ReadBits(2);  // TypeFlag 1, StraightFlag 1
  edge.NumBits = static_cast<uint8_t>(in.ReadBits(4));
  // The file stores the width less two: NumBits 3 means 5-bit deltas, from -16 to 15.
  const unsigned width = edge.NumBits + 2u;
  edge.GeneralLineFlag = static_cast<uint8_t>(in.ReadBits(1));
  if (edge.GeneralLineFlag) {
    edge.DeltaX = in.ReadSignedBits(width);
    edge.DeltaY = in.ReadSignedBits(width);
    return;
  }
  // An axis-aligned line stores one delta only; the other fields keep the values they had when the
  // record was made.
  edge.VertLineFlag = static_cast<uint8_t>(in.ReadBits(1));
  if (edge.VertLineFlag) {
    edge.VerticalDeltaY = in.ReadSignedBits(width);
  } else {
    edge.HorizontalDeltaX = in.ReadSignedBits(width);
  }
}

// NumBits is written as it stands, not worked out from the deltas, so code that changes a delta
// must also set a NumBits that holds it: a delta of 20 needs 6 signed bits, hence NumBits 4.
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
  // With the largest NumBits, 15, four 17-bit deltas and the six leading bits make 74 bits, the
  // longest edge there is; SkipEdgeRun counts on that bound.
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

// Sets just the fields whose flags are on. A record that is used again keeps old values in the
// others, so go by the flags before reading a field.
void ReadStyleChange(BitBuffer& in, ShapeContext& context, StyleChangeRecord& change) {
  in.ReadBits(1);  // TypeFlag 0
  change.StateNewStyles = static_cast<uint8_t>(in.ReadBits(1));
  change.StateLineStyle = static_cast<uint8_t>(in.ReadBits(1));
  // The flag for fill style 1 comes before the one for fill style 0 in the file.
  change.StateFillStyle1 = static_cast<uint8_t>(in.ReadBits(1));
  change.StateFillStyle0 = static_cast<uint8_t>(in.ReadBits(1));
  change.StateMoveTo = static_cast<uint8_t>(in.ReadBits(1));
  if (change.StateMoveTo) {
    change.MoveBits = static_cast<uint8_t>(in.ReadBits(5));
    // Unlike an edge's NumBits, MoveBits is the width itself, with nothing added.
    change.MoveDeltaX = in.ReadSignedBits(change.MoveBits);
    change.MoveDeltaY = in.ReadSignedBits(change.MoveBits);
  }
  // The indices use the widths in force before this record, even when it brings new styles. Index
  // 0 comes before index 1 here, the reverse of their flags.
  if (change.StateFillStyle0) change.FillStyle0 = static_cast<uint16_t>(in.ReadBits(context.fillBits));
  if (change.StateFillStyle1) change.FillStyle1 = static_cast<uint16_t>(in.ReadBits(context.fillBits));
  if (change.StateLineStyle) change.LineStyle = static_cast<uint16_t>(in.ReadBits(context.lineBits));
  if (change.StateNewStyles) {
    // A NewStyles left from an earlier read is used again; the array readers clear the old entries
    // first.
    if (change.newStyles == nullptr) change.newStyles = std::make_unique<NewStyles>();
    NewStyles& styles = *change.newStyles;
    ReadFillStyleArray(in, context.format, styles.NewFillStyles);
    ReadLineStyleArray(in, context.format, styles.NewLineStyles);
    styles.NumFillBits = static_cast<uint8_t>(in.ReadBits(4));
    styles.NumLineBits = static_cast<uint8_t>(in.ReadBits(4));
    // The new widths hold from the next record on. Without this update every later style change
    // that carries an index could be read at the wrong width.
    context.fillBits = styles.NumFillBits;
    context.lineBits = styles.NumLineBits;
  }
}

void WriteStyleChange(const StyleChangeRecord& change, ShapeContext& context, BitBuffer& out) {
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
  // Writes the indices at the old widths, before the new styles change the context, just as
  // ReadStyleChange expects them.
  if (change.StateFillStyle0) out.WriteBits(change.FillStyle0, context.fillBits);
  if (change.StateFillStyle1) out.WriteBits(change.FillStyle1, context.fillBits);
  if (change.StateLineStyle) out.WriteBits(change.LineStyle, context.lineBits);
  if (change.StateNewStyles) {
    // Stands in when the flag is set but no styles are attached: the flag promises two arrays and
    // two widths, so default ones are written.
    static const NewStyles kNone;
    const NewStyles& styles = change.newStyles != nullptr ? *change.newStyles : kNone;
    WriteFillStyleArray(styles.NewFillStyles, context.format, out);
    WriteLineStyleArray(styles.NewLineStyles, context.format, out);
    out.WriteBits(styles.NumFillBits, 4);
    out.WriteBits(styles.NumLineBits, 4);
    context.fillBits = styles.NumFillBits;
    context.lineBits = styles.NumLineBits;
  }
}

// Moves over an edge record whose first six bits are next, as its reader would: a field that does not fit
// parks the cursor at the limit and marks the buffer.
void SkipEdge(BitBuffer& in, uint32_t next) {
  // The six bits in next were only peeked at, so they are skipped here too. For 0b110011 NumBits
  // is 3 and the width 5; if the line is general, the record takes 6 + 1 + 10 = 17 bits.
  const unsigned width = (next & 0xFu) + 2u;
  in.SkipBits(6);
  if ((next & 0b010000) == 0) {
    in.SkipBits(4u * width);  // a curve: control and anchor deltas
  } else if (in.ReadBits(1) != 0) {
    in.SkipBits(2u * width);  // a general line
  } else {
    in.SkipBits(1u + width);  // the vertical flag and one delta
  }
}

// The bits from position pos of data on, most significant first (at least 57 of them are valid); data
// holds at least 8 bytes from byte pos / 8.
uint64_t BitsFrom(const uint8_t* data, uint64_t pos) {
  uint64_t word;
  // The copy allows a load from an unaligned address, and the swap puts the first byte at the top.
  // For pos 19 it loads from byte 2 and shifts out 3 bits, leaving 61 valid ones.
  std::memcpy(&word, data + (pos >> 3), 8);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word << (pos & 7);
}

// Moves over a run of edge records while they lie well inside the limit, where no field can fall short:
// an edge takes at most 74 bits. Stops before anything else (or at the record limit), and returns the
// records passed.
uint32_t SkipEdgeRun(BitBuffer& in, uint32_t count) {
  const size_t limit = in.Limit();
  // The subtraction below would wrap around for a smaller limit. Such short data is left to the
  // caller's record-by-record path.
  if (limit < 16) return count;
  const uint8_t* data = in.data();
  // Below this position more than 16 bytes' worth of bits remain, enough for both the 8-byte load
  // and a 74-bit edge, so neither needs a check of its own.
  const uint64_t safeEnd = static_cast<uint64_t>(limit - 16) * 8;
  uint64_t pos = in.bitPos();
  while (pos < safeEnd && count < kMaxShapeRecords) {
    // TypeFlag, StraightFlag, NumBits (4) and, for a straight edge, GeneralLineFlag. The kinds come in no
    // order a branch predictor could follow, so the length is picked without branches.
    const uint64_t bits = BitsFrom(data, pos);
    // A clear TypeFlag means a style change or the end record. The position stays in front of it
    // for the caller.
    if ((bits >> 63) == 0) break;
    const uint64_t width = ((bits >> 58) & 0xFu) + 2u;
    // Both lengths are worked out for each edge and one is dropped; for a curve, bit 57 is already
    // delta data and the result goes unused. With width 5 a general line takes 17 bits, a
    // horizontal or vertical one 13, a curve 26.
    const uint64_t straight = (bits >> 57) & 1u ? 7 + 2 * width : 8 + width;
    pos += (bits >> 62) & 1u ? straight : 6 + 4 * width;
    ++count;
  }
  // The loop moves a local position, so the buffer has to be brought up to date before the caller
  // goes on.
  in.SetBitPos(pos);
  return count;
}

// Decoded shape lists are made once, whichever thread asks first.
std::mutex gDecodeMutex;

}  // namespace

// Only peeks at the type bits; the chosen reader takes them again from the start. Six zero bits,
// the end record, would be read here as an empty style change, so callers must stop by count.
void ReadShapeRecord(BitBuffer& in, ShapeContext& context, ShapeRecord& record) {
  const uint32_t next = in.PeekBits(6);
  if (next & 0b100000) {
    if (next & 0b010000) {
      ReadStraightEdge(in, record.emplace<StraightEdgeRecord>());
    } else {
      ReadCurvedEdge(in, record.emplace<CurvedEdgeRecord>());
    }
  } else {
    ReadStyleChange(in, context, record.emplace<StyleChangeRecord>());
  }
}

ShapeRecordList::Cursor::Cursor(const ShapeRecordList& list) : Cursor(list, {}, {}) {}

ShapeRecordList::Cursor::Cursor(const ShapeRecordList& list, std::span<const FillStyle> fills,
                                std::span<const LineStyle> lines)
    : fills_(fills), lines_(lines) {
  if (!list.stored_) {
    static const std::vector<ShapeRecord> kNone;
    records_ = list.list_ != nullptr ? list.list_.get() : &kNone;
    return;
  }
  in_.Borrow(list.bits_);
  context_ = list.start_;
  left_ = list.count_;
}

const ShapeRecord* ShapeRecordList::Cursor::Next() {
  const ShapeRecord* record = nullptr;
  if (records_ != nullptr) {
    // A list made in code holds its records, new styles included, for as long as it is not changed.
    if (index_ < records_->size()) record = &(*records_)[index_++];
  } else if (left_ > 0) {
    --left_;
    // Reading a style change into current_ destroys the new styles it held: keep them for the walk.
    if (auto* last = std::get_if<StyleChangeRecord>(&current_);
        last != nullptr && last->newStyles != nullptr) {
      kept_.push_back(std::move(last->newStyles));
    }
    // The decoded arrays belong to the walk, not to an arena the caller may have in scope (a load's):
    // they are freed with the cursor, long before or after that arena.
    ArenaScope heap(nullptr);
    ReadShapeRecord(in_, context_, current_);
    record = &current_;
  }
  if (const auto* change = record != nullptr ? std::get_if<StyleChangeRecord>(record) : nullptr;
      change != nullptr && change->StateNewStyles && change->newStyles != nullptr) {
    fills_ = change->newStyles->NewFillStyles;
    lines_ = change->newStyles->NewLineStyles;
  }
  return record;
}

// The start context must be the one in force at the first record, not the one left after
// measuring, since each decoding begins from it.
ShapeRecordList ShapeRecordList::Stored(std::span<const uint8_t> bits, uint32_t count, ShapeContext start) {
  ShapeRecordList list;
  list.stored_ = true;
  list.bits_ = bits;
  list.count_ = count;
  list.start_ = start;
  return list;
}

const std::vector<ShapeRecord>& ShapeRecordList::Decoded() const {
  if (!stored_) {
    if (list_ == nullptr) list_ = std::make_unique<std::vector<ShapeRecord>>();
    return *list_;
  }
  std::lock_guard<std::mutex> lock(gDecodeMutex);
  if (list_ == nullptr) {
    // The cache belongs to the list, wherever the list lives: on the heap, never in an arena that the
    // calling thread has in scope (another document's load), which would free it under the list.
    ArenaScope heap(nullptr);
    auto records = std::make_unique<std::vector<ShapeRecord>>();
    records->reserve(count_);
    Cursor cursor(*this);
    while (const ShapeRecord* record = cursor.Next()) {
      // A style change owns its new styles: move the decoded record out of the cursor.
      records->push_back(std::move(const_cast<ShapeRecord&>(*record)));
    }
    list_ = std::move(records);
  }
  return *list_;
}

// Decodes first, while the bits are still there, then drops them. From then on the vector is the
// only data, and changes made through the reference are what cursors and the writer see.
std::vector<ShapeRecord>& ShapeRecordList::Edit() {
  Decoded();
  bits_ = {};
  stored_ = false;
  count_ = 0;
  return *list_;
}

bool ShapeRecordList::operator==(const ShapeRecordList& o) const {
  if (size() != o.size()) return false;
  // A shortcut for equal bytes. The start context counts too, because the same bits read with
  // other index widths give other records. Unequal bytes prove nothing, since padding bits may
  // differ, so the records are then compared one by one.
  if (stored_ && o.stored_ && start_ == o.start_ && SameBytes(bits_, o.bits_)) return true;
  Cursor a(*this);
  Cursor b(o);
  for (const ShapeRecord* x = a.Next(); x != nullptr; x = a.Next()) {
    const ShapeRecord* y = b.Next();
    if (y == nullptr || !(*x == *y)) return false;
  }
  return true;
}

// A byte of 255 is a marker for a 16-bit count after it: 254 takes one byte, 300 takes three.
uint16_t ReadStyleCount(BitBuffer& in) {
  uint16_t count = in.ReadU8();
  if (count == 255) count = in.ReadU16();
  return count;
}

void WriteStyleCount(BitBuffer& out, size_t count) {
  // A count of 255 itself needs the long form, as its single byte would be taken for the marker.
  if (count < 255) {
    out.WriteU8(static_cast<uint8_t>(count));
  } else {
    out.WriteU8(255);
    out.WriteU16(static_cast<uint16_t>(std::min<size_t>(count, kMaxStyleEntries)));
  }
}

StyleFormat StyleFormatOf(uint16_t code, uint8_t movieVersion) {
  StyleFormat format;
  format.rgba = code == kDEFINESHAPE3 || code == kDEFINESHAPE4;
  format.lineStyle2 = code == kDEFINESHAPE4;
  // DEFINESHAPE3 depends on the movie version here: from 8 on the gradient head is split into
  // modes and count, before that the whole byte is the count. Reading and writing with different
  // versions would therefore change the layout.
  format.gradientModes = code == kDEFINESHAPE4 || (code == kDEFINESHAPE3 && movieVersion >= 8);
  return format;
}

void ReadGradientHead(BitBuffer& in, bool withModes, uint8_t& count, uint8_t& spread, uint8_t& interpolation) {
  const uint8_t head = in.ReadU8();
  // The head 0x43 with modes means spread 1, interpolation 0 and 3 stops; without modes it means
  // 67 stops.
  spread = withModes ? static_cast<uint8_t>(head >> 6) : 0;
  interpolation = withModes ? static_cast<uint8_t>((head >> 4) & 3u) : 0;
  count = withModes ? static_cast<uint8_t>(head & 15u) : head;
}

// The count is cut to what fits in the head, so a caller must limit its loop in the same way, as
// WriteGradient does, or more stops follow than are announced.
void WriteGradientHead(BitBuffer& out, bool withModes, size_t count, uint8_t spread, uint8_t interpolation) {
  if (withModes) {
    out.WriteU8(static_cast<uint8_t>(((spread & 3u) << 6) | ((interpolation & 3u) << 4) | std::min<size_t>(count, 15)));
  } else {
    out.WriteU8(static_cast<uint8_t>(std::min<size_t>(count, 255)));
  }
}

void ReadGradient(BitBuffer& in, StyleFormat format, bool focal, Gradient& gradient) {
  in.AlignToByte();
  ReadGradientHead(in, format.gradientModes, gradient.Count, gradient.SpreadMode, gradient.InterpolationMode);
  gradient.records.clear();
  // A record takes at least 4 bytes: the reservation never outgrows the body.
  gradient.records.reserve(std::min<size_t>(gradient.Count, in.Remaining() / 4));
  for (unsigned i = 0; i < gradient.Count && !in.overrun(); ++i) {
    GradientRecord record;
    record.Ratio = in.ReadU8();
    ReadColor(in, record.color, format.rgba);
    if (!in.overrun()) gradient.records.push_back(record);
  }
  // A focal point is in the data only for a focal fill; for others the field is set to zero, so no
  // old value stays in a gradient that is read again.
  gradient.FocalPoint = focal ? static_cast<int16_t>(in.ReadU16()) : 0;
}

void WriteGradient(const Gradient& gradient, StyleFormat format, bool focal, BitBuffer& out) {
  out.AlignToByte();
  // Works from the records held, not from the Count that was read, so added or removed stops need
  // no other change.
  const size_t count = std::min<size_t>(gradient.records.size(), format.gradientModes ? 15 : 255);
  WriteGradientHead(out, format.gradientModes, count, gradient.SpreadMode, gradient.InterpolationMode);
  for (size_t i = 0; i < count; ++i) {
    out.WriteU8(gradient.records[i].Ratio);
    WriteColor(out, gradient.records[i].color, format.rgba);
  }
  if (focal) out.WriteU16(static_cast<uint16_t>(gradient.FocalPoint));
}

namespace {

// A fill type that brings a gradient in this format: a focal gradient only where the format has them.
bool ReadsGradient(uint8_t type, StyleFormat format) {
  return IsGradientFill(type) && (!IsFocalGradientFill(type) || format.gradientModes);
}

}  // namespace

void ReadFillStyle(BitBuffer& in, StyleFormat format, FillStyle& style) {
  in.AlignToByte();
  // Clears what an earlier fill of another type may have left. A type that matches no branch below
  // takes up its type byte alone.
  style = FillStyle{};
  style.FillStyleType = in.ReadU8();
  if (style.FillStyleType == 0x00) {
    ReadColor(in, style.color, format.rgba);
  } else if (ReadsGradient(style.FillStyleType, format)) {
    ReadMatrix(in, style.GradientMatrix);
    ReadGradient(in, format, IsFocalGradientFill(style.FillStyleType), style.gradient);
  } else if (IsBitmapFill(style.FillStyleType)) {
    style.BitmapId = in.ReadU16();
    ReadMatrix(in, style.BitmapMatrix);
  }
}

void WriteFillStyle(const FillStyle& style, StyleFormat format, BitBuffer& out) {
  out.AlignToByte();
  out.WriteU8(style.FillStyleType);
  if (style.FillStyleType == 0x00) {
    WriteColor(out, style.color, format.rgba);
  } else if (ReadsGradient(style.FillStyleType, format)) {
    WriteMatrix(out, style.GradientMatrix);
    WriteGradient(style.gradient, format, IsFocalGradientFill(style.FillStyleType), out);
  } else if (IsBitmapFill(style.FillStyleType)) {
    out.WriteU16(style.BitmapId);
    WriteMatrix(out, style.BitmapMatrix);
  }
}

void ReadFillStyleArray(BitBuffer& in, StyleFormat format, FillStyleArray& styles) {
  in.AlignToByte();
  const uint16_t count = ReadStyleCount(in);
  styles.clear();
  // Each entry takes at least one byte: the loop ends with the body, whatever the count says.
  styles.reserve(std::min<size_t>(count, in.Remaining()));
  // The entry is added before it is read, so one cut off by the end of the data stays in the
  // array, partly filled.
  for (unsigned i = 0; i < count && !in.overrun(); ++i) ReadFillStyle(in, format, styles.emplace_back());
}

void WriteFillStyleArray(const FillStyleArray& styles, StyleFormat format, BitBuffer& out) {
  out.AlignToByte();
  const size_t count = std::min(styles.size(), kMaxStyleEntries);
  WriteStyleCount(out, count);
  for (size_t i = 0; i < count; ++i) WriteFillStyle(styles[i], format, out);
}

void ReadLineStyle(BitBuffer& in, StyleFormat format, LineStyle& style) {
  in.AlignToByte();
  // The reset also empties FillType, so the fill added below becomes entry 0, the one
  // WriteLineStyle writes.
  style = LineStyle{};
  style.Width = in.ReadU16();
  if (!format.lineStyle2) {
    ReadColor(in, style.color, format.rgba);
    return;
  }
  ReadLineStyle2Flags(in, style);
  if (HasMiterLimit(style)) style.MiterLimitFactor = in.ReadU16();
  if (style.HasFillFlag) {
    ReadFillStyle(in, format, style.FillType.emplace_back());
  } else {
    ReadColor(in, style.color, true);
  }
}

void WriteLineStyle(const LineStyle& style, StyleFormat format, BitBuffer& out) {
  out.AlignToByte();
  out.WriteU16(style.Width);
  if (!format.lineStyle2) {
    WriteColor(out, style.color, format.rgba);
    return;
  }
  WriteLineStyle2Flags(style, out);
  if (HasMiterLimit(style)) out.WriteU16(style.MiterLimitFactor);
  if (style.HasFillFlag) {
    // A style made in code without its fill is written with a default one: the flag promises a fill.
    static const FillStyle kNoFill;
    WriteFillStyle(style.FillType.empty() ? kNoFill : style.FillType[0], format, out);
  } else {
    WriteColor(out, style.color, true);
  }
}

void ReadLineStyleArray(BitBuffer& in, StyleFormat format, LineStyleArray& styles) {
  in.AlignToByte();
  const uint16_t count = ReadStyleCount(in);
  styles.clear();
  // The smallest entry is a 16-bit width with a three-byte RGB colour.
  styles.reserve(std::min<size_t>(count, in.Remaining() / 5));  // 5 bytes an entry at least
  for (unsigned i = 0; i < count && !in.overrun(); ++i) ReadLineStyle(in, format, styles.emplace_back());
}

void WriteLineStyleArray(const LineStyleArray& styles, StyleFormat format, BitBuffer& out) {
  out.AlignToByte();
  const size_t count = std::min(styles.size(), kMaxStyleEntries);
  WriteStyleCount(out, count);
  for (size_t i = 0; i < count; ++i) WriteLineStyle(styles[i], format, out);
}

void ReadShapeRecords(BitBuffer& in, ShapeContext context, ShapeRecordList& records) {
  // Every record is checked where it lies, so that a damaged list is found at load; edges, by far the most
  // of them, are only measured. The list keeps the bits and decodes them when it is walked.
  const ShapeContext start = context;
  const size_t first = in.BytePos();
  uint32_t count = 0;
  // Style changes are read into this one record, which goes with the check: memory is taken only for the
  // new styles a list holds, on the heap, and nothing of the check outlives it (a record kept per thread
  // would be destroyed at the thread's exit, in whatever order the platform runs such destructors).
  StyleChangeRecord change;
  for (;;) {
    count = SkipEdgeRun(in, count);
    // A list that meets the end of its tag before its end record ends there (zeros read as the end).
    const uint32_t next = in.PeekBits(6);
    if (next == 0) {
      in.ReadBits(6);
      break;
    }
    if (count >= kMaxShapeRecords) {
      in.MarkOverrun();
      break;
    }
    ++count;
    if (next & 0b100000) {
      SkipEdge(in, next);
    } else {
      ArenaScope heap(nullptr);
      ReadStyleChange(in, context, change);
    }
    if (in.overrun()) break;
  }
  in.AlignToByte();
  records = ShapeRecordList::Stored({in.data() + first, in.BytePos() - first}, count, start);
}

// The context is a copy that WriteStyleChange updates along the way. A style change in the list
// needs at least one flag set: with none it is the same six zero bits as the end record.
void WriteShapeRecords(const ShapeRecordList& records, ShapeContext context, BitBuffer& out) {
  for (const ShapeRecord& record : records) {
    if (const auto* change = std::get_if<StyleChangeRecord>(&record)) {
      WriteStyleChange(*change, context, out);
    } else if (const auto* straight = std::get_if<StraightEdgeRecord>(&record)) {
      WriteStraightEdge(out, *straight);
    } else {
      WriteCurvedEdge(out, std::get<CurvedEdgeRecord>(record));
    }
  }
  out.WriteBits(0, 6);
  out.AlignToByte();
}

void ReadShape(BitBuffer& in, Shape& shape) {
  in.AlignToByte();
  shape.NumFillBits = static_cast<uint8_t>(in.ReadBits(4));
  shape.NumLineBits = static_cast<uint8_t>(in.ReadBits(4));
  // This shape has no style arrays of its own in front of the records. The default format matters
  // only if a style change brings new styles.
  ReadShapeRecords(in, ShapeContext{shape.NumFillBits, shape.NumLineBits, StyleFormat{}}, shape.Records);
}

void WriteShape(const Shape& shape, BitBuffer& out) {
  out.AlignToByte();
  out.WriteBits(shape.NumFillBits, 4);
  out.WriteBits(shape.NumLineBits, 4);
  WriteShapeRecords(shape.Records, ShapeContext{shape.NumFillBits, shape.NumLineBits, StyleFormat{}}, out);
}

namespace {

void ReadStyleArray(BitBuffer& in, StyleFormat format, FillStyleArray& styles) {
  ReadFillStyleArray(in, format, styles);
}
void ReadStyleArray(BitBuffer& in, StyleFormat format, LineStyleArray& styles) {
  ReadLineStyleArray(in, format, styles);
}
void ReadStyle(BitBuffer& in, StyleFormat format, FillStyle& style) {
  ReadFillStyle(in, format, style);
}
void ReadStyle(BitBuffer& in, StyleFormat format, LineStyle& style) {
  ReadLineStyle(in, format, style);
}

// Reads a style array where it lies to check it and count its entries, as ReadFillStyleArray and
// ReadLineStyleArray read them, and keeps it as those bytes. Each entry is read into one style that goes
// with the check: no array is built.
template <class Style>
void ReadStoredStyles(BitBuffer& in, StyleFormat format, StyleArray<Style>& styles) {
  const size_t first = in.AlignToByte();
  const uint16_t stated = ReadStyleCount(in);
  uint32_t count = 0;
  {
    ArenaScope heap(nullptr);
    Style style;
    for (; count < stated && !in.overrun(); ++count) ReadStyle(in, format, style);
  }
  styles = StyleArray<Style>::Stored({in.data() + first, in.BytePos() - first}, count, format);
}

}  // namespace

// Keeps the format along with the bytes, since the same bytes mean other styles in another format,
// and decoding happens long after the tag's code and version were at hand.
template <class Style>
StyleArray<Style> StyleArray<Style>::Stored(std::span<const uint8_t> bytes, uint32_t count, StyleFormat format) {
  StyleArray array;
  array.bytes_ = bytes;
  array.count_ = count;
  array.format_ = format;
  array.stored_ = true;
  return array;
}

template <class Style>
const typename StyleArray<Style>::Array& StyleArray<Style>::Styles() const {
  if (!stored_) {
    if (styles_ == nullptr) styles_ = std::make_unique<Array>();
    return *styles_;
  }
  std::lock_guard<std::mutex> lock(gDecodeMutex);
  if (styles_ == nullptr) {
    // As for ShapeRecordList::Decoded: the cache lives on the heap, whatever arena is in scope.
    ArenaScope heap(nullptr);
    auto styles = std::make_unique<Array>();
    BitBuffer in;
    in.Borrow(bytes_);
    ReadStyleArray(in, format_, *styles);
    styles_ = std::move(styles);
  }
  return *styles_;
}

// As with the record list, decoding comes before the bytes are dropped. Afterwards Styles returns
// this array directly, without the lock.
template <class Style>
typename StyleArray<Style>::Array& StyleArray<Style>::Edit() {
  Styles();
  bytes_ = {};
  stored_ = false;
  count_ = 0;
  return *styles_;
}

// The members are defined in this file, so other files can link only against the two versions made
// here. A further style type needs its own line and a ReadStyleArray overload.
template class StyleArray<FillStyle>;
template class StyleArray<LineStyle>;

void ReadShapeWithStyle(BitBuffer& in, StyleFormat format, ShapeWithStyle& shape) {
  in.AlignToByte();
  ReadStoredStyles(in, format, shape.FillStyles);
  ReadStoredStyles(in, format, shape.LineStyles);
  shape.NumFillBits = static_cast<uint8_t>(in.ReadBits(4));
  shape.NumLineBits = static_cast<uint8_t>(in.ReadBits(4));
  // The format goes along in the context so that new styles inside the records are read in the
  // same layout as the arrays in front.
  ReadShapeRecords(in, ShapeContext{shape.NumFillBits, shape.NumLineBits, format}, shape.Records);
}

void WriteShapeWithStyle(const ShapeWithStyle& shape, StyleFormat format, BitBuffer& out) {
  out.AlignToByte();
  // Styles are decoded and encoded again, not copied as bytes, so the format passed in may differ
  // from the one they were read in.
  WriteFillStyleArray(shape.FillStyles.Styles(), format, out);
  WriteLineStyleArray(shape.LineStyles.Styles(), format, out);
  out.WriteBits(shape.NumFillBits, 4);
  out.WriteBits(shape.NumLineBits, 4);
  WriteShapeRecords(shape.Records, ShapeContext{shape.NumFillBits, shape.NumLineBits, format}, out);
}

void ReadRecord(ReadContext& ctx, DefineShapeTag& tag) {
  BitBuffer& in = ctx.in;
  in.AlignToByte();
  tag.characterId = in.ReadU16();
  ReadRect(in, tag.ShapeBounds);
  // The layout follows from tag.code, which must be set before the call, and from the movie
  // version.
  ReadShapeWithStyle(in, StyleFormatOf(tag.code, ctx.version), tag.Shapes);
}

void WriteRecord(const DefineShapeTag& tag, BitBuffer& out, WriteContext& ctx) {
  out.WriteU16(tag.characterId);
  WriteRect(out, tag.ShapeBounds);
  WriteShapeWithStyle(tag.Shapes, StyleFormatOf(tag.code, ctx.version), out);
}

void ReadRecord(ReadContext& ctx, DefineShape4Tag& tag) {
  BitBuffer& in = ctx.in;
  in.AlignToByte();
  tag.characterId = in.ReadU16();
  ReadRect(in, tag.ShapeBounds);
  ReadRect(in, tag.EdgeBounds);
  // Five reserved bits and three flags fill one byte; the style arrays start right after it.
  tag.Reserved = static_cast<uint8_t>(in.ReadBits(5));
  tag.UsesFillWindingRule = static_cast<uint8_t>(in.ReadBits(1));
  tag.UsesNonScalingStrokes = static_cast<uint8_t>(in.ReadBits(1));
  tag.UsesScalingStrokes = static_cast<uint8_t>(in.ReadBits(1));
  ReadShapeWithStyle(in, StyleFormatOf(tag.code, ctx.version), tag.Shapes);
}

void WriteRecord(const DefineShape4Tag& tag, BitBuffer& out, WriteContext& ctx) {
  out.WriteU16(tag.characterId);
  WriteRect(out, tag.ShapeBounds);
  WriteRect(out, tag.EdgeBounds);
  // The mask holds the reserved value to its five bits, so that the three flags keep their places
  // in the byte.
  out.WriteBits(tag.Reserved & 31u, 5);
  out.WriteBits(tag.UsesFillWindingRule ? 1 : 0, 1);
  out.WriteBits(tag.UsesNonScalingStrokes ? 1 : 0, 1);
  out.WriteBits(tag.UsesScalingStrokes ? 1 : 0, 1);
  WriteShapeWithStyle(tag.Shapes, StyleFormatOf(tag.code, ctx.version), out);
}

}  // namespace korvan
