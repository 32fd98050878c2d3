#pragma once

#include <filesystem>
#include <string>

#include "core/TextLog.h"

namespace korvan {

class SwfDocument;
struct DefineShapeTag;

// The movie's shapes as an SSWF text script: the screen, one block for each shape tag of the movie's own
// list (outlines, solid fills and line styles; other fills only as a comment with their type), and a
// one-frame sequence that places one of them. Coordinates in pixels (twips x 0.05), colour channels from 0
// to 1. A movie without SETBACKGROUNDCOLOR gets a white background, as players show it; the shape placed
// is shape 4 when the movie has it, otherwise its first shape, and none when it has no shape.
void WriteSswf(const SwfDocument& doc, TextLog& out);
// One shape block.
void WriteSswfShape(const DefineShapeTag& shape, TextLog& out);
// The script as a file, written whole or not at all; false with the reason in error.
bool WriteSswfFile(const SwfDocument& doc, const std::filesystem::path& path, std::string* error);

}  // namespace korvan
