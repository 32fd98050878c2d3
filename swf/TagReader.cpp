#include <algorithm>
#include <cstring>
#include <memory>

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

namespace korvan {
namespace {

constexpr uint16_t kMaxFrameNumber = 0xFFFF;

// "\n" PREFIX OFFSET ": " NAME, formatted by hand: a movie of 150,000 tags writes as many lines.
void LogTagLine(TextLog& log, const char* prefix, size_t offset, uint16_t code) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  const std::string& name = TagName(code);
  char line[96];
  size_t n = 0;
  line[n++] = '\r';
  line[n++] = '\n';
  for (const char* p = prefix; *p != '\0'; ++p) line[n++] = *p;
  for (int shift = 28; shift >= 0; shift -= 4) line[n++] = kHexDigits[(offset >> shift) & 0xF];
  line[n++] = ':';
  line[n++] = ' ';
  const size_t nameLength = std::min(name.size(), sizeof line - n);
  std::memcpy(line + n, name.data(), nameLength);
  log.WriteRaw(std::string_view(line, n + nameLength));
}

uint16_t ClampFrame(uint32_t frame) { return static_cast<uint16_t>(std::min<uint32_t>(frame, kMaxFrameNumber)); }

std::unique_ptr<GenericTag> ReadGeneric(BitBuffer& in, const Tag& header) {
  auto tag = std::make_unique<GenericTag>();
  static_cast<Tag&>(*tag) = header;
  if (header.length > 0) {
    // A body that the data cuts short keeps what is there, and its length says so.
    tag->body = in.ReadByteVector(header.length);
    tag->length = static_cast<uint32_t>(tag->body.size());
    if (tag->body.size() >= 2) {
      tag->firstWord = static_cast<uint16_t>(tag->body[0] | (tag->body[1] << 8));
    } else if (tag->body.size() == 1) {
      tag->firstWord = tag->body[0];
    }
  }
  return tag;
}

}  // namespace

size_t SwfDocument::ReadTagHeader() {
  input.AlignToByte();
  const uint16_t word = input.ReadU16();
  currentHeader.rawHeader = word;
  currentHeader.code = static_cast<uint16_t>(word >> 6);
  currentHeader.length = word & 63u;
  if (currentHeader.length == 63) {
    currentHeader.length = input.ReadU32();
    return 6;
  }
  return 2;
}

namespace {

// A record of the given type with the header just read, filled by its codec.
template <class Record, class Reader>
TagPtr Typed(const Tag& header, Reader&& read) {
  auto tag = std::make_unique<Record>();
  static_cast<Tag&>(*tag) = header;
  read(*tag);
  return OwnedTag(std::move(tag));
}

}  // namespace

