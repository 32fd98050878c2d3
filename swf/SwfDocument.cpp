#include "swf/SwfDocument.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "core/SafeFile.h"
#include "swf/DisplayListTags.h"
#include "swf/LoadLogs.h"
#include "swf/LoadProfile.h"
#include "swf/TagReader.h"

namespace korvan {
namespace {

constexpr size_t kFileHeaderBytes = 8;


uint32_t ReadLittleU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

LoadError KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return LoadError::kFolder;
  if (S_ISFIFO(mode)) return LoadError::kPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return LoadError::kDevice;
  return LoadError::kNotRegular;
}

// A movie file's bytes: mapped when the system can map the file, read otherwise.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes() {
    if (mapped_ != nullptr) munmap(mapped_, size_);
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Only a regular file is read: a folder, a pipe or a device is refused from what stat tells, before it
  // is opened, and the open cannot block (a FIFO without a writer would wait for one).
  LoadError Open(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return LoadError::kCannotOpen;
    if (!S_ISREG(info.st_mode)) return KindOf(info.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return LoadError::kCannotOpen;
    bool ok = fstat(fd, &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
      ::close(fd);
      return KindOf(info.st_mode);
    }
    const size_t size = ok && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    if (ok && size > 0) {
      // Every byte is read once: the pages are brought in by one call rather than one fault each.
      void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (mapped != MAP_FAILED) {
        mapped_ = mapped;
        size_ = size;
        bytes_ = {static_cast<const uint8_t*>(mapped), size};
      }
    }
    if (ok && mapped_ == nullptr) ok = ReadAll(fd, size);
    ::close(fd);
    return ok ? LoadError::kNone : LoadError::kCannotOpen;
  }
  // Gives the file's bytes back once the body has been taken from them.
  void Release() {
    if (mapped_ != nullptr) munmap(mapped_, size_);
    mapped_ = nullptr;
    size_ = 0;
    std::vector<uint8_t>().swap(copy_);
    bytes_ = {};
  }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  bool ReadAll(int fd, size_t sizeHint) {
    copy_.reserve(sizeHint);
    uint8_t chunk[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got < 0) return false;
      if (got == 0) break;
      copy_.insert(copy_.end(), chunk, chunk + got);
    }
    bytes_ = copy_;
    return true;
  }

  void* mapped_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t> copy_;
  std::span<const uint8_t> bytes_;
};

}  // namespace

const char* DescribeLoadError(LoadError error) {
  switch (error) {
    case LoadError::kNone:
      return "no error";
    case LoadError::kCannotOpen:
      return "the file cannot be opened";
    case LoadError::kNotSwf:
      return "the file does not start with an SWF signature";
    case LoadError::kBadLength:
      return "the header states a file length below 8 bytes";
    case LoadError::kTooLarge:
      return "the movie is larger than 512 MiB";
    case LoadError::kInflateFailed:
      return "the compressed body is corrupt: not one byte of it decodes";
    case LoadError::kLengthMismatch:
      return "the compressed body decodes to more bytes than the header states";
    case LoadError::kFolder:
      return "it is a folder, not a movie file";
    case LoadError::kPipe:
      return "it is a pipe (FIFO), not a file: KORVAN reads movies from files only, so save the stream to a "
             "file and open that";
    case LoadError::kDevice:
      return "it is a device, not a movie file";
    case LoadError::kNotRegular:
      return "it is not a regular file";
    case LoadError::kCancelled:
      return "the load was cancelled";
  }
  return "unknown error";
}

bool IsNotAFile(LoadError error) {
  return error == LoadError::kFolder || error == LoadError::kPipe || error == LoadError::kDevice ||
         error == LoadError::kNotRegular;
}

std::string MovieStem(const std::filesystem::path& moviePath) {
  const std::string name = moviePath.filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  std::string stem = name.substr(0, dot);
  // A stem of "." or ".." would name the movie's own folder or its parent.
  return stem == "." || stem == ".." ? name : stem;
}

