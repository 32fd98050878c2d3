#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "core/Arena.h"
#include "core/BitBuffer.h"
#include "swf/Tag.h"

namespace korvan {

struct ActionList;
struct DoAbcTag;
struct FrameLabelTag;
struct PixelBudget;

// Receives every action list a load reads, in file order: the decompiler's feed for the actions log.
// The list's bytes are views of the movie's body and stay valid for as long as the document's records.
// Every DOABC and DOABC2 tag comes in its place among them, read whole, for the log to say where its
// ActionScript 3 went; the record stays valid for as long as the document's records.
class ActionListSink {
 public:
  virtual void Receive(const ActionList& list) = 0;
  virtual void ReceiveAbc(const DoAbcTag& tag) = 0;

 protected:
  ~ActionListSink() = default;
};

// Reads the nested tag list of a DEFINESPRITE with the walk that reads the movie's own list.
class NestedListReader {
 public:
  // Reads tags up to and including an END, or to the read limit (an END record is then added); counts
  // the SHOWFRAMEs into frames and collects the FRAMELABEL records.
  virtual void ReadNestedList(TagList& tags, uint16_t& frames, std::vector<FrameLabelTag*>& labels) = 0;

 protected:
  ~NestedListReader() = default;
};

// What a codec reads with: the tag's body (the buffer's limit is the tag's declared end), the movie's
// version, the characters defined so far, where action lists go and how a nested list is read.
struct ReadContext {
  BitBuffer& in;
  uint8_t version = 0;
  const CharacterDictionary* dictionary = nullptr;
  ActionListSink* actions = nullptr;
  NestedListReader* lists = nullptr;
  Arena* arena = nullptr;  // where records are made; the heap without one
  PixelBudget* pixels = nullptr;  // the document's ceiling on lossless pixels kept decoded

  Tag* Character(uint16_t id) const { return dictionary != nullptr ? (*dictionary)[id] : nullptr; }
  void HandActionList(const ActionList& list) const {
    if (actions != nullptr) actions->Receive(list);
  }
  void HandAbcTag(const DoAbcTag& tag) const {
    if (actions != nullptr) actions->ReceiveAbc(tag);
  }
};

// What a writer writes with besides its record: the movie's version (clip event flags depend on it) and
// the buffers that bodies are encoded in, one for each level of nested lists.
struct WriteContext {
  uint8_t version = 0;
  // When set, the body of the movie the records were read from (its byte 0 is the file's byte 8) and the
  // characters it defines: WriteTag writes a record that is still what it was read as as the bytes it was
  // read from (see WriteTag). Empty, every record goes through its writer.
  std::span<const uint8_t> readFrom;
  const CharacterDictionary* dictionary = nullptr;
  size_t depth = 0;
  std::deque<BitBuffer> scratch;  // a deque: a level's buffer stays in place while deeper ones are added
  BitBuffer& Scratch() {
    if (scratch.size() <= depth) scratch.resize(depth + 1);
    return scratch[depth];
  }
};

// A tag's header as the walk reads it.
struct TagHeader {
  uint16_t rawHeader = 0;
  uint16_t code = 0;
  uint32_t length = 0;
};

// The code-and-length word, and in the long form the 32-bit length. The long form is used for bodies of 63
// bytes or more and always for DEFINESPRITE. Returns the word.
uint16_t WriteTagHeader(uint16_t code, uint32_t length, BitBuffer& out);

// A new, empty record: in the arena when there is one, on the heap otherwise.
template <class Record>
Record* NewRecord(Arena* arena, TagPtr& owner) {
  if (arena == nullptr) {
    auto* record = new Record();
    owner = TagPtr(record, TagDeleter(TagDeleter::kOwned));
    return record;
  }
  auto* record = arena->Make<Record>();
  owner = TagPtr(record, TagDeleter(TagDeleter::kInArena));
  return record;
}

// An empty record of the type the code table names for code (a generic one for a code it does not list).
TagPtr NewTagRecord(uint16_t code);
// A new record of the type the code table names for the header's code, filled by its codec.
TagPtr ReadTagBody(const TagHeader& header, ReadContext& ctx);
// The body kept byte for byte as a generic record, whatever the code.
TagPtr ReadGenericTag(const TagHeader& header, BitBuffer& in, Arena* arena = nullptr);
// A whole tag, header and body: a generic or malformed one as it was read, any other through its codec.
// With ctx.readFrom, a record read from those bytes is written as the bytes it was read from, header form
// included, when it is still what they hold: when its writer gives the body it was read from (a sprite
// whose nested tags all come out as they were read does), or when those bytes, read again, give a record
// equal to it. So whatever changed a record, through an editing API or a field set by hand, it is written
// through its writer; nothing has to say that it changed.
void WriteTag(const Tag& tag, BitBuffer& out, WriteContext& ctx);
void WriteTagList(const TagList& list, BitBuffer& out, WriteContext& ctx);

// Reads items until a zero byte at an aligned cursor, which is consumed. A list that meets the end of its
// tag first, or grows past capacity, stops there and marks the buffer, as a damaged body does.
template <class Items, class ReadOne>
void ReadZeroEndedList(BitBuffer& in, Items& items, size_t capacity, ReadOne readOne) {
  items.clear();
  for (;;) {
    in.AlignToByte();
    if (in.Remaining() == 0 || items.size() >= capacity) {
      in.MarkOverrun();
      return;
    }
    if (in.PeekBits(8) == 0) {
      in.ReadU8();
      return;
    }
    readOne(items.emplace_back());
    if (in.overrun()) return;
  }
}

// The bytes from the cursor to the tag's end, as a view of the movie's body.
inline Bytes ReadRest(BitBuffer& in) { return Bytes::View(in.ReadByteView(in.Remaining())); }

}  // namespace korvan
