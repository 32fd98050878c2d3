/*
 * Reads, writes and walks the action lists of tags, together with the clip event flags and records
 * that carry such lists. Reading only counts the actions and keeps their bytes as one block; an
 * ActionSequence decodes them later, one at a time, through its iterator, and writing encodes each
 * decoded record again. ReadActionList and the iterator must therefore agree on how an action is
 * laid out and on what counts as one. A list that its tag cuts short is kept as far as it goes, so
 * its last action may be incomplete.
 */
#include "swf/ActionRecords.h"

#include <algorithm>
#include <stdexcept>

#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"

namespace korvan {

// Both the constructor and operator++ call this, so current_ is loaded before anyone dereferences
// the iterator. left_ still counts the current action; when it reaches 0 the iterator equals
// end(), because left_ is all that the comparison looks at.
void ActionSequence::Iterator::Decode() {
  if (left_ == 0 || bytes_ == nullptr) {
    left_ = 0;
    return;
  }
  // An action cut short by the end of its tag reads as it was read: a length field that is not whole reads
  // 0, and the operands are what there is of them.
  const size_t end = bytes_->size();
  const uint8_t* data = bytes_->data();
  current_ = ActionRecord{};
  // If the count promises more actions than there are bytes, the rest come out as default records
  // and left_ still brings the walk to its end.
  if (position_ >= end) return;
  current_.code = data[position_++];
  if (!HasOperandLength(current_.code)) return;
  if (end - position_ < 2) {
    position_ = end;
    return;
  }
  // The length is little-endian: the bytes 34 12 give 0x1234.
  current_.length = static_cast<uint16_t>(data[position_] | (data[position_ + 1] << 8));
  position_ += 2;
  // With a stated length of 10 and 4 bytes left, operands gets 4 bytes while length stays 10,
  // which tells WriteActionRecord how much to pad.
  const size_t kept = std::min<size_t>(current_.length, end - position_);
  current_.operands = Bytes::View({data + position_, kept});
  position_ += kept;
}

void WriteActionRecord(const ActionRecord& record, BitBuffer& out) {
  out.WriteU8(record.code);
  if (!HasOperandLength(record.code)) return;
  // The stated length goes back as read; the operands are written whole, padded with zeros when a damaged
  // tag delivered fewer.
  out.WriteU16(record.length);
  // The smaller of the two sizes also drops operands beyond the stated length, which a reader
  // would take for the next action. A length of 10 with 4 operand bytes writes those 4 and then 6
  // zeros.
  const size_t kept = std::min<size_t>(record.length, record.operands.size());
  out.WriteBytes(record.operands.data(), kept);
  for (size_t i = kept; i < record.length; ++i) out.WriteU8(0);
}

// whole_ keeps its default of true, since WriteActionRecord pads each record to its stated length
// and no zero byte is added at the end.
ActionSequence::ActionSequence(const std::vector<ActionRecord>& records) {
  BitBuffer out;
  out.Init(0);
  for (const ActionRecord& record : records) WriteActionRecord(record, out);
  std::vector<uint8_t> bytes;
  out.FlushTo(bytes);
  bytes_ = Bytes(bytes);
  count_ = static_cast<uint32_t>(records.size());
}

// An index past the end gives a default record instead of an error. Each call walks from the
// start, so a loop over the list should use the iterators.
ActionRecord ActionSequence::operator[](size_t i) const {
  Iterator it = begin();
  for (size_t k = 0; k < i && it != end(); ++k) ++it;
  return it == end() ? ActionRecord{} : *it;
}

ActionRecord ActionSequence::at(size_t i) const {
  if (i >= count_) throw std::out_of_range("no action at this index");
  return (*this)[i];
}

bool ActionSequence::operator==(const ActionSequence& o) const {
  // Equal counts let the loop below test only one iterator, as both run out together. They also
  // make equal bytes enough, because decoding depends on nothing but bytes and count.
  if (count_ != o.count_) return false;
  if (bytes_ == o.bytes_) return true;
  // Lists cut short can hold the same actions in different bytes: compare action by action.
  for (Iterator a = begin(), b = o.begin(); a != end(); ++a, ++b) {
    if (!(*a == *b)) return false;
  }
  return true;
}

// Buttons with conditions and placed objects with clip events call visit once for each of their
// lists, so possibly not at all. Sprites recurse, which puts their lists between those of the tags
// around them.
void ForEachActionList(const TagList& tags, const std::function<void(const ActionList&)>& visit) {
  for (const TagPtr& tag : tags) {
    if (const auto* action = dynamic_cast<const DoActionTag*>(tag.get())) {
      visit(action->actions);
    } else if (const auto* button = dynamic_cast<const DefineButtonTag*>(tag.get())) {
      visit(button->actions);
    } else if (const auto* button2 = dynamic_cast<const DefineButton2Tag*>(tag.get())) {
      for (const ButtonCondAction& condition : button2->conditions) visit(condition.actions);
    } else if (const auto* place = dynamic_cast<const PlaceObject2Tag*>(tag.get())) {
      for (const ClipActionRecord& record : place->clipActions.records) visit(record.actions);
    } else if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag.get())) {
      ForEachActionList(sprite->spriteTags, visit);
    }
  }
}

