// Saving: the header and every tag, as the bytes it was read from when it is still what they hold and
// through its codec's writer otherwise; none of them changes a record.

#include "core/SafeFile.h"
#include "swf/SwfDocument.h"
#include "swf/TagIo.h"

namespace korvan {

void SwfDocument::WriteTag(const Tag& tag, std::vector<uint8_t>& file) const {
  WriteContext context;
  context.version = version;
  BitBuffer out;
  out.Init(0);
  korvan::WriteTag(tag, out, context);
  out.FlushTo(file);
}

// The frame rectangle as the body it was read from holds it when it is the same rectangle (its fields may
// be wider than they need), through its writer otherwise.
void SwfDocument::WriteFrameRect(BitBuffer& out, std::span<const uint8_t> readFrom) const {
  if (!readFrom.empty()) {
    BitBuffer in;
    in.Borrow(readFrom);
    Rect read;
    ReadRect(in, read);
    in.AlignToByte();
    if (!in.overrun() && read == frameRect) {
      out.WriteBytes(readFrom.data(), in.BytePos());
      return;
    }
  }
  WriteRect(out, frameRect);
}

std::vector<uint8_t> SwfDocument::SaveToMemory(Compression compression, SaveEncoding encoding) const {
  WriteContext context;
  context.version = version;
  if (encoding == SaveEncoding::kAsRead) {
    context.readFrom = body_.span();
    context.dictionary = &dictionary;
  }
  BitBuffer out;
  out.Init(0);
  // The signature follows the compression asked for, whatever the one the movie was read with.
  out.WriteU8(static_cast<uint8_t>(SignatureLetter(compression)));
  out.WriteU8(static_cast<uint8_t>(signature[1]));
  out.WriteU8(static_cast<uint8_t>(signature[2]));
  out.WriteU8(version);
  out.WriteU32(fileLength);
  WriteFrameRect(out, context.readFrom);
  out.WriteU16(frameRate);
  out.WriteU16(frameCount);
  WriteTagList(tags, out, context);
  // Bytes after the list's END, which the walk never read, go back as they were when everything before
  // them did.
  const std::span<const uint8_t> readFrom = context.readFrom;
  const size_t written = out.WrittenBytes() - 8;
  const Tag* end = tags.empty() ? nullptr : tags.back().get();
  if (end != nullptr && end->code == kEND && end->fileOffset + 2u == written + 8 &&
      written < readFrom.size() &&
      SameBytes(std::span<const uint8_t>(out.data() + 8, written), readFrom.first(written))) {
    out.WriteBytes(readFrom.data() + written, readFrom.size() - written);
  }
  out.PatchU32(4, static_cast<uint32_t>(out.WrittenBytes()));
  std::vector<uint8_t> file;
  out.FlushTo(file);
  if (compression == Compression::kNone) return file;
  // The stated length stays that of the uncompressed movie; the body after the 8-byte header is packed.
  std::vector<uint8_t> packed;
  if (!CompressBody(std::span<const uint8_t>(file).subspan(8), compression, packed)) return {};
  file.resize(8);
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

bool SwfDocument::Save(const std::filesystem::path& outPath, std::string* error, Compression compression,
                       SaveEncoding encoding) const {
  const std::vector<uint8_t> bytes = SaveToMemory(compression, encoding);
  if (bytes.empty()) {
    if (error != nullptr) *error = outPath.string() + ": the movie could not be compressed (out of memory)";
    return false;
  }
  // Written whole beside the destination and then put in its place: a failure (a full disk) leaves the
  // destination as it was, so saving a movie over its own file can never lose it. A destination that is a
  // link to the user's file updates that file and keeps the link.
  return WriteWholeFile(outPath, bytes.data(), bytes.size(), OutputMode::kWholeThroughLink, error);
}

}  // namespace korvan
