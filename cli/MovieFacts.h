#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Json.h"

namespace korvan {
class CharacterNames;
class SwfDocument;
struct NamesOfCharacter;
}  // namespace korvan

namespace korvan::cli {

// The top-level tags of a movie, those kept unparsed past a list's capacity counted one by one.
uint64_t TagsOf(const SwfDocument& doc);

// The members `info --json` and a manifest's movie line give a loaded movie: its header, its ActionScript
// version and file attributes, what its ABC files hold (files, classes, methods, bodies, scripts,
// definitions, damaged files), its characters per kind, frames and scripted timelines, the class of its
// own timeline, its damaged tags, a damaged body and the ceilings its load reached.
void AppendMovieFacts(JsonWriter& json, const SwfDocument& doc, const CharacterNames& names);

// The lines `korvan-cli info` gives a movie's scripts: "ActionScript: 3 (FILEATTRIBUTES)", and for a movie
// with ABC files what they hold and which are damaged.
std::string ActionScriptLines(const SwfDocument& doc);

// "names": {"class": [...], "export": [...], "instance": [...]}, only the lists that hold a name; nothing
// when there are none.
void AppendNames(JsonWriter& json, const NamesOfCharacter* names);

// The most damaged tags a movie line lists one by one (all are counted).
constexpr size_t kMaxDamagedTagsListed = 100;

}  // namespace korvan::cli
