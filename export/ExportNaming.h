#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/SafeFile.h"

namespace korvan {

class SwfDocument;
class CharacterNames;

// What an export wrote, what it could not write (a sentence each, with the reason), and what it passed over.
// One report stands for one export command: its files together keep to the ceiling of an export, and each
// file to the ceiling of a file (OutputLimits::For the movie's body); a file that would pass them is not
// written, and said once. The command's choices of where its files go are set before it starts.
struct ExportReport {
  // The folder of the movie's outputs; empty: beside the movie (MovieFolderOf).
  std::filesystem::path movieFolder;
  // When set, the file of a character the movie names ends with that name (MakeExportPath).
  const CharacterNames* names = nullptr;
  // This report stands for one of this many parts of one export command run side by side, and keeps to
  // that share of the command's ceiling.
  uint32_t shareOf = 1;

  std::vector<std::filesystem::path> written;
  std::vector<std::string> failures;
  std::vector<std::string> skipped;
  uint64_t bytesWritten = 0;     // of the files written
  uint64_t filesLeftOut = 0;     // not written: they would pass a ceiling
  size_t leftOutNote = SIZE_MAX;  // the entry of skipped that says so
  // Once a write of the program fails on a full disk after this report was made, the export writes no more:
  // the files it does not write, and the entry of failures that says so.
  uint64_t fullDiskBefore = FullDiskFailures();
  uint64_t filesLeftOutFullDisk = 0;
  size_t fullDiskNote = SIZE_MAX;
};

// The report's notes for a person: notes that say the same of different items ("sprite 3: ..." and
// "sprite 4: ...") are said once, with how many more items they concern.
std::vector<std::string> SummarizedNotes(const std::vector<std::string>& notes);

// Whether a file of about bytes bytes (0: not known yet) may still be written by this export, within the
// ceilings of a file and of an export, and on a disk that has not been found full. When not, the report
// says so (once, with a count) and the file is not to be written.
bool ExportRoom(const SwfDocument& doc, ExportReport* report, uint64_t bytes);
// The most bytes one file of this movie's exports may hold.
uint64_t ExportFileCeiling(const SwfDocument& doc);

// The naming rule for every output file but the movie's ActionScript 3 (MakeAs3ExportPath):
// MOVIEFOLDER/KIND/STEM_KIND_NNNNN.EXT, where the movie folder
// and the stem come from the movie's file name (MovieFolderOf, or the report's movie folder) and N is a
// character id, frame number or 0. Only the kind word, the number and the extension vary: nothing read
// from the movie goes into a path, unless the report asks for names: then the file of a character the
// movie names is STEM_KIND_NNNNN_NAME.EXT, NAME made safe by FileNamePart. Sets out to the path and makes
// its folders; false when they cannot be made (a folder in the way is a symbolic link or a file), with
// the reason in error when given.
bool MakeExportPath(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                    std::string_view extension, std::filesystem::path& out, std::string* error = nullptr,
                    const ExportReport* report = nullptr);
// Frame n of a sprite: with the movie's frames in MOVIEFOLDER/frame/, as STEM_sprite_IIIII_frame_NNNNN.EXT,
// so that it never takes the name of a frame of the movie.
bool MakeSpriteFrameExportPath(const SwfDocument& doc, uint16_t spriteId, unsigned long n,
                               std::string_view extension, std::filesystem::path& out,
                               std::string* error = nullptr, const ExportReport* report = nullptr);
// A file of the movie's ActionScript 3: MOVIEFOLDER/as3/PATH.EXT, where PATH ("game/Player") is a path of
// safe parts (AbcDefinitionPath), unique in the movie (AbcMovie), its folders made one by one and refused
// where a symbolic link or a file stands in their place. False, with the reason in error, when they cannot
// be made.
bool MakeAs3ExportPath(const SwfDocument& doc, std::string_view path, std::string_view extension,
                       std::filesystem::path& out, std::string* error = nullptr,
                       const ExportReport* report = nullptr);
// The folder of a movie's outputs for this report (its movie folder, or MovieFolderOf the movie).
std::filesystem::path ExportFolderOf(const SwfDocument& doc, const ExportReport* report);

// A name read from a movie made into part of a file name that every common file system takes: ASCII
// letters, digits, '.', '-' and '_' and the printable characters of valid UTF-8 kept; every other byte
// (separators, the characters Windows reserves, controls, characters that turn the direction of text)
// becomes '_'; runs of dots become one dot, so that no ".." is left; leading and trailing dots and blanks
// go; a name Windows reserves for a device (CON, COM1, ...) gets a leading '_'; at most maxBytes bytes,
// cut on a character's boundary. Empty when nothing of the name is left.
std::string FileNamePart(std::string_view name, size_t maxBytes = 64);

}  // namespace korvan