// For the bytes 96 02 00 AA BB 07 00 the count is 2, the first six bytes are kept and byteLength
// is 7.
void ReadActionList(ReadContext& ctx, ActionList& list) {
  // The list is checked action by action where it lies, and kept as those bytes.
  BitBuffer& in = ctx.in;
  const size_t start = in.AlignToByte();
  size_t end = start;
  uint32_t count = 0;
  bool whole = false;
  for (;;) {
    in.AlignToByte();
    // Running out of bytes before the zero byte, or reaching the cap, marks the tag and keeps the
    // actions read so far; whole stays false.
    if (in.Remaining() == 0 || count >= kMaxActionsPerList) {
      in.MarkOverrun();
      end = in.BytePos();
      break;
    }
    // The zero byte is only peeked at, so that end can be taken in front of it: the kept bytes
    // leave it out, while byteLength counts it.
    if (in.PeekBits(8) == 0) {
      end = in.BytePos();
      in.ReadU8();
      whole = true;
      break;
    }
    if (HasOperandLength(in.ReadU8())) {
      const uint16_t length = in.ReadU16();
      in.ReadByteView(length);  // never more than the tag still holds
    }
    // Counted before the overrun test, so an action cut short still belongs to the list and the
    // iterator will deliver what there is of it.
    ++count;
    if (in.overrun()) {
      end = in.BytePos();
      break;
    }
  }
  list.actions = ActionSequence(Bytes::View({in.data() + start, end - start}), count, whole);
  list.byteLength = static_cast<uint32_t>(in.BytePos() - start);
  ctx.HandActionList(list);
}

// Encoding record by record turns a list that was cut short into a complete one: missing operands
// become zeros and the closing zero byte is added.
void WriteActionList(const ActionList& list, BitBuffer& out) {
  out.AlignToByte();
  for (const ActionRecord& record : list.actions) WriteActionRecord(record, out);
  out.WriteU8(0);
}

// tag.code must be set before the call, as it decides whether a sprite id comes before the
// actions.
void ReadRecord(ReadContext& ctx, DoActionTag& tag) {
  if (tag.code == kDOINITACTION) tag.spriteId = ctx.in.ReadU16();
  ReadActionList(ctx, tag.actions);
  ctx.in.AlignToByte();
}

void WriteRecord(const DoActionTag& tag, BitBuffer& out, WriteContext&) {
  if (tag.code == kDOINITACTION) out.WriteU16(tag.spriteId);
  WriteActionList(tag.actions, out);
}

