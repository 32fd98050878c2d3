/*
 * Reads and writes bitmap tags: JPEG bodies are only split into their blocks, while lossless
 * bitmaps hold zlib data that is inflated on demand. Stream does the inflating and checks the
 * result against the size the header implies. InflateFailed and DecodePixels build on it, and
 * UnpackedData also keeps the pixels in the record and charges them to pixelBudget. One mutex
 * guards the cached verdict and pixels; it is not recursive, so each method releases it before
 * calling another that locks it. Once SetUnpackedData has replaced the pixels, saving compresses
 * them anew.
 */
#include "swf/BitmapTags.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>

namespace korvan {
namespace {

// Deflate cannot expand data by more than this factor, so a header that asks for more than
// compressed bytes x this is lying, whatever it says.
constexpr size_t kMaxDeflateRatio = 1032;

// Guards the decision and the kept pixels of every lossless bitmap: a record may be read from more than one
// thread.
std::mutex gInflateMutex;

// 5 becomes 8, and 8 stays 8.
size_t RoundUpTo4(size_t n) { return (n + 3) & ~size_t{3}; }

// Tested before memory is set aside for pixels, because the expected size comes from the header
// alone. 100 packed bytes allow at most 100 * 1032 + 64 = 103264.
bool Plausible(size_t expected, size_t packedBytes) {
  return expected <= kMaxLosslessBytes && expected <= packedBytes * kMaxDeflateRatio + 64;
}

// Gives UnpackedData something that outlives the call to refer to when it has no pixels.
const std::vector<uint8_t>& NoPixels() {
  static const std::vector<uint8_t> none;
  return none;
}

}  // namespace

size_t LosslessExpectedSize(uint8_t format, uint16_t width, uint16_t height, uint8_t colorTableSize,
                            unsigned pixelBytes) {
  // Rows are padded to 4 bytes. In format 3 a pixel is a one-byte index and pixelBytes is the size
  // of a table entry, the table having one entry more than colorTableSize says. Width 5, height 2,
  // colorTableSize 3 and 3-byte entries give 8 * 2 + 4 * 3 = 28.
  const size_t rowBytes = RoundUpTo4(format == 3 ? size_t{width} : size_t{width} * pixelBytes);
  size_t size = rowBytes * height;
  if (format == 3) size += (size_t{colorTableSize} + 1) * pixelBytes;
  return size;
}

size_t DefineBitsLosslessTag::ExpectedSize() const {
  // Format 5 holds 4 bytes a pixel in both tags (in DEFINEBITSLOSSLESS the first is unused); a colour
  // table holds RGBA entries only in DEFINEBITSLOSSLESS2.
  const bool lossless2 = code == kDEFINEBITSLOSSLESS2;
  const unsigned unit = format == 5 || lossless2 ? 4 : (format == 4 ? 2 : 3);
  return LosslessExpectedSize(format, width, height, colorTableSize, unit);
}

// A null sink only checks the data. A sink can receive pieces before a fault shows up, so the
// caller must discard them when this returns false, as DecodePixels does.
bool DefineBitsLosslessTag::Stream(void (*sink)(void* state, const uint8_t* data, size_t size), void* state) const {
  const size_t expected = ExpectedSize();
  bool ok = Plausible(expected, compressedData.size());
  if (ok) {
    z_stream stream{};
    ok = inflateInit(&stream) == Z_OK;
    if (ok) {
      // At most 64 KB at a time. The extra byte gives surplus data room to appear, so that it is
      // noticed, and keeps the buffer from being empty when nothing is expected.
      std::vector<uint8_t> piece(std::min<size_t>(expected + 1, size_t{1} << 16));
      stream.next_in = const_cast<Bytef*>(compressedData.data());
      stream.avail_in = static_cast<uInt>(compressedData.size());
      size_t produced = 0;
      int status = Z_OK;
      while (status == Z_OK) {
        stream.next_out = piece.data();
        stream.avail_out = static_cast<uInt>(piece.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const size_t got = piece.size() - stream.avail_out;
        produced += got;
        // Tested before the sink is called, so the sink never gets more than expected bytes in
        // total.
        if (produced > expected) break;  // more than the header calls for
        if (got > 0 && sink != nullptr) sink(state, piece.data(), got);
        // Data that ends early makes no more progress. Leaving here without Z_STREAM_END makes the
        // result a failure.
        if (status == Z_BUF_ERROR || (status == Z_OK && got == 0 && stream.avail_in == 0)) break;
      }
      inflateEnd(&stream);
      ok = status == Z_STREAM_END && produced == expected;
    }
  }
  // Locked only to store the verdict, so that threads can inflate at the same time.
  std::lock_guard<std::mutex> lock(gInflateMutex);
  decided_ = true;
  inflateFailed_ = !ok;
  return ok;
}

// The inner block releases the mutex before Stream locks it again. Two threads may both do the
// work, but they reach the same verdict.
bool DefineBitsLosslessTag::InflateFailed() const {
  {
    std::lock_guard<std::mutex> lock(gInflateMutex);
    if (edited_) return false;
    if (decided_) return inflateFailed_;
  }
  return !Stream(nullptr, nullptr);
}

// Returns a copy and leaves pixels_ and the budget alone, so it suits a single use.
std::vector<uint8_t> DefineBitsLosslessTag::DecodePixels() const {
  {
    std::lock_guard<std::mutex> lock(gInflateMutex);
    if (edited_ || kept_) return pixels_;
    if (decided_ && inflateFailed_) return {};
  }
  std::vector<uint8_t> pixels;
  if (Plausible(ExpectedSize(), compressedData.size())) pixels.reserve(ExpectedSize());
  if (!Stream([](void* state, const uint8_t* data, size_t size) {
        static_cast<std::vector<uint8_t>*>(state)->insert(static_cast<std::vector<uint8_t>*>(state)->end(), data,
                                                           data + size);
      },
              &pixels)) {
    return {};
  }
  return pixels;
}

// The reference is to pixels_ itself, so a later SetUnpackedData changes what the caller sees.
const std::vector<uint8_t>& DefineBitsLosslessTag::UnpackedData() const {
  {
    std::lock_guard<std::mutex> lock(gInflateMutex);
    if (edited_ || kept_) return pixels_;
    if (decided_ && inflateFailed_) return NoPixels();
  }
  // Settled first so that broken data takes nothing from the budget. For a bitmap not yet checked
  // this means inflating twice.
  if (InflateFailed()) return NoPixels();
  const size_t expected = ExpectedSize();
  // A refusal leaves kept_ false, so a later call asks the budget again.
  if (pixelBudget != nullptr && !pixelBudget->Take(expected)) {
    std::lock_guard<std::mutex> lock(gInflateMutex);
    withheld_ = true;
    return NoPixels();
  }
  std::vector<uint8_t> pixels = DecodePixels();
  std::lock_guard<std::mutex> lock(gInflateMutex);
  // The mutex was free during the inflating, so kept_ must be tested again. Pixels already kept
  // must stay, since other callers may hold references to them.
  if (!kept_) {
    pixels_ = std::move(pixels);
    kept_ = true;
  } else if (pixelBudget != nullptr) {
    pixelBudget->used -= expected;  // another thread kept them first
  }
  withheld_ = false;
  return pixels_;
}

bool DefineBitsLosslessTag::PixelsWithheld() const {
  std::lock_guard<std::mutex> lock(gInflateMutex);
  return withheld_;
}

// compressedData keeps the old bytes, and the pixel count is not checked against width and height;
// the caller has to keep the two in step.
void DefineBitsLosslessTag::SetUnpackedData(std::vector<uint8_t> pixels) {
  std::lock_guard<std::mutex> lock(gInflateMutex);
  pixels_ = std::move(pixels);
  edited_ = true;
  kept_ = true;
  decided_ = true;
  inflateFailed_ = false;
  withheld_ = false;
}

bool DefineBitsLosslessTag::operator==(const DefineBitsLosslessTag& o) const {
  if (!(CharacterTag::operator==(o) && format == o.format && width == o.width && height == o.height &&
        colorTableSize == o.colorTableSize && InflateFailed() == o.InflateFailed())) {
    return false;
  }
  // Two broken bitmaps have no pixels to compare, so their stored bytes decide.
  if (InflateFailed()) return compressedData == o.compressedData;
  // The same stored bytes inflate to the same pixels.
  if (!PixelsSetInCode() && !o.PixelsSetInCode() && compressedData == o.compressedData) return true;
  // Different stored bytes can still inflate to the same pixels. Comparing copies leaves nothing
  // kept in either record.
  return DecodePixels() == o.DecodePixels();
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
  // The length is taken from the data, not from jpegLength, so it is right even when the body was
  // cut short. Alpha data needs none, as it runs to the end.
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
  // Stands between the length and the image data and is not counted in the length.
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
  // Carried along because the inflating waits until someone calls UnpackedData.
  tag.pixelBudget = ctx.pixels;
}

void WriteRecord(const DefineBitsLosslessTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteU8(tag.format);
  out.WriteU16(tag.width);
  out.WriteU16(tag.height);
  if (tag.format == 3) out.WriteU8(tag.colorTableSize);
  // Pixels nobody changed go back as they were stored: a save neither inflates nor compresses them.
  if (!tag.PixelsSetInCode()) {
    out.WriteBytes(tag.compressedData.data(), tag.compressedData.size());
    return;
  }
  const std::vector<uint8_t>& pixels = tag.UnpackedData();
  const uLong unpackedLength = static_cast<uLong>(pixels.size());
  // compressBound is the room compress may need at worst. packedLength passes in the buffer's
  // capacity and comes back as the size used, which is all that gets written.
  uLongf packedLength = std::max<uLong>(compressBound(unpackedLength), unpackedLength / 5 * 6);
  std::vector<uint8_t> packed(packedLength);
  compress(packed.data(), &packedLength, pixels.data(), unpackedLength);
  out.WriteBytes(packed.data(), packedLength);
}

}  // namespace korvan
