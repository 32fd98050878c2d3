#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

class SwfDocument;

// What an export wrote, what it could not write (a sentence each, with the reason), and what it passed over.
// One report stands for one export command: its files together keep to the ceiling of an export, and each
// file to the ceiling of a file (OutputLimits::For the movie's body); a file that would pass them is not
// written, and said once.
struct ExportReport {
  std::vector<std::filesystem::path> written;
  std::vector<std::string> failures;
  std::vector<std::string> skipped;
  uint64_t bytesWritten = 0;     // of the files written
  uint64_t filesLeftOut = 0;     // not written: they would pass a ceiling
  size_t leftOutNote = SIZE_MAX;  // the entry of skipped that says so
};

// The report's notes for a person: notes that say the same of different items ("sprite 3: ..." and
// "sprite 4: ...") are said once, with how many more items they concern.
std::vector<std::string> SummarizedNotes(const std::vector<std::string>& notes);

// Whether a file of about bytes bytes (0: not known yet) may still be written by this export, within the
// ceilings of a file and of an export. When not, the report says so (once, with a count) and the file is
// not to be written.
bool ExportRoom(const SwfDocument& doc, ExportReport* report, uint64_t bytes);
// The most bytes one file of this movie's exports may hold.
uint64_t ExportFileCeiling(const SwfDocument& doc);

// The one naming rule for every output file: MOVIEFOLDER/KIND/STEM_KIND_NNNNN.EXT, where the movie folder
// and the stem come from the movie's file name (MovieFolderOf) and N is a character id, frame number or 0.
// Only the kind word, the number and the extension vary: nothing read from the movie goes into a path.
// Sets out to the path and makes its folders; false when they cannot be made (a folder in the way is a
// symbolic link or a file), with the reason in error when given.
bool MakeExportPath(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                    std::string_view extension, std::filesystem::path& out, std::string* error = nullptr);
// Frame n of a sprite: with the movie's frames in MOVIEFOLDER/frame/, as STEM_sprite_IIIII_frame_NNNNN.EXT,
// so that it never takes the name of a frame of the movie.
bool MakeSpriteFrameExportPath(const SwfDocument& doc, uint16_t spriteId, unsigned long n,
                               std::string_view extension, std::filesystem::path& out, std::string* error = nullptr);

}  // namespace korvan