void ReadClipEventFlags(BitBuffer& in, uint8_t version, ClipEventFlags& f) {
  // Clearing first leaves the later fields at zero up to version 5, where they are not read; IsEnd
  // compares them too.
  f = ClipEventFlags{};
  // One field at a time, so that a body cut short keeps the flags it holds.
  auto bit = [&in] { return in.ReadBits(1) != 0; };
  f.keyUp = bit();
  f.keyDown = bit();
  f.mouseUp = bit();
  f.mouseDown = bit();
  f.mouseMove = bit();
  f.unload = bit();
  f.enterFrame = bit();
  f.load = bit();
  f.dragOver = bit();
  f.rollOut = bit();
  f.rollOver = bit();
  f.releaseOutside = bit();
  f.release = bit();
  f.press = bit();
  f.initialize = bit();
  f.data = bit();
  if (version > 5) {
    f.reserved5 = static_cast<uint8_t>(in.ReadBits(5) & 31u);
    f.construct = bit();
    f.keyPress = bit();
    f.dragOut = bit();
    f.reserved8 = static_cast<uint8_t>(in.ReadBits(8));
  }
  in.AlignToByte();
}

void WriteClipEventFlags(const ClipEventFlags& f, uint8_t version, BitBuffer& out) {
  // The first flag read takes the highest bit, so the order here must match ReadClipEventFlags:
  // keyDown and data alone give 0x4001.
  const unsigned first = unsigned{f.keyUp} << 15 | unsigned{f.keyDown} << 14 | unsigned{f.mouseUp} << 13 |
                         unsigned{f.mouseDown} << 12 | unsigned{f.mouseMove} << 11 | unsigned{f.unload} << 10 |
                         unsigned{f.enterFrame} << 9 | unsigned{f.load} << 8 | unsigned{f.dragOver} << 7 |
                         unsigned{f.rollOut} << 6 | unsigned{f.rollOver} << 5 | unsigned{f.releaseOutside} << 4 |
                         unsigned{f.release} << 3 | unsigned{f.press} << 2 | unsigned{f.initialize} << 1 |
                         unsigned{f.data};
  out.WriteBits(first, 16);
  if (version > 5) {
    out.WriteBits(f.reserved5, 5);
    out.WriteBits(f.construct, 1);
    out.WriteBits(f.keyPress, 1);
    out.WriteBits(f.dragOut, 1);
    out.WriteBits(f.reserved8, 8);
  }
  out.AlignToByte();
}

void ReadClipActions(ReadContext& ctx, ClipActions& clip) {
  BitBuffer& in = ctx.in;
  clip = ClipActions{};
  clip.reserved = in.ReadU16();
  ReadClipEventFlags(in, ctx.version, clip.allEventFlags);
  for (;;) {
    ClipEventFlags flags;
    ReadClipEventFlags(in, ctx.version, flags);
    // Tested before a record is added, so neither the closing empty flags nor flags cut short
    // leave a record behind.
    if (flags.IsEnd() || in.overrun()) break;
    if (clip.records.size() >= kMaxClipActionRecords) {
      in.MarkOverrun();
      break;
    }
    ClipActionRecord& record = clip.records.emplace_back();
    record.eventFlags = flags;
    // The size is kept but not used to find the next record; that starts where ReadActionList
    // stops.
    record.actionRecordSize = in.ReadU32();
    if (flags.keyPress) record.keyCode = in.ReadU8();
    ReadActionList(ctx, record.actions);
  }
  in.AlignToByte();
}

void WriteClipActions(const ClipActions& clip, BitBuffer& out, WriteContext& ctx) {
  out.WriteU16(clip.reserved);
  WriteClipEventFlags(clip.allEventFlags, ctx.version, out);
  for (const ClipActionRecord& record : clip.records) {
    WriteClipEventFlags(record.eventFlags, ctx.version, out);
    const size_t sizeAt = out.BytePos();
    // Holds the place of the size, which is known only once the actions are written. It counts
    // what follows its own 4 bytes: a key code and an empty list give 2.
    out.WriteU32(0);
    if (record.eventFlags.keyPress) out.WriteU8(record.keyCode);
    WriteActionList(record.actions, out);
    out.PatchU32(sizeAt, static_cast<uint32_t>(out.BytePos() - sizeAt - 4));
  }
  // The end marker is a set of empty flags, so it must be as wide as ReadClipEventFlags reads
  // them: 4 bytes after version 5, otherwise 2.
  if (ctx.version > 5) {
    out.WriteU32(0);
  } else {
    out.WriteU16(0);
  }
  out.AlignToByte();
}

}  // namespace korvan
