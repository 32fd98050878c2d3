#pragma once

#include <cstdint>

#include "export/ExportNaming.h"
#include "export/ExportOptions.h"
#include "swf/Tag.h"

namespace korvan {

class SwfDocument;

// Exports the character with this id by its tag's writer and the export options. 0 when no tag defines
// the id, 1 otherwise (also when the kind has no writer).
int ExportResource(const SwfDocument& doc, uint16_t id, ExportReport* report = nullptr,
                   const ExportOptions& options = {});
// Every resource of a kind in list order (kAllKinds: every character), then the kind's closing exports. Its
// files are flushed to the disk together at its end (ExportBatch); a single file exported by itself is
// flushed when it is written.
int ExportAllOfKind(const SwfDocument& doc, int kind, ExportReport* report = nullptr,
                    const ExportOptions& options = {});
// Frame n (1-based) of the movie (sprite id 0) or of a sprite.
void ExportFrame(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report = nullptr,
                 const ExportOptions& options = {});

}  // namespace korvan
