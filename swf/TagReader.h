#pragma once

#include <cstdint>
#include <vector>

#include "core/BitBuffer.h"
#include "swf/LoadBudget.h"
#include "swf/LoadProfile.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

class LoadLogs;
struct LoadWatch;
struct FrameLabelTag;

// Reads tag lists from a movie's body into records: each tag's header, its body through the code's codec
// (bounded to the body's declared end), the dictionary, frames and labels, and the parse log's lines.
class TagWalker final : public NestedListReader {
 public:
  // budget, when given, holds the load's ceilings (LoadBudget.h) and receives what the walk counted.
  TagWalker(BitBuffer& input, uint8_t version, CharacterDictionary& dictionary, Arena* arena, LoadLogs* logs,
            LoadProfile* profile, LoadBudget* budget = nullptr);

  // Reads tags up to and including an END, or to the read limit of the input (an END record is then
  // added). Returns the number of tags in the list.
  uint32_t ReadList(TagList& storage, uint16_t& frames, std::vector<FrameLabelTag*>& labels, int depth);
  void ReadNestedList(TagList& tags, uint16_t& frames, std::vector<FrameLabelTag*>& labels) override;
  // Reports progress to watch and stops the movie's own list when it is cancelled.
  void Follow(LoadWatch* watch) { watch_ = watch; }

  // The last SETBACKGROUNDCOLOR and JPEGTABLES met.
  Tag* backgroundTag = nullptr;
  Tag* jpegTablesTag = nullptr;
  // The tags kept unparsed past a list's capacity: in the movie's own list, and in the lists of sprites
  // (how many such lists there were).
  uint64_t movieTagsUnparsed = 0;
  uint64_t spriteTagsUnparsed = 0;
  uint32_t spriteListsUnparsed = 0;

 private:
  // generic: the body was kept unread, as a generic record.
  TagPtr ReadBody(const TagHeader& header, int depth, bool& generic);
  // False when the budget has no room for the tag's body, which is then kept as read; for a sprite, no
  // room for its list (counted into admittedTags_ when there is).
  bool HasRoomFor(const TagHeader& header);
  uint64_t RecordBytes() const;
  void AddEnd(TagList& storage);
  // Keeps the tags from at up to what ends the list (its END, the end of the data, a header cut short or a
  // tag that runs past the end, all left to the walk) in one UnparsedTagsTag, and moves at past them.
  // Returns the number of SHOWFRAMEs among them.
  uint64_t KeepUnparsed(TagList& storage, size_t& at, const char* prefix, int depth);
  size_t CountTags() const;
  void Link(Tag& tag);
  void LogTagLine(const char* prefix, size_t offset, uint16_t code);

  BitBuffer& in_;
  LoadWatch* watch_ = nullptr;
  CharacterDictionary& dictionary_;
  LoadLogs* logs_;  // the parse log, when one is written
  LoadProfile* profile_;
  LoadBudget* budget_;
  size_t admittedTags_ = 0;  // the tags of the sprite list about to be read, counted when it was admitted
  ReadContext context_;
  int depth_ = 0;
  uint64_t nestedNanoseconds_ = 0;
  int64_t nestedBytes_ = 0;
};

}  // namespace korvan
