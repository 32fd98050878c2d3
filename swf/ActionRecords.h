#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/BitBuffer.h"
#include "core/Bytes.h"
#include "core/CompactVector.h"
#include "swf/Opcodes.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

// One action: an opcode and, for codes of 0x80 and above, its stated operand length and operand bytes.
struct ActionRecord {
  uint8_t code = 0;
  uint16_t length = 0;  // operand bytes as stated; 0 below 0x80
  Bytes operands;       // empty below 0x80; fewer than length only in a list that its tag cuts short
  bool operator==(const ActionRecord&) const = default;
};

// The actions of one list as they are stored: the bytes before the zero byte that ends the list (for a
// list its tag cuts short, the bytes to the tag's end), walked one action at a time. A loaded list is a
// view of the movie's body; no action is held apart.
class ActionSequence {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ActionRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const ActionRecord*;
    using reference = const ActionRecord&;

    Iterator() = default;
    Iterator(const Bytes& bytes, uint32_t count) : bytes_(&bytes), left_(count) { Decode(); }
    const ActionRecord& operator*() const { return current_; }
    const ActionRecord* operator->() const { return &current_; }
    Iterator& operator++() {
      --left_;
      Decode();
      return *this;
    }
    bool operator==(const Iterator& o) const { return left_ == o.left_; }

   private:
    void Decode();
    const Bytes* bytes_ = nullptr;
    size_t position_ = 0;
    uint32_t left_ = 0;
    ActionRecord current_;
  };

  ActionSequence() = default;
  // whole: the bytes are every action complete, as a list ended by its zero byte holds them.
  ActionSequence(Bytes bytes, uint32_t count, bool whole)
      : bytes_(std::move(bytes)), count_(count), whole_(whole) {}
  // Encodes actions made in code; a record's operands are padded with zeros to its stated length.
  explicit ActionSequence(const std::vector<ActionRecord>& records);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Iterator begin() const { return Iterator(bytes_, count_); }
  Iterator end() const { return Iterator(); }
  // The action at index i, walked to from the start; at() throws std::out_of_range past the end.
  ActionRecord operator[](size_t i) const;
  ActionRecord at(size_t i) const;
  const Bytes& bytes() const { return bytes_; }
  // True when bytes() is exactly the actions' encoding (every action complete, nothing after them).
  bool IsWhole() const { return whole_; }
  bool operator==(const ActionSequence& o) const;

 private:
  Bytes bytes_;
  uint32_t count_ = 0;
  bool whole_ = true;
};

// One script: its actions without the terminating zero byte.
struct ActionList {
  ActionSequence actions;
  uint32_t byteLength = 0;  // bytes the list took when read, its zero byte included (an empty list: 1)
  // byteLength is not compared: it describes where the list came from, not what it holds.
  bool operator==(const ActionList& o) const { return actions == o.actions; }
};

// DOACTION (12) and DOINITACTION (59).
struct DoActionTag : Tag {
  using Tag::Tag;
  ActionList actions;
  uint16_t spriteId = 0;  // DOINITACTION only
  bool operator==(const DoActionTag&) const = default;
};

// The events of a clip action, in file order. Fields from reserved5 on exist only in movies of version 6
// or later.
struct ClipEventFlags {
  uint8_t keyUp : 1 = 0, keyDown : 1 = 0, mouseUp : 1 = 0, mouseDown : 1 = 0, mouseMove : 1 = 0, unload : 1 = 0,
      enterFrame : 1 = 0, load : 1 = 0;
  uint8_t dragOver : 1 = 0, rollOut : 1 = 0, rollOver : 1 = 0, releaseOutside : 1 = 0, release : 1 = 0,
      press : 1 = 0, initialize : 1 = 0, data : 1 = 0;
  uint8_t reserved5 : 5 = 0;
  uint8_t construct : 1 = 0, keyPress : 1 = 0, dragOut : 1 = 0;
  uint8_t reserved8 = 0;
  bool operator==(const ClipEventFlags&) const = default;
  bool IsEnd() const { return *this == ClipEventFlags{}; }
};

struct ClipActionRecord {
  ClipEventFlags eventFlags;
  uint32_t actionRecordSize = 0;  // as read; recomputed when written
  uint8_t keyCode = 0;            // only with keyPress
  ActionList actions;
  bool operator==(const ClipActionRecord& o) const {
    return eventFlags == o.eventFlags && keyCode == o.keyCode && actions == o.actions;
  }
};

struct ClipActions {
  uint16_t reserved = 0;
  ClipEventFlags allEventFlags;
  CompactVector<ClipActionRecord> records;
  bool operator==(const ClipActions&) const = default;
};

// Documented capacities: past them a list stops and its tag is marked malformed.
constexpr size_t kMaxActionsPerList = 100000;
constexpr size_t kMaxClipActionRecords = 100000;

// Every action list of a tag list in file order, sprites' lists in their place: DOACTION and DOINITACTION
// bodies, button actions and conditions, clip events.
void ForEachActionList(const TagList& tags, const std::function<void(const ActionList&)>& visit);

// Reads actions up to and including the zero byte (or the end of the tag) and hands the list to the
// context's action-list sink.
void ReadActionList(ReadContext& ctx, ActionList& list);
void WriteActionList(const ActionList& list, BitBuffer& out);
// One action as a list holds it: the code, and from 0x80 on the stated length and that many operand bytes.
void WriteActionRecord(const ActionRecord& record, BitBuffer& out);

void ReadRecord(ReadContext& ctx, DoActionTag& tag);
void WriteRecord(const DoActionTag& tag, BitBuffer& out, WriteContext& ctx);

void ReadClipEventFlags(BitBuffer& in, uint8_t version, ClipEventFlags& flags);
void WriteClipEventFlags(const ClipEventFlags& flags, uint8_t version, BitBuffer& out);
void ReadClipActions(ReadContext& ctx, ClipActions& clip);
void WriteClipActions(const ClipActions& clip, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
