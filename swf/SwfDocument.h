#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Arena.h"
#include "core/DerivedCache.h"
#include "core/LargeBuffer.h"
#include "core/Records.h"
#include "core/TextLog.h"
#include "swf/BodyCompression.h"
#include "swf/LoadBudget.h"
#include "swf/Tag.h"

namespace korvan {

struct ActionList;
struct DoAbcTag;
struct FrameLabelTag;
struct DefineSpriteTag;
struct LoadProfile;

// The most body bytes a movie may hold (its fileLength minus the 8-byte file header). A plain movie that
// claims more fails the load before anything is allocated; a compressed one fails once its stream gives more.
constexpr uint32_t kMaxBodyLength = 512u << 20;
// Sprites defined inside sprites are followed this deep; a deeper DEFINESPRITE is kept as it was read,
// byte for byte, without reading its nested list.
constexpr int kMaxSpriteDepth = 16;

// How a save writes the movie's records: each one that is still what it was read as, as the bytes it was
// read from (a movie nobody edited is saved byte for byte as it was, its body uncompressed), and the others
// through their writers; or every one through its writer, each field in the fewest bits it needs.
enum class SaveEncoding { kAsRead, kReencoded };

enum class LoadError {
  kNone,
  kCannotOpen,      // the file cannot be opened or read
  kNotSwf,          // shorter than 8 bytes, or bytes 2-3 are not "WS"
  kBadLength,       // a plain body whose file length is below 8
  kTooLarge,        // a body over kMaxBodyLength: stated so (plain), or decoded so (compressed)
  kInflateFailed,   // a compressed body ("CWS" or "ZWS") of which not one byte decodes: invalid or corrupt
  kLengthMismatch,  // a compressed body that decodes to more bytes than the header states
  kFolder,          // the path names a folder
  kPipe,            // the path names a pipe (FIFO), such as /dev/stdin fed by a pipe
  kDevice,          // the path names a device
  kNotRegular,      // the path names a socket or another file that is not a regular file
  kCancelled,       // the load was cancelled (LoadWatch)
};
const char* DescribeLoadError(LoadError error);
// True for the errors of a path that names no regular file: nothing was read, and the file is not called
// an invalid movie.
bool IsNotAFile(LoadError error);

// Receives every action list a load reads, with the open actions log (the decompiler's entry point). It
// runs on a thread of the load's own, one list after another in file order.
using ActionListHook = void (*)(const ActionList& list, TextLog& actionsLog);
// Receives every DOABC and DOABC2 tag a load reads, in its place among the action lists, with the open
// actions log: what the log says of the movie's ActionScript 3.
using AbcTagHook = void (*)(const DoAbcTag& tag, TextLog& actionsLog);

// The folder that holds a movie's logs and exports: beside the movie, named after its file name cut at
// the file name's last dot. A name without an extension (or one whose only dot leads it), and a name whose
// stem would be empty, "." or ".." (".swf", "..swf", "...swf"), gets "NAME_files", which is neither the
// movie file itself nor a folder outside the movie's.
std::filesystem::path MovieFolderOf(const std::filesystem::path& moviePath);
// The movie's file name cut at its last dot (the whole name when it has no extension, only a leading dot,
// or a stem of "." or ".."): the stem of every export file name.
std::string MovieStem(const std::filesystem::path& moviePath);
// Creates every folder above the file that path names. True when that folder exists afterwards.
bool CreateFolderChain(const std::filesystem::path& path);
// Makes the folder of a movie's outputs and, when kind is not empty, its sub-folder kind (MOVIEFOLDER/KIND):
// each one made when missing, refused when a symbolic link or a file stands in its place. False with the
// reason in error.
bool MakeMovieFolder(const std::filesystem::path& moviePath, const std::string& kind, std::string* error);

// Lets another thread follow a load and stop it: the walk stores how far into the body it has read, and
// ends at the next top-level tag once cancel is set (the load then fails with kCancelled).
struct LoadWatch {
  std::atomic<bool> cancel{false};
  std::atomic<uint64_t> bodyBytesRead{0};
  std::atomic<uint64_t> bodyBytes{0};  // 0 until the body is decoded
};

// The movie in memory: header, tags, dictionary and labels, loaded from and saved to SWF files. A loaded
// document owns its tag records, and keeps the movie's uncompressed body, of which the records' byte blocks
// are views; a document assembled with AddTag borrows its records unless ownsTags is set.
class SwfDocument {
 public:
  SwfDocument();
  SwfDocument(const SwfDocument&) = delete;
  SwfDocument& operator=(const SwfDocument&) = delete;
  ~SwfDocument();

  // --- header ---
  std::array<char, 3> signature{};  // "FWS", "CWS" for a zlib body, "ZWS" for an LZMA body
  uint8_t version = 0;
  uint32_t fileLength = 0;  // of the uncompressed movie, the 8-byte file header included
  Rect frameRect;
  uint16_t frameRate = 0;  // 8.8 fixed point
  uint16_t frameCount = 0;
  // How the file's body was stored, by its signature.
  Compression BodyCompression() const { return CompressionOfSignature(signature[0]); }

