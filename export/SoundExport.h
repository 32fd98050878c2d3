#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "export/ExportNaming.h"
#include "export/ExportOptions.h"

namespace korvan {

class SwfDocument;
struct DefineSoundTag;

// How a sound is coded: the four fields DEFINESOUND and the stream heads share.
struct SoundCoding {
  uint8_t format = 0;  // SoundFormat: 0 raw native, 1 ADPCM, 2 MP3, 3 raw little-endian, 4-6 Nellymoser, ...
  uint8_t rate = 0;    // 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
  bool sixteenBit = false;
  bool stereo = false;
  unsigned Channels() const { return stereo ? 2 : 1; }
  bool operator==(const SoundCoding&) const = default;
};

// The file extension of stored sound data by SoundFormat: "RAW", "ADPCM", "mp3", "WAR", and lower-case
// names of their own for the rest ("nel16", "nel8", "nel", "alaw", "ulaw", "spx", "snd9" ...).
std::string SoundExtension(unsigned format);
// "Nellymoser", "Speex", ... for report lines.
std::string SoundFormatName(unsigned format);
// 5512, 11025, 22050 or 44100.
unsigned SoundRateHz(unsigned rateCode);

// Decoded sound: interleaved samples, 8-bit unsigned or 16-bit signed little-endian.
struct PcmSound {
  unsigned rate = 0;
  unsigned channels = 1;
  unsigned bitsPerSample = 16;
  std::vector<uint8_t> data;
};

// The 44-byte header of a RIFF WAV file of PCM data.
std::vector<uint8_t> WavHeader(unsigned rate, unsigned channels, unsigned bitsPerSample, uint32_t dataBytes);
// A whole WAV file: the header, the data, and a pad byte when the data's length is odd.
std::vector<uint8_t> WavFile(const PcmSound& sound);

// SWF ADPCM: a 2-bit code size, then packets of a 16-bit first sample and a 6-bit step index for each
// channel followed by up to 4095 codes a channel, interleaved. Appends the samples to out.
void DecodeAdpcm(std::span<const uint8_t> data, unsigned channels, std::vector<int16_t>& out);
// ITU G.711 samples to 16-bit linear.
int16_t DecodeALaw(uint8_t code);
int16_t DecodeMuLaw(uint8_t code);
// MP3 frames to 16-bit PCM at the rate and channels the frames state; false with error when nothing
// could be decoded.
bool DecodeMp3(std::span<const uint8_t> frames, PcmSound& out, std::string& error);
// Sound data of a coding to PCM; each block is decoded on its own (stream blocks each start an ADPCM
// stream afresh). False with error for a format that cannot be converted.
bool DecodeSound(const SoundCoding& coding, const std::vector<std::span<const uint8_t>>& blocks,
                 PcmSound& out, std::string& error);

// Event sound: its stored data (an MP3 from its first frame, past the 2 seek-sample bytes) named by its
// format, or a WAV file when the sound type is WAV and the format can be converted.
bool ExportEventSound(const SwfDocument& doc, const DefineSoundTag& tag, const ExportOptions& options,
                      ExportReport* report);
// The stream sound of the movie (0) or of a sprite, in the format of the timeline's SOUNDSTREAMHEAD(2):
// MP3 blocks without their 4 header bytes as .mp3, other formats' blocks as stored, or a WAV file. Writes
// nothing for a timeline without SOUNDSTREAMBLOCK.
bool ExportStreamSound(const SwfDocument& doc, uint16_t spriteId, const ExportOptions& options,
                       ExportReport* report);
// The Save of a Sound item: 0 the movie's stream sound, a sprite's id its stream sound, a DEFINESOUND's id
// that sound. False when the id names none of these.
bool ExportSoundItem(const SwfDocument& doc, uint16_t id, const ExportOptions& options, ExportReport* report);

}  // namespace korvan
