#include "swf/ActionRecords.h"

#include <array>
#include <cstdio>

#include <stdexcept>

#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"

namespace korvan {
namespace {

const std::array<std::string, 256>& OpcodeNames() {
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> table;
    struct Named {
      uint8_t code;
      const char* name;
    };
    static constexpr Named kNamed[] = {
        {0x00, "end"}, {0x04, "nextFrame"}, {0x05, "prevFrame"}, {0x06, "play"}, {0x07, "stop"},
        {0x08, "toggleQuality"}, {0x09, "stopSounds"}, {0x0A, "add"}, {0x0B, "subtract"}, {0x0C, "multiply"},
        {0x0D, "divide"}, {0x0E, "equals"}, {0x0F, "less"}, {0x10, "and"}, {0x11, "or"}, {0x12, "not"},
        {0x13, "stringEquals"}, {0x14, "stringLength"}, {0x15, "stringExtract"}, {0x17, "pop"},
        {0x18, "toInteger"}, {0x1C, "getVariable"}, {0x1D, "setVariable"}, {0x20, "setTarget2"},
        {0x21, "stringAdd"}, {0x22, "getProperty"}, {0x23, "setProperty"}, {0x24, "cloneSprite"},
        {0x25, "removeSprite"}, {0x26, "trace"}, {0x27, "startDrag"}, {0x28, "stopDrag"},
        {0x29, "stringLess"}, {0x2A, "throw"}, {0x2B, "caseOp"}, {0x2C, "implementsOp"}, {0x30, "random"},
        {0x31, "mbStringLength"}, {0x32, "CHARToASCII"}, {0x33, "ASCIIToCHAR"}, {0x34, "getTimer"},
        {0x35, "mbStringExtract"}, {0x36, "MBCHARToASCII"}, {0x37, "MBASCIIToCHAR"}, {0x3A, "delete"},
        {0x3B, "delete2"}, {0x3C, "defineLocal"}, {0x3D, "callFunction"}, {0x3E, "return"},
        {0x3F, "modulo"}, {0x40, "newObject"}, {0x41, "defineLocal2"}, {0x42, "initArray"},
        {0x43, "initObject"}, {0x44, "typeOf"}, {0x45, "targetPath"}, {0x46, "enumerate"}, {0x47, "add2"},
        {0x48, "less2"}, {0x49, "equals2"}, {0x4A, "toNumber"}, {0x4B, "toString"},
        {0x4C, "pushDuplicate"}, {0x4D, "stackSwap"}, {0x4E, "getMember"}, {0x4F, "setMember"},
        {0x50, "increment"}, {0x51, "decrement"}, {0x52, "callMethod"}, {0x53, "newMethod"},
        {0x54, "instanceOf"}, {0x55, "enumerate2"}, {0x60, "bitAnd"}, {0x61, "bitOr"}, {0x62, "bitXor"},
        {0x63, "bitLShift"}, {0x64, "bitRShift"}, {0x65, "bitURShift"}, {0x66, "strictEquals"},
        {0x67, "greater"}, {0x68, "stringGreater"}, {0x69, "extends"}, {0x81, "gotoFrame"},
        {0x83, "getURL"}, {0x87, "storeRegister"}, {0x88, "constantPool"}, {0x8A, "waitForFrame"},
        {0x8B, "setTarget"}, {0x8C, "gotoLabel"}, {0x8D, "waitForFrame2"}, {0x8E, "defineFunction2"},
        {0x8F, "try"}, {0x94, "with"}, {0x96, "push"}, {0x99, "jump"}, {0x9A, "getURL2"},
        {0x9B, "defineFunction"}, {0x9D, "if"}, {0x9E, "call"}, {0x9F, "gotoFrame2"},
    };
    for (int code = 0; code < 256; ++code) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", code);
      table[static_cast<size_t>(code)] = hex;
    }
    for (const Named& n : kNamed) table[n.code] = n.name;
    return table;
  }();
  return names;
}

}  // namespace

const std::string& OpcodeName(uint8_t code) { return OpcodeNames()[code]; }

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
  if (position_ >= end) return;
  current_.code = data[position_++];
  if (current_.code < 0x80) return;
  if (end - position_ < 2) {
    position_ = end;
    return;
  }
  current_.length = static_cast<uint16_t>(data[position_] | (data[position_ + 1] << 8));
  position_ += 2;
  const size_t kept = std::min<size_t>(current_.length, end - position_);
  current_.operands = Bytes::View({data + position_, kept});
  position_ += kept;
}

