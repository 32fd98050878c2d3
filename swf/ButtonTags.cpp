#include "swf/ButtonTags.h"

#include "swf/SwfDocument.h"
#include "swf/TagIo.h"

namespace korvan {
namespace {

void ReadButtonRecord(BitBuffer& in, ButtonRecord& record, bool withCxform) {
  record.reserved = static_cast<uint8_t>(in.ReadBits(4));
  record.stateHitTest = static_cast<uint8_t>(in.ReadBits(1));
  record.stateDown = static_cast<uint8_t>(in.ReadBits(1));
  record.stateOver = static_cast<uint8_t>(in.ReadBits(1));
  record.stateUp = static_cast<uint8_t>(in.ReadBits(1));
  record.characterId = in.ReadU16();
  record.depth = in.ReadU16();
  ReadMatrix(in, record.matrix);
  if (withCxform) ReadCxform(in, record.cxform, true);
  in.AlignToByte();
}

void WriteButtonRecord(BitBuffer& out, ButtonRecord& record, bool withCxform) {
  out.WriteBits(record.reserved, 4);
  for (uint8_t flag : {record.stateHitTest, record.stateDown, record.stateOver, record.stateUp}) {
    out.WriteBits(flag ? 1 : 0, 1);
  }
  out.WriteU16(record.characterId);
  out.WriteU16(record.depth);
  WriteMatrix(out, record.matrix);
  if (withCxform) WriteCxform(out, record.cxform, true);
  out.AlignToByte();
}

// Button records up to their zero end byte, which is consumed.
void ReadButtonRecords(BitBuffer& in, std::vector<ButtonRecord>& records, bool withCxform) {
  ReadZeroEndedList(in, records, kMaxButtonRecords,
                    [&](ButtonRecord& record) { ReadButtonRecord(in, record, withCxform); });
}

void WriteButtonRecords(BitBuffer& out, std::vector<ButtonRecord>& records, bool withCxform) {
  for (ButtonRecord& record : records) WriteButtonRecord(out, record, withCxform);
  out.WriteU8(0);
}

}  // namespace

size_t ReadDefineButton(SwfDocument& doc, DefineButtonTag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  tag.characterId = in.ReadU16();
  ReadButtonRecords(in, tag.buttonRecords, false);
  if (!in.overrun()) ReadActionList(doc, tag.actions);
  return in.AlignToByte() - before;
}

uint32_t WriteDefineButton(SwfDocument& doc, DefineButtonTag& tag, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(0);
  out.WriteU16(tag.characterId);
  WriteButtonRecords(out, tag.buttonRecords, false);
  WriteActionList(doc, tag.actions);
  return FinishTag(tag, kDEFINEBUTTON, out, file);
}

size_t ReadDefineButton2(SwfDocument& doc, DefineButton2Tag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  tag.characterId = in.ReadU16();
  tag.reservedFlags = static_cast<uint8_t>(in.ReadBits(7));
  tag.trackAsMenu = static_cast<uint8_t>(in.ReadBits(1));
  tag.actionOffset = in.ReadU16();
  ReadButtonRecords(in, tag.buttonRecords, true);
  if (tag.actionOffset != 0) {
    // Records follow one another until the one whose size field is 0; each ends where its action list
    // ends, whatever its size field says.
    for (;;) {
      if (in.overrun()) break;
      if (tag.conditions.size() >= kMaxButtonConditions) {
        in.MarkOverrun();
        break;
      }
      ButtonCondAction& condition = tag.conditions.emplace_back();
      in.AlignToByte();
      condition.condActionSize = in.ReadU16();
      for (uint8_t* flag : {&condition.idleToOverDown, &condition.outDownToIdle, &condition.outDownToOverDown,
                            &condition.overDownToOutDown, &condition.overDownToOverUp,
                            &condition.overUpToOverDown, &condition.overUpToIdle, &condition.idleToOverUp}) {
        *flag = static_cast<uint8_t>(in.ReadBits(1));
      }
      condition.keyCode = static_cast<uint8_t>(in.ReadBits(7));
      condition.overDownToIdle = static_cast<uint8_t>(in.ReadBits(1));
      ReadActionList(doc, condition.actions);
      in.AlignToByte();
      if (condition.condActionSize == 0) break;
    }
  }
  return in.AlignToByte() - before;
}

uint32_t WriteDefineButton2(SwfDocument& doc, DefineButton2Tag& tag, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(0);
  out.WriteU16(tag.characterId);
  out.WriteBits(tag.reservedFlags, 7);
  out.WriteBits(tag.trackAsMenu ? 1 : 0, 1);
  const size_t offsetAt = out.BytePos();
  out.WriteU16(0);
  WriteButtonRecords(out, tag.buttonRecords, true);
  tag.actionOffset = tag.conditions.empty() ? 0 : static_cast<uint16_t>(out.BytePos() - offsetAt);
  out.PatchU16(offsetAt, tag.actionOffset);
  for (size_t i = 0; i < tag.conditions.size(); ++i) {
    ButtonCondAction& condition = tag.conditions[i];
    const size_t sizeAt = out.BytePos();
    out.WriteU16(0);
    for (uint8_t flag : {condition.idleToOverDown, condition.outDownToIdle, condition.outDownToOverDown,
                         condition.overDownToOutDown, condition.overDownToOverUp, condition.overUpToOverDown,
                         condition.overUpToIdle, condition.idleToOverUp}) {
      out.WriteBits(flag ? 1 : 0, 1);
    }
    out.WriteBits(condition.keyCode, 7);
    out.WriteBits(condition.overDownToIdle ? 1 : 0, 1);
    WriteActionList(doc, condition.actions);
    out.AlignToByte();
    const bool last = i + 1 == tag.conditions.size();
    condition.condActionSize = last ? 0 : static_cast<uint16_t>(out.BytePos() - sizeAt);
    out.PatchU16(sizeAt, condition.condActionSize);
  }
  return FinishTag(tag, kDEFINEBUTTON2, out, file);
}

size_t ReadDefineButtonSound(SwfDocument& doc, DefineButtonSoundTag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  tag.buttonId = in.ReadU16();
  for (ButtonSound& sound : tag.sounds) {
    sound.soundId = in.ReadU16();
    if (sound.soundId != 0) ReadSoundInfo(doc, sound.soundInfo);
  }
  Tag* button = doc.dictionary[tag.buttonId];
  if (auto* b1 = dynamic_cast<DefineButtonTag*>(button)) b1->soundTag = &tag;
  if (auto* b2 = dynamic_cast<DefineButton2Tag*>(button)) b2->soundTag = &tag;
  return in.AlignToByte() - before;
}

uint32_t WriteDefineButtonSound(SwfDocument& doc, DefineButtonSoundTag& tag, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(0);
  out.WriteU16(tag.buttonId);
  for (ButtonSound& sound : tag.sounds) {
    out.WriteU16(sound.soundId);
    if (sound.soundId != 0) WriteSoundInfo(doc, sound.soundInfo);
  }
  return FinishTag(tag, kDEFINEBUTTONSOUND, out, file);
}

size_t ReadDefineButtonCxform(SwfDocument& doc, DefineButtonCxformTag& tag) {
  const size_t before = doc.input.BytePos();
  tag.buttonId = doc.input.ReadU16();
  ReadCxform(doc.input, tag.cxform, false);
  return doc.input.BytePos() - before;
}

uint32_t WriteDefineButtonCxform(SwfDocument& doc, DefineButtonCxformTag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  doc.output.WriteU16(tag.buttonId);
  WriteCxform(doc.output, tag.cxform, false);
  return FinishTag(tag, kDEFINEBUTTONCXFORM, doc.output, file);
}

}  // namespace korvan
