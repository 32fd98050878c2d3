/*
 * Reads and writes the bodies of four button tags, each through a ReadRecord and WriteRecord pair
 * that must keep the same field order. Both button definitions share the button record helpers,
 * where withCxform selects the longer DEFINEBUTTON2 form. Sizes and offsets are kept as read,
 * while the writers work them out again from where the bytes land and patch them in. Running out
 * of data or past a capacity is noted in the bit buffer, not returned.
 */
#include "swf/ButtonTags.h"

namespace korvan {
namespace {

// Without withCxform the record ends after its matrix, and the colour transform, filters and blend
// mode keep their defaults even if the reserved bits announce them.
void ReadButtonRecord(BitBuffer& in, ButtonRecord& record, bool withCxform) {
  record.reserved = static_cast<uint8_t>(in.ReadBits(4));
  record.stateHitTest = static_cast<uint8_t>(in.ReadBits(1));
  record.stateDown = static_cast<uint8_t>(in.ReadBits(1));
  record.stateOver = static_cast<uint8_t>(in.ReadBits(1));
  record.stateUp = static_cast<uint8_t>(in.ReadBits(1));
  record.characterId = in.ReadU16();
  record.depth = in.ReadU16();
  ReadMatrix(in, record.matrix);
  if (withCxform) {
    ReadCxform(in, record.cxform, true);
    // The colour transform is bit-packed and may stop inside a byte, while the filter list and
    // blend mode start on a byte boundary.
    in.AlignToByte();
    if (record.reserved & kButtonHasFilterList) ReadFilterList(in, record.filters);
    if (record.reserved & kButtonHasBlendMode) record.blendMode = in.ReadU8();
  }
  in.AlignToByte();
}

void WriteButtonRecord(const ButtonRecord& record, bool withCxform, BitBuffer& out) {
  out.WriteBits(record.reserved, 4);
  for (uint8_t flag : {record.stateHitTest, record.stateDown, record.stateOver, record.stateUp}) {
    // Any nonzero state is written as a single 1 bit; a value of 2 would otherwise lose its
    // meaning when cut to one bit.
    out.WriteBits(flag ? 1 : 0, 1);
  }
  out.WriteU16(record.characterId);
  out.WriteU16(record.depth);
  WriteMatrix(out, record.matrix);
  if (withCxform) {
    WriteCxform(out, record.cxform, true);
    out.AlignToByte();
    // The reserved bit decides, not whether filters holds anything: code that adds filters must
    // also set kButtonHasFilterList, or they are not saved.
    if (record.reserved & kButtonHasFilterList) WriteFilterList(record.filters, out);
    if (record.reserved & kButtonHasBlendMode) out.WriteU8(record.blendMode);
  }
  out.AlignToByte();
}

// Button records up to their zero end byte, which is consumed.
void ReadButtonRecords(BitBuffer& in, std::vector<ButtonRecord>& records, bool withCxform) {
  ReadZeroEndedList(in, records, kMaxButtonRecords,
                    [&](ButtonRecord& record) { ReadButtonRecord(in, record, withCxform); });
}

void WriteButtonRecords(const std::vector<ButtonRecord>& records, bool withCxform, BitBuffer& out) {
  for (const ButtonRecord& record : records) WriteButtonRecord(record, withCxform, out);
  // Written even for an empty list, because the reader finds the end of the records by this byte
  // alone.
  out.WriteU8(0);
}

}  // namespace

void ReadRecord(ReadContext& ctx, DefineButtonTag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  ReadButtonRecords(in, tag.buttonRecords, false);
  // After an overrun the position no longer marks the start of the actions, so the list is left
  // empty.
  if (!in.overrun()) ReadActionList(ctx, tag.actions);
  in.AlignToByte();
}

void WriteRecord(const DefineButtonTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  WriteButtonRecords(tag.buttonRecords, false, out);
  WriteActionList(tag.actions, out);
}

void ReadRecord(ReadContext& ctx, DefineButton2Tag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  tag.reservedFlags = static_cast<uint8_t>(in.ReadBits(7));
  tag.trackAsMenu = static_cast<uint8_t>(in.ReadBits(1));
  tag.actionOffset = in.ReadU16();
  ReadButtonRecords(in, tag.buttonRecords, true);
  // The offset only tells whether conditions exist. They are read from the current position, right
  // after the end byte of the button records, without seeking.
  if (tag.actionOffset != 0) {
    // Records follow one another until the one whose size field is 0; each ends where its action list
    // ends, whatever its size field says.
    for (;;) {
      if (in.overrun()) break;
      // Tested before emplace_back, so the list never grows past the capacity; marking the overrun
      // also tells the caller that reading stopped early.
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
      ReadActionList(ctx, condition.actions);
      in.AlignToByte();
      // Tested only after the whole record is read, since the record with size 0 is the last one
      // and still carries a condition and actions.
      if (condition.condActionSize == 0) break;
    }
  }
  in.AlignToByte();
}

void WriteRecord(const DefineButton2Tag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteBits(tag.reservedFlags, 7);
  out.WriteBits(tag.trackAsMenu ? 1 : 0, 1);
  // The distance to the conditions is unknown until the button records are written, so a
  // placeholder holds its place.
  const size_t offsetAt = out.BytePos();
  out.WriteU16(0);
  WriteButtonRecords(tag.buttonRecords, true, out);
  // Counted from the offset field itself. With no button records the field is at byte 3 of the
  // body, the end byte at 5 and the first condition at 6, giving 3. Zero makes the reader skip the
  // conditions.
  out.PatchU16(offsetAt, tag.conditions.empty() ? 0 : static_cast<uint16_t>(out.BytePos() - offsetAt));
  for (size_t i = 0; i < tag.conditions.size(); ++i) {
    const ButtonCondAction& condition = tag.conditions[i];
    const size_t sizeAt = out.BytePos();
    out.WriteU16(0);
    for (uint8_t flag : {condition.idleToOverDown, condition.outDownToIdle, condition.outDownToOverDown,
                         condition.overDownToOutDown, condition.overDownToOverUp, condition.overUpToOverDown,
                         condition.overUpToIdle, condition.idleToOverUp}) {
      out.WriteBits(flag ? 1 : 0, 1);
    }
    out.WriteBits(condition.keyCode, 7);
    out.WriteBits(condition.overDownToIdle ? 1 : 0, 1);
    WriteActionList(condition.actions, out);
    out.AlignToByte();
    const bool last = i + 1 == tag.conditions.size();
    // The size runs from its own field to the next record: 2 bytes of size, 2 of flags and key,
    // and 10 of actions give 14. The last record gets 0, which ends the reader's loop.
    out.PatchU16(sizeAt, last ? 0 : static_cast<uint16_t>(out.BytePos() - sizeAt));
  }
}

void ReadRecord(ReadContext& ctx, DefineButtonSoundTag& tag) {
  BitBuffer& in = ctx.in;
  tag.buttonId = in.ReadU16();
  for (ButtonSound& sound : tag.sounds) {
    sound.soundId = in.ReadU16();
    // A zero id takes just its 2 bytes, so four silent transitions need 8 after the button id.
    // Reading sound info here would swallow the next id.
    if (sound.soundId != 0) ReadSoundInfo(in, sound.soundInfo);
  }
  in.AlignToByte();
}

void WriteRecord(const DefineButtonSoundTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.buttonId);
  for (const ButtonSound& sound : tag.sounds) {
    out.WriteU16(sound.soundId);
    if (sound.soundId != 0) WriteSoundInfo(sound.soundInfo, out);
  }
}

void ReadRecord(ReadContext& ctx, DefineButtonCxformTag& tag) {
  tag.buttonId = ctx.in.ReadU16();
  // False selects the form without alpha, unlike the button records above; the writer must pass
  // the same value.
  ReadCxform(ctx.in, tag.cxform, false);
}

void WriteRecord(const DefineButtonCxformTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.buttonId);
  WriteCxform(out, tag.cxform, false);
}

}  // namespace korvan
