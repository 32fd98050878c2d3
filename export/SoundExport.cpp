/*
 * Exports sounds as WAV files or as their stored data. ExportSoundItem sends an id to
 * ExportEventSound or ExportStreamSound, which strip the sample fields before MP3 data and give
 * ExportSoundData a coding with one or more blocks. There DecodeSound makes PCM of them, FitWav
 * cuts it to the file ceiling and WavFile adds the header; if decoding fails, the stored bytes are
 * written instead. Event sounds in ADPCM are decoded in ExportEventSound itself. The blocks are
 * spans into the document's tags, so the document must outlive the call.
 */
#include "export/SoundExport.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "export/Mp3Module.h"
#include "export/OutputFile.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"

namespace korvan {
namespace {

// Format codes as the tags store them. DecodeSound refuses every code that is not listed here.
constexpr unsigned kRawNative = 0, kAdpcm = 1, kMp3 = 2, kRawLittleEndian = 3, kALaw = 7, kMuLaw = 8;

// The most PCM bytes one export decodes: far beyond any real sound, and a bound for hostile data.
constexpr size_t kMaxPcmBytes = size_t{1} << 30;

// The index into this table must stay within 0 to 88, which DecodeAdpcm ensures with a clamp after
// every code.
constexpr int kAdpcmStepSizes[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Step index changes by the magnitude of a code, for codes of 2, 3, 4 and 5 bits.
constexpr int kAdpcmIndexChanges[4][16] = {{-1, 2},
                                           {-1, -1, 2, 4},
                                           {-1, -1, -1, -1, 2, 4, 6, 8},
                                           {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16}};

// Bits most significant first, over a byte span.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> data) : data_(data) {}
  size_t BitsLeft() const { return data_.size() * 8 - position_; }
  // Read does not check for the end of the data: callers ask BitsLeft first. At position 10 it
  // takes byte 1 and shifts by 7 - 2 = 5, which is the third bit from the top.
  unsigned Read(unsigned count) {
    unsigned value = 0;
    for (unsigned i = 0; i < count; ++i, ++position_) {
      value = value << 1 | (unsigned{data_[position_ >> 3]} >> (7 - (position_ & 7)) & 1u);
    }
    return value;
  }

 private:
  std::span<const uint8_t> data_;
  size_t position_ = 0;
};

// The low byte goes first whatever the machine's own order, as WAV requires: 0x1234 becomes 34 12.
void PutU16(std::vector<uint8_t>& out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  PutU16(out, value & 0xFFFFu);
  PutU16(out, value >> 16);
}

void AppendSamples(const std::vector<int16_t>& samples, std::vector<uint8_t>& out) {
  // The cast to unsigned keeps the bit pattern, so -2 is stored as FE FF.
  for (int16_t s : samples) PutU16(out, static_cast<uint16_t>(s));
}

// A SOUNDSTREAMHEAD(2) body: playback fields, then the stream's format, rate, size and type.
std::optional<SoundCoding> StreamHeadCoding(const Tag& tag) {
  const auto* head = dynamic_cast<const GenericTag*>(&tag);
  if (head == nullptr || head->body.size() < 2) return std::nullopt;
  const uint8_t bits = head->body[1];
  return SoundCoding{static_cast<uint8_t>(bits >> 4), static_cast<uint8_t>(bits >> 2 & 3), (bits & 2) != 0,
                     (bits & 1) != 0};
}

std::string Named(const char* what, uint16_t id) {
  return std::string(what) + " " + std::to_string(id);
}

// A WAV file keeps to the ceiling of an export's file: past it the samples are cut, and the report says so
// (the stored data, never larger than the movie, can still be had whole).
void FitWav(const SwfDocument& doc, const std::string& name, PcmSound& pcm, ExportReport* report) {
  const uint64_t ceiling = ExportFileCeiling(doc);
  // A frame is one sample of every channel, 4 bytes for 16-bit stereo. The lower bound of 1
  // prevents a division by zero below when channels or bits are 0.
  const size_t frame = std::max<size_t>(1, size_t{pcm.channels} * pcm.bitsPerSample / 8);
  if (pcm.data.size() + 44 <= ceiling) return;
  // The 44 bytes of the WAV header count against the ceiling, and the cut falls between frames so
  // that the channels stay in step. With a ceiling of 1001 and frames of 4 bytes, 957 bytes are
  // free and 956 are kept.
  pcm.data.resize(static_cast<size_t>((ceiling - 44) / frame * frame));
  NoteSkipped(report, name + ": the WAV file was cut at " + std::to_string(ceiling) +
                          " bytes, the ceiling of an exported file; its stored data is whole");
}

// Writes a sound's WAV file when its format converts, its stored data otherwise (saying why in the report).
bool ExportSoundData(const SwfDocument& doc, const std::string& name, uint16_t number,
                     const SoundCoding& coding, const std::vector<std::span<const uint8_t>>& blocks,
                     const ExportOptions& options, ExportReport* report) {
  // Only the value 1 asks for WAV. A sound that cannot be decoded is noted as skipped and falls
  // through to the stored data, so the result still tells whether a file was written.
  if (options.sounds == 1) {
    PcmSound pcm;
    std::string error;
    if (DecodeSound(coding, blocks, pcm, error)) {
      FitWav(doc, name, pcm, report);
      return WriteExportFile(doc, "sound", number, "wav", WavFile(pcm), report);
    }
    NoteSkipped(report, name + ": no WAV file, because " + error + "; its stored data was written");
  }
  std::vector<uint8_t> stored;
  // The blocks are joined in order with nothing between them.
  for (const auto& block : blocks) stored.insert(stored.end(), block.begin(), block.end());
  return WriteExportFile(doc, "sound", number, SoundExtension(coding.format), stored, report);
}

}  // namespace

std::string SoundExtension(unsigned format) {
  switch (format) {
    case 0:
      return "RAW";
    case 1:
      return "ADPCM";
    case 2:
      return "mp3";
    case 3:
      return "WAR";
    case 4:
      return "nel16";
    case 5:
      return "nel8";
    case 6:
      return "nel";
    case 7:
      return "alaw";
    case 8:
      return "ulaw";
    case 11:
      return "spx";
    default:
      // An unlisted format keeps its number in the extension: 12 gives "snd12".
      return "snd" + std::to_string(format);
  }
}

std::string SoundFormatName(unsigned format) {
  switch (format) {
    case 0:
    case 3:
      return "uncompressed";
    case 1:
      return "ADPCM";
    case 2:
      return "MP3";
    case 4:
    case 5:
    case 6:
      return "Nellymoser";
    case 7:
      return "G.711 A-law";
    case 8:
      return "G.711 mu-law";
    case 11:
      return "Speex";
    default:
      return "format " + std::to_string(format);
  }
}

unsigned SoundRateHz(unsigned rateCode) {
  static constexpr unsigned kRates[4] = {5512, 11025, 22050, 44100};
  // The mask keeps the index inside the table for any input: code 5 reads entry 1, 11025 Hz.
  return kRates[rateCode & 3];
}

std::vector<uint8_t> WavHeader(unsigned rate, unsigned channels, unsigned bitsPerSample, uint32_t dataBytes) {
  const unsigned blockAlign = channels * bitsPerSample / 8;
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  out.reserve(44);
  // The RIFF size leaves out the first 8 bytes but includes the pad byte of odd data. For 5 data
  // bytes it is 36 + 5 + 1 = 42, and the whole file has 50 bytes.
  PutU32(out, 36 + dataBytes + (dataBytes & 1));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The size of the format fields that follow, up to and including the bits per sample: 2 + 2 + 4
  // + 4 + 2 + 2.
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, channels);
  PutU32(out, rate);
  PutU32(out, rate * blockAlign);
  PutU16(out, blockAlign);
  PutU16(out, bitsPerSample);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  // The data size is the true one, without the pad byte that WavFile adds after odd data.
  PutU32(out, dataBytes);
  return out;
}