std::filesystem::path MovieFolderOf(const std::filesystem::path& moviePath) {
  const std::string stem = MovieStem(moviePath);
  // A name without an extension would make the folder the movie file itself.
  return moviePath.parent_path() / (stem == moviePath.filename().string() ? stem + "_files" : stem);
}

bool MakeMovieFolder(const std::filesystem::path& moviePath, const std::string& kind, std::string* error) {
  const std::filesystem::path folder = MovieFolderOf(moviePath);
  // The folder the movie is in is the user's (it exists when the movie was loaded from it); only the
  // folders made for outputs are checked.
  if (!folder.parent_path().empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
  }
  if (!MakeOwnFolder(folder, error)) return false;
  return kind.empty() || MakeOwnFolder(folder / kind, error);
}

bool CreateFolderChain(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

SwfDocument::SwfDocument() { Clear(); }

// The records and their lists live in the arena: they go before it.
SwfDocument::~SwfDocument() { Clear(); }

void SwfDocument::Clear() {
  derived.Clear();
  pixelBudget_.used = 0;
  labels.clear();
  dictionary.Clear();
  backgroundTag = nullptr;
  jpegTablesTag = nullptr;
  TagList().swap(tags);
  arena_.Release();
  body_.Release();
  path.clear();
  loaded = false;
  framesRead = 0;
}

namespace {

// Checks the 8-byte file header and fills the document's header fields from it. The stated length of a
// compressed body is weighed against what its stream gives (DecodeCompressedBody).
LoadError CheckFileHeader(const uint8_t* header, size_t available, SwfDocument& doc) {
  if (available < kFileHeaderBytes) return LoadError::kNotSwf;
  if (header[1] != 'W' || header[2] != 'S') return LoadError::kNotSwf;
  doc.signature = {static_cast<char>(header[0]), 'W', 'S'};
  doc.version = header[3];
  doc.fileLength = ReadLittleU32(header + 4);
  if (doc.BodyCompression() != Compression::kNone) return LoadError::kNone;
  if (doc.fileLength < kFileHeaderBytes) return LoadError::kBadLength;
  if (doc.fileLength - kFileHeaderBytes > kMaxBodyLength) return LoadError::kTooLarge;
  return LoadError::kNone;
}

// Decodes the compressed body that follows the file header (rest) into body, as far as its stream goes.
// The stated length stops the decoding; so do kMaxBodyLength and what the file's bytes could decode to, so
// that a header that lies costs no memory. A stream that ends or turns out corrupt before the stated length
// (or whose header states a file length below 8) keeps the bytes it gave, and damage says what happened.
LoadError DecodeCompressedBody(Compression compression, uint32_t fileLength, std::span<const uint8_t> rest,
                               LargeBuffer& body, std::string& damage) {
  const bool lzma = compression == Compression::kLzma;
  const bool stated = fileLength >= kFileHeaderBytes;
  const uint64_t statedBytes = stated ? fileLength - kFileHeaderBytes : 0;
  const size_t packedBytes = lzma ? rest.size() - std::min(rest.size(), kLzmaHeaderBytes) : rest.size();
  const uint64_t couldHold = lzma ? MaxLzmaDecodedFrom(packedBytes) : MaxInflatedFrom(packedBytes);
  const auto capacity = static_cast<uint32_t>(
      std::min<uint64_t>({stated ? statedBytes : kMaxBodyLength, kMaxBodyLength, couldHold}));
  const DecodeResult result =
      lzma ? DecodeLzmaBody(rest, capacity, body) : DecodeZlibBody(rest, capacity, body);
  // Past kMaxBodyLength the movie is too large, whatever its header states.
  const bool pastMaximum = capacity == kMaxBodyLength && statedBytes != kMaxBodyLength;
  const std::string decoded = std::to_string(body.size());
  const std::string what = std::string("its ") + CompressionName(compression) + " body";
  switch (result) {
    case DecodeResult::kUndecodable:
      return LoadError::kInflateFailed;
    case DecodeResult::kTooLong:
      return pastMaximum ? LoadError::kTooLarge : LoadError::kLengthMismatch;
    case DecodeResult::kDecoded:
      if (stated && capacity == statedBytes) return LoadError::kNone;
      // The stream may go on: only the bytes the file could hold, or the most a movie may hold, came out.
      return pastMaximum ? LoadError::kTooLarge : LoadError::kLengthMismatch;
    case DecodeResult::kEndsEarly:
    case DecodeResult::kDamaged:
      break;
  }
  const bool corrupt = result == DecodeResult::kDamaged;
  if (!stated) {
    damage = "its header states a file length of " + std::to_string(fileLength) +
             ", less than its own 8 bytes, and " + what + (corrupt ? " is corrupt after " : " holds ") +
             decoded + " bytes";
  } else if (body.size() == statedBytes) {
    // A zlib checksum that does not match them, most often.
    damage = what + " gives all " + decoded +
             " bytes its header states, but its stream is corrupt at its end: they may be damaged";
  } else {
    damage = what + (corrupt ? " is corrupt after " : " ends after ") + decoded + " of the " +
             std::to_string(statedBytes) + " bytes its header states";
  }
  return LoadError::kNone;
}

}  // namespace

uint32_t SwfDocument::Load(const std::filesystem::path& moviePath, LoadProfile* profile) {
  const uint64_t inflateStart = profile != nullptr ? LoadProfile::Now() : 0;
  FileBytes file;
  if (const LoadError error = file.Open(moviePath); error != LoadError::kNone) {
    loadError = error;
    return 0;
  }
  Clear();
  path = moviePath;
  if (!ReadBody(file.bytes())) return 0;
  if (watch != nullptr && watch->cancel.load(std::memory_order_relaxed)) {
    Clear();
    loadError = LoadError::kCancelled;
    return 0;
  }
  const size_t fileBytes = file.bytes().size();
  file.Release();  // the body holds everything from here on
  if (profile != nullptr) {
    ++profile->inflate.count;
    profile->inflate.nanoseconds += LoadProfile::Now() - inflateStart;
  }

  TextLog info;
  TextLog actions;
  const std::filesystem::path folder = MovieFolderOf(moviePath);
  if (MakeMovieFolder(moviePath, "", &logError) && info.OpenFile(folder / "info.txt", &logError)) {
    actions.OpenFile(folder / "actions.txt", &logError);
  }
  return LoadBody(&info, &actions, profile, fileBytes);
}

uint32_t SwfDocument::LoadFromFile(const std::filesystem::path& moviePath, TextLog* info, TextLog* actions) {
  FileBytes file;
  if (const LoadError error = file.Open(moviePath); error != LoadError::kNone) {
    loadError = error;
    return 0;
  }
  const uint32_t read = LoadFromMemory(file.bytes(), info, actions);
  if (read != 0) path = moviePath;
  return read;
}

uint32_t SwfDocument::LoadFromMemory(std::span<const uint8_t> file, TextLog* info, TextLog* actions,
                                     LoadProfile* profile) {
  const uint64_t inflateStart = profile != nullptr ? LoadProfile::Now() : 0;
  Clear();
  if (!ReadBody(file)) return 0;
  if (profile != nullptr) {
    ++profile->inflate.count;
    profile->inflate.nanoseconds += LoadProfile::Now() - inflateStart;
  }
  return LoadBody(info, actions, profile, file.size());
}

bool SwfDocument::ReadBody(std::span<const uint8_t> file) {
  logError.clear();
  logIncomplete.clear();
  loadNotes.clear();
  bodyDamage_.clear();
  loadError = CheckFileHeader(file.data(), file.size(), *this);
  if (loadError != LoadError::kNone) return false;
  const std::span<const uint8_t> rest = file.subspan(kFileHeaderBytes);
  if (BodyCompression() != Compression::kNone) {
    loadError = DecodeCompressedBody(BodyCompression(), fileLength, rest, body_, bodyDamage_);
    if (loadError != LoadError::kNone) {
      Clear();
      return false;
    }
  } else {
    // A file shorter than it states keeps what it holds; the walk ends at the end of that data.
    const uint32_t bodyLength = fileLength - static_cast<uint32_t>(kFileHeaderBytes);
    const size_t kept = std::min<size_t>(rest.size(), bodyLength);
    body_.Allocate(kept);
    if (kept > 0) std::memcpy(body_.data(), rest.data(), kept);
    if (kept < bodyLength) {
      bodyDamage_ = "its body ends after " + std::to_string(kept) + " of the " + std::to_string(bodyLength) +
                    " bytes its header states";
    }
  }
  if (!bodyDamage_.empty()) loadNotes.push_back("The movie is damaged: " + bodyDamage_ + ".");
  return true;
}

uint32_t SwfDocument::LoadBody(TextLog* info, TextLog* actions, LoadProfile* profile, size_t fileBytes) {
  // The body stays with the document: the records' byte blocks are views of it.
  BitBuffer input;
  input.Borrow(body_.span());
  ReadRect(input, frameRect);
  frameRate = input.ReadU16();
  frameCount = input.ReadU16();
  input.AlignToByte();
  const uint64_t walkStart = profile != nullptr ? LoadProfile::Now() : 0;
  const LoadLimits ceilings = limits ? *limits : LoadLimits::For(fileBytes, body_.size());
  pixelBudget_.ceiling = ceilings.decodedBitmapBytes;
  LoadBudget budget;
  budget.limits = ceilings;
  budget.pixels = &pixelBudget_;
  {
    LoadLogs logs(info, actions, actionListHook, abcTagHook, profile, ceilings.infoLogBytes,
                  ceilings.actionsLogBytes);
    if (!bodyDamage_.empty() && logs.WritesInfo()) {
      logs.Printf("\n[the movie is damaged: %s; the tags are read from what it holds]", bodyDamage_.c_str());
    }
    TagWalker walker(input, version, dictionary, &arena_, &logs, profile, &budget);
    if (watch != nullptr) {
      watch->bodyBytes.store(body_.size(), std::memory_order_relaxed);
      walker.Follow(watch);
    }
    uint16_t frames = 0;
    walker.ReadList(tags, frames, labels, 0);
    framesRead = frames;
    backgroundTag = walker.backgroundTag;
    jpegTablesTag = walker.jpegTablesTag;
    const uint64_t finishStart = profile != nullptr ? LoadProfile::Now() : 0;
    logs.Finish();
    if (profile != nullptr) {
      ++profile->finish.count;
      profile->finish.nanoseconds += LoadProfile::Now() - finishStart;
    }
    const std::string fromCapacity = " tags from the " + std::to_string(kMaxTagsPerList) + "th on, ";
    const std::string keptAsTheyAre = " of them, are kept as they are, unparsed, and saved back unchanged.";
    if (walker.movieTagsUnparsed != 0) {
      loadNotes.push_back("The movie's tag list is too long to parse: its" + fromCapacity +
                          std::to_string(walker.movieTagsUnparsed) + keptAsTheyAre);
    }
    if (walker.spriteListsUnparsed != 0) {
      const bool one = walker.spriteListsUnparsed == 1;
      loadNotes.push_back((one ? std::string("A sprite's tag list is too long to parse: its")
                               : std::to_string(walker.spriteListsUnparsed) +
                                     " sprites' tag lists are too long to parse: their") +
                          fromCapacity + std::to_string(walker.spriteTagsUnparsed) + keptAsTheyAre);
    }
    if (budget.recordsReached) {
      loadNotes.push_back("The movie's records reached their ceiling of " + std::to_string(ceilings.records) +
                          " over all lists: the later sprites are kept unread.");
    }
    if (budget.bytesReached) {
      loadNotes.push_back("The records' memory reached its ceiling of " + std::to_string(ceilings.recordBytes) +
                          " bytes: the later tags are kept as they are, unparsed.");
    }
    for (const std::string& note : logs.Notes()) loadNotes.push_back(note + ".");
  }
  if (profile != nullptr) {
    ++profile->walk.count;
    profile->walk.nanoseconds += LoadProfile::Now() - walkStart;
  }
  // A log cut at its ceiling says so in loadNotes; one that the disk did not take whole is incomplete.
  for (TextLog* log : {info, actions}) {
    if (log != nullptr && log->IsOpen() && !log->Close() && logIncomplete.empty()) logIncomplete = log->Error();
  }
  if (watch != nullptr && watch->cancel.load(std::memory_order_relaxed)) {
    Clear();
    loadError = LoadError::kCancelled;
    return 0;
  }
  loaded = true;
  return tagCount();
}

uint32_t SwfDocument::AddTag(Tag* tag) {
  if (tag == nullptr || tags.size() >= kMaxTagsPerList) return 0;
  if (DefinesCharacter(tag->code)) {
    const uint16_t id = CharacterIdOf(*tag);
    if (id == 0 || dictionary[id] != nullptr) return 0;
    dictionary.Set(id, tag);
  }
  tags.push_back(TagPtr(tag, TagDeleter{ownsTags}));
  if (tag->code == kJPEGTABLES) jpegTablesTag = tag;
  return tagCount();
}

}  // namespace korvan

