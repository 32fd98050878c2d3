// Saving: the header and every tag through its codec's writer, none of which changes a record.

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

std::vector<uint8_t> SwfDocument::SaveToMemory() const {
  WriteContext context;
  context.version = version;
  BitBuffer out;
  out.Init(0);
  // A saved movie is never compressed, whatever the signature it was read with.
  out.WriteU8('F');
  out.WriteU8(static_cast<uint8_t>(signature[1]));
  out.WriteU8(static_cast<uint8_t>(signature[2]));
  out.WriteU8(version);
  out.WriteU32(fileLength);
  WriteRect(out, frameRect);
  out.WriteU16(frameRate);
  out.WriteU16(frameCount);
  WriteTagList(tags, out, context);
  out.PatchU32(4, static_cast<uint32_t>(out.WrittenBytes()));
  std::vector<uint8_t> file;
  out.FlushTo(file);
  return file;
}

bool SwfDocument::Save(const std::filesystem::path& outPath, std::string* error) const {
  const std::vector<uint8_t> bytes = SaveToMemory();
  // Written whole beside the destination and then put in its place: a failure (a full disk) leaves the
  // destination as it was, so saving a movie over its own file can never lose it. A destination that is a
  // link to the user's file updates that file and keeps the link.
  return WriteWholeFile(outPath, bytes.data(), bytes.size(), OutputMode::kWholeThroughLink, error);
}

}  // namespace korvan
