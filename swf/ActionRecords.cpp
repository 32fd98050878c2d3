#include "swf/ActionRecords.h"

#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/TagIo.h"

namespace korvan {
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

size_t ReadActionRecord(SwfDocument& doc, ActionRecord& record) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  record = ActionRecord{};
  record.code = in.ReadU8();
  if (HasOperandLength(record.code)) {
    record.length = in.ReadU16();
    record.operands = in.ReadByteVector(record.length);  // never more than the tag still holds
  }
  return in.AlignToByte() - before;
}

size_t WriteActionRecord(SwfDocument& doc, const ActionRecord& record) {
  BitBuffer& out = doc.output;
  const size_t before = out.BytePos();
  out.WriteU8(record.code);
  if (HasOperandLength(record.code)) {
    // The stored length goes back as read; the operands are written whole, padded with zeros when a
    // damaged tag delivered fewer.
    out.WriteU16(record.length);
    const size_t kept = std::min<size_t>(record.length, record.operands.size());
    out.WriteBytes(record.operands.data(), kept);
    for (size_t i = kept; i < record.length; ++i) out.WriteU8(0);
  }
  return out.AlignToByte() - before;
}

uint32_t ReadActionList(SwfDocument& doc, ActionList& list) {
  BitBuffer& in = doc.input;
  const size_t before = in.AlignToByte();
  ReadZeroEndedList(in, list.actions, kMaxActionsPerList,
                    [&](ActionRecord& record) { ReadActionRecord(doc, record); });
  list.byteLength = static_cast<uint32_t>(in.BytePos() - before);
  doc.HandActionList(list);
  return list.byteLength;
}

size_t WriteActionList(SwfDocument& doc, const ActionList& list) {
  BitBuffer& out = doc.output;
  const size_t before = out.AlignToByte();
  for (const ActionRecord& record : list.actions) WriteActionRecord(doc, record);
  out.WriteU8(0);
  return out.BytePos() - before;
}

size_t ReadDoAction(SwfDocument& doc, DoActionTag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  if (tag.code == kDOINITACTION) tag.spriteId = in.ReadU16();
  ReadActionList(doc, tag.actions);
  return in.AlignToByte() - before;
}

uint32_t WriteDoAction(SwfDocument& doc, DoActionTag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  if (tag.code == kDOINITACTION) doc.output.WriteU16(tag.spriteId);
  WriteActionList(doc, tag.actions);
  return FinishTag(tag, tag.code, doc.output, file);
}

size_t ReadClipEventFlags(SwfDocument& doc, ClipEventFlags& f) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  f = ClipEventFlags{};
  for (uint8_t* field : {&f.keyUp, &f.keyDown, &f.mouseUp, &f.mouseDown, &f.mouseMove, &f.unload, &f.enterFrame,
                         &f.load, &f.dragOver, &f.rollOut, &f.rollOver, &f.releaseOutside, &f.release, &f.press,
                         &f.initialize, &f.data}) {
    *field = static_cast<uint8_t>(in.ReadBits(1));
  }
  if (doc.version > 5) {
    f.reserved5 = static_cast<uint8_t>(in.ReadBits(5));
    f.construct = static_cast<uint8_t>(in.ReadBits(1));
    f.keyPress = static_cast<uint8_t>(in.ReadBits(1));
    f.dragOut = static_cast<uint8_t>(in.ReadBits(1));
    f.reserved8 = static_cast<uint8_t>(in.ReadBits(8));
  }
  return in.AlignToByte() - before;
}

size_t WriteClipEventFlags(SwfDocument& doc, const ClipEventFlags& f) {
  BitBuffer& out = doc.output;
  const size_t before = out.BytePos();
  for (uint8_t field : {f.keyUp, f.keyDown, f.mouseUp, f.mouseDown, f.mouseMove, f.unload, f.enterFrame, f.load,
                        f.dragOver, f.rollOut, f.rollOver, f.releaseOutside, f.release, f.press, f.initialize,
                        f.data}) {
    out.WriteBits(field ? 1 : 0, 1);
  }
  if (doc.version > 5) {
    out.WriteBits(f.reserved5, 5);
    out.WriteBits(f.construct ? 1 : 0, 1);
    out.WriteBits(f.keyPress ? 1 : 0, 1);
    out.WriteBits(f.dragOut ? 1 : 0, 1);
    out.WriteBits(f.reserved8, 8);
  }
  return out.AlignToByte() - before;
}

size_t ReadClipActions(SwfDocument& doc, ClipActions& clip) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  clip = ClipActions{};
  clip.reserved = in.ReadU16();
  ReadClipEventFlags(doc, clip.allEventFlags);
  for (;;) {
    ClipEventFlags flags;
    ReadClipEventFlags(doc, flags);
    if (flags.IsEnd() || in.overrun()) break;
    if (clip.records.size() >= kMaxClipActionRecords) {
      in.MarkOverrun();
      break;
    }
    ClipActionRecord& record = clip.records.emplace_back();
    record.eventFlags = flags;
    record.actionRecordSize = in.ReadU32();
    if (flags.keyPress) record.keyCode = in.ReadU8();
    ReadActionList(doc, record.actions);
  }
  return in.AlignToByte() - before;
}

size_t WriteClipActions(SwfDocument& doc, ClipActions& clip) {
  BitBuffer& out = doc.output;
  const size_t before = out.BytePos();
  out.WriteU16(clip.reserved);
  WriteClipEventFlags(doc, clip.allEventFlags);
  for (ClipActionRecord& record : clip.records) {
    WriteClipEventFlags(doc, record.eventFlags);
    const size_t sizeAt = out.BytePos();
    out.WriteU32(0);
    if (record.eventFlags.keyPress) out.WriteU8(record.keyCode);
    WriteActionList(doc, record.actions);
    record.actionRecordSize = static_cast<uint32_t>(out.BytePos() - sizeAt - 4);
    out.PatchU32(sizeAt, record.actionRecordSize);
  }
  if (doc.version > 5) {
    out.WriteU32(0);
  } else {
    out.WriteU16(0);
  }
  return out.AlignToByte() - before;
}

}  // namespace korvan
