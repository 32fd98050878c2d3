#pragma once

#include <cstdint>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

class SwfDocument;

// What an export wrote, what it could not write (a sentence each, with the reason), and what it passed over.
struct ExportReport {
  std::vector<std::filesystem::path> written;
  std::vector<std::string> failures;
  std::vector<std::string> skipped;
};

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