TagPtr SwfDocument::ReadTagBody(int depth) {
  const Tag header = currentHeader;
  SwfDocument& doc = *this;
  switch (header.code) {
    case kEND:
      return Typed<EndTag>(header, [](EndTag&) {});
    case kSHOWFRAME:
      return Typed<ShowFrameTag>(header, [](ShowFrameTag&) {});
    case kPLACEOBJECT:
      return Typed<PlaceObjectTag>(header, [&](auto& t) { ReadPlaceObject(doc, t); });
    case kREMOVEOBJECT:
      return Typed<RemoveObjectTag>(header, [&](auto& t) { ReadRemoveObject(doc, t); });
    case kSETBACKGROUNDCOLOR:
      return Typed<SetBackgroundColorTag>(header, [&](auto& t) { ReadSetBackgroundColor(doc, t); });
    case kREMOVEOBJECT2:
      return Typed<RemoveObject2Tag>(header, [&](auto& t) { ReadRemoveObject2(doc, t); });
    case kFRAMELABEL:
      return Typed<FrameLabelTag>(header, [&](auto& t) { ReadFrameLabel(doc, t); });
    case kEXPORTASSETS:
      return Typed<ExportAssetsTag>(header, [&](auto& t) { ReadExportAssets(doc, t); });
    case kPLACEOBJECT2:
      return Typed<PlaceObject2Tag>(header, [&](auto& t) { ReadPlaceObject2(doc, t); });
    case kDOACTION:
    case kDOINITACTION:
      return Typed<DoActionTag>(header, [&](auto& t) { ReadDoAction(doc, t); });
    case kDEFINEBUTTON:
      return Typed<DefineButtonTag>(header, [&](auto& t) { ReadDefineButton(doc, t); });
    case kDEFINEBUTTON2:
      return Typed<DefineButton2Tag>(header, [&](auto& t) { ReadDefineButton2(doc, t); });
    case kDEFINEBUTTONSOUND:
      return Typed<DefineButtonSoundTag>(header, [&](auto& t) { ReadDefineButtonSound(doc, t); });
    case kDEFINEBUTTONCXFORM:
      return Typed<DefineButtonCxformTag>(header, [&](auto& t) { ReadDefineButtonCxform(doc, t); });
    case kJPEGTABLES:
      return Typed<JpegTablesTag>(header, [&](auto& t) { ReadJpegTables(doc, t); });
    case kDEFINEBITS:
    case kDEFINEBITJPEG2:
      return Typed<DefineBitsTag>(header, [&](auto& t) { ReadDefineBits(doc, t); });
    case kDEFINEBITJPEG3:
      return Typed<DefineBitsJpeg3Tag>(header, [&](auto& t) { ReadDefineBitsJpeg3(doc, t); });
    case kDEFINEBITSLOSSLESS:
    case kDEFINEBITSLOSSLESS2:
      return Typed<DefineBitsLosslessTag>(header, [&](auto& t) { ReadDefineBitsLossless(doc, t); });
    case kDEFINESOUND:
      return Typed<DefineSoundTag>(header, [&](auto& t) { ReadDefineSound(doc, t); });
    case kSTARTSOUND:
      return Typed<StartSoundTag>(header, [&](auto& t) { ReadStartSound(doc, t); });
    case kSOUNDSTREAMBLOCK:
      return Typed<SoundStreamBlockTag>(header, [&](auto& t) { ReadSoundStreamBlock(doc, t); });
    case kDEFINEVIDEOSTREAM:
      return Typed<DefineVideoStreamTag>(header, [&](auto& t) { ReadDefineVideoStream(doc, t); });
    case kVIDEOFRAME:
      return Typed<VideoFrameTag>(header, [&](auto& t) { ReadVideoFrame(doc, t); });
    case kDEFINESHAPE:
    case kDEFINESHAPE2:
    case kDEFINESHAPE3:
      return Typed<DefineShapeTag>(header, [&](auto& t) { ReadDefineShape(doc, t, header.code == kDEFINESHAPE3); });
    case kDEFINEMORPHSHAPE:
      return Typed<DefineMorphShapeTag>(header, [&](auto& t) { ReadDefineMorphShape(doc, t); });
    case kDEFINEFONT:
      return Typed<DefineFontTag>(header, [&](auto& t) { ReadDefineFont(doc, t); });
    case kDEFINEFONT2:
      return Typed<DefineFont2Tag>(header, [&](auto& t) { ReadDefineFont2(doc, t); });
    case kDEFINEFONTINFO:
    case kDEFINEFONTINFO2:
      return Typed<DefineFontInfoTag>(header, [&](auto& t) { ReadDefineFontInfo(doc, t); });
    case kDEFINETEXT:
    case kDEFINETEXT2:
      return Typed<DefineTextTag>(header, [&](auto& t) { ReadDefineText(doc, t, header.code == kDEFINETEXT2); });
    case kDEFINEEDITTEXT:
      return Typed<DefineEditTextTag>(header, [&](auto& t) { ReadDefineEditText(doc, t); });
    case kDEFINESPRITE: {
      if (depth + 1 > kMaxSpriteDepth) {
        if (infoLog_ != nullptr) {
          infoLog_->Printf("\n\t[sprites nest deeper than %d levels: this one is kept unread]", kMaxSpriteDepth);
        }
        break;
      }
      return Typed<DefineSpriteTag>(header, [&](DefineSpriteTag& t) {
        t.characterId = input.ReadU16();
        t.frameCount = input.ReadU16();
        const bool headerCut = input.overrun();
        ReadTagList(t.spriteTags, t.frameCount, t.spriteLabels, depth + 1);
        if (headerCut) input.MarkOverrun();
      });
    }
    default:
      break;
  }
  return OwnedTag(ReadGeneric(input, header));
}