std::vector<uint8_t> WavFile(const PcmSound& sound) {
  std::vector<uint8_t> out =
      WavHeader(sound.rate, sound.channels, sound.bitsPerSample, static_cast<uint32_t>(sound.data.size()));
  out.insert(out.end(), sound.data.begin(), sound.data.end());
  // RIFF chunks are aligned to 2 bytes. The header's RIFF size already counts this byte, so the
  // two conditions must change together.
  if ((sound.data.size() & 1) != 0) out.push_back(0);
  return out;
}

// Appends to out, with the channels interleaved. Each call expects data that begins with its own
// code size, so separate blocks need separate calls.
void DecodeAdpcm(std::span<const uint8_t> data, unsigned channels, std::vector<int16_t>& out) {
  if (channels < 1 || channels > 2) return;
  BitReader in(data);
  if (in.BitsLeft() < 2) return;
  // The first two bits, 0 to 3, stand for codes of 2 to 5 bits; the same value picks the row of
  // index changes.
  const unsigned codeBits = in.Read(2) + 2;
  const int(&indexChanges)[16] = kAdpcmIndexChanges[codeBits - 2];
  const unsigned signBit = 1u << (codeBits - 1);
  int sample[2] = {};
  int index[2] = {};
  // A packet opens with a 16-bit sample and a 6-bit step index for each channel, 22 bits. Fewer
  // bits than that are left over and end the sound.
  while (in.BitsLeft() >= 22 * channels) {
    for (unsigned c = 0; c < channels; ++c) {
      sample[c] = static_cast<int16_t>(in.Read(16));
      // Six bits reach 63 at most, so this index is inside the step table without a clamp.
      index[c] = static_cast<int>(in.Read(6));
      out.push_back(static_cast<int16_t>(sample[c]));
    }
    // A packet has up to 4096 samples a channel. The opening one is already out, so the count
    // starts at 1. Codes are read only when there is one for every channel, which keeps stereo
    // samples paired.
    for (int n = 1; n < 4096 && in.BitsLeft() >= codeBits * channels; ++n) {
      for (unsigned c = 0; c < channels; ++c) {
        const unsigned code = in.Read(codeBits);
        const unsigned magnitude = code & (signBit - 1);
        // The difference is built from the step halved once for every magnitude bit, highest first.
        int step = kAdpcmStepSizes[index[c]];
        // It starts with half the share of the lowest magnitude bit, so even magnitude 0 can move
        // the sample. Take the 4-bit code 1101 at step 16: 16 >> 3 is 2, the bit worth 4 adds 16,
        // the bit worth 2 is clear, the bit worth 1 adds 4, and the difference is 22.
        int difference = step >> (codeBits - 1);
        for (unsigned bit = signBit >> 1; bit != 0; bit >>= 1, step >>= 1) {
          if ((magnitude & bit) != 0) difference += step;
        }
        // The top bit of the code is the sign, so 1101 subtracts its 22. The clamp holds the
        // sample in 16 bits; without it the cast below would turn a loud peak into its opposite.
        sample[c] = std::clamp((code & signBit) != 0 ? sample[c] - difference : sample[c] + difference,
                               -32768, 32767);
        // The magnitude without its sign chooses the change: 5 in a 4-bit code adds 4 to the
        // index, so larger differences lead to larger steps.
        index[c] = std::clamp(index[c] + indexChanges[magnitude], 0, 88);
        out.push_back(static_cast<int16_t>(sample[c]));
      }
    }
  }
}

