/*
 * Builds the path of an export from the movie's path, a kind word and padded numbers, then makes
 * the folder for it.
 */
#include "export/ExportNaming.h"

#include <cstdio>
#include <string>

#include "swf/SwfDocument.h"

namespace korvan {

bool MakeExportPath(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                    std::string_view extension, std::filesystem::path& out, std::string* error) {
  const std::string stem = MovieStem(doc.path);
  // Number 7 with kind image, extension png and stem intro gives intro_image_00007.png; longer
  // numbers are not cut.
  char numbered[32];
  std::snprintf(numbered, sizeof numbered, "_%05lu.", number);
  const std::string fileName = stem + "_" + std::string(kindWord) + numbered + std::string(extension);
  // Set before the folder is made, so out holds the path even when the result is false.
  out = MovieFolderOf(doc.path) / std::string(kindWord) / fileName;
  return MakeMovieFolder(doc.path, std::string(kindWord), error);
}

bool MakeSpriteFrameExportPath(const SwfDocument& doc, uint16_t spriteId, unsigned long n,
                               std::string_view extension, std::filesystem::path& out, std::string* error) {
  char numbered[64];
  // Sprite 12, frame 3 gives _sprite_00012_frame_00003 and the extension.
  std::snprintf(numbered, sizeof numbered, "_sprite_%05u_frame_%05lu.", static_cast<unsigned>(spriteId), n);
  out = MovieFolderOf(doc.path) / "frame" / (MovieStem(doc.path) + numbered + std::string(extension));
  return MakeMovieFolder(doc.path, "frame", error);
}

}  // namespace korvan