ActionSequence::ActionSequence(const std::vector<ActionRecord>& records) {
  BitBuffer out;
  out.Init(0);
  for (const ActionRecord& record : records) {
    out.WriteU8(record.code);
    if (record.code < 0x80) continue;
    out.WriteU16(record.length);
    const size_t kept = std::min<size_t>(record.length, record.operands.size());
    out.WriteBytes(record.operands.data(), kept);
    for (size_t i = kept; i < record.length; ++i) out.WriteU8(0);
  }
  std::vector<uint8_t> bytes;
  out.FlushTo(bytes);
  bytes_ = Bytes(bytes);
  count_ = static_cast<uint32_t>(records.size());
}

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
  if (count_ != o.count_) return false;
  if (bytes_ == o.bytes_) return true;
  // Lists cut short can hold the same actions in different bytes: compare action by action.
  for (Iterator a = begin(), b = o.begin(); a != end(); ++a, ++b) {
    if (!(*a == *b)) return false;
  }
  return true;
}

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

void ReadActionList(ReadContext& ctx, ActionList& list) {
  // The list is checked action by action where it lies, and kept as those bytes.
  BitBuffer& in = ctx.in;
  const size_t start = in.AlignToByte();
  size_t end = start;
  uint32_t count = 0;
  for (;;) {
    in.AlignToByte();
    if (in.Remaining() == 0 || count >= kMaxActionsPerList) {
      in.MarkOverrun();
      end = in.BytePos();
      break;
    }
    if (in.PeekBits(8) == 0) {
      end = in.BytePos();
      in.ReadU8();
      break;
    }
    if (in.ReadU8() >= 0x80) {
      const uint16_t length = in.ReadU16();
      in.ReadByteView(length);  // never more than the tag still holds
    }
    ++count;
    if (in.overrun()) {
      end = in.BytePos();
      break;
    }
  }
  list.actions = ActionSequence(Bytes::View({in.data() + start, end - start}), count);
  list.byteLength = static_cast<uint32_t>(in.BytePos() - start);
  ctx.HandActionList(list);
}

void WriteActionList(const ActionList& list, BitBuffer& out) {
  out.AlignToByte();
  for (const ActionRecord& record : list.actions) {
    out.WriteU8(record.code);
    if (record.code < 0x80) continue;
    // The stored length goes back as read; the operands are written whole, padded with zeros when a
    // damaged tag delivered fewer.
    out.WriteU16(record.length);
    const size_t kept = std::min<size_t>(record.length, record.operands.size());
    out.WriteBytes(record.operands.data(), kept);
    for (size_t i = kept; i < record.length; ++i) out.WriteU8(0);
  }
  out.WriteU8(0);
}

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
  f = ClipEventFlags{};
  for (uint8_t* field : {&f.keyUp, &f.keyDown, &f.mouseUp, &f.mouseDown, &f.mouseMove, &f.unload, &f.enterFrame,
                         &f.load, &f.dragOver, &f.rollOut, &f.rollOver, &f.releaseOutside, &f.release, &f.press,
                         &f.initialize, &f.data}) {
    *field = static_cast<uint8_t>(in.ReadBits(1));
  }
  if (version > 5) {
    f.reserved5 = static_cast<uint8_t>(in.ReadBits(5));
    f.construct = static_cast<uint8_t>(in.ReadBits(1));
    f.keyPress = static_cast<uint8_t>(in.ReadBits(1));
    f.dragOut = static_cast<uint8_t>(in.ReadBits(1));
    f.reserved8 = static_cast<uint8_t>(in.ReadBits(8));
  }
  in.AlignToByte();
}

void WriteClipEventFlags(const ClipEventFlags& f, uint8_t version, BitBuffer& out) {
  for (uint8_t field : {f.keyUp, f.keyDown, f.mouseUp, f.mouseDown, f.mouseMove, f.unload, f.enterFrame, f.load,
                        f.dragOver, f.rollOut, f.rollOver, f.releaseOutside, f.release, f.press, f.initialize,
                        f.data}) {
    out.WriteBits(field ? 1 : 0, 1);
  }
  if (version > 5) {
    out.WriteBits(f.reserved5, 5);
    out.WriteBits(f.construct ? 1 : 0, 1);
    out.WriteBits(f.keyPress ? 1 : 0, 1);
    out.WriteBits(f.dragOut ? 1 : 0, 1);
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
    if (flags.IsEnd() || in.overrun()) break;
    if (clip.records.size() >= kMaxClipActionRecords) {
      in.MarkOverrun();
      break;
    }
    ClipActionRecord& record = clip.records.emplace_back();
    record.eventFlags = flags;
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
    out.WriteU32(0);
    if (record.eventFlags.keyPress) out.WriteU8(record.keyCode);
    WriteActionList(record.actions, out);
    out.PatchU32(sizeAt, static_cast<uint32_t>(out.BytePos() - sizeAt - 4));
  }
  if (ctx.version > 5) {
    out.WriteU32(0);
  } else {
    out.WriteU16(0);
  }
  out.AlignToByte();
}

}  // namespace korvan