int16_t DecodeALaw(uint8_t code) {
  // A-law data is stored with every other bit inverted, and the XOR undoes that.
  const unsigned value = code ^ 0x55u;
  const unsigned exponent = value >> 4 & 7;
  // Adding 8 puts the value in the middle of its step of 16. From exponent 1 on, an implied
  // leading bit, 0x100, is added before the shift. Code 0x2A becomes 0x7F: (240 + 8 + 256) << 6 =
  // 32256, and the clear top bit makes it -32256.
  int magnitude = static_cast<int>((value & 15) << 4) + 8;
  if (exponent != 0) magnitude = (magnitude + 0x100) << (exponent - 1);
  return static_cast<int16_t>((value & 0x80) != 0 ? magnitude : -magnitude);
}

int16_t DecodeMuLaw(uint8_t code) {
  // Mu-law data is stored inverted as a whole. Code 0x00 becomes 0xFF: (120 + 132) << 7 = 32256,
  // less the bias of 132 gives 32124, and the set top bit makes it negative, the reverse of the
  // rule in DecodeALaw.
  const unsigned value = ~code & 0xFFu;
  const int magnitude = ((static_cast<int>(value & 15) << 3) + 0x84) << (value >> 4 & 7);
  return static_cast<int16_t>((value & 0x80) != 0 ? 0x84 - magnitude : magnitude - 0x84);
}

