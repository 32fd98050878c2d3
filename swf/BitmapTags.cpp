#include "swf/BitmapTags.h"

#include <zlib.h>

#include <algorithm>

#include "swf/SwfDocument.h"
#include "swf/TagIo.h"

namespace korvan {
namespace {

// Deflate cannot expand data by more than this factor, so a header that asks for more than
// compressed bytes x this is lying, whatever it says.
constexpr size_t kMaxDeflateRatio = 1032;

size_t RoundUpTo4(size_t n) { return (n + 3) & ~size_t{3}; }

// Inflates into exactly expected bytes' room; false when the stream is corrupt or does not fit.
bool InflateInto(const std::vector<uint8_t>& packed, size_t expected, std::vector<uint8_t>& unpacked) {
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

size_t ReadJpegTables(SwfDocument& doc, JpegTablesTag& tag) {
  tag.data = doc.input.ReadByteVector(doc.input.Remaining());
  return tag.data.size();
}

uint32_t WriteJpegTables(SwfDocument& doc, JpegTablesTag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  doc.output.WriteBytes(tag.data.data(), tag.data.size());
  return FinishTag(tag, kJPEGTABLES, doc.output, file);
}

size_t ReadDefineBits(SwfDocument& doc, DefineBitsTag& tag) {
  const size_t before = doc.input.BytePos();
  tag.characterId = doc.input.ReadU16();
  tag.data = doc.input.ReadByteVector(doc.input.Remaining());
  return doc.input.BytePos() - before;
}

uint32_t WriteDefineBits(SwfDocument& doc, DefineBitsTag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  doc.output.WriteU16(tag.characterId);
  doc.output.WriteBytes(tag.data.data(), tag.data.size());
  return FinishTag(tag, tag.code == kDEFINEBITS ? kDEFINEBITS : kDEFINEBITJPEG2, doc.output, file);
}

size_t ReadDefineBitsJpeg3(SwfDocument& doc, DefineBitsJpeg3Tag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  tag.characterId = in.ReadU16();
  tag.jpegLength = in.ReadU32();
  // A JPEG length past the body marks the tag; what is there is kept as JPEG data.
  tag.jpegData = in.ReadByteVector(tag.jpegLength);
  tag.alphaData = in.ReadByteVector(in.Remaining());
  return in.BytePos() - before;
}

uint32_t WriteDefineBitsJpeg3(SwfDocument& doc, DefineBitsJpeg3Tag& tag, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(0);
  out.WriteU16(tag.characterId);
  tag.jpegLength = static_cast<uint32_t>(tag.jpegData.size());
  out.WriteU32(tag.jpegLength);
  out.WriteBytes(tag.jpegData.data(), tag.jpegData.size());
  out.WriteBytes(tag.alphaData.data(), tag.alphaData.size());
  return FinishTag(tag, kDEFINEBITJPEG3, out, file);
}

size_t ReadDefineBitsLossless(SwfDocument& doc, DefineBitsLosslessTag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  tag.characterId = in.ReadU16();
  tag.format = in.ReadU8();
  tag.width = in.ReadU16();
  tag.height = in.ReadU16();
  if (tag.format == 3) tag.colorTableSize = in.ReadU8();
  tag.compressedData = in.ReadByteVector(in.Remaining());
  tag.compressedLength = static_cast<uint32_t>(tag.compressedData.size());

  const bool lossless2 = tag.code == kDEFINEBITSLOSSLESS2;
  const unsigned unit = lossless2 ? 4 : (tag.format == 4 ? 2 : 3);
  const size_t expected = LosslessExpectedSize(tag.format, tag.width, tag.height, tag.colorTableSize, unit);
  bool inflated = Plausible(expected, tag.compressedData.size()) &&
                  InflateInto(tag.compressedData, expected, tag.unpackedData);
  if (!inflated && !lossless2 && tag.format == 5) {
    // 32-bit pixels in a DEFINEBITSLOSSLESS take 4 bytes each although the expected size above counts 3:
    // retry with 4, and the record becomes a DEFINEBITSLOSSLESS2 from then on.
    const size_t wide = RoundUpTo4(size_t{tag.width} * 4) * tag.height;
    inflated = Plausible(wide, tag.compressedData.size()) && InflateInto(tag.compressedData, wide, tag.unpackedData);
    if (inflated) tag.code = kDEFINEBITSLOSSLESS2;
  }
  tag.inflateFailed = !inflated;
  if (inflated) std::vector<uint8_t>().swap(tag.compressedData);
  return in.BytePos() - before;
}

uint32_t WriteDefineBitsLossless(SwfDocument& doc, DefineBitsLosslessTag& tag, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(0);
  out.WriteU16(tag.characterId);
  out.WriteU8(tag.format);
  out.WriteU16(tag.width);
  out.WriteU16(tag.height);
  if (tag.format == 3) out.WriteU8(tag.colorTableSize);
  if (tag.inflateFailed) {
    out.WriteBytes(tag.compressedData.data(), tag.compressedData.size());
  } else {
    const uLong unpackedLength = static_cast<uLong>(tag.unpackedData.size());
    uLongf packedLength = std::max<uLong>(compressBound(unpackedLength), unpackedLength / 5 * 6);
    std::vector<uint8_t> packed(packedLength);
    compress(packed.data(), &packedLength, tag.unpackedData.data(), unpackedLength);
    tag.compressedLength = static_cast<uint32_t>(packedLength);
    out.WriteBytes(packed.data(), packedLength);
  }
  return FinishTag(tag, tag.code == kDEFINEBITSLOSSLESS ? kDEFINEBITSLOSSLESS : kDEFINEBITSLOSSLESS2, out, file);
}

}  // namespace korvan
