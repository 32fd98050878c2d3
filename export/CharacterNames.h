#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvan {

class SwfDocument;

// The names a movie gives a character, each distinct name once, in the order the movie gives them.
struct NamesOfCharacter {
  std::vector<std::string> classes;    // SYMBOLCLASS: its ActionScript 3 class
  std::vector<std::string> exports;    // EXPORTASSETS: the name other movies import it by
  std::vector<std::string> instances;  // PLACEOBJECT2 and later: the instance names of its placements
};

// A placement may name its object, and a movie may place one character many thousand times: a character
// keeps at most this many instance names, and a name at most kMaxNameBytes of its bytes.
constexpr size_t kMaxInstanceNames = 16;
constexpr size_t kMaxNameBytes = 1024;

// The names of a movie's characters, gathered once from its records: what the tree's captions, the
// command line's descriptions and manifests, and (when asked) file names show beside a character's id.
// Id 0 stands for the movie's own timeline (the class SYMBOLCLASS gives it).
class CharacterNames {
 public:
  explicit CharacterNames(const SwfDocument& doc);

  // Null when the movie names the character nowhere.
  const NamesOfCharacter* Of(uint16_t id) const;
  // The class name, or else the export name: the name a character goes by. Empty when it has neither.
  std::string_view MainName(uint16_t id) const;
  // The characters SYMBOLCLASS gives a class ("game.Player"), in the order of their ids; 0 is the movie.
  std::vector<uint16_t> CharactersOfClass(std::string_view className) const;

 private:
  std::unordered_map<uint16_t, NamesOfCharacter> names_;
  std::unordered_map<std::string, std::vector<uint16_t>> byClass_;
};

// A name as a person reads it in one line: valid UTF-8, control characters and the characters that change
// the direction of text shown as U+FFFD, cut at maxBytes (on a character's boundary) with "..." when longer.
std::string DisplayName(std::string_view name, size_t maxBytes = 120);

}  // namespace korvan