bool DecodeMp3(std::span<const uint8_t> frames, PcmSound& out, std::string& error) {
  std::string problem;
  // The MP3 decoder is a module loaded by name, so its absence is an ordinary failure that the
  // caller can report and not a program that fails to start.
  const auto* mp3 = static_cast<const Mp3Module*>(LoadModule(kMp3Module, kMp3Interface, &problem));
  if (mp3 == nullptr) {
    error = "the MP3 module is missing (" + problem + ")";
    return false;
  }
  out.bitsPerSample = 16;
  // The rate and channels go in by address, so the module can replace the values DecodeSound took
  // from the tag.
  return mp3->decode(frames.data(), frames.size(), kMaxPcmBytes, &out.rate, &out.channels, &out.data, &error);
}

bool DecodeSound(const SoundCoding& coding, const std::vector<std::span<const uint8_t>>& blocks,
                 PcmSound& out, std::string& error) {
  out = PcmSound{SoundRateHz(coding.rate), coding.Channels(), 16, {}};
  switch (coding.format) {
    case kRawNative:
    case kRawLittleEndian: {
      // Uncompressed data is little-endian (the native order of the players that wrote format 0), and
      // 8-bit samples are unsigned, as in WAV.
      out.bitsPerSample = coding.sixteenBit ? 16 : 8;
      // The blocks are joined before the cut to whole frames, so a frame split between two blocks
      // is kept. Ten bytes of 16-bit stereo are cut to 8.
      for (const auto& block : blocks) out.data.insert(out.data.end(), block.begin(), block.end());
      const size_t frame = out.channels * out.bitsPerSample / 8;
      out.data.resize(out.data.size() / frame * frame);
      return true;
    }
    case kAdpcm: {
      std::vector<int16_t> samples;
      // Each block has its own code size and opening samples, so ADPCM blocks are decoded one by
      // one and not joined like the others.
      for (const auto& block : blocks) DecodeAdpcm(block, out.channels, samples);
      AppendSamples(samples, out.data);
      return true;
    }
    case kMp3: {
      std::vector<uint8_t> frames;
      // The frames are joined first, so one that runs on from a block into the next reaches the
      // decoder in one piece.
      for (const auto& block : blocks) frames.insert(frames.end(), block.begin(), block.end());
      if (DecodeMp3(frames, out, error)) return true;
      error = "its MP3 data could not be decoded (" + error + ")";
      return false;
    }
    case kALaw:
    case kMuLaw: {
      std::vector<int16_t> samples;
      for (const auto& block : blocks) {
        for (uint8_t code : block) {
          samples.push_back(coding.format == kALaw ? DecodeALaw(code) : DecodeMuLaw(code));
        }
      }
      // A last sample without its partner is dropped: 7 stereo samples become 6.
      samples.resize(samples.size() / out.channels * out.channels);
      AppendSamples(samples, out.data);
      return true;
    }
    default:
      error = SoundFormatName(coding.format) + " sound cannot be converted";
      return false;
  }
}