namespace korvan {

const DefineSpriteTag* SwfDocument::SpriteOf(uint16_t spriteId) const {
  const Tag* tag = dictionary[spriteId];
  if (spriteId == 0 || tag == nullptr || tag->code != kDEFINESPRITE) return nullptr;
  return dynamic_cast<const DefineSpriteTag*>(tag);
}

std::span<const uint8_t> SwfDocument::StoredBytesOf(const Tag& tag) const {
  if (tag.fileOffset < 8) return {};
  const size_t start = tag.fileOffset - 8u;
  const std::span<const uint8_t> body = body_.span();
  if (start >= body.size()) return {};
  const size_t bytes = std::min<size_t>(size_t{tag.HeaderBytes()} + tag.length, body.size() - start);
  return body.subspan(start, bytes);
}

uint32_t SwfDocument::TagCountOf(uint16_t spriteId) const {
  if (spriteId == 0) return tagCount();
  const DefineSpriteTag* sprite = SpriteOf(spriteId);
  return sprite != nullptr ? static_cast<uint32_t>(sprite->spriteTags.size()) : 0;
}

uint16_t SwfDocument::FrameCountOf(uint16_t spriteId) const {
  if (spriteId == 0) return framesRead;
  const DefineSpriteTag* sprite = SpriteOf(spriteId);
  return sprite != nullptr ? sprite->frameCount : 0;
}

const FrameLabelTag* SwfDocument::FindLabel(uint16_t spriteId, uint16_t frame) const {
  const std::vector<FrameLabelTag*>* list = &labels;
  if (spriteId != 0) {
    const DefineSpriteTag* sprite = SpriteOf(spriteId);
    if (sprite == nullptr) return nullptr;
    list = &sprite->spriteLabels;
  }
  // Labels are in non-decreasing frame order; when several share a frame, the first one met is returned.
  ptrdiff_t low = 0;
  ptrdiff_t high = static_cast<ptrdiff_t>(list->size()) - 1;
  while (low <= high) {
    const ptrdiff_t middle = (low + high) / 2;
    const FrameLabelTag* label = (*list)[static_cast<size_t>(middle)];
    if (label->frameNumber == frame) return label;
    if (label->frameNumber < frame) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return nullptr;
}

const TagList* SwfDocument::TagListOf(uint16_t spriteId) const {
  if (spriteId == 0) return &tags;
  const DefineSpriteTag* sprite = SpriteOf(spriteId);
  return sprite != nullptr ? &sprite->spriteTags : nullptr;
}

}  // namespace korvan
