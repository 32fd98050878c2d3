#pragma once

#include <cstdint>

#include "export/ExportNaming.h"

namespace korvan {

class SwfDocument;

// Writes the script file of the movie (0), a sprite or a button, with headings for every script and
// on(...) / onClipEvent(...) wrappers. Writes nothing for a resource without scripts. Returns false when
// the file could not be written (the reason goes to the report).
bool ExportScript(const SwfDocument& doc, uint16_t id, ExportReport* report = nullptr);

}  // namespace korvan