uint32_t SwfDocument::ReadTagList(TagList& storage, uint16_t& frames, std::vector<FrameLabelTag*>& listLabels,
                                  int depth) {
  const char* prefix = depth == 0 ? "" : "\t";
  TextLog* log = infoLog_;
  auto note = [&](const char* text) {
    if (log != nullptr) log->Printf("\n%s[%s]", prefix, text);
  };
  if (log != nullptr) log->Printf("\n\n%s*** Frame %lu ***\n", prefix, 1ul);

  uint32_t frameCounter = 0;
  bool labelsFull = false;
  size_t expected = input.BytePos();
  for (;;) {
    // Each tag starts where the previous header said its body ends, whatever its codec consumed.
    input.SetBytePos(expected);
    const size_t limit = input.Limit();
    if (limit - expected < 2) {
      note("the data ends before an END tag: an END was added");
      storage.push_back(OwnedTag(std::make_unique<EndTag>()));
      break;
    }
    if (storage.size() + 1 >= kMaxTagsPerList) {
      note("the list reaches 175000 tags: the rest is skipped and an END was added");
      storage.push_back(OwnedTag(std::make_unique<EndTag>()));
      break;
    }
    input.ClearOverrun();
    const size_t headerBytes = ReadTagHeader();
    if (input.overrun()) {
      note("the data ends inside a tag header: an END was added");
      storage.push_back(OwnedTag(std::make_unique<EndTag>()));
      break;
    }
    const size_t bodyStart = expected + headerBytes;
    const uint64_t declaredEnd = uint64_t{bodyStart} + currentHeader.length;
    const uint16_t code = currentHeader.code;
    if (log != nullptr) {
      LogTagLine(*log, prefix, expected + 8, code);
      log->FlushIfDue();
    }
    const bool truncated = declaredEnd > limit;
    const size_t bodyEnd = truncated ? limit : static_cast<size_t>(declaredEnd);
    if (truncated) {
      if (log != nullptr) {
        log->Printf("\n%s[the tag declares %lu bytes, only %lu remain: it is kept as far as it goes]", prefix,
                    static_cast<unsigned long>(currentHeader.length),
                    static_cast<unsigned long>(bodyEnd - bodyStart));
      }
      // The codec sees the body as a saved copy will hold it, so that copy reads back the same record.
      currentHeader.length = static_cast<uint32_t>(bodyEnd - bodyStart);
    }

    TagPtr record;
    {
      BitBuffer::LimitGuard guard(input, bodyEnd);
      record = ReadTagBody(depth);
    }
    Tag* tag = record.get();
    if (input.overrun() && dynamic_cast<GenericTag*>(tag) == nullptr) {
      // The codec could not read the body whole: keep what it read, and the body as it is for saving.
      tag->malformed = true;
      tag->keptBody.assign(input.data() + bodyStart, input.data() + bodyEnd);
      note("the tag could not be read whole: it is kept as it is");
    }
    if (DefinesCharacter(tag->code)) {
      if (const uint16_t id = CharacterIdOf(*tag); id != 0) dictionary.Set(id, tag);
    }
    switch (tag->code) {
      case kSHOWFRAME:
        ++frameCounter;
        static_cast<ShowFrameTag*>(tag)->frameNumber = ClampFrame(frameCounter);
        if (log != nullptr) {
          log->Printf("\n\n%s*** Frame %lu ***\n", prefix, static_cast<unsigned long>(frameCounter) + 1);
        }
        break;
      case kFRAMELABEL: {
        auto* label = static_cast<FrameLabelTag*>(tag);
        label->frameNumber = ClampFrame(frameCounter + 1);
        if (listLabels.size() < kMaxLabelsPerList) {
          listLabels.push_back(label);
        } else if (!labelsFull) {
          labelsFull = true;
          note("more than 65535 frame labels: the rest are kept but not indexed");
        }
        break;
      }
      case kSETBACKGROUNDCOLOR:
        backgroundTag = tag;
        break;
      case kJPEGTABLES:
        jpegTablesTag = tag;
        break;
      default:
        break;
    }
    storage.push_back(std::move(record));
    if (code == kEND) break;
    expected = bodyEnd;
  }

  input.ClearOverrun();
  frames = ClampFrame(frameCounter);
  if (log != nullptr) log->Printf("\n\n%s%lu tags read\n", prefix, static_cast<unsigned long>(storage.size()));
  return static_cast<uint32_t>(storage.size());
}

const DefineSpriteTag* SwfDocument::SpriteOf(uint16_t spriteId) const {
  const Tag* tag = dictionary[spriteId];
  if (spriteId == 0 || tag == nullptr || tag->code != kDEFINESPRITE) return nullptr;
  return dynamic_cast<const DefineSpriteTag*>(tag);
}

uint32_t SwfDocument::TagCountOf(uint16_t spriteId) const {
  if (spriteId == 0) return tagCount();
  const DefineSpriteTag* sprite = SpriteOf(spriteId);
  return sprite != nullptr ? static_cast<uint32_t>(sprite->spriteTags.size()) : 0;
}

uint16_t SwfDocument::FrameCountOf(uint16_t spriteId) const {
  if (spriteId == 0) return framesRead;
  const DefineSpriteTag* sprite = SpriteOf(spriteId);
  return sprite != nullptr ? sprite->frameCount : 0;
}

const FrameLabelTag* SwfDocument::FindLabel(uint16_t spriteId, uint16_t frame) const {
  const std::vector<FrameLabelTag*>* list = &labels;
  if (spriteId != 0) {
    const DefineSpriteTag* sprite = SpriteOf(spriteId);
    if (sprite == nullptr) return nullptr;
    list = &sprite->spriteLabels;
  }
  // Labels are in non-decreasing frame order; when several share a frame, the first one met is returned.
  ptrdiff_t low = 0;
  ptrdiff_t high = static_cast<ptrdiff_t>(list->size()) - 1;
  while (low <= high) {
    const ptrdiff_t middle = (low + high) / 2;
    const FrameLabelTag* label = (*list)[static_cast<size_t>(middle)];
    if (label->frameNumber == frame) return label;
    if (label->frameNumber < frame) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return nullptr;
}

const TagList* SwfDocument::TagListOf(uint16_t spriteId) const {
  if (spriteId == 0) return &tags;
  const DefineSpriteTag* sprite = SpriteOf(spriteId);
  return sprite != nullptr ? &sprite->spriteTags : nullptr;
}

}  // namespace korvan
