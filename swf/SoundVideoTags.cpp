/*
 * Reads and writes the bodies of the sound and video tags field by field, each writer putting out
 * the fields in the order its reader takes them. The sound info has its own reader and writer,
 * which both start-sound tags share after their id or class name. Bit fields add up to whole
 * bytes, so the 16-bit and 32-bit values after them start on a byte boundary. Payloads have no
 * stored length: they are the rest of the body and so come last.
 */
#include "swf/SoundVideoTags.h"

namespace korvan {

void ReadSoundInfo(BitBuffer& in, SoundInfo& info) {
  // Fields whose flag is clear are not assigned and envelope points are appended, so a reused info
  // must start out empty.
  info = SoundInfo{};
  info.reserved = static_cast<uint8_t>(in.ReadBits(2));
  info.syncStop = static_cast<uint8_t>(in.ReadBits(1));
  info.syncNoMultiple = static_cast<uint8_t>(in.ReadBits(1));
  info.hasEnvelope = static_cast<uint8_t>(in.ReadBits(1));
  info.hasLoops = static_cast<uint8_t>(in.ReadBits(1));
  info.hasOutPoint = static_cast<uint8_t>(in.ReadBits(1));
  info.hasInPoint = static_cast<uint8_t>(in.ReadBits(1));
  // The values come in the reverse order of their flags: in point, out point, loops, envelope.
  if (info.hasInPoint) info.inPoint = in.ReadU32();
  if (info.hasOutPoint) info.outPoint = in.ReadU32();
  if (info.hasLoops) info.loopCount = in.ReadU16();
  if (info.hasEnvelope) {
    info.envPointCount = in.ReadU8();
    for (unsigned i = 0; i < info.envPointCount && !in.overrun(); ++i) {
      EnvelopePoint point;
      point.pos44 = in.ReadU32();
      point.leftLevel = in.ReadU16();
      point.rightLevel = in.ReadU16();
      // A point cut short by the end of the body is dropped, so envelope can hold fewer points
      // than envPointCount says.
      if (!in.overrun()) info.envelope.push_back(point);
    }
  }
  in.AlignToByte();
}

void WriteSoundInfo(const SoundInfo& info, BitBuffer& out) {
  out.WriteBits(info.reserved, 2);
  // The flags, not the values, decide what is written: an inPoint with hasInPoint clear is left
  // out. A nonzero flag is written as 1.
  for (uint8_t flag : {info.syncStop, info.syncNoMultiple, info.hasEnvelope, info.hasLoops, info.hasOutPoint,
                       info.hasInPoint}) {
    out.WriteBits(flag ? 1 : 0, 1);
  }
  if (info.hasInPoint) out.WriteU32(info.inPoint);
  if (info.hasOutPoint) out.WriteU32(info.outPoint);
  if (info.hasLoops) out.WriteU16(info.loopCount);
  if (info.hasEnvelope) {
    // The count comes from the points held, not from envPointCount, so it matches the list even
    // after a short read; one byte allows at most 255 points.
    out.WriteU8(static_cast<uint8_t>(info.envelope.size()));
    for (const EnvelopePoint& point : info.envelope) {
      out.WriteU32(point.pos44);
      out.WriteU16(point.leftLevel);
      out.WriteU16(point.rightLevel);
    }
  }
  out.AlignToByte();
}

void ReadRecord(ReadContext& ctx, DefineSoundTag& tag) {
  BitBuffer& in = ctx.in;
  in.AlignToByte();
  tag.characterId = in.ReadU16();
  tag.soundFormat = static_cast<uint8_t>(in.ReadBits(4));
  tag.soundRate = static_cast<uint8_t>(in.ReadBits(2));
  tag.soundSize = static_cast<uint8_t>(in.ReadBits(1));
  tag.soundType = static_cast<uint8_t>(in.ReadBits(1));
  tag.sampleCount = in.ReadU32();
  tag.data = ReadRest(in);
}

void WriteRecord(const DefineSoundTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteBits(tag.soundFormat, 4);
  out.WriteBits(tag.soundRate, 2);
  out.WriteBits(tag.soundSize ? 1 : 0, 1);
  out.WriteBits(tag.soundType ? 1 : 0, 1);
  out.WriteU32(tag.sampleCount);
  out.WriteBytes(tag.data.data(), tag.data.size());
}

void ReadRecord(ReadContext& ctx, StartSoundTag& tag) {
  tag.soundId = ctx.in.ReadU16();
  ReadSoundInfo(ctx.in, tag.soundInfo);
}

void WriteRecord(const StartSoundTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.soundId);
  WriteSoundInfo(tag.soundInfo, out);
}

void ReadRecord(ReadContext& ctx, StartSound2Tag& tag) {
  tag.soundClassName = ctx.in.ReadString(0);
  ReadSoundInfo(ctx.in, tag.soundInfo);
}

void WriteRecord(const StartSound2Tag& tag, BitBuffer& out, WriteContext&) {
  out.WriteString(tag.soundClassName);
  WriteSoundInfo(tag.soundInfo, out);
}

void ReadRecord(ReadContext& ctx, SoundStreamBlockTag& tag) { tag.data = ReadRest(ctx.in); }

void WriteRecord(const SoundStreamBlockTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteBytes(tag.data.data(), tag.data.size());
}

void ReadRecord(ReadContext& ctx, DefineVideoStreamTag& tag) {
  BitBuffer& in = ctx.in;
  tag.characterId = in.ReadU16();
  tag.numFrames = in.ReadU16();
  tag.width = in.ReadU16();
  tag.height = in.ReadU16();
  tag.videoReserved = static_cast<uint8_t>(in.ReadBits(5));
  tag.deblocking = static_cast<uint8_t>(in.ReadBits(2));
  tag.smoothing = static_cast<uint8_t>(in.ReadBits(1));
  tag.codecId = in.ReadU8();
}

void WriteRecord(const DefineVideoStreamTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteU16(tag.numFrames);
  out.WriteU16(tag.width);
  out.WriteU16(tag.height);
  // The reserved bits go back as they were read, so this byte survives a read and a write.
  out.WriteBits(tag.videoReserved, 5);
  out.WriteBits(tag.deblocking, 2);
  out.WriteBits(tag.smoothing ? 1 : 0, 1);
  out.WriteU8(tag.codecId);
}

void ReadRecord(ReadContext& ctx, VideoFrameTag& tag) {
  tag.streamId = ctx.in.ReadU16();
  tag.frameNum = ctx.in.ReadU16();
  tag.data = ReadRest(ctx.in);
}

void WriteRecord(const VideoFrameTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.streamId);
  out.WriteU16(tag.frameNum);
  out.WriteBytes(tag.data.data(), tag.data.size());
}

}  // namespace korvan
