// The tag walk: every tag of a list read into its record, the parse log written as it goes.

#include <algorithm>
#include <cstring>
#include <memory>

#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/LoadLogs.h"
#include "swf/SwfDocument.h"
#include "swf/TagIo.h"
#include "swf/TagReader.h"
#include "swf/vector/FontTags.h"

namespace korvan {
namespace {

constexpr uint16_t kMaxFrameNumber = 0xFFFF;

// The most a record kept as read takes, its place in its list included: the room a sprite's list keeps
// for each of its tags when it is admitted, so that its tags can always be kept, if not parsed.
constexpr uint64_t kKeptRecordBytes = sizeof(GenericTag) + sizeof(TagPtr) + 8;

uint16_t ClampFrame(uint32_t frame) { return static_cast<uint16_t>(std::min<uint32_t>(frame, kMaxFrameNumber)); }

}  // namespace

TagWalker::TagWalker(BitBuffer& input, uint8_t version, CharacterDictionary& dictionary, Arena* arena,
                     LoadLogs* logs, LoadProfile* profile, LoadBudget* budget)
    : in_(input), dictionary_(dictionary), logs_(logs != nullptr && logs->WritesInfo() ? logs : nullptr),
      profile_(profile), budget_(budget),
      context_{input, version, &dictionary, logs, this, arena, budget != nullptr ? budget->pixels : nullptr} {}

void TagWalker::AddEnd(TagList& storage) {
  TagPtr owner;
  NewRecord<EndTag>(context_.arena, owner)->added = true;
  storage.push_back(std::move(owner));
  if (budget_ != nullptr) ++budget_->records;
}

void TagWalker::LogTagLine(const char* prefix, size_t offset, uint16_t code) {
  // "\r\n" PREFIX OFFSET ": " NAME, formatted by hand: a movie of 150,000 tags writes as many lines.
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  const std::string& name = LogTagName(code);
  char line[96];
  size_t n = 0;
  line[n++] = '\r';
  line[n++] = '\n';
  for (const char* p = prefix; *p != '\0'; ++p) line[n++] = *p;
  for (int shift = 28; shift >= 0; shift -= 4) line[n++] = kHexDigits[(offset >> shift) & 0xF];
  line[n++] = ':';
  line[n++] = ' ';
  const size_t nameLength = std::min(name.size(), sizeof line - n);
  std::memcpy(line + n, name.data(), nameLength);
  logs_->WriteRaw(std::string_view(line, n + nameLength));
  logs_->HandOverIfDue();
}

void TagWalker::ReadNestedList(TagList& tags, uint16_t& frames, std::vector<FrameLabelTag*>& labels) {
  ReadList(tags, frames, labels, depth_ + 1);
}

uint64_t TagWalker::RecordBytes() const {
  return (context_.arena != nullptr ? context_.arena->BytesHeld() : 0) + budget_->heapBytes;
}

bool TagWalker::HasRoomFor(const TagHeader& header) {
  if (budget_ == nullptr) return true;
  switch (header.code) {
    case kEND:
    case kSHOWFRAME:
    case kFRAMELABEL:
    case kSETBACKGROUNDCOLOR:
    case kJPEGTABLES:
      return true;  // small records that the walk itself counts on
    default:
      break;
  }
  const LoadLimits& limits = budget_->limits;
  auto noteOnce = [this](bool& reached, const char* format, unsigned long long ceiling) {
    if (reached) return;
    reached = true;
    if (logs_ != nullptr) logs_->Printf(format, ceiling);
  };
  if (budget_->bytesReached || RecordBytes() + budget_->reservedBytes >= limits.recordBytes) {
    noteOnce(budget_->bytesReached,
             "\n[the records' memory reaches its ceiling of %llu bytes: this tag and the later ones are kept as "
             "they are, unparsed]",
             static_cast<unsigned long long>(limits.recordBytes));
    return false;
  }
  if (header.code != kDEFINESPRITE) return true;
  if (budget_->recordsReached) return false;
  // The sprite's list starts after its id and frame count; one more record for an END the walk may add.
  const size_t bodyStart = in_.BytePos();
  in_.SetBytePos(std::min(bodyStart + 4, in_.Limit()));
  const size_t count = CountTags();
  in_.SetBytePos(bodyStart);
  if (budget_->records + budget_->reservedRecords + count + 1 > limits.records) {
    noteOnce(budget_->recordsReached,
             "\n[the movie's records reach their ceiling of %llu over all lists: this sprite and the later ones "
             "are kept unread]",
             static_cast<unsigned long long>(limits.records));
    return false;
  }
  if (RecordBytes() + budget_->reservedBytes + (count + 1) * kKeptRecordBytes > limits.recordBytes) {
    noteOnce(budget_->bytesReached,
             "\n[the records' memory reaches its ceiling of %llu bytes: this tag and the later ones are kept as "
             "they are, unparsed]",
             static_cast<unsigned long long>(limits.recordBytes));
    return false;
  }
  admittedTags_ = count;
  return true;
}

TagPtr TagWalker::ReadBody(const TagHeader& header, int depth, bool& generic) {
  generic = false;
  if (header.code == kDEFINESPRITE && depth + 1 > kMaxSpriteDepth) {
    if (logs_ != nullptr) {
      logs_->Printf("\n\t[sprites nest deeper than %d levels: this one is kept unread]", kMaxSpriteDepth);
    }
    generic = true;
    return ReadGenericTag(header, in_, context_.arena);
  }
  if (!HasRoomFor(header)) {
    generic = true;
    return ReadGenericTag(header, in_, context_.arena);
  }
  const int outer = depth_;
  depth_ = depth;
  TagPtr record = ReadTagBody(header, context_);
  admittedTags_ = 0;  // used by the sprite's list, if its codec read one
  depth_ = outer;
  return record;
}

// Links a tag that names another character to it: the button a sound tag serves, the font an info tag
// describes.
void TagWalker::Link(Tag& tag) {
  if (auto* sounds = dynamic_cast<DefineButtonSoundTag*>(&tag)) {
    Tag* button = dictionary_[sounds->buttonId];
    if (auto* b1 = dynamic_cast<DefineButtonTag*>(button)) b1->soundTag = sounds;
    if (auto* b2 = dynamic_cast<DefineButton2Tag*>(button)) b2->soundTag = sounds;
  } else if (auto* info = dynamic_cast<DefineFontInfoTag*>(&tag)) {
    if (auto* font = dynamic_cast<DefineFontTag*>(dictionary_[info->FontId])) font->FontInfo = info;
  }
}

uint64_t TagWalker::KeepUnparsed(TagList& storage, size_t& at, const char* prefix, int depth) {
  // A list that long is made of tiny tags: they are only walked over, and logged, header by header.
  constexpr uint64_t kTagsBetweenWatches = uint64_t{1} << 16;
  const uint8_t* data = in_.data();
  const size_t limit = in_.Limit();
  const size_t start = at;
  uint64_t count = 0;
  uint64_t showFrames = 0;
  while (limit - at >= 2) {
    const uint16_t word = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
    const auto code = static_cast<uint16_t>(word >> 6);
    if (code == kEND) break;
    size_t headerBytes = 2;
    size_t length = word & 63u;
    if (length == 63) {
      if (limit - at < 6) break;
      length = static_cast<size_t>(data[at + 2]) | (static_cast<size_t>(data[at + 3]) << 8) |
               (static_cast<size_t>(data[at + 4]) << 16) | (static_cast<size_t>(data[at + 5]) << 24);
      headerBytes = 6;
    }
    if (length > limit - at - headerBytes) break;
    if (logs_ != nullptr) {
      if (count == 0) {
        logs_->Printf(
            "\n%s[the list passes %zu tags: its tags from here up to its END are kept as they are, "
            "unparsed]",
            prefix, kMaxTagsPerList);
      }
      LogTagLine(prefix, at + 8, code);
    }
    at += headerBytes + length;
    ++count;
    if (code == kSHOWFRAME) ++showFrames;
    if (watch_ != nullptr && depth == 0 && count % kTagsBetweenWatches == 0) {
      if (watch_->cancel.load(std::memory_order_relaxed)) break;
      watch_->bodyBytesRead.store(at, std::memory_order_relaxed);
    }
  }
  if (count == 0) return 0;
  TagPtr owner;
  UnparsedTagsTag* unparsed = NewRecord<UnparsedTagsTag>(context_.arena, owner);
  unparsed->tags = Bytes::View({data + start, at - start});
  // A tag takes 2 bytes at least: a body holds fewer than 2^32 of them.
  unparsed->tagCount = static_cast<uint32_t>(count);
  unparsed->length = static_cast<uint32_t>(at - start);
  unparsed->fileOffset = static_cast<uint32_t>(start + 8);
  storage.push_back(std::move(owner));
  if (budget_ != nullptr) ++budget_->records;
  if (depth == 0) {
    movieTagsUnparsed += count;
  } else {
    spriteTagsUnparsed += count;
    ++spriteListsUnparsed;
  }
  if (logs_ != nullptr) {
    logs_->Printf("\n%s[tags kept as they are: %llu]", prefix, static_cast<unsigned long long>(count));
  }
  return showFrames;
}

// The number of tags a list holds, found from their headers alone: up to and including an END, at most
// the list's capacity.
size_t TagWalker::CountTags() const {
  const uint8_t* data = in_.data();
  const size_t limit = in_.Limit();
  size_t at = in_.BytePos();
  size_t count = 0;
  while (limit - at >= 2 && count < kMaxTagsPerList) {
    ++count;
    const uint16_t word = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
    if ((word >> 6) == kEND) break;
    size_t length = word & 63u;
    at += 2;
    if (length == 63) {
      if (limit - at < 4) break;
      length = static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8) |
               (static_cast<size_t>(data[at + 2]) << 16) | (static_cast<size_t>(data[at + 3]) << 24);
      at += 4;
    }
    if (length > limit - at) break;
    at += length;
  }
  return count;
}

