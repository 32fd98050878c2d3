#pragma once

#include <cstdint>

#include "actionscript/Decompiler.h"
#include "export/ExportNaming.h"
#include "export/ExportOptions.h"

namespace korvan {

class SwfDocument;

// Writes the script file of the movie (0), a sprite or a button, with headings for every script and
// on(...) / onClipEvent(...) wrappers. Writes nothing for a resource without scripts. Returns false when
// the file could not be written (the reason goes to the report).
bool ExportScript(const SwfDocument& doc, uint16_t id, ExportReport* report = nullptr,
                  ScriptStyle style = ScriptStyle::kAsStored);

// The script style the options choose (as stored unless scripts is 1).
inline ScriptStyle ScriptStyleOf(const ExportOptions& options) {
  return options.scripts == 1 ? ScriptStyle::kStructured : ScriptStyle::kAsStored;
}

}  // namespace korvan
