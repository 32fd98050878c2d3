#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/BitBuffer.h"
#include "core/Records.h"
#include "swf/DisplayListTags.h"
#include "swf/Tag.h"
#include "swf/TextLog.h"

namespace korvan {

// The most body bytes a movie may declare (its fileLength minus the 8-byte file header). Larger claims
// fail the load before anything is allocated.
constexpr uint32_t kMaxBodyLength = 512u << 20;
// Sprites defined inside sprites are followed this deep; a deeper DEFINESPRITE is kept as it was read,
// byte for byte, without reading its nested list.
constexpr int kMaxSpriteDepth = 16;

enum class LoadError {
  kNone,
  kCannotOpen,      // the file cannot be opened or read
  kNotSwf,          // shorter than 8 bytes, or bytes 2-3 are not "WS"
  kBadLength,       // a file length below 8
  kTooLarge,        // a body over kMaxBodyLength
  kUnsupported,     // an LZMA-compressed ("ZWS") movie
  kInflateFailed,   // a "CWS" body that zlib cannot inflate
  kLengthMismatch,  // a "CWS" body that inflates to more or fewer bytes than the header states
};
const char* DescribeLoadError(LoadError error);

// Export file types chosen by the user (all start at 0).
struct ExportOptions {
  uint8_t shapes = 0;  // 0 SWF, 1 SVG
  uint8_t images = 0;  // 0 BMP, 1 PCX, 2 PNG
  uint8_t texts = 0;   // 0 SWF, 1 TXT
  uint8_t frames = 0;  // 0 SWF, 1 SVG
  bool operator==(const ExportOptions&) const = default;
};

struct ActionList;
// Receives every action list a load reads, with the open actions log (the decompiler's entry point).
using ActionListHook = void (*)(const ActionList& list, TextLog& actionsLog);

// The folder that holds a movie's logs and exports: beside the movie, named after its file name cut at
// the file name's last dot. A name without an extension (or one whose only dot leads it) gets
// "NAME_files", which cannot be the movie file itself.
std::filesystem::path MovieFolderOf(const std::filesystem::path& moviePath);
// The movie's file name cut at its last dot (the whole name when it has no extension, or only a leading
// dot): the stem of every export file name.
std::string MovieStem(const std::filesystem::path& moviePath);
// Creates every folder above the file that path names. True when that folder exists afterwards.
bool CreateFolderChain(const std::filesystem::path& path);

// The movie in memory: header, tags, dictionary, labels, and the buffers through which it is read and
// written. A loaded document owns its tag records; a document assembled with AddTag borrows them unless
// ownsTags is set.
class SwfDocument {
 public:
  SwfDocument();
  SwfDocument(const SwfDocument&) = delete;
  SwfDocument& operator=(const SwfDocument&) = delete;

  // --- header ---
  std::array<char, 3> signature{};  // "FWS", or "CWS" for a zlib body
  uint8_t version = 0;
  uint32_t fileLength = 0;  // of the uncompressed movie, the 8-byte file header included
  Rect frameRect;
  uint16_t frameRate = 0;  // 8.8 fixed point
  uint16_t frameCount = 0;
  bool IsCompressed() const { return signature[0] == 'C'; }

  // --- walk state and lookups ---
  Tag currentHeader;
  Tag* backgroundTag = nullptr;
  Tag* jpegTablesTag = nullptr;
  std::filesystem::path path;
  std::filesystem::path exportPath;
  TagList tags;
  CharacterDictionary dictionary;
  uint16_t framesRead = 0;
  std::vector<FrameLabelTag*> labels;
  BitBuffer input;
  BitBuffer output;
  uint8_t fillBits = 0, lineBits = 0, glyphBits = 0, advanceBits = 0;
  bool loaded = false;
  bool ownsTags = false;
  ActionListHook actionListHook = nullptr;
  ExportOptions exportOptions;

  // What the last load found wrong, and why its logs could not be written (empty when they were).
  LoadError loadError = LoadError::kNone;
  std::string logError;

  uint32_t tagCount() const { return static_cast<uint32_t>(tags.size()); }

  void Clear();

  // Loads a movie file, writing info.txt and actions.txt into MovieFolderOf(path). Returns the number
  // of top-level tags read (at least 1), or 0 with loadError set. A file that cannot be opened leaves
  // the document as it was.
  uint32_t Load(const std::filesystem::path& moviePath);
  // Loads a whole movie file held in memory; the logs go to the sinks given (either may be null).
  uint32_t LoadFromMemory(std::span<const uint8_t> file, TextLog* info, TextLog* actions);

  size_t ReadHeader();
  size_t WriteHeader(std::vector<uint8_t>& file);

  // Appends a tag; a character-defining tag registers its id. Refused (0): no tag, id 0, an id already
  // defined. Returns the new tag count.
  uint32_t AddTag(Tag* tag);

  // Hands a finished action list to the hook while a load writes its actions log.
  void HandActionList(const ActionList& list) {
    if (actionListHook != nullptr && actionsLog_ != nullptr && actionsLog_->IsOpen()) {
      actionListHook(list, *actionsLog_);
    }
  }

  // --- tag walk ---
  size_t ReadTagHeader();
  // Reads tags up to and including an END, or to the read limit of input (an END record is then added).
  // Returns the number of tags in the list.
  uint32_t ReadTagList(TagList& storage, uint16_t& frames, std::vector<FrameLabelTag*>& listLabels,
                       int depth);

  uint32_t TagCountOf(uint16_t spriteId) const;
  uint16_t FrameCountOf(uint16_t spriteId) const;
  const FrameLabelTag* FindLabel(uint16_t spriteId, uint16_t frame) const;
  // The movie's list for 0, a sprite's own list for its id, null otherwise.
  const TagList* TagListOf(uint16_t spriteId) const;

  // --- saving ---
  uint32_t WriteTag(Tag& tag, std::vector<uint8_t>& file);
  uint32_t WriteTagList(TagList& list, std::vector<uint8_t>& file);
  // The whole movie, uncompressed ("FWS"), its file length patched in.
  std::vector<uint8_t> SaveToMemory();
  // False, with error set, when the file cannot be created or written.
  bool Save(const std::filesystem::path& outPath, std::string* error = nullptr);

 private:
  TagPtr ReadTagBody(int depth);
  uint32_t LoadBody(std::vector<uint8_t>&& body, TextLog* info, TextLog* actions);
  const DefineSpriteTag* SpriteOf(uint16_t spriteId) const;

  TextLog* infoLog_ = nullptr;
  TextLog* actionsLog_ = nullptr;
};

}  // namespace korvan
