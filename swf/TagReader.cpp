#include <algorithm>
#include <cstring>
#include <memory>

#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"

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

TagPtr SwfDocument::ReadTagBody(int depth) {
  const Tag header = currentHeader;
  switch (header.code) {
    case kEND: {
      auto tag = std::make_unique<EndTag>();
      static_cast<Tag&>(*tag) = header;
      return OwnedTag(std::move(tag));
    }
    case kSHOWFRAME: {
      auto tag = std::make_unique<ShowFrameTag>();
      static_cast<Tag&>(*tag) = header;
      return OwnedTag(std::move(tag));
    }
    case kFRAMELABEL: {
      auto tag = std::make_unique<FrameLabelTag>();
      static_cast<Tag&>(*tag) = header;
      ReadFrameLabel(input, *tag);
      return OwnedTag(std::move(tag));
    }
    case kDEFINESPRITE: {
      if (depth + 1 > kMaxSpriteDepth) {
        if (infoLog_ != nullptr) {
          infoLog_->Printf("\n\t[sprites nest deeper than %d levels: this one is kept unread]", kMaxSpriteDepth);
        }
        break;
      }
      auto tag = std::make_unique<DefineSpriteTag>();
      static_cast<Tag&>(*tag) = header;
      tag->characterId = input.ReadU16();
      tag->frameCount = input.ReadU16();
      ReadTagList(tag->spriteTags, tag->frameCount, tag->spriteLabels, depth + 1);
      input.AlignToByte();
      return OwnedTag(std::move(tag));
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
    if (truncated && log != nullptr) {
      log->Printf("\n%s[the tag declares %lu bytes, only %lu remain: it is kept as far as it goes]", prefix,
                  static_cast<unsigned long>(currentHeader.length),
                  static_cast<unsigned long>(bodyEnd - bodyStart));
    }

    TagPtr record;
    {
      BitBuffer::LimitGuard guard(input, bodyEnd);
      record = ReadTagBody(depth);
    }
    Tag* tag = record.get();
    if (DefinesCharacter(tag->code)) {
      if (const uint16_t id = CharacterIdOf(*tag); id != 0) dictionary[id] = tag;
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
