/*
 * Produces a complete SWF version 6 file in memory, plain or zlib-packed. The helpers return the
 * bytes of a single tag body, and AppendTagBytes puts the code and length in front and adds the
 * result to a growing list. The sprite's tags are gathered in a list of their own, which then
 * becomes the body of one tag. Call order is file order: a character is defined before it is
 * placed, and placed before the frame that shows it. The file header is made last because it holds
 * the total length.
 */
#include "app/SampleMovie.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "core/BitBuffer.h"

namespace korvan {
namespace {

std::vector<uint8_t> Bytes(const BitBuffer& buffer) {
  std::vector<uint8_t> bytes;
  buffer.FlushTo(bytes);
  return bytes;
}

// All four values share the width of the widest, stored first in 5 bits. With a maximum of 8000,
// which needs 14 signed bits, that is 5 + 4 * 14 = 61 bits, padded to 8 bytes.
void WriteRectBits(BitBuffer& b, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
  const uint8_t bits = std::max({SignedBitsNeeded(xMin), SignedBitsNeeded(xMax), SignedBitsNeeded(yMin),
                                 SignedBitsNeeded(yMax)});
  b.WriteBits(bits, 5);
  for (int32_t v : {xMin, xMax, yMin, yMax}) b.WriteSignedBits(v, bits);
  b.AlignToByte();
}

// A straight edge record: general when both deltas are set, otherwise vertical or horizontal.
void StraightEdge(BitBuffer& b, int32_t dx, int32_t dy) {
  // The width is stored minus 2 in 4 bits, so it must lie between 2 and 17. A delta of 2000 needs
  // 12 bits and stores 10.
  const uint8_t bits = std::max<uint8_t>({SignedBitsNeeded(dx), SignedBitsNeeded(dy), 2});
  b.WriteBits(1, 1);  // edge record
  b.WriteBits(1, 1);  // straight
  b.WriteBits(bits - 2u, 4);
  if (dx != 0 && dy != 0) {
    b.WriteBits(1, 1);
    b.WriteSignedBits(dx, bits);
    b.WriteSignedBits(dy, bits);
  } else {
    b.WriteBits(0, 1);
    const bool vertical = dx == 0;
    b.WriteBits(vertical ? 1 : 0, 1);
    b.WriteSignedBits(vertical ? dy : dx, bits);
  }
}

// One solid fill and one line style, a closed polygon from a start point through the given deltas.
std::vector<uint8_t> Shape(uint16_t id, bool rgba, uint8_t r, uint8_t g, uint8_t bl,
                           std::initializer_list<std::pair<int32_t, int32_t>> deltas, int32_t size) {
  BitBuffer b;
  b.WriteU16(id);
  // The outline is centred on the path, so the bounds grow by 20, half its width of 40.
  WriteRectBits(b, -20, size + 20, -20, size + 20);
  b.WriteU8(1);  // one fill style
  b.WriteU8(0x00);  // solid
  b.WriteU8(r);
  b.WriteU8(g);
  b.WriteU8(bl);
  if (rgba) b.WriteU8(0xC0);
  b.WriteU8(1);  // one line style
  b.WriteU16(40);  // 2 pixels wide
  b.WriteU8(0);
  b.WriteU8(0);
  b.WriteU8(0);
  if (rgba) b.WriteU8(0xFF);
  b.WriteBits(1, 4);  // NumFillBits
  b.WriteBits(1, 4);  // NumLineBits
  // Style change: line style, fill style 1, move to (0, 0).
  b.WriteBits(0, 1);
  // The three set flags announce the move, the fill index and the line index, which must follow in
  // exactly this order.
  b.WriteBits(0b01011, 5);
  b.WriteBits(0, 5);  // move bits 0: (0, 0)
  b.WriteBits(1, 1);  // fill style 1
  b.WriteBits(1, 1);  // line style
  for (auto [dx, dy] : deltas) StraightEdge(b, dx, dy);
  b.WriteBits(0, 6);  // end of shape
  b.AlignToByte();
  return Bytes(b);
}

// PLACEOBJECT2 with a character, a depth and a translation in twips.
std::vector<uint8_t> Place(uint16_t id, uint16_t depth, int32_t x, int32_t y, bool move = false) {
  BitBuffer b;
  // Flags: 0x02 a character id follows, 0x04 a matrix follows, 0x01 change what is already at this
  // depth. An id of 0 means none is written.
  b.WriteU8(static_cast<uint8_t>((id != 0 ? 0x02 : 0) | 0x04 | (move ? 0x01 : 0)));
  b.WriteU16(depth);
  if (id != 0) b.WriteU16(id);
  const uint8_t bits = std::max(SignedBitsNeeded(x), SignedBitsNeeded(y));
  b.WriteBits(0, 1);  // no scale
  b.WriteBits(0, 1);  // no rotation
  b.WriteBits(bits, 5);
  b.WriteSignedBits(x, bits);
  b.WriteSignedBits(y, bits);
  b.AlignToByte();
  return Bytes(b);
}

std::vector<uint8_t> Script() {
  const std::string text = "Hello from KORVAN";
  // Counts the type byte and the closing zero besides the text: 17 + 2 = 19.
  const auto pushLength = static_cast<uint16_t>(text.size() + 2);
  // ActionPush of one string (type 0), then ActionTrace, ActionStop and the end of the actions.
  std::vector<uint8_t> a = {0x96, static_cast<uint8_t>(pushLength), static_cast<uint8_t>(pushLength >> 8), 0};
  for (char c : text) a.push_back(static_cast<uint8_t>(c));
  a.insert(a.end(), {uint8_t{0x00}, uint8_t{0x26}, uint8_t{0x07}, uint8_t{0x00}});
  return a;
}

}  // namespace

void AppendTagBytes(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body, bool longForm) {
  const bool useLong = longForm || body.size() >= 63;
  // The code sits above a 6-bit length, where 63 means a 32-bit length follows. Code 9 with 3
  // bytes gives 9 * 64 + 3 = 0x0243, stored as 43 02.
  const uint16_t word = static_cast<uint16_t>((size_t{code} << 6) | (useLong ? 63u : body.size()));
  out.push_back(static_cast<uint8_t>(word));
  out.push_back(static_cast<uint8_t>(word >> 8));
  if (useLong) {
    const auto length = static_cast<uint32_t>(body.size());
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(length >> shift));
  }
  out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> BuildSampleMovie(bool compressed) {
  std::vector<uint8_t> body;
  {
    BitBuffer header;
    WriteRectBits(header, 0, 8000, 0, 6000);  // 400 x 300 pixels
    header.WriteU16(12 << 8);                   // 12 frames per second
    // Must match the number of show-frame tags (code 1) added straight to body.
    header.WriteU16(2);
    header.FlushTo(body);
  }
  AppendTagBytes(body, 9, {0xFF, 0xFF, 0xFF});
  AppendTagBytes(body, 2, Shape(1, false, 0xE0, 0x20, 0x20, {{2000, 0}, {0, 2000}, {-2000, 0}, {0, -2000}}, 2000));
  AppendTagBytes(body, 32, Shape(2, true, 0x20, 0x60, 0xE0, {{3000, 0}, {-1500, 2600}, {-1500, -2600}}, 3000));

  std::vector<uint8_t> sprite = {3, 0, 2, 0};  // id 3, two frames
  AppendTagBytes(sprite, 26, Place(1, 1, 0, 0));
  AppendTagBytes(sprite, 1, {});
  // No id and move set: the square already at depth 1 gets a new position in the second frame.
  AppendTagBytes(sprite, 26, Place(0, 1, 1000, 500, true));
  AppendTagBytes(sprite, 1, {});
  AppendTagBytes(sprite, 0, {});
  AppendTagBytes(body, 39, sprite, true);

  AppendTagBytes(body, 26, Place(3, 1, 2000, 2000));
  const std::string label = "start";
  // The extra byte is the closing zero of the label.
  AppendTagBytes(body, 43, std::vector<uint8_t>(label.c_str(), label.c_str() + label.size() + 1));
  AppendTagBytes(body, 12, Script());
  AppendTagBytes(body, 1, {});
  AppendTagBytes(body, 26, Place(2, 2, 4000, 1000));
  AppendTagBytes(body, 1, {});
  AppendTagBytes(body, 0, {});

  // Adds the 8 header bytes, and counts the body unpacked even when it is stored compressed.
  const auto fileLength = static_cast<uint32_t>(body.size() + 8);
  std::vector<uint8_t> file = {static_cast<uint8_t>(compressed ? 'C' : 'F'), 'W', 'S', 6};
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(fileLength >> shift));
  if (!compressed) {
    file.insert(file.end(), body.begin(), body.end());
    return file;
  }
  // Holds the buffer capacity going into compress2 and the real packed size afterwards, so only
  // that many bytes are copied.
  uLongf packedLength = compressBound(static_cast<uLong>(body.size()));
  std::vector<uint8_t> packed(packedLength);
  compress2(packed.data(), &packedLength, body.data(), static_cast<uLong>(body.size()), Z_BEST_COMPRESSION);
  file.insert(file.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedLength));
  return file;
}

}  // namespace korvan
