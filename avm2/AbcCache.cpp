/*
 * Finds the ABC tags of a loaded movie, parses one when it is first asked for, and sums up a
 * parsed file in a line of text. The tag walk yields pointers to the document's own tags, and the
 * cache takes such a pointer as its key, so a later request for the same tag gets the object
 * already built. The summary reads a parsed file alone and touches neither the document nor the
 * cache.
 */
#include "avm2/AbcCache.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "swf/DisplayListTags.h"

namespace korvan {

namespace {

struct AbcFiles {
  std::mutex mutex;
  // Each file is a heap object of its own, so a reference handed out earlier stays valid when the
  // map grows.
  std::unordered_map<const DoAbcTag*, std::unique_ptr<AbcFile>> files;
};

// Recursion ends at kMaxSpriteDepth, which bounds the stack used; tags nested deeper are left out.
void CollectDoAbc(const TagList& tags, std::vector<const DoAbcTag*>& found, int depth) {
  for (const TagPtr& tag : tags) {
    if (tag.get() == nullptr) continue;
    if (tag->code == kDOABC || tag->code == kDOABC2) {
      if (const auto* abc = dynamic_cast<const DoAbcTag*>(tag.get())) found.push_back(abc);
    } else if (tag->code == kDEFINESPRITE && depth < kMaxSpriteDepth) {
      if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag.get())) {
        CollectDoAbc(sprite->spriteTags, found, depth + 1);
      }
    }
  }
}

}  // namespace

const AbcFile& AbcFileOf(const SwfDocument& doc, const DoAbcTag& tag) {
  AbcFiles& cache = doc.derived.Get<AbcFiles>();
  // Held through the read as well, so two threads asking for the same tag parse it once.
  std::lock_guard<std::mutex> lock(cache.mutex);
  std::unique_ptr<AbcFile>& file = cache.files[&tag];
  if (file == nullptr) file = std::make_unique<AbcFile>(ReadAbcFile(tag.AbcData.span()));
  return *file;
}

std::vector<const DoAbcTag*> DoAbcTagsOf(const SwfDocument& doc) {
  std::vector<const DoAbcTag*> found;
  CollectDoAbc(doc.tags, found, 0);
  return found;
}

std::string DescribeAbcFile(const AbcFile& file) {
  const auto counted = [](size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
  };
  size_t codeBytes = 0;
  for (const AbcMethodBody& body : file.bodies) codeBytes += body.code.size();
  std::string text =
      "ABC " + std::to_string(file.major_version) + std::string(".") + std::to_string(file.minor_version) +
      ": " + counted(file.instances.size(), "class", "classes") + ", " +
      counted(file.methods.size(), "method", "methods") + ", " +
      counted(file.bodies.size(), "body", "bodies") + ", " + counted(codeBytes, "byte", "bytes") + " of code";
  if (file.damageCount > 0) {
    const AbcDamage& first = file.damage.front();
    text += "; damaged in " + counted(file.damageCount, "place", "places") + ", first the " +
            AbcPartName(first.part) + std::string(" ") + std::to_string(first.index) + ": " +
            AbcDamageKindName(first.kind);
  }
  return text;
}

}  // namespace korvan
