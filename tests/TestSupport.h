#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::test {

// Hex text to bytes; whitespace is ignored and '#' starts a comment that runs to the end of the line.
std::vector<uint8_t> Hex(std::string_view text);

// A fresh empty folder under the system's temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);

// An SWF file around a body: signature, version 6, the stated length (body + 8 unless given); the body
// zlib-compressed after a 'C', LZMA-compressed after a 'Z'.
std::vector<uint8_t> MakeMovie(const std::vector<uint8_t>& body, char first = 'F', int64_t statedLength = -1);
// A tag in the file: its short or long header, then its body.
std::vector<uint8_t> TagBytes(uint16_t code, const std::vector<uint8_t>& body);
// A plain movie of the given version: an empty frame RECT, 12 fps, one frame, the tags, an END.
std::vector<uint8_t> MovieOf(const std::vector<std::vector<uint8_t>>& tags, uint8_t version = 6);

// A plain movie of count empty shapes, ids 1 to count: each a DEFINESHAPE of its id, a RECT of 0-bit
// fields, no styles, 0-bit style indexes and the end record ("ID ID 00 00 00 00 00").
std::vector<uint8_t> ShapesMovie(uint16_t count);

// Tags enough to pass a list's capacity once an END follows them: kMaxTagsPerList - 1 empty tags of the code
// given in the short header form (SHOWFRAME: "40 00"), then a SHOWFRAME in the long form ("7f 00 00 00 00
// 00": 1 << 6 | 63, length 0), which a save of a parsed SHOWFRAME would write in two bytes.
std::vector<uint8_t> OverlongTags(uint16_t code = 1);

// A movie with a tag of every family (hand-made bodies): the base of truncation and byte-flip tests.
std::vector<uint8_t> FamiliesMovie();

// A movie of version 10 with a tag of every family of Flash 7 and later (hand-made bodies).
std::vector<uint8_t> ModernMovie();

// A movie that names its characters: shape 1 exported as "hero shape/../x" (EXPORTASSETS), sprite 2 (which
// places shape 1) of the class "game.Player" (SYMBOLCLASS), placed on the stage as "player1" (PLACEOBJECT2).
std::vector<uint8_t> NamedMovie();

// An ABC file of version 46.16, two scripts and two classes in the package game, assembled by hand (its
// layout is spelled out in TestSupport.cpp): script 0 defines `public class Unit extends MovieClip`,
// script 1 `public class Player extends Unit` with `public function jump():void`, whose code pushes the
// string "ouch".
extern const char* const kGameAbc;
// A movie of version 10 whose FILEATTRIBUTES says ActionScript 3: sprite 2 (one empty frame), the DOABC2
// "frame1" (lazy) of kGameAbc, a SYMBOLCLASS giving sprite 2 the class game.Player, with doAction a
// DOACTION of stop() after them, and one frame.
std::vector<uint8_t> GameMovie(bool doAction = false);

// zlib-compresses bytes.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes);
// What follows the 8-byte header of a "ZWS" file holding bytes: the stream's length, the 5 LZMA property
// bytes and the LZMA stream (with its end marker), made with liblzma's .lzma encoder.
std::vector<uint8_t> LzmaSwfBody(const std::vector<uint8_t>& bytes);

// The shared corpus of real movies, or an empty path when it is absent.
std::filesystem::path CorpusDir();
std::vector<std::filesystem::path> CorpusMovies();

}  // namespace korvan::test