uint32_t TagWalker::ReadList(TagList& storage, uint16_t& frames, std::vector<FrameLabelTag*>& listLabels,
                             int depth) {
  // The records' lists go in the document's arena with them. A sprite's list is counted before it is
  // read, so that it takes exactly its room. The movie's own takes room for as many tags as a list may
  // hold (counting it would read the whole body once more): a block of its own whose pages the system
  // provides only as they are written.
  ArenaScope scope(context_.arena);
  const size_t counted = depth == 0 ? kMaxTagsPerList : (admittedTags_ != 0 ? admittedTags_ : CountTags());
  admittedTags_ = 0;
  // One more record for an END the walk may add; in a list longer than its capacity, one more for a tag cut
  // short after the tags kept unparsed.
  storage.reserve(storage.size() + counted + 2);
  // A sprite's list keeps room for each of its tags until it is read (see HasRoomFor).
  uint64_t listReserve = 0;  // tags of this list not read yet
  if (budget_ != nullptr && depth > 0) {
    listReserve = counted + 1;
    budget_->reservedRecords += listReserve;
    budget_->reservedBytes += listReserve * kKeptRecordBytes;
  }
  auto release = [&](uint64_t tags) {
    tags = std::min(tags, listReserve);
    listReserve -= tags;
    budget_->reservedRecords -= tags;
    budget_->reservedBytes -= tags * kKeptRecordBytes;
  };
  const char* prefix = depth == 0 ? "" : "\t";
  LoadLogs* log = logs_;
  auto note = [&](const char* text) {
    if (log != nullptr) log->Printf("\n%s[%s]", prefix, text);
  };
  if (log != nullptr) log->WriteFrameLine(prefix, 1);

  uint32_t frameCounter = 0;
  bool labelsFull = false;
  bool unparsedKept = false;
  size_t expected = in_.BytePos();
  for (;;) {
    // Each tag starts where the previous header said its body ends, whatever its codec consumed.
    in_.SetBytePos(expected);
    const size_t limit = in_.Limit();
    if (limit - expected < 2) {
      note("the data ends before an END tag: an END was added");
      AddEnd(storage);
      break;
    }
    if (watch_ != nullptr && depth == 0) {
      if (watch_->cancel.load(std::memory_order_relaxed)) {
        AddEnd(storage);
        break;
      }
      watch_->bodyBytesRead.store(expected, std::memory_order_relaxed);
    }
    if (!unparsedKept && storage.size() + 1 >= kMaxTagsPerList) {
      // A record and its place in the list take some 64 bytes, 32 times a tag of two: the later tags stay as
      // they are, and the walk goes on at what ends the list.
      unparsedKept = true;
      // Their frames count, if not in the timeline: the count is what a save writes in a sprite's header.
      const uint64_t shown = KeepUnparsed(storage, expected, prefix, depth);
      frameCounter = static_cast<uint32_t>(std::min<uint64_t>(frameCounter + shown, kMaxFrameNumber));
      continue;
    }
    in_.ClearOverrun();
    TagHeader header;
    const uint16_t word = in_.ReadU16();
    header.rawHeader = word;
    header.code = static_cast<uint16_t>(word >> 6);
    header.length = word & 63u;
    size_t headerBytes = 2;
    if (header.length == 63) {
      header.length = in_.ReadU32();
      headerBytes = 6;
    }
    if (in_.overrun()) {
      note("the data ends inside a tag header: an END was added");
      AddEnd(storage);
      break;
    }
    const size_t bodyStart = expected + headerBytes;
    const uint64_t declaredEnd = uint64_t{bodyStart} + header.length;
    const uint16_t code = header.code;
    if (log != nullptr) {
      const uint64_t logStart = profile_ != nullptr ? LoadProfile::Now() : 0;
      LogTagLine(prefix, expected + 8, code);
      if (profile_ != nullptr) {
        ++profile_->log.count;
        profile_->log.nanoseconds += LoadProfile::Now() - logStart;
      }
    }
    const bool truncated = declaredEnd > limit;
    const size_t bodyEnd = truncated ? limit : static_cast<size_t>(declaredEnd);
    if (truncated) {
      if (log != nullptr) {
        log->Printf("\n%s[the tag declares %lu bytes, only %lu remain: it is kept as far as it goes]", prefix,
                    static_cast<unsigned long>(header.length), static_cast<unsigned long>(bodyEnd - bodyStart));
      }
      // The codec sees the body as a saved copy will hold it, so that copy reads back the same record.
      header.length = static_cast<uint32_t>(bodyEnd - bodyStart);
    }

    if (listReserve != 0) release(1);
    TagPtr record;
    bool generic = false;
    {
      BitBuffer::LimitGuard guard(in_, bodyEnd);
      if (profile_ == nullptr) {
        record = ReadBody(header, depth, generic);
      } else {
        // A sprite's time and memory leave out those of its nested tags, which count in their own rows.
        LoadProfile::Row& row = profile_->read[static_cast<size_t>(FamilyOf(code))];
        const uint64_t nestedBefore = nestedNanoseconds_;
        const int64_t nestedBytesBefore = nestedBytes_;
        const uint64_t start = LoadProfile::Now();
        const int64_t bytesBefore = profile_->LiveBytes();
        record = ReadBody(header, depth, generic);
        const uint64_t spent = LoadProfile::Now() - start;
        const int64_t grown = profile_->LiveBytes() - bytesBefore;
        const uint64_t nested = nestedNanoseconds_ - nestedBefore;
        const int64_t nestedGrown = nestedBytes_ - nestedBytesBefore;
        ++row.count;
        row.nanoseconds += spent - nested;
        row.bytes += grown - nestedGrown;
        nestedNanoseconds_ = nestedBefore + spent;
        nestedBytes_ = nestedBytesBefore + grown;
      }
    }
    Tag* tag = record.get();
    tag->fileOffset = static_cast<uint32_t>(expected + 8);
    if (in_.overrun() && !generic) {
      // The codec could not read the body whole: keep what it read, and the body as it is for saving.
      tag->KeepBody({in_.data() + bodyStart, bodyEnd - bodyStart});
      note("the tag could not be read whole: it is kept as it is");
    }
    if (DefinesCharacter(code)) {
      // The code table makes every character-defining record a CharacterTag; only one kept unread is not.
      const uint16_t id = generic ? CharacterIdOf(*tag) : static_cast<CharacterTag*>(tag)->characterId;
      if (id != 0) dictionary_.Set(id, tag);
    }
    switch (tag->code) {
      case kSHOWFRAME:
        ++frameCounter;
        static_cast<ShowFrameTag*>(tag)->frameNumber = ClampFrame(frameCounter);
        if (log != nullptr) log->WriteFrameLine(prefix, static_cast<unsigned long>(frameCounter) + 1);
        break;
      case kFRAMELABEL: {
        auto* label = static_cast<FrameLabelTag*>(tag);
        label->frameNumber = ClampFrame(frameCounter + 1);
        if (listLabels.size() < kMaxLabelsPerList) {
          listLabels.push_back(label);
        } else if (!labelsFull) {
          labelsFull = true;
          note("more than 65535 frame labels: the rest are kept but not indexed");
        }
        break;
      }
      case kSETBACKGROUNDCOLOR:
        backgroundTag = tag;
        break;
      case kJPEGTABLES:
        jpegTablesTag = tag;
        break;
      case kDEFINEBUTTONSOUND:
      case kDEFINEFONTINFO:
      case kDEFINEFONTINFO2:
        Link(*tag);
        break;
      default:
        break;
    }
    if (budget_ != nullptr) {
      ++budget_->records;
      if (!generic) budget_->heapBytes += HeapBytesOf(*tag);
    }
    storage.push_back(std::move(record));
    if (code == kEND) break;
    expected = bodyEnd;
  }
  if (listReserve != 0) release(listReserve);

  in_.ClearOverrun();
  frames = ClampFrame(frameCounter);
  if (log != nullptr) log->Printf("\n\n%s%lu tags read\n", prefix, static_cast<unsigned long>(storage.size()));
  return static_cast<uint32_t>(storage.size());
}

}  // namespace korvan
