/*
 * This code turns a stored list of bitmap filters into a vector of variants and back. An id byte
 * before each filter equals the variant's index: on reading it picks an entry in a table of
 * functions, and on writing the index gives the id and a visit picks the matching Write. Each Read
 * and Write pair must agree on order and bit widths, since a filter carries no length by which a
 * mistake could be skipped. Numbers are kept as raw bits and not converted, so they do not change
 * by rounding.
 */
#include "swf/FilterRecords.h"

#include <algorithm>

namespace korvan {
namespace {

// The fixed-point helpers only reinterpret the bits as signed, with no scaling: a stored
// 0xFFFFFFFF becomes -1 and is written back as 0xFFFFFFFF.
int32_t ReadFixed(BitBuffer& in) { return static_cast<int32_t>(in.ReadU32()); }
int16_t ReadFixed8(BitBuffer& in) { return static_cast<int16_t>(in.ReadU16()); }
void WriteFixed(BitBuffer& out, int32_t value) { out.WriteU32(static_cast<uint32_t>(value)); }
void WriteFixed8(BitBuffer& out, int16_t value) { out.WriteU16(static_cast<uint16_t>(value)); }
uint8_t Bit(BitBuffer& in) { return static_cast<uint8_t>(in.ReadBits(1)); }
void WriteBit(BitBuffer& out, uint8_t flag) { out.WriteBits(flag ? 1 : 0, 1); }

void Read(BitBuffer& in, DropShadowFilter& f) {
  ReadColor(in, f.DropShadowColor, true);
  f.BlurX = ReadFixed(in);
  f.BlurY = ReadFixed(in);
  f.Angle = ReadFixed(in);
  f.Distance = ReadFixed(in);
  f.Strength = ReadFixed8(in);
  // Three flags and a 5-bit pass count fill one byte, which leaves the next field on a byte
  // boundary.
  f.InnerShadow = Bit(in);
  f.Knockout = Bit(in);
  f.CompositeSource = Bit(in);
  f.Passes = static_cast<uint8_t>(in.ReadBits(5));
}

void Write(BitBuffer& out, const DropShadowFilter& f) {
  WriteColor(out, f.DropShadowColor, true);
  WriteFixed(out, f.BlurX);
  WriteFixed(out, f.BlurY);
  WriteFixed(out, f.Angle);
  WriteFixed(out, f.Distance);
  WriteFixed8(out, f.Strength);
  WriteBit(out, f.InnerShadow);
  WriteBit(out, f.Knockout);
  WriteBit(out, f.CompositeSource);
  // Passes has room for 31 at most; the mask drops higher bits, so 33 is written as 1.
  out.WriteBits(f.Passes & 31u, 5);
}

void Read(BitBuffer& in, BlurFilter& f) {
  f.BlurX = ReadFixed(in);
  f.BlurY = ReadFixed(in);
  // Here the pass count takes the high five bits and the reserved bits follow, unlike the filters
  // that start this byte with flags.
  f.Passes = static_cast<uint8_t>(in.ReadBits(5));
  f.Reserved = static_cast<uint8_t>(in.ReadBits(3));
}

void Write(BitBuffer& out, const BlurFilter& f) {
  WriteFixed(out, f.BlurX);
  WriteFixed(out, f.BlurY);
  out.WriteBits(f.Passes & 31u, 5);
  out.WriteBits(f.Reserved & 7u, 3);
}

// Follows the drop shadow's layout, but with no angle or distance between the blur and the
// strength.
void Read(BitBuffer& in, GlowFilter& f) {
  ReadColor(in, f.GlowColor, true);
  f.BlurX = ReadFixed(in);
  f.BlurY = ReadFixed(in);
  f.Strength = ReadFixed8(in);
  f.InnerGlow = Bit(in);
  f.Knockout = Bit(in);
  f.CompositeSource = Bit(in);
  f.Passes = static_cast<uint8_t>(in.ReadBits(5));
}

void Write(BitBuffer& out, const GlowFilter& f) {
  WriteColor(out, f.GlowColor, true);
  WriteFixed(out, f.BlurX);
  WriteFixed(out, f.BlurY);
  WriteFixed8(out, f.Strength);
  WriteBit(out, f.InnerGlow);
  WriteBit(out, f.Knockout);
  WriteBit(out, f.CompositeSource);
  out.WriteBits(f.Passes & 31u, 5);
}

void Read(BitBuffer& in, BevelFilter& f) {
  ReadColor(in, f.HighlightColor, true);
  ReadColor(in, f.ShadowColor, true);
  f.BlurX = ReadFixed(in);
  f.BlurY = ReadFixed(in);
  f.Angle = ReadFixed(in);
  f.Distance = ReadFixed(in);
  f.Strength = ReadFixed8(in);
  f.InnerShadow = Bit(in);
  f.Knockout = Bit(in);
  f.CompositeSource = Bit(in);
  f.OnTop = Bit(in);
  // OnTop takes a fourth flag bit, so the pass count has only four bits here and the writer masks
  // with 15, not 31.
  f.Passes = static_cast<uint8_t>(in.ReadBits(4));
}

void Write(BitBuffer& out, const BevelFilter& f) {
  WriteColor(out, f.HighlightColor, true);
  WriteColor(out, f.ShadowColor, true);
  WriteFixed(out, f.BlurX);
  WriteFixed(out, f.BlurY);
  WriteFixed(out, f.Angle);
  WriteFixed(out, f.Distance);
  WriteFixed8(out, f.Strength);
  WriteBit(out, f.InnerShadow);
  WriteBit(out, f.Knockout);
  WriteBit(out, f.CompositeSource);
  WriteBit(out, f.OnTop);
  out.WriteBits(f.Passes & 15u, 4);
}

void Read(BitBuffer& in, GradientFilter& f) {
  f.NumColors = in.ReadU8();
  f.stops.clear();
  // Four bytes a colour at least: the reservation never outgrows the body.
  f.stops.reserve(std::min<size_t>(f.NumColors, in.Remaining() / 4));
  // All the colours are stored before the first ratio, so the stops are filled in two passes. The
  // ratio pass runs over the stops created, which may be fewer than NumColors when the body ends
  // early.
  for (unsigned i = 0; i < f.NumColors && !in.overrun(); ++i) ReadColor(in, f.stops.emplace_back().color, true);
  for (GradientFilterStop& stop : f.stops) stop.ratio = in.ReadU8();
  f.BlurX = ReadFixed(in);
  f.BlurY = ReadFixed(in);
  f.Angle = ReadFixed(in);
  f.Distance = ReadFixed(in);
  f.Strength = ReadFixed8(in);
  f.InnerShadow = Bit(in);
  f.Knockout = Bit(in);
  f.CompositeSource = Bit(in);
  f.OnTop = Bit(in);
  f.Passes = static_cast<uint8_t>(in.ReadBits(4));
}

void Write(BitBuffer& out, const GradientFilter& f) {
  // The count is one byte, so stops past 255 are left out. It comes from the list, and NumColors
  // is not consulted.
  const size_t count = std::min<size_t>(f.stops.size(), 255);
  out.WriteU8(static_cast<uint8_t>(count));
  for (size_t i = 0; i < count; ++i) WriteColor(out, f.stops[i].color, true);
  for (size_t i = 0; i < count; ++i) out.WriteU8(f.stops[i].ratio);
  WriteFixed(out, f.BlurX);
  WriteFixed(out, f.BlurY);
  WriteFixed(out, f.Angle);
  WriteFixed(out, f.Distance);
  WriteFixed8(out, f.Strength);
  WriteBit(out, f.InnerShadow);
  WriteBit(out, f.Knockout);
  WriteBit(out, f.CompositeSource);
  WriteBit(out, f.OnTop);
  out.WriteBits(f.Passes & 15u, 4);
}

void Read(BitBuffer& in, ConvolutionFilter& f) {
  f.MatrixX = in.ReadU8();
  f.MatrixY = in.ReadU8();
  f.Divisor = in.ReadU32();
  f.Bias = in.ReadU32();
  // Two one-byte sizes give at most 255 * 255 = 65025 entries. The reservation below is also held
  // to the whole 4-byte values left in the body.
  const size_t entries = size_t{f.MatrixX} * f.MatrixY;
  f.Matrix.clear();
  f.Matrix.reserve(std::min(entries, in.Remaining() / 4));
  for (size_t i = 0; i < entries && !in.overrun(); ++i) {
    const uint32_t value = in.ReadU32();
    // An entry the body was too short for is not kept, so Matrix may hold fewer than the stated
    // size.
    if (!in.overrun()) f.Matrix.push_back(value);
  }
  ReadColor(in, f.DefaultColor, true);
  f.Reserved = static_cast<uint8_t>(in.ReadBits(6));
  f.Clamp = Bit(in);
  f.PreserveAlpha = Bit(in);
}

void Write(BitBuffer& out, const ConvolutionFilter& f) {
  // A matrix whose entries do not match its stated size (made in code) is written as the one row it holds
  // (as much of it as a row can), so that the size and the entries written agree.
  const bool whole = f.Matrix.size() == size_t{f.MatrixX} * f.MatrixY;
  const size_t row = std::min<size_t>(f.Matrix.size(), 255);
  out.WriteU8(whole ? f.MatrixX : static_cast<uint8_t>(row));
  out.WriteU8(whole ? f.MatrixY : 1);
  out.WriteU32(f.Divisor);
  out.WriteU32(f.Bias);
  const size_t written = whole ? f.Matrix.size() : row;
  for (size_t i = 0; i < written; ++i) out.WriteU32(f.Matrix[i]);
  WriteColor(out, f.DefaultColor, true);
  out.WriteBits(f.Reserved & 63u, 6);
  WriteBit(out, f.Clamp);
  WriteBit(out, f.PreserveAlpha);
}

void Read(BitBuffer& in, ColorMatrixFilter& f) {
  // The number of entries is fixed by the record and not stored, so no count is read first.
  for (uint32_t& value : f.Matrix) value = in.ReadU32();
}

void Write(BitBuffer& out, const ColorMatrixFilter& f) {
  for (uint32_t value : f.Matrix) out.WriteU32(value);
}

// Reads the filter whose id is the variant's index I into a fresh alternative.
template <size_t I>
void ReadAlternative(BitBuffer& in, Filter& filter) {
  // emplace replaces whatever the variant held with a new alternative, and that type selects the
  // Read overload.
  Read(in, filter.emplace<I>());
}

using Reader = void (*)(BitBuffer&, Filter&);
// The position in this table is the filter id, so the entries must run in index order without
// gaps. The check below compares only the counts: it catches a new alternative without a reader,
// not a wrong order.
constexpr Reader kReaders[] = {ReadAlternative<0>, ReadAlternative<1>, ReadAlternative<2>, ReadAlternative<3>,
                               ReadAlternative<4>, ReadAlternative<5>, ReadAlternative<6>, ReadAlternative<7>};
static_assert(std::size(kReaders) == std::variant_size_v<Filter>);

}  // namespace

const char* FilterName(const Filter& filter) {
  // Listed in the order of the variant's alternatives; a new alternative needs its name at the
  // same position.
  static constexpr const char* kNames[] = {"drop shadow",   "blur",        "glow",         "bevel",
                                           "gradient glow", "convolution", "color matrix", "gradient bevel"};
  return kNames[filter.index()];
}

void ReadFilterList(BitBuffer& in, std::vector<Filter>& filters) {
  const uint8_t count = in.ReadU8();
  filters.clear();
  for (unsigned i = 0; i < count && !in.overrun(); ++i) {
    const uint8_t id = in.ReadU8();
    if (in.overrun()) break;
    if (id >= std::size(kReaders)) {
      in.MarkOverrun();  // the size of an unknown filter is unknown: nothing after it can be read
      break;
    }
    // Added only once the id is known to be valid, so an unknown id leaves no placeholder in the
    // list. A filter whose body is cut short does stay in it.
    kReaders[id](in, filters.emplace_back());
  }
}

void WriteFilterList(const std::vector<Filter>& filters, BitBuffer& out) {
  // The count byte and the loop share this limit, so a list of more than 255 filters is cut but
  // still agrees with its count.
  const size_t count = std::min<size_t>(filters.size(), 255);
  out.WriteU8(static_cast<uint8_t>(count));
  for (size_t i = 0; i < count; ++i) {
    out.WriteU8(static_cast<uint8_t>(filters[i].index()));
    // The id byte must already be out, since the reader needs it to know which layout follows.
    std::visit([&out](const auto& f) { Write(out, f); }, filters[i]);
  }
}

}  // namespace korvan
