#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Arena.h"
#include "core/Bytes.h"

namespace korvan {

enum TagCode : uint16_t {
#define KORVAN_TAG(code, name, Record, family, kind, log) k##name = code,
#include "swf/TagCodes.def"
#undef KORVAN_TAG
};

// The codec families: one file pair of records and codecs each.
enum class TagFamily : uint8_t {
  kDisplayList,
  kActions,
  kButtons,
  kBitmaps,
  kSoundVideo,
  kShapes,
  kMorphShapes,
  kFonts,
  kTexts,
  kControl,  // file attributes, metadata, debugging, script limits, imports
  kAvm2,     // ActionScript 3 bytecode and what it names: classes, binary data
  kOther,
};
constexpr int kTagFamilyCount = 12;

// The eleven categories of the resource tree; also the icon index and the kind of an export walk.
enum ResourceKind : uint8_t {
  kShapeKind = 0,
  kImageKind = 1,
  kMorphKind = 2,
  kFontKind = 3,
  kTextKind = 4,
  kSoundKind = 5,
  kButtonKind = 6,
  kSpriteKind = 7,
  kVideoKind = 8,
  kFrameKind = 9,
  kScriptKind = 10,
  kNoneKind = 254,  // a code that is not listed as a resource
  kAllKinds = 255,
};
constexpr int kResourceKindCount = 11;

// The code of an UnparsedTagsTag: none of the file's codes, which are 10 bits.
constexpr uint16_t kUnparsedTagsCode = 0xFFFF;

// The common header of every in-memory tag record.
struct Tag {
  uint16_t rawHeader = 0;  // the code-and-length word as read
  uint16_t code = 0;
  uint32_t length = 0;  // body bytes as read
  // Set when the codec could not read the body whole (it runs past the tag's end, or past a documented
  // limit): the record holds what could be read, and KeptBody the body as it was, which a save writes
  // back unchanged so that nothing is lost.
  const uint8_t* keptBody = nullptr;  // length bytes of the movie's body; see KeptBody
  // Where the tag's header starts in the uncompressed file (the 8-byte file header counted); 0 for a tag
  // made in code. Not compared: it says where the tag was read, not what it holds. (Before malformed, so
  // that a CharacterTag's id still fits in the padding at the end of the header: a record is no larger.)
  uint32_t fileOffset = 0;
  bool malformed = false;
  Tag() = default;
  explicit Tag(uint16_t tagCode) : code(tagCode) {}
  Tag(const Tag&) = default;
  Tag& operator=(const Tag&) = default;
  Tag(Tag&&) = default;
  Tag& operator=(Tag&&) = default;
  virtual ~Tag() = default;
  // The header word and the stored length are not compared: a save may pick another header form or drop
  // bytes the codec does not keep.
  bool operator==(const Tag& o) const {
    return code == o.code && malformed == o.malformed && (!malformed || SameBytes(KeptBody(), o.KeptBody()));
  }
  std::span<const uint8_t> KeptBody() const {
    return keptBody != nullptr ? std::span<const uint8_t>(keptBody, length) : std::span<const uint8_t>();
  }
  // Marks the record malformed, keeping its body as read.
  void KeepBody(std::span<const uint8_t> body) {
    malformed = true;
    keptBody = body.data();
    length = static_cast<uint32_t>(body.size());
  }
  // The header's size in the file: the long form when its short length field reads 63; none for the tags
  // kept unparsed, whose own headers are part of what they hold.
  uint32_t HeaderBytes() const {
    if (code == kUnparsedTagsCode) return 0;
    return (rawHeader & 63u) == 63u ? 6u : 2u;
  }
};

// A tag whose body starts with the id of the character it defines.
struct CharacterTag : Tag {
  using Tag::Tag;
  uint16_t characterId = 0;
  bool operator==(const CharacterTag&) const = default;
};

// Any tag without a codec of its own: the body is kept byte for byte and written back unchanged.
struct GenericTag : Tag {
  using Tag::Tag;
  uint16_t firstWord = 0;  // the body's first two bytes, little-endian; one byte alone; 0 when empty
  Bytes body;
  bool operator==(const GenericTag&) const = default;
};

// The tags of a list past its capacity (kMaxTagsPerList), up to its END, kept as the file holds them,
// headers and all: one record however many they are, so that a list of millions of tiny tags costs no
// more memory than its bytes, and a save writes them back unchanged. length counts their bytes. None of them
// is parsed: no character they define is in the dictionary, and their SHOWFRAMEs count in the list's frames
// (which a save writes in a sprite's header) but have no place in its timeline.
struct UnparsedTagsTag : Tag {
  UnparsedTagsTag() : Tag(kUnparsedTagsCode) {}
  Bytes tags;  // a view of the movie's body
  uint32_t tagCount = 0;
  bool operator==(const UnparsedTagsTag&) const = default;
};

// A list either owns its records (a loaded movie, a sprite) or borrows them from another list (a small
// movie assembled for an export); the deleter carries which. A loaded movie's records live in its
// document's arena: they are destroyed, and the arena releases their memory.
struct TagDeleter {
  enum Ownership : uint8_t { kOwned, kBorrowed, kInArena };
  Ownership ownership = kOwned;
  TagDeleter() = default;
  TagDeleter(bool owns) : ownership(owns ? kOwned : kBorrowed) {}  // NOLINT
  explicit TagDeleter(Ownership how) : ownership(how) {}
  void operator()(Tag* tag) const noexcept {
    if (ownership == kOwned) {
      delete tag;
    } else if (ownership == kInArena) {
      tag->~Tag();
    }
  }
};

// A list's hold on one record, as unique_ptr<Tag, TagDeleter> would be, in the space of one pointer: the
// ownership sits in the pointer's low bits, which a record's alignment leaves free. A movie holds a
// pointer for every tag.
class TagPtr {
 public:
  TagPtr() = default;
  TagPtr(Tag* tag, TagDeleter deleter) : bits_(reinterpret_cast<uintptr_t>(tag) | deleter.ownership) {
    static_assert(alignof(Tag) >= 4);
  }
  TagPtr(TagPtr&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
  TagPtr& operator=(TagPtr&& other) noexcept {
    if (this != &other) {
      reset();
      bits_ = other.bits_;
      other.bits_ = 0;
    }
    return *this;
  }
  TagPtr(const TagPtr&) = delete;
  TagPtr& operator=(const TagPtr&) = delete;
  ~TagPtr() { reset(); }

  Tag* get() const { return reinterpret_cast<Tag*>(bits_ & ~kOwnershipBits); }
  Tag* operator->() const { return get(); }
  Tag& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  TagDeleter get_deleter() const { return TagDeleter(static_cast<TagDeleter::Ownership>(bits_ & kOwnershipBits)); }
  Tag* release() {
    Tag* tag = get();
    bits_ = 0;
    return tag;
  }
  void reset() {
    if (Tag* tag = get()) get_deleter()(tag);
    bits_ = 0;
  }

 private:
  static constexpr uintptr_t kOwnershipBits = 3;
  uintptr_t bits_ = 0;
};
using TagList = std::vector<TagPtr, ArenaAllocator<TagPtr>>;

template <class Record>
TagPtr OwnedTag(std::unique_ptr<Record> record) {
  return TagPtr(record.release(), TagDeleter{true});
}

// Documented capacities, checked where lists are read. A list longer than kMaxTagsPerList tags keeps its
// tags from the kMaxTagsPerList-th on in one UnparsedTagsTag (its kMaxTagsPerList-th record), then what
// ends it: its END, or a tag cut short by the end of the data and the END added after it.
constexpr size_t kMaxTagsPerList = 175000;
constexpr size_t kMaxLabelsPerList = 65535;
constexpr size_t kDictionarySize = 65536;

// Character id -> the tag that defines it, one entry for each of the 65,536 ids, in pages of 256 made on
// the first definition in them (in the loading document's arena while a load runs), so that the many
// small documents an export or a fuzzer builds stay cheap.
class CharacterDictionary {
 public:
  CharacterDictionary() = default;
  CharacterDictionary(const CharacterDictionary&) = delete;
  CharacterDictionary& operator=(const CharacterDictionary&) = delete;
  ~CharacterDictionary() { Clear(); }

