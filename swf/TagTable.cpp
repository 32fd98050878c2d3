// The dispatch of the code table: every family's records, read, written and compared by code.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "swf/ActionRecords.h"
#include "swf/Avm2Tags.h"
#include "swf/BitmapTags.h"
#include "swf/ButtonTags.h"
#include "swf/ControlTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/TagIo.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {

// Turns a numeric tag code into typed work. TagCodes.def is included again and again with
// KORVAN_TAG defined differently each time, which yields a constexpr table of facts per code and
// the switches that read, create, write and compare records. Reading picks the record type by
// code, fills its header fields and hands the body to that type's ReadRecord. Writing encodes the
// body into a scratch buffer first, because the header before it must state its length. Bodies
// kept as raw bytes bypass the typed codecs when written and when compared.
void WriteRecord(const GenericTag& tag, BitBuffer& out, WriteContext& ctx);

namespace {

// Codes are 10 bits in the file.
constexpr size_t kCodeCount = 1024;

// The defaults are what a code absent from TagCodes.def gets: no name, no character, family kOther
// and no resource kind.
struct CodeInfo {
  const char* name = nullptr;
  bool loggedByName = false;
  bool definesCharacter = false;
  TagFamily family = TagFamily::kOther;
  ResourceKind kind = kNoneKind;
};

// The Log column of the code table.
constexpr bool kNameInLog = true;
constexpr bool kNumberInLog = false;

constexpr std::array<CodeInfo, kCodeCount> MakeCodeTable() {
  std::array<CodeInfo, kCodeCount> table{};
// The log column is pasted into a constant's name, so it must read Name or Number. Whether a code
// defines a character is derived from its record type, which is what lets the walk static_cast
// such a record to CharacterTag.
#define KORVAN_TAG(code, tagName, Record, tagFamily, tagKind, log)                                          \
  table[code] = CodeInfo{#tagName, k##log##InLog, std::is_base_of_v<CharacterTag, Record>, TagFamily::k##tagFamily, \
                         k##tagKind##Kind};
#include "swf/TagCodes.def"
#undef KORVAN_TAG
  return table;
}

constexpr std::array<CodeInfo, kCodeCount> kCodeTable = MakeCodeTable();

struct KindWords {
  const char* caption;
  const char* name;
};
// Indexed by the value of ResourceKind, so the rows must stay in the order of that enum.
constexpr KindWords kKindWords[kResourceKindCount] = {
    {"Shape", "shape"}, {"Image", "image"},   {"Morph", "morph"},   {"Font", "font"},
    {"Text", "text"},   {"Sound", "sound"},   {"Button", "button"}, {"Sprite", "sprite"},
    {"Video", "video"}, {"Frame", "frame"},   {"Script", "script"},
};

// Indexed by TagFamily in enum order; FamilyName does no range check.
constexpr const char* kFamilyNames[kTagFamilyCount] = {
    "display list", "actions", "buttons", "bitmaps", "sound and video", "shapes",
    "morph shapes", "fonts",   "texts",   "control", "ActionScript 3",  "other",
};

template <class Record>
TagPtr ReadAs(const TagHeader& header, ReadContext& ctx) {
  if constexpr (std::is_same_v<Record, GenericTag>) {
    return ReadGenericTag(header, ctx.in, ctx.arena);
  } else {
    TagPtr owner;
    Record* tag = NewRecord<Record>(ctx.arena, owner);
    // The header fields are set before the codec runs, so ReadRecord can rely on the code and on
    // the length, which the walk has already cut to the bytes present.
    tag->rawHeader = header.rawHeader;
    tag->code = header.code;
    tag->length = header.length;
    ReadRecord(ctx, *tag);
    return owner;
  }
}

// A record whose type does not match its code (made in code by mistake) writes no body.
template <class Record>
void WriteAs(const Tag& tag, BitBuffer& out, WriteContext& ctx) {
  if (const auto* record = dynamic_cast<const Record*>(&tag)) WriteRecord(*record, out, ctx);
}

template <class Record>
bool SameAs(const Tag& a, const Tag& b) {
  // Both casts must succeed, so a generic record never equals a typed one even when their codes
  // match.
  const auto* x = dynamic_cast<const Record*>(&a);
  const auto* y = dynamic_cast<const Record*>(&b);
  return x != nullptr && y != nullptr && *x == *y;
}

// The bytes a record was read from, header and body, found by its offset in ctx.readFrom; empty unless a
// tag of its code and length stands there, or one cut short by the end of the data (it was read with the
// length that remained, shorter than its header states).
std::span<const uint8_t> ReadFromBytes(const Tag& tag, const WriteContext& ctx) {
  const std::span<const uint8_t> body = ctx.readFrom;
  if (tag.fileOffset < 8 || tag.fileOffset - 8u > body.size()) return {};
  const std::span<const uint8_t> rest = body.subspan(tag.fileOffset - 8u);
  if (rest.size() < 2) return {};
  const auto word = static_cast<uint16_t>(rest[0] | rest[1] << 8);
  size_t headerBytes = 2;
  uint32_t length = word & 63u;
  if (length == 63) {
    if (rest.size() < 6) return {};
    length = 0;
    for (size_t i = 0; i < 4; ++i) length |= static_cast<uint32_t>(rest[2 + i]) << (8 * i);
    headerBytes = 6;
  }
  const bool whole = length == tag.length && rest.size() - headerBytes >= length;
  const bool cutShort = length > tag.length && rest.size() - headerBytes == tag.length;
  if ((word >> 6) != tag.code || !(whole || cutShort)) return {};
  return rest.first(headerBytes + tag.length);
}

// The SHOWFRAMEs of a list, those of tags kept unparsed included, as a load counts them.
uint16_t CountedFrames(const TagList& list) {
  uint32_t frames = 0;
  for (const TagPtr& tag : list) {
    if (tag->code == kSHOWFRAME) ++frames;
    const auto* unparsed =
        tag->code == kUnparsedTagsCode ? dynamic_cast<const UnparsedTagsTag*>(tag.get()) : nullptr;
    if (unparsed == nullptr) continue;
    const std::span<const uint8_t> bytes = unparsed->tags.span();
    for (size_t at = 0; bytes.size() - at >= 2;) {
      const auto word = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
      size_t length = word & 63u;
      at += 2;
      if (length == 63) {
        if (bytes.size() - at < 4) break;
        length = 0;
        for (size_t i = 0; i < 4; ++i) length |= static_cast<size_t>(bytes[at + i]) << (8 * i);
        at += 4;
      }
      if ((word >> 6) == kSHOWFRAME) ++frames;
      if (length > bytes.size() - at) break;
      at += length;
    }
  }
  return static_cast<uint16_t>(std::min<uint32_t>(frames, 0xFFFF));
}

// Whether the bytes a typed record was read from (header and body) read again into a record equal to it.
bool ReadsBackAs(const Tag& tag, std::span<const uint8_t> bytes, const WriteContext& ctx) {
  BitBuffer in;
  in.Borrow(bytes);
  TagHeader header;
  header.rawHeader = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  header.code = tag.code;
  header.length = tag.length;
  in.SetBytePos(bytes.size() - tag.length);
  ReadContext read{in, ctx.version, ctx.dictionary, nullptr, nullptr, nullptr, nullptr};
  const TagPtr again = ReadTagBody(header, read);
  if (in.overrun() || !again) return false;
  // What the walk sets beside the body: the frame a label stands in or a SHOWFRAME ends.
  if (auto* label = dynamic_cast<FrameLabelTag*>(again.get())) {
    label->frameNumber = static_cast<const FrameLabelTag&>(tag).frameNumber;
  } else if (auto* frame = dynamic_cast<ShowFrameTag*>(again.get())) {
    frame->frameNumber = static_cast<const ShowFrameTag&>(tag).frameNumber;
  }
  return SameTag(*again, tag);
}

// Whether a record is still what the bytes it was read from (read, header and body) hold, given the body
// its writer gives (written).
bool StillAsRead(const Tag& tag, std::span<const uint8_t> written, std::span<const uint8_t> read,
                 const WriteContext& ctx) {
  const std::span<const uint8_t> readBody = read.last(tag.length);
  if (SameBytes(written, readBody)) return true;
  // A body kept byte for byte differs only when it was changed.
  if (dynamic_cast<const GenericTag*>(&tag) != nullptr) return false;
  if (tag.code != kDEFINESPRITE) return ReadsBackAs(tag, read, ctx);
  // A sprite's nested tags have been compared one by one as they were written: it is as read when they all
  // came out as they were read and its id is the same; bytes after its END, which the walk never read, go
  // back with it. Its frame count is the frames its list holds, which it states again unless the tag stated
  // another count: that one goes back as it was, unless the count was changed.
  const auto* sprite = dynamic_cast<const DefineSpriteTag*>(&tag);
  return sprite != nullptr && written.size() >= 4 && written.size() <= readBody.size() &&
         SameBytes(written.first(2), readBody.first(2)) &&
         SameBytes(written.subspan(4), readBody.subspan(4, written.size() - 4)) &&
         sprite->frameCount == CountedFrames(sprite->spriteTags);
}

void WriteTagBody(const Tag& tag, BitBuffer& out, WriteContext& ctx) {
  switch (tag.code) {
#define KORVAN_TAG(code, name, Record, family, kind, log) \
  case code:                                         \
    return WriteAs<Record>(tag, out, ctx);
#include "swf/TagCodes.def"
#undef KORVAN_TAG
    default:
      return;
  }
}

}  // namespace

void WriteRecord(const GenericTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteBytes(tag.body.data(), tag.body.size());
}

// The high byte of the id picks a page and the low byte a slot: id 0x0203 is slot 3 of page 2.
// Pages are made on first use, and a later definition of the same id replaces the earlier one.
void CharacterDictionary::Set(uint16_t id, Tag* tag) {
  Tag**& page = pages_[id >> 8];
  if (page == nullptr) {
    page = ArenaAllocator<Tag*>().allocate(256);
    // The allocator returns uninitialised storage, and an empty slot has to read as null.
    std::fill(page, page + 256, nullptr);
  }
  page[id & 0xFF] = tag;
}

// Frees the pages only; the tags they point to belong to their lists.
void CharacterDictionary::Clear() {
  for (Tag**& page : pages_) {
    if (page != nullptr) ArenaAllocator<Tag*>().deallocate(page, 256);
    page = nullptr;
  }
}

bool DefinesCharacter(uint16_t code) { return code < kCodeCount && kCodeTable[code].definesCharacter; }

TagFamily FamilyOf(uint16_t code) { return code < kCodeCount ? kCodeTable[code].family : TagFamily::kOther; }

const char* FamilyName(TagFamily family) { return kFamilyNames[static_cast<size_t>(family)]; }

std::optional<ResourceKind> KindOfCode(uint16_t code) {
  if (code >= kCodeCount || kCodeTable[code].kind == kNoneKind) return std::nullopt;
  return kCodeTable[code].kind;
}

const char* KindCaption(int kind) {
  return kind >= 0 && kind < kResourceKindCount ? kKindWords[kind].caption : "";
}

const char* KindName(int kind) { return kind >= 0 && kind < kResourceKindCount ? kKindWords[kind].name : ""; }

uint16_t CharacterIdOf(const Tag& tag) {
  if (!DefinesCharacter(tag.code)) return 0;
  if (const auto* character = dynamic_cast<const CharacterTag*>(&tag)) return character->characterId;
  if (const auto* generic = dynamic_cast<const GenericTag*>(&tag)) {
    // A character tag kept unread still has its id in the first two body bytes. A shorter body
    // holds no whole id and gives 0, which the walk does not enter in the dictionary.
    return generic->body.size() >= 2 ? generic->firstWord : 0;
  }
  return 0;
}

namespace {

// Every code of the file's 10 bits gets its names made once.
std::vector<std::string> MakeNames(bool forLog) {
  std::vector<std::string> table(kCodeCount);
  for (uint16_t c = 0; c < table.size(); ++c) {
    const CodeInfo& info = kCodeTable[c];
    const bool named = info.name != nullptr && (!forLog || info.loggedByName);
    // A code without a name, or one the log shows by number, gets its decimal digits as text.
    table[c] = named ? info.name : std::to_string(c);
  }
  return table;
}

const std::string& NameFrom(const std::vector<std::string>& names, uint16_t code) {
  if (code < names.size()) return names[code];
  if (code == kUnparsedTagsCode) {
    static const std::string unparsed = "UNPARSED TAGS";
    return unparsed;
  }
  thread_local std::string other;
  other = std::to_string(code);
  return other;
}

}  // namespace

const std::string& TagName(uint16_t code) {
  static const std::vector<std::string> names = MakeNames(false);
  return NameFrom(names, code);
}

const std::string& LogTagName(uint16_t code) {
  static const std::vector<std::string> names = MakeNames(true);
  return NameFrom(names, code);
}

TagPtr ReadGenericTag(const TagHeader& header, BitBuffer& in, Arena* arena) {
  TagPtr owner;
  GenericTag* tag = NewRecord<GenericTag>(arena, owner);
  tag->rawHeader = header.rawHeader;
  tag->code = header.code;
  // The body is a view, not a copy, so the bytes under the input buffer must outlive the record.
  if (header.length > 0) {
    // A body that the data cuts short keeps what is there, and its length says so.
    tag->body = Bytes::View(in.ReadByteView(header.length));
    const Bytes& body = tag->body;
    if (body.size() >= 2) {
      // Little-endian: bytes 0x34 0x12 give 0x1234.
      tag->firstWord = static_cast<uint16_t>(body[0] | (body[1] << 8));
    } else if (body.size() == 1) {
      tag->firstWord = body[0];
    }
  }
  tag->length = static_cast<uint32_t>(tag->body.size());
  return owner;
}

TagPtr NewTagRecord(uint16_t code) {
  TagPtr owner;
  switch (code) {
#define KORVAN_TAG(tagCode, name, Record, family, kind, log) \
  case tagCode:                                       \
    NewRecord<Record>(nullptr, owner)->code = tagCode;  \
    return owner;
#include "swf/TagCodes.def"
#undef KORVAN_TAG
    case kUnparsedTagsCode:
      NewRecord<UnparsedTagsTag>(nullptr, owner);
      return owner;
    default:
      NewRecord<GenericTag>(nullptr, owner)->code = code;
      return owner;
  }
}

TagPtr ReadTagBody(const TagHeader& header, ReadContext& ctx) {
  switch (header.code) {
#define KORVAN_TAG(code, name, Record, family, kind, log) \
  case code:                                         \
    return ReadAs<Record>(header, ctx);
#include "swf/TagCodes.def"
#undef KORVAN_TAG
    default:
      return ReadGenericTag(header, ctx.in, ctx.arena);
  }
}

// Code 9 with 3 bytes gives 9 * 64 + 3 = 579 and no length field; with 63 bytes it gives 9 * 64 +
// 63 = 639 followed by the 32-bit length. The code must fit 10 bits, as higher bits are lost in
// the cast.
uint16_t WriteTagHeader(uint16_t code, uint32_t length, BitBuffer& out) {
  const bool longForm = length >= 63 || code == kDEFINESPRITE;
  const uint16_t word = static_cast<uint16_t>((static_cast<uint32_t>(code) << 6) | (longForm ? 63u : length));
  out.WriteU16(word);
  if (longForm) out.WriteU32(length);
  return word;
}

void WriteTag(const Tag& tag, BitBuffer& out, WriteContext& ctx) {
  // The tags of a list past its capacity hold their own headers.
  if (tag.code == kUnparsedTagsCode) {
    if (const auto* unparsed = dynamic_cast<const UnparsedTagsTag*>(&tag)) {
      out.WriteBytes(unparsed->tags.data(), unparsed->tags.size());
    }
    return;
  }
  // Whatever its code, a tag kept as read (an unknown code, a sprite nested too deep) goes back unchanged,
  // and so does the body of a tag its codec could not read whole (with its header as read, when it is
  // written as read).
  if (tag.malformed) {
    const std::span<const uint8_t> kept = tag.KeptBody();
    if (const std::span<const uint8_t> read = ReadFromBytes(tag, ctx);
        !read.empty() && SameBytes(read.last(tag.length), kept)) {
      out.WriteBytes(read.data(), read.size());
      return;
    }
    WriteTagHeader(tag.code, static_cast<uint32_t>(kept.size()), out);
    out.WriteBytes(kept.data(), kept.size());
    return;
  }
  // An END the load added where a list's data ended without one.
  if (tag.code == kEND && !ctx.readFrom.empty()) {
    if (const auto* end = dynamic_cast<const EndTag*>(&tag); end != nullptr && end->added) return;
  }
  BitBuffer& body = ctx.Scratch();
  body.Init(0);
  ++ctx.depth;
  if (const auto* generic = dynamic_cast<const GenericTag*>(&tag)) {
    WriteRecord(*generic, body, ctx);
  } else {
    WriteTagBody(tag, body, ctx);
  }
  --ctx.depth;
  const std::span<const uint8_t> written(body.data(), body.WrittenBytes());
  if (const std::span<const uint8_t> read = ReadFromBytes(tag, ctx); !read.empty()) {
    if (StillAsRead(tag, written, read, ctx)) {
      out.WriteBytes(read.data(), read.size());
      return;
    }
  }
  WriteTagHeader(tag.code, static_cast<uint32_t>(written.size()), out);
  out.WriteBytes(written.data(), written.size());
}

void WriteTagList(const TagList& list, BitBuffer& out, WriteContext& ctx) {
  for (const TagPtr& tag : list) WriteTag(*tag, out, ctx);
}

// The nested tags pass through WriteTag with the same context, whose depth is already one level
// down.
void WriteRecord(const DefineSpriteTag& tag, BitBuffer& out, WriteContext& ctx) {
  out.WriteU16(tag.characterId);
  out.WriteU16(tag.frameCount);
  WriteTagList(tag.spriteTags, out, ctx);
}

bool SameTag(const Tag& a, const Tag& b) {
  if (a.code != b.code || a.malformed != b.malformed) return false;
  if (a.malformed) return SameBytes(a.KeptBody(), b.KeptBody());
  if (a.code == kUnparsedTagsCode) return SameAs<UnparsedTagsTag>(a, b);
  if (dynamic_cast<const GenericTag*>(&a) != nullptr) return SameAs<GenericTag>(a, b);
  switch (a.code) {
#define KORVAN_TAG(code, name, Record, family, kind, log) \
  case code:                                         \
    return SameAs<Record>(a, b);
#include "swf/TagCodes.def"
#undef KORVAN_TAG
    default:
      return false;
  }
}

// Order counts: the same tags in another sequence are a different list.
bool SameTagList(const TagList& a, const TagList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameTag(*a[i], *b[i])) return false;
  }
  return true;
}

}  // namespace korvan
