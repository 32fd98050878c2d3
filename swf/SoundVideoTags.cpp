#include "swf/SoundVideoTags.h"

#include "swf/SwfDocument.h"
#include "swf/TagIo.h"

namespace korvan {
namespace {

// The rest of the tag's body: the data a sound or video tag carries after its fixed fields.
std::vector<uint8_t> ReadRest(BitBuffer& in) { return in.ReadByteVector(in.Remaining()); }

}  // namespace

size_t ReadSoundInfo(SwfDocument& doc, SoundInfo& info) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  info = SoundInfo{};
  info.reserved = static_cast<uint8_t>(in.ReadBits(2));
  info.syncStop = static_cast<uint8_t>(in.ReadBits(1));
  info.syncNoMultiple = static_cast<uint8_t>(in.ReadBits(1));
  info.hasEnvelope = static_cast<uint8_t>(in.ReadBits(1));
  info.hasLoops = static_cast<uint8_t>(in.ReadBits(1));
  info.hasOutPoint = static_cast<uint8_t>(in.ReadBits(1));
  info.hasInPoint = static_cast<uint8_t>(in.ReadBits(1));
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
      if (!in.overrun()) info.envelope.push_back(point);
    }
  }
  return in.AlignToByte() - before;
}

size_t WriteSoundInfo(SwfDocument& doc, SoundInfo& info) {
  BitBuffer& out = doc.output;
  const size_t before = out.BytePos();
  out.WriteBits(info.reserved, 2);
  for (uint8_t flag : {info.syncStop, info.syncNoMultiple, info.hasEnvelope, info.hasLoops, info.hasOutPoint,
                       info.hasInPoint}) {
    out.WriteBits(flag ? 1 : 0, 1);
  }
  if (info.hasInPoint) out.WriteU32(info.inPoint);
  if (info.hasOutPoint) out.WriteU32(info.outPoint);
  if (info.hasLoops) out.WriteU16(info.loopCount);
  if (info.hasEnvelope) {
    info.envPointCount = static_cast<uint8_t>(info.envelope.size());
    out.WriteU8(info.envPointCount);
    for (const EnvelopePoint& point : info.envelope) {
      out.WriteU32(point.pos44);
      out.WriteU16(point.leftLevel);
      out.WriteU16(point.rightLevel);
    }
  }
  return out.AlignToByte() - before;
}

size_t ReadDefineSound(SwfDocument& doc, DefineSoundTag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.AlignToByte();
  tag.characterId = in.ReadU16();
  tag.soundFormat = static_cast<uint8_t>(in.ReadBits(4));
  tag.soundRate = static_cast<uint8_t>(in.ReadBits(2));
  tag.soundSize = static_cast<uint8_t>(in.ReadBits(1));
  tag.soundType = static_cast<uint8_t>(in.ReadBits(1));
  tag.sampleCount = in.ReadU32();
  tag.data = ReadRest(in);
  return in.AlignToByte() - before;
}

uint32_t WriteDefineSound(SwfDocument& doc, DefineSoundTag& tag, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(0);
  out.WriteU16(tag.characterId);
  out.WriteBits(tag.soundFormat, 4);
  out.WriteBits(tag.soundRate, 2);
  out.WriteBits(tag.soundSize ? 1 : 0, 1);
  out.WriteBits(tag.soundType ? 1 : 0, 1);
  out.WriteU32(tag.sampleCount);
  out.WriteBytes(tag.data.data(), tag.data.size());
  return FinishTag(tag, kDEFINESOUND, out, file);
}

size_t ReadStartSound(SwfDocument& doc, StartSoundTag& tag) {
  const size_t before = doc.input.BytePos();
  tag.soundId = doc.input.ReadU16();
  ReadSoundInfo(doc, tag.soundInfo);
  return doc.input.AlignToByte() - before;
}

uint32_t WriteStartSound(SwfDocument& doc, StartSoundTag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  doc.output.WriteU16(tag.soundId);
  WriteSoundInfo(doc, tag.soundInfo);
  return FinishTag(tag, kSTARTSOUND, doc.output, file);
}

size_t ReadSoundStreamBlock(SwfDocument& doc, SoundStreamBlockTag& tag) {
  tag.data = ReadRest(doc.input);
  return tag.data.size();
}

uint32_t WriteSoundStreamBlock(SwfDocument& doc, SoundStreamBlockTag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  doc.output.WriteBytes(tag.data.data(), tag.data.size());
  return FinishTag(tag, kSOUNDSTREAMBLOCK, doc.output, file);
}

size_t ReadDefineVideoStream(SwfDocument& doc, DefineVideoStreamTag& tag) {
  BitBuffer& in = doc.input;
  const size_t before = in.BytePos();
  tag.characterId = in.ReadU16();
  tag.numFrames = in.ReadU16();
  tag.width = in.ReadU16();
  tag.height = in.ReadU16();
  tag.videoReserved = static_cast<uint8_t>(in.ReadBits(5));
  tag.deblocking = static_cast<uint8_t>(in.ReadBits(2));
  tag.smoothing = static_cast<uint8_t>(in.ReadBits(1));
  tag.codecId = in.ReadU8();
  return in.BytePos() - before;
}

uint32_t WriteDefineVideoStream(SwfDocument& doc, DefineVideoStreamTag& tag, std::vector<uint8_t>& file) {
  BitBuffer& out = doc.output;
  out.Init(0);
  out.WriteU16(tag.characterId);
  out.WriteU16(tag.numFrames);
  out.WriteU16(tag.width);
  out.WriteU16(tag.height);
  out.WriteBits(tag.videoReserved, 5);
  out.WriteBits(tag.deblocking, 2);
  out.WriteBits(tag.smoothing ? 1 : 0, 1);
  out.WriteU8(tag.codecId);
  return FinishTag(tag, kDEFINEVIDEOSTREAM, out, file);
}

size_t ReadVideoFrame(SwfDocument& doc, VideoFrameTag& tag) {
  const size_t before = doc.input.BytePos();
  tag.streamId = doc.input.ReadU16();
  tag.frameNum = doc.input.ReadU16();
  tag.data = ReadRest(doc.input);
  return doc.input.BytePos() - before;
}

uint32_t WriteVideoFrame(SwfDocument& doc, VideoFrameTag& tag, std::vector<uint8_t>& file) {
  doc.output.Init(0);
  doc.output.WriteU16(tag.streamId);
  doc.output.WriteU16(tag.frameNum);
  doc.output.WriteBytes(tag.data.data(), tag.data.size());
  return FinishTag(tag, kVIDEOFRAME, doc.output, file);
}

}  // namespace korvan
