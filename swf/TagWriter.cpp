#include <cerrno>
#include <cstdio>
#include <cstring>

#include "swf/ActionRecords.h"
#include "swf/BitmapTags.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"
#include "swf/TagIo.h"

namespace korvan {
namespace {

void AppendU16(std::vector<uint8_t>& file, uint16_t value) {
  file.push_back(static_cast<uint8_t>(value));
  file.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(std::vector<uint8_t>& file, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(value >> shift));
}

void PatchU32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) file[at + static_cast<size_t>(k)] = static_cast<uint8_t>(value >> (8 * k));
}

uint32_t WriteGeneric(GenericTag& tag, std::vector<uint8_t>& file) {
  tag.length = static_cast<uint32_t>(tag.body.size());
  WriteTagHeader(tag, file);
  file.insert(file.end(), tag.body.begin(), tag.body.end());
  return tag.length;
}

}  // namespace

size_t WriteTagHeader(Tag& tag, std::vector<uint8_t>& file) {
  const bool longForm = tag.length >= 63 || tag.code == kDEFINESPRITE;
  const uint16_t word = static_cast<uint16_t>((static_cast<uint32_t>(tag.code) << 6) | (longForm ? 63u : tag.length));
  tag.rawHeader = word;
  AppendU16(file, word);
  if (!longForm) return 2;
  AppendU32(file, tag.length);
  return 6;
}

uint32_t FinishTag(Tag& tag, uint16_t code, const BitBuffer& output, std::vector<uint8_t>& file) {
  tag.code = code;
  tag.length = static_cast<uint32_t>(output.WrittenBytes());
  WriteTagHeader(tag, file);
  output.FlushTo(file);
  return tag.length;
}

