#pragma once

#include <cstdint>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

class SwfDocument;

// What an export wrote, what it could not write (with the reason), and what it passed over.
struct ExportReport {
  std::vector<std::filesystem::path> written;
  std::vector<std::string> failures;
  std::vector<std::string> skipped;
};

// The one naming rule for every output file: MOVIEFOLDER/KIND/STEM_KIND_NNNNN.EXT, where the movie folder
// and the stem come from the movie's file name (MovieFolderOf) and N is a character id, frame number or 0.
// Only the kind word, the number and the extension vary: nothing read from the movie goes into a path.
// Sets out to the path and creates its folders; false when they cannot be made.
bool MakeExportPath(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                    std::string_view extension, std::filesystem::path& out);
// Frame n of a sprite: with the movie's frames in MOVIEFOLDER/frame/, as STEM_sprite_IIIII_frame_NNNNN.EXT,
// so that it never takes the name of a frame of the movie.
bool MakeSpriteFrameExportPath(const SwfDocument& doc, uint16_t spriteId, unsigned long n,
                               std::string_view extension, std::filesystem::path& out);

}  // namespace korvan
