#include "swf/BitmapTags.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>

namespace korvan {
namespace {

// Deflate cannot expand data by more than this factor, so a header that asks for more than
// compressed bytes x this is lying, whatever it says.
constexpr size_t kMaxDeflateRatio = 1032;

// Guards the first inflation of every lossless bitmap: a record may be read from more than one thread.
std::mutex gInflateMutex;

size_t RoundUpTo4(size_t n) { return (n + 3) & ~size_t{3}; }

// Inflates into exactly expected bytes' room; false when the stream is corrupt or does not fit.
bool InflateInto(const Bytes& packed, size_t expected, std::vector<uint8_t>& unpacked) {
  unpacked.assign(expected, 0);
  uLongf produced = static_cast<uLongf>(expected);
  const int status = uncompress(unpacked.data(), &produced, packed.data(), static_cast<uLong>(packed.size()));
  if (status != Z_OK) {
    std::vector<uint8_t>().swap(unpacked);
    return false;
  }
  unpacked.resize(produced);
  return true;
}

bool Plausible(size_t expected, size_t packedBytes) {
  return expected <= kMaxLosslessBytes && expected <= packedBytes * kMaxDeflateRatio + 64;
}

}  // namespace

size_t LosslessExpectedSize(uint8_t format, uint16_t width, uint16_t height, uint8_t colorTableSize,
                            unsigned pixelBytes) {
  const size_t rowBytes = RoundUpTo4(format == 3 ? size_t{width} : size_t{width} * pixelBytes);
  size_t size = rowBytes * height;
  if (format == 3) size += (size_t{colorTableSize} + 1) * pixelBytes;
  return size;
}

void DefineBitsLosslessTag::Inflate() const {
  std::lock_guard<std::mutex> lock(gInflateMutex);
  if (inflated_) return;
  // Format 5 holds 4 bytes a pixel in both tags (in DEFINEBITSLOSSLESS the first is unused); a colour
  // table holds RGBA entries only in DEFINEBITSLOSSLESS2.
  const bool lossless2 = code == kDEFINEBITSLOSSLESS2;
  const unsigned unit = format == 5 || lossless2 ? 4 : (format == 4 ? 2 : 3);
  const size_t expected = LosslessExpectedSize(format, width, height, colorTableSize, unit);
  inflateFailed_ = !(Plausible(expected, compressedData.size()) && InflateInto(compressedData, expected, pixels_));
  inflated_ = true;
}

const std::vector<uint8_t>& DefineBitsLosslessTag::UnpackedData() const {
  Inflate();
  return pixels_;
}

bool DefineBitsLosslessTag::InflateFailed() const {
  Inflate();
  return inflateFailed_;
}

void DefineBitsLosslessTag::SetUnpackedData(std::vector<uint8_t> pixels) {
  std::lock_guard<std::mutex> lock(gInflateMutex);
  pixels_ = std::move(pixels);
  inflated_ = true;
  inflateFailed_ = false;
}

bool DefineBitsLosslessTag::operator==(const DefineBitsLosslessTag& o) const {
  return CharacterTag::operator==(o) && format == o.format && width == o.width && height == o.height &&
         colorTableSize == o.colorTableSize && InflateFailed() == o.InflateFailed() &&
         UnpackedData() == o.UnpackedData() && (!InflateFailed() || compressedData == o.compressedData);
}

void ReadRecord(ReadContext& ctx, JpegTablesTag& tag) { tag.data = ReadRest(ctx.in); }

void WriteRecord(const JpegTablesTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteBytes(tag.data.data(), tag.data.size());
}

void ReadRecord(ReadContext& ctx, DefineBitsTag& tag) {
  tag.characterId = ctx.in.ReadU16();
  tag.data = ReadRest(ctx.in);
}

void WriteRecord(const DefineBitsTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteBytes(tag.data.data(), tag.data.size());
}

void ReadRecord(ReadContext& ctx, DefineBitsJpeg3Tag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  tag.jpegLength = in.ReadU32();
  // A JPEG length past the body marks the tag; what is there is kept as JPEG data.
  tag.jpegData = Bytes::View(in.ReadByteView(tag.jpegLength));
  tag.alphaData = ReadRest(in);
}

void WriteRecord(const DefineBitsJpeg3Tag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteU32(static_cast<uint32_t>(tag.jpegData.size()));
  out.WriteBytes(tag.jpegData.data(), tag.jpegData.size());
  out.WriteBytes(tag.alphaData.data(), tag.alphaData.size());
}

void ReadRecord(ReadContext& ctx, DefineBitsJpeg4Tag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  tag.jpegLength = in.ReadU32();
  tag.deblockParam = in.ReadU16();
  // An image length past the body marks the tag; what is there is kept as image data.
  tag.jpegData = Bytes::View(in.ReadByteView(tag.jpegLength));
  tag.alphaData = ReadRest(in);
}

void WriteRecord(const DefineBitsJpeg4Tag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteU32(static_cast<uint32_t>(tag.jpegData.size()));
  out.WriteU16(tag.deblockParam);
  out.WriteBytes(tag.jpegData.data(), tag.jpegData.size());
  out.WriteBytes(tag.alphaData.data(), tag.alphaData.size());
}

void ReadRecord(ReadContext& ctx, DefineBitsLosslessTag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  tag.format = in.ReadU8();
  tag.width = in.ReadU16();
  tag.height = in.ReadU16();
  if (tag.format == 3) tag.colorTableSize = in.ReadU8();
  tag.compressedData = ReadRest(in);
  tag.compressedLength = static_cast<uint32_t>(tag.compressedData.size());
}

void WriteRecord(const DefineBitsLosslessTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteU8(tag.format);
  out.WriteU16(tag.width);
  out.WriteU16(tag.height);
  if (tag.format == 3) out.WriteU8(tag.colorTableSize);
  if (tag.InflateFailed()) {
    out.WriteBytes(tag.compressedData.data(), tag.compressedData.size());
    return;
  }
  const std::vector<uint8_t>& pixels = tag.UnpackedData();
  const uLong unpackedLength = static_cast<uLong>(pixels.size());
  uLongf packedLength = std::max<uLong>(compressBound(unpackedLength), unpackedLength / 5 * 6);
  std::vector<uint8_t> packed(packedLength);
  compress(packed.data(), &packedLength, pixels.data(), unpackedLength);
  out.WriteBytes(packed.data(), packedLength);
}

}  // namespace korvan