  // --- tags and lookups ---
  std::filesystem::path path;
  TagList tags;
  CharacterDictionary dictionary;
  uint16_t framesRead = 0;
  std::vector<FrameLabelTag*> labels;
  Tag* backgroundTag = nullptr;
  Tag* jpegTablesTag = nullptr;
  bool loaded = false;
  bool ownsTags = false;
  ActionListHook actionListHook = nullptr;
  AbcTagHook abcTagHook = nullptr;  // taken only with an action-list hook

  // What the last load found wrong, and why its logs could not be written (empty when they were).
  LoadError loadError = LoadError::kNone;
  std::string logError;
  // Why a log of the last load is not whole although it was opened (a full disk), empty when both are: the
  // interface says "The log is incomplete: " and this.
  std::string logIncomplete;
  // What the last load found damaged (a body that ends before its stated length), kept unparsed (a list
  // too long to parse) or left out at a ceiling (LoadBudget.h), one sentence each; empty for a whole movie.
  std::vector<std::string> loadNotes;
  // Replaces the ceilings a load derives from the file (LoadLimits::For) when set: tests lower them.
  std::optional<LoadLimits> limits;
  // Followed by the load when set (not owned).
  LoadWatch* watch = nullptr;
  // Models derived from the records on first use (avm2/AbcCache.h); cleared with the records.
  mutable DerivedCache derived;

  uint32_t tagCount() const { return static_cast<uint32_t>(tags.size()); }
  // The bytes a loaded tag was read from, header included (up to the end of the movie for a tag cut short);
  // empty for a tag made in code.
  std::span<const uint8_t> StoredBytesOf(const Tag& tag) const;

  void Clear();

  // Loads a movie file, writing info.txt and actions.txt into MovieFolderOf(path). Returns the number
  // of top-level tags read (at least 1), or 0 with loadError set. A file that cannot be opened leaves
  // the document as it was. A profile, when given, receives where the load's time and memory went.
  uint32_t Load(const std::filesystem::path& moviePath, LoadProfile* profile = nullptr);
  // Loads a movie file as Load reads it (a regular file only, mapped whole), its logs going to the sinks
  // given (either may be null) as LoadFromMemory's do: what draws a movie without writing logs beside it.
  uint32_t LoadFromFile(const std::filesystem::path& moviePath, TextLog* info, TextLog* actions);
  // Loads a whole movie file held in memory; the logs go to the sinks given (either may be null).
  uint32_t LoadFromMemory(std::span<const uint8_t> file, TextLog* info, TextLog* actions,
                          LoadProfile* profile = nullptr);

  // Appends a tag; a character-defining tag registers its id. Refused (0): no tag, id 0, an id already
  // defined. Returns the new tag count.
  uint32_t AddTag(Tag* tag);

  uint32_t TagCountOf(uint16_t spriteId) const;
  uint16_t FrameCountOf(uint16_t spriteId) const;
  const FrameLabelTag* FindLabel(uint16_t spriteId, uint16_t frame) const;
  // The movie's list for 0, a sprite's own list for its id, null otherwise.
  const TagList* TagListOf(uint16_t spriteId) const;

  // --- saving: never changes the document ---
  // Appends a tag as a save writes it, header and body.
  void WriteTag(const Tag& tag, std::vector<uint8_t>& file) const;
  // The whole movie, its file length patched in: uncompressed ("FWS") unless a compression is asked for,
  // whatever the signature it was read with. The header is written from the fields above (the frame
  // rectangle as it was read while it is the same), the records as the encoding says. Empty when the
  // compressor fails (out of memory).
  std::vector<uint8_t> SaveToMemory(Compression compression = Compression::kNone,
                                    SaveEncoding encoding = SaveEncoding::kAsRead) const;
  // Writes a temporary file beside the destination and renames it over the destination once it is written
  // and flushed whole. False, with error set, when the file cannot be created or written: the destination
  // is then untouched. A destination that is a symbolic link has its target replaced; the link stays.
  bool Save(const std::filesystem::path& outPath, std::string* error = nullptr,
            Compression compression = Compression::kNone,
            SaveEncoding encoding = SaveEncoding::kAsRead) const;

 private:
  // Checks the file header and makes body_ the uncompressed body; false with loadError set.
  bool ReadBody(std::span<const uint8_t> file);
  uint32_t LoadBody(TextLog* info, TextLog* actions, LoadProfile* profile, size_t fileBytes);
  const DefineSpriteTag* SpriteOf(uint16_t spriteId) const;
  void WriteFrameRect(BitBuffer& out, std::span<const uint8_t> readFrom) const;

  // What the body lacks, when the file or its stream ends or breaks before the length its header states:
  // "its LZMA body ends after 43 of the 100 bytes its header states"; empty for a whole body.
  std::string bodyDamage_;
  // The uncompressed body of a loaded movie; the records' byte blocks are views of it, so it goes after them.
  LargeBuffer body_;
  // The ceiling on lossless pixels the records keep decoded, which they charge.
  PixelBudget pixelBudget_;
  // The loaded records' memory.
  Arena arena_;
};

}  // namespace korvan
