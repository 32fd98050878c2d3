#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/ExportNaming.h"
#include "swf/SwfDocument.h"
#include "swf/Tag.h"

namespace korvan {

struct DefineSpriteTag;

// Characters nested deeper than this (a sprite that places a sprite that places ...) are left out of a
// standalone movie, with a note.
constexpr size_t kMaxCharacterNesting = 256;

// The tags of a movie that only say more about a character they name: font info, font names and align
// zones, button sounds and colour transforms, scaling grids, text settings. A standalone movie carries them
// right after their character. Made once for a movie and shared by the exports of its characters.
class DependencyIndex {
 public:
  explicit DependencyIndex(const SwfDocument& movie);
  // The describing tags of the character with this id, in list order.
  std::span<Tag* const> NotesOf(uint16_t id) const;

 private:
  std::unordered_map<uint16_t, std::vector<Tag*>> notes_;
};

// A small movie assembled from a loaded movie's records. Its document lists them borrowed: nothing is
// copied and nothing of the loaded movie is changed. It owns only the tags it makes itself (background,
// placements, frames, the font movie's text).
struct StandaloneMovie {
  std::vector<std::unique_ptr<Tag>> made;  // outlives the document, which lists them
  SwfDocument doc;
  // What could not go in, one sentence each.
  std::vector<std::string> notes;
};

// The movie of a character on its own: a shape (any version), morph shape, font, static text, button,
// whole sprite or video stream, with every character it uses ahead of its first use. Null for a tag of
// any other kind. The index, when given, is the loaded movie's (made when not given).
std::unique_ptr<StandaloneMovie> AssembleCharacterMovie(const SwfDocument& source, const Tag& character,
                                                        const DependencyIndex* index = nullptr);
// Frame n (1-based) of a sprite as a one-frame movie: the sprite's tags up to its n-th frame, run as one.
std::unique_ptr<StandaloneMovie> AssembleSpriteFrameMovie(const SwfDocument& source, const DefineSpriteTag& sprite,
                                                          unsigned n, const DependencyIndex* index = nullptr);
// Frame n (1-based) of the movie's own timeline as a one-frame movie: the tags of frames 1 to n, their sounds
// left out, run as one.
std::unique_ptr<StandaloneMovie> AssembleFrameMovie(const SwfDocument& source, unsigned n);

// Assemble and write, named MOVIEFOLDER/KIND/STEM_KIND_NNNNN.swf by the character's kind and id. False
// (with the reason in the report) when nothing was written.
bool ExportCharacterMovie(const SwfDocument& doc, const Tag& character, ExportReport* report,
                          const DependencyIndex* index = nullptr);
// n = 0: the whole sprite (kind "sprite", its id); otherwise frame n, beside the movie's frames
// (MakeSpriteFrameExportPath).
bool ExportSpriteMovie(const SwfDocument& doc, const DefineSpriteTag& sprite, unsigned n, ExportReport* report,
                       const DependencyIndex* index = nullptr);
// Kind "frame", number n.
bool ExportFrameMovie(const SwfDocument& doc, unsigned n, ExportReport* report);

}  // namespace korvan
