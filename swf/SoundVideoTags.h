#pragma once

#include <cstdint>
#include <vector>

#include "swf/Tag.h"

namespace korvan {

class SwfDocument;

struct DefineSoundTag : CharacterTag {
  DefineSoundTag() : CharacterTag(kDEFINESOUND) {}
  uint8_t soundFormat = 0;  // 4 bits
  uint8_t soundRate = 0;    // 2 bits
  uint8_t soundSize = 0;    // 16-bit samples
  uint8_t soundType = 0;    // stereo
  uint32_t sampleCount = 0;
  std::vector<uint8_t> data;  // as stored
  bool operator==(const DefineSoundTag& o) const {
    return characterId == o.characterId && soundFormat == o.soundFormat && soundRate == o.soundRate &&
           soundSize == o.soundSize && soundType == o.soundType && sampleCount == o.sampleCount && data == o.data;
  }
};

struct EnvelopePoint {
  uint32_t pos44 = 0;  // in 44 kHz samples
  uint16_t leftLevel = 0;
  uint16_t rightLevel = 0;
  bool operator==(const EnvelopePoint&) const = default;
};

// How a sound plays; fields whose flag is clear stay zero.
struct SoundInfo {
  uint8_t reserved = 0;  // 2 bits
  uint8_t syncStop = 0;
  uint8_t syncNoMultiple = 0;
  uint8_t hasEnvelope = 0;
  uint8_t hasLoops = 0;
  uint8_t hasOutPoint = 0;
  uint8_t hasInPoint = 0;
  uint32_t inPoint = 0;
  uint32_t outPoint = 0;
  uint16_t loopCount = 0;
  uint8_t envPointCount = 0;  // as read; envelope may hold fewer when the body ends first
  std::vector<EnvelopePoint> envelope;
  bool operator==(const SoundInfo& o) const {
    return reserved == o.reserved && syncStop == o.syncStop && syncNoMultiple == o.syncNoMultiple &&
           hasEnvelope == o.hasEnvelope && hasLoops == o.hasLoops && hasOutPoint == o.hasOutPoint &&
           hasInPoint == o.hasInPoint && inPoint == o.inPoint && outPoint == o.outPoint &&
           loopCount == o.loopCount && envelope == o.envelope;
  }
};

struct StartSoundTag : Tag {
  StartSoundTag() : Tag(kSTARTSOUND) {}
  uint16_t soundId = 0;
  SoundInfo soundInfo;
  bool operator==(const StartSoundTag& o) const { return soundId == o.soundId && soundInfo == o.soundInfo; }
};

struct SoundStreamBlockTag : Tag {
  SoundStreamBlockTag() : Tag(kSOUNDSTREAMBLOCK) {}
  std::vector<uint8_t> data;
  bool operator==(const SoundStreamBlockTag& o) const { return data == o.data; }
};

struct DefineVideoStreamTag : CharacterTag {
  DefineVideoStreamTag() : CharacterTag(kDEFINEVIDEOSTREAM) {}
  uint16_t numFrames = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t videoReserved = 0;  // 5 bits
  uint8_t deblocking = 0;     // 2 bits
  uint8_t smoothing = 0;
  uint8_t codecId = 0;
  bool operator==(const DefineVideoStreamTag& o) const {
    return characterId == o.characterId && numFrames == o.numFrames && width == o.width && height == o.height &&
           videoReserved == o.videoReserved && deblocking == o.deblocking && smoothing == o.smoothing &&
           codecId == o.codecId;
  }
};

struct VideoFrameTag : Tag {
  VideoFrameTag() : Tag(kVIDEOFRAME) {}
  uint16_t streamId = 0;
  uint16_t frameNum = 0;
  std::vector<uint8_t> data;
  bool operator==(const VideoFrameTag& o) const {
    return streamId == o.streamId && frameNum == o.frameNum && data == o.data;
  }
};

size_t ReadSoundInfo(SwfDocument& doc, SoundInfo& info);
size_t WriteSoundInfo(SwfDocument& doc, SoundInfo& info);

size_t ReadDefineSound(SwfDocument& doc, DefineSoundTag& tag);
uint32_t WriteDefineSound(SwfDocument& doc, DefineSoundTag& tag, std::vector<uint8_t>& file);
size_t ReadStartSound(SwfDocument& doc, StartSoundTag& tag);
uint32_t WriteStartSound(SwfDocument& doc, StartSoundTag& tag, std::vector<uint8_t>& file);
size_t ReadSoundStreamBlock(SwfDocument& doc, SoundStreamBlockTag& tag);
uint32_t WriteSoundStreamBlock(SwfDocument& doc, SoundStreamBlockTag& tag, std::vector<uint8_t>& file);
size_t ReadDefineVideoStream(SwfDocument& doc, DefineVideoStreamTag& tag);
uint32_t WriteDefineVideoStream(SwfDocument& doc, DefineVideoStreamTag& tag, std::vector<uint8_t>& file);
size_t ReadVideoFrame(SwfDocument& doc, VideoFrameTag& tag);
uint32_t WriteVideoFrame(SwfDocument& doc, VideoFrameTag& tag, std::vector<uint8_t>& file);

}  // namespace korvan