bool ExportEventSound(const SwfDocument& doc, const DefineSoundTag& tag, const ExportOptions& options,
                      ExportReport* report) {
  const SoundCoding coding{tag.soundFormat, tag.soundRate, tag.soundSize != 0, tag.soundType != 0};
  std::span<const uint8_t> data = tag.data.span();
  // MP3 sound data starts with a 16-bit count of samples to skip, which is no part of the MP3 stream.
  if (coding.format == kMp3) data = data.subspan(std::min<size_t>(2, data.size()));
  // ADPCM is decoded here and not through ExportSoundData, which does not get the sample count
  // needed for the trim.
  if (options.sounds == 1 && coding.format == kAdpcm) {
    // ADPCM codes may fill the last byte past the sound's end: the samples beyond its count are dropped.
    PcmSound pcm{SoundRateHz(coding.rate), coding.Channels(), 16, {}};
    std::vector<int16_t> samples;
    DecodeAdpcm(data, pcm.channels, samples);
    // The count is per channel: 1000 stereo samples are 2000 values. A count of 0 trims nothing,
    // and a sound shorter than its count is not filled up.
    const size_t wanted = size_t{tag.sampleCount} * pcm.channels;
    if (tag.sampleCount != 0 && samples.size() > wanted) samples.resize(wanted);
    AppendSamples(samples, pcm.data);
    FitWav(doc, Named("sound", tag.characterId), pcm, report);
    return WriteExportFile(doc, "sound", tag.characterId, "wav", WavFile(pcm), report);
  }
  return ExportSoundData(doc, Named("sound", tag.characterId), tag.characterId, coding, {data}, options,
                         report);
}

bool ExportStreamSound(const SwfDocument& doc, uint16_t spriteId, const ExportOptions& options,
                       ExportReport* report) {
  const TagList* tags = doc.TagListOf(spriteId);
  if (tags == nullptr) return false;
  // Without a stream head the blocks are taken as MP3, the coding of nearly every stream.
  std::optional<SoundCoding> coding;
  std::vector<std::span<const uint8_t>> blocks;
  for (const TagPtr& tag : *tags) {
    // The first head that can be read settles the coding. One with a body under 2 bytes leaves
    // coding empty, so a later head can still set it.
    if ((tag->code == kSOUNDSTREAMHEAD || tag->code == kSOUNDSTREAMHEAD2) && !coding) {
      coding = StreamHeadCoding(*tag);
    }
    if (tag->code == kSOUNDSTREAMBLOCK) {
      if (const auto* block = dynamic_cast<const SoundStreamBlockTag*>(tag.get())) {
        blocks.push_back(block->data.span());
      }
    }
  }
  // A timeline without sound blocks has nothing to write, which counts as success.
  if (blocks.empty()) return true;
  if (!coding) coding = SoundCoding{kMp3, 0, true, false};
  // Block sizes may be under 4 bytes, and the min then leaves an empty block.
  if (coding->format == kMp3) {
    // Each MP3 stream block starts with its sample count and seek samples, 2 bytes each.
    for (auto& block : blocks) block = block.subspan(std::min<size_t>(4, block.size()));
  }
  const std::string name =
      spriteId == 0 ? std::string("stream sound of the movie") : Named("stream sound of sprite", spriteId);
  return ExportSoundData(doc, name, spriteId, *coding, blocks, options, report);
}

bool ExportSoundItem(const SwfDocument& doc, uint16_t id, const ExportOptions& options,
                     ExportReport* report) {
  // Id 0 stands for the movie's own timeline, so it is handled before the dictionary is asked. A
  // sprite's id means the stream sound in its timeline; an unknown id, or a resource that is
  // neither sprite nor sound, gives false.
  if (id == 0) return ExportStreamSound(doc, 0, options, report);
  const Tag* tag = doc.dictionary[id];
  if (tag == nullptr) return false;
  if (tag->code == kDEFINESPRITE) return ExportStreamSound(doc, id, options, report);
  if (const auto* sound = dynamic_cast<const DefineSoundTag*>(tag)) {
    return ExportEventSound(doc, *sound, options, report);
  }
  return false;
}

}  // namespace korvan