uint32_t SwfDocument::WriteTag(Tag& tag, std::vector<uint8_t>& file) {
  // Whatever its code, a tag kept as read (an unknown code, a sprite nested too deep) goes back unchanged,
  // and so does the body of a tag its codec could not read whole.
  if (auto* generic = dynamic_cast<GenericTag*>(&tag)) return WriteGeneric(*generic, file);
  if (tag.malformed) {
    tag.length = static_cast<uint32_t>(tag.keptBody.size());
    WriteTagHeader(tag, file);
    file.insert(file.end(), tag.keptBody.begin(), tag.keptBody.end());
    return tag.length;
  }
  SwfDocument& doc = *this;
  switch (tag.code) {
    case kEND:
    case kSHOWFRAME:
      tag.length = 0;
      WriteTagHeader(tag, file);
      return 0;
    case kPLACEOBJECT:
      return WritePlaceObject(doc, static_cast<PlaceObjectTag&>(tag), file);
    case kREMOVEOBJECT:
      return WriteRemoveObject(doc, static_cast<RemoveObjectTag&>(tag), file);
    case kSETBACKGROUNDCOLOR:
      return WriteSetBackgroundColor(doc, static_cast<SetBackgroundColorTag&>(tag), file);
    case kREMOVEOBJECT2:
      return WriteRemoveObject2(doc, static_cast<RemoveObject2Tag&>(tag), file);
    case kFRAMELABEL:
      return WriteFrameLabel(doc, static_cast<FrameLabelTag&>(tag), file);
    case kEXPORTASSETS:
      return WriteExportAssets(doc, static_cast<ExportAssetsTag&>(tag), file);
    case kPLACEOBJECT2:
      return WritePlaceObject2(doc, static_cast<PlaceObject2Tag&>(tag), file);
    case kDOACTION:
    case kDOINITACTION:
      return WriteDoAction(doc, static_cast<DoActionTag&>(tag), file);
    case kDEFINEBUTTON:
      return WriteDefineButton(doc, static_cast<DefineButtonTag&>(tag), file);
    case kDEFINEBUTTON2:
      return WriteDefineButton2(doc, static_cast<DefineButton2Tag&>(tag), file);
    case kDEFINEBUTTONSOUND:
      return WriteDefineButtonSound(doc, static_cast<DefineButtonSoundTag&>(tag), file);
    case kDEFINEBUTTONCXFORM:
      return WriteDefineButtonCxform(doc, static_cast<DefineButtonCxformTag&>(tag), file);
    case kJPEGTABLES:
      return WriteJpegTables(doc, static_cast<JpegTablesTag&>(tag), file);
    case kDEFINEBITS:
    case kDEFINEBITJPEG2:
      return WriteDefineBits(doc, static_cast<DefineBitsTag&>(tag), file);
    case kDEFINEBITJPEG3:
      return WriteDefineBitsJpeg3(doc, static_cast<DefineBitsJpeg3Tag&>(tag), file);
    case kDEFINEBITSLOSSLESS:
    case kDEFINEBITSLOSSLESS2:
      return WriteDefineBitsLossless(doc, static_cast<DefineBitsLosslessTag&>(tag), file);
    case kDEFINESOUND:
      return WriteDefineSound(doc, static_cast<DefineSoundTag&>(tag), file);
    case kSTARTSOUND:
      return WriteStartSound(doc, static_cast<StartSoundTag&>(tag), file);
    case kSOUNDSTREAMBLOCK:
      return WriteSoundStreamBlock(doc, static_cast<SoundStreamBlockTag&>(tag), file);
    case kDEFINEVIDEOSTREAM:
      return WriteDefineVideoStream(doc, static_cast<DefineVideoStreamTag&>(tag), file);
    case kVIDEOFRAME:
      return WriteVideoFrame(doc, static_cast<VideoFrameTag&>(tag), file);
    case kDEFINESHAPE:
    case kDEFINESHAPE2:
    case kDEFINESHAPE3:
      return WriteDefineShape(doc, static_cast<DefineShapeTag&>(tag), tag.code == kDEFINESHAPE3, file);
    case kDEFINEMORPHSHAPE:
      return WriteDefineMorphShape(doc, static_cast<DefineMorphShapeTag&>(tag), file);
    case kDEFINEFONT:
      return WriteDefineFont(doc, static_cast<DefineFontTag&>(tag), file);
    case kDEFINEFONT2:
      return WriteDefineFont2(doc, static_cast<DefineFont2Tag&>(tag), file);
    case kDEFINEFONTINFO:
    case kDEFINEFONTINFO2:
      return WriteDefineFontInfo(doc, static_cast<DefineFontInfoTag&>(tag), file);
    case kDEFINETEXT:
    case kDEFINETEXT2:
      return WriteDefineText(doc, static_cast<DefineTextTag&>(tag), tag.code == kDEFINETEXT2, file);
    case kDEFINEEDITTEXT:
      return WriteDefineEditText(doc, static_cast<DefineEditTextTag&>(tag), file);
    case kDEFINESPRITE: {
      // The nested list's length is known only once it is written: write the header in its long form,
      // then patch the 32-bit length in place.
      auto& sprite = static_cast<DefineSpriteTag&>(tag);
      const size_t headerAt = file.size();
      WriteTagHeader(sprite, file);
      const size_t bodyStart = file.size();
      AppendU16(file, sprite.characterId);
      AppendU16(file, sprite.frameCount);
      WriteTagList(sprite.spriteTags, file);
      sprite.length = static_cast<uint32_t>(file.size() - bodyStart);
      PatchU32(file, headerAt + 2, sprite.length);
      return sprite.length;
    }
    default:
      // Every record without a codec of its own is a GenericTag, handled above.
      return 0;
  }
}

uint32_t SwfDocument::WriteTagList(TagList& list, std::vector<uint8_t>& file) {
  for (TagPtr& tag : list) WriteTag(*tag, file);
  return static_cast<uint32_t>(list.size());
}

std::vector<uint8_t> SwfDocument::SaveToMemory() {
  std::vector<uint8_t> file;
  // A saved movie is never compressed, whatever the signature it was read with.
  file.push_back('F');
  file.push_back(static_cast<uint8_t>(signature[1]));
  file.push_back(static_cast<uint8_t>(signature[2]));
  file.push_back(version);
  AppendU32(file, fileLength);
  WriteHeader(file);
  WriteTagList(tags, file);
  PatchU32(file, 4, static_cast<uint32_t>(file.size()));
  return file;
}

bool SwfDocument::Save(const std::filesystem::path& outPath, std::string* error) {
  const std::vector<uint8_t> bytes = SaveToMemory();
  std::FILE* file = std::fopen(outPath.c_str(), "wb");
  if (file == nullptr) {
    if (error != nullptr) *error = outPath.string() + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    if (error != nullptr) *error = outPath.string() + ": " + std::strerror(written ? errno : writeErrno);
    return false;
  }
  return true;
}

}  // namespace korvan
