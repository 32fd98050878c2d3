#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.h"
#include "swf/LoadBudget.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

struct JpegTablesTag : Tag {
  JpegTablesTag() : Tag(kJPEGTABLES) {}
  Bytes data;  // the whole body: encoding tables shared by DEFINEBITS tags
  bool operator==(const JpegTablesTag&) const = default;
};

// DEFINEBITS (6) and DEFINEBITJPEG2 (21).
struct DefineBitsTag : CharacterTag {
  using CharacterTag::CharacterTag;
  Bytes data;  // JPEG data as stored
  bool operator==(const DefineBitsTag&) const = default;
};

struct DefineBitsJpeg3Tag : CharacterTag {
  DefineBitsJpeg3Tag() : CharacterTag(kDEFINEBITJPEG3) {}
  explicit DefineBitsJpeg3Tag(uint16_t tagCode) : CharacterTag(tagCode) {}
  uint32_t jpegLength = 0;  // as stored in the tag
  Bytes jpegData;   // JPEG, PNG or GIF data as stored
  Bytes alphaData;  // zlib-compressed as stored: one byte a pixel, for JPEG data only
  bool operator==(const DefineBitsJpeg3Tag&) const = default;
};

// DEFINEBITSJPEG4 (90): a DEFINEBITJPEG3 whose image data is followed, in the file, by a deblocking filter
// strength; the field order is id, jpegLength (the image data's length), deblockParam, jpegData, alphaData.
struct DefineBitsJpeg4Tag : DefineBitsJpeg3Tag {
  DefineBitsJpeg4Tag() : DefineBitsJpeg3Tag(kDEFINEBITSJPEG4) {}
  uint16_t deblockParam = 0;  // unsigned 8.8: the strength of the deblocking filter, 0 for none
  bool operator==(const DefineBitsJpeg4Tag&) const = default;
};

// DEFINEBITSLOSSLESS (20) and DEFINEBITSLOSSLESS2 (36). The pixels are inflated on first use, in the
// file's layout: for format 3 the colour table (3 or 4 bytes an entry) and then rows of one-byte indexes;
// for format 4 rows of 2-byte pixels; for format 5 rows of 4-byte pixels (alpha or unused, red, green,
// blue). Rows are padded to a multiple of 4 bytes.
//
// Whether the stored data inflates is one decision, made from the stored bytes alone: the zlib stream must
// end, and give exactly the size the header calls for (LosslessExpectedSize) within the plausible limits.
// A stream that gives fewer bytes, more, or none counts as not inflating. A save writes the stored bytes
// back unchanged (only pixels set in code are compressed anew), so the record read back from a save
// decides the same.
struct DefineBitsLosslessTag : CharacterTag {
  using CharacterTag::CharacterTag;
  uint8_t format = 0;  // 3 colour-mapped, 4 15-bit, 5 32-bit
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t colorTableSize = 0;  // entries - 1, format 3 only
  uint32_t compressedLength = 0;  // as stored
  Bytes compressedData;           // the zlib data as stored
  // The document's ceiling on pixels kept decoded (set by the load; none for a record made in code).
  PixelBudget* pixelBudget = nullptr;

  // True when the stored data does not inflate (see above); the stored data is then saved back unchanged.
  // Deciding inflates the data once, keeping nothing.
  bool InflateFailed() const;
  // The inflated size the header calls for.
  size_t ExpectedSize() const;
  // The pixels, inflated on the first call and kept with the record for the later ones. Empty when the
  // data does not inflate, or when keeping them would pass the document's ceiling on decoded pixels
  // (PixelsWithheld tells; DecodePixels still gives them).
  const std::vector<uint8_t>& UnpackedData() const;
  bool PixelsWithheld() const;
  // The pixels as a new vector that the record does not keep: an export holds one bitmap's pixels at a
  // time this way, whatever the document's ceiling. Empty when the data does not inflate.
  std::vector<uint8_t> DecodePixels() const;
  // Hands the pixels to visit piece by piece, keeping none of them; false (nothing visited past the point
  // where it failed) when the data does not inflate.
  template <class Visit>
  bool VisitPixels(Visit visit) const;
  // Replaces the pixels (a bitmap made or changed in code); they are compressed anew when saved.
  void SetUnpackedData(std::vector<uint8_t> pixels);
  // True once SetUnpackedData has replaced the stored pixels.
  bool PixelsSetInCode() const { return edited_; }

  bool operator==(const DefineBitsLosslessTag& o) const;

 private:
  // Inflates the stored data in pieces of at most 64 KiB; false unless it gives exactly ExpectedSize()
  // bytes and its stream ends. Decides InflateFailed on the way.
  bool Stream(void (*sink)(void* state, const uint8_t* data, size_t size), void* state) const;
  mutable bool decided_ = false;  // InflateFailed is known
  mutable bool inflateFailed_ = false;
  mutable bool kept_ = false;  // pixels_ holds the inflated pixels
  mutable bool withheld_ = false;
  bool edited_ = false;
  mutable std::vector<uint8_t> pixels_;
};

template <class Visit>
bool DefineBitsLosslessTag::VisitPixels(Visit visit) const {
  if (edited_ || kept_) {
    visit(pixels_.data(), pixels_.size());
    return true;
  }
  return Stream([](void* state, const uint8_t* data, size_t size) { (*static_cast<Visit*>(state))(data, size); },
                &visit);
}

// The most inflated bytes a lossless bitmap may hold: 64 Mi pixels of 4 bytes.
constexpr size_t kMaxLosslessBytes = size_t{256} << 20;

// The inflated size a lossless bitmap's header calls for: rows padded to 4 bytes, plus the colour table
// for format 3. pixelBytes is the bytes per pixel of formats 4 and 5 (and of a colour-table entry).
size_t LosslessExpectedSize(uint8_t format, uint16_t width, uint16_t height, uint8_t colorTableSize,
                            unsigned pixelBytes);

void ReadRecord(ReadContext& ctx, JpegTablesTag& tag);
void WriteRecord(const JpegTablesTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineBitsTag& tag);
void WriteRecord(const DefineBitsTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineBitsJpeg3Tag& tag);
void WriteRecord(const DefineBitsJpeg3Tag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineBitsJpeg4Tag& tag);
void WriteRecord(const DefineBitsJpeg4Tag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineBitsLosslessTag& tag);
void WriteRecord(const DefineBitsLosslessTag& tag, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