  Tag* operator[](uint16_t id) const {
    Tag* const* page = pages_[id >> 8];
    return page != nullptr ? page[id & 0xFF] : nullptr;
  }
  void Set(uint16_t id, Tag* tag);
  void Clear();

 private:
  std::array<Tag**, 256> pages_{};
};

// What the code table says of a code.
bool DefinesCharacter(uint16_t code);
// The name of a tag code as the dump, the tag info and the command line show it: "DEFINESHAPE4", or "200".
const std::string& TagName(uint16_t code);
// The name of a tag code in the parse log, whose format names later codes by number: "DEFINESHAPE", "83".
const std::string& LogTagName(uint16_t code);
TagFamily FamilyOf(uint16_t code);
const char* FamilyName(TagFamily family);
// The tree category of a character-defining code; nothing for any other code.
std::optional<ResourceKind> KindOfCode(uint16_t code);
// "Shape", "Image", ... "Script": a category's caption word; empty for a value that is not a category.
const char* KindCaption(int kind);
// "shape", "image", ... "script": a category's name on the command line; empty for a value that is not one.
const char* KindName(int kind);

// The id of a character-defining tag, 0 for every other tag (so 0 also means "defines nothing").
uint16_t CharacterIdOf(const Tag& tag);

// Equal content: the same code and the same fields, nested lists included.
bool SameTag(const Tag& a, const Tag& b);
bool SameTagList(const TagList& a, const TagList& b);

}  // namespace korvan
