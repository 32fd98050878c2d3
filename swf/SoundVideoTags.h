/*
 * Holds the sound and video records of a movie as plain structs, each passing its own tag code to
 * its base, with a reader and a writer for each record. The two start-sound records share one
 * SoundInfo and so one pair of helpers for it. Sound and video payloads stay as undecoded bytes,
 * and in a loaded movie those are views of the document's body, so they must not outlive it.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/BitBuffer.h"
#include "core/Bytes.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

struct DefineSoundTag : CharacterTag {
  DefineSoundTag() : CharacterTag(kDEFINESOUND) {}
  // The four format fields share one byte, 4 + 2 + 1 + 1 bits, so soundRate is a code from 0 to 3
  // and not a rate in hertz.
  uint8_t soundFormat = 0;  // 4 bits
  uint8_t soundRate = 0;    // 2 bits
  uint8_t soundSize = 0;    // 16-bit samples
  uint8_t soundType = 0;    // stereo
  uint32_t sampleCount = 0;
  Bytes data;  // as stored
  bool operator==(const DefineSoundTag&) const = default;
};

struct EnvelopePoint {
  // Counted at 44.1 kHz whatever rate the sound is stored at: 22050 is half a second in.
  uint32_t pos44 = 0;  // in 44 kHz samples
  uint16_t leftLevel = 0;
  uint16_t rightLevel = 0;
  bool operator==(const EnvelopePoint&) const = default;
};

// How a sound plays; fields whose flag is clear stay zero.
struct SoundInfo {
  // These two bits and the six flags below fill one byte.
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
  // Written out because envPointCount is left out: a count of 5 with only 3 points read equals a
  // count of 3 with the same points. A new field must be added here by hand.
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
  bool operator==(const StartSoundTag&) const = default;
};

// STARTSOUND2 (89): a sound started by the name of its ActionScript 3 class instead of its id.
struct StartSound2Tag : Tag {
  StartSound2Tag() : Tag(kSTARTSOUND2) {}
  std::string soundClassName;
  SoundInfo soundInfo;
  bool operator==(const StartSound2Tag&) const = default;
};

struct SoundStreamBlockTag : Tag {
  SoundStreamBlockTag() : Tag(kSOUNDSTREAMBLOCK) {}
  Bytes data;
  bool operator==(const SoundStreamBlockTag&) const = default;
};

struct DefineVideoStreamTag : CharacterTag {
  DefineVideoStreamTag() : CharacterTag(kDEFINEVIDEOSTREAM) {}
  uint16_t numFrames = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  // Shares one byte with deblocking and smoothing: 5 + 2 + 1 bits.
  uint8_t videoReserved = 0;  // 5 bits
  uint8_t deblocking = 0;     // 2 bits
  uint8_t smoothing = 0;
  uint8_t codecId = 0;
  bool operator==(const DefineVideoStreamTag&) const = default;
};

struct VideoFrameTag : Tag {
  VideoFrameTag() : Tag(kVIDEOFRAME) {}
  // The character id of the DefineVideoStreamTag this frame belongs to.
  uint16_t streamId = 0;
  uint16_t frameNum = 0;
  Bytes data;
  bool operator==(const VideoFrameTag&) const = default;
};

void ReadSoundInfo(BitBuffer& in, SoundInfo& info);
void WriteSoundInfo(const SoundInfo& info, BitBuffer& out);

// These overloads are chosen by the static type of tag, so a caller holding a Tag pointer must
// cast to the concrete record first.
void ReadRecord(ReadContext& ctx, DefineSoundTag& tag);
void WriteRecord(const DefineSoundTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, StartSoundTag& tag);
void WriteRecord(const StartSoundTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, StartSound2Tag& tag);
void WriteRecord(const StartSound2Tag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, SoundStreamBlockTag& tag);
void WriteRecord(const SoundStreamBlockTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineVideoStreamTag& tag);
void WriteRecord(const DefineVideoStreamTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, VideoFrameTag& tag);
void WriteRecord(const VideoFrameTag& tag, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
