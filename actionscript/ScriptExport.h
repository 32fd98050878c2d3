#pragma once

#include <cstdint>

#include "swf/ExportNaming.h"

namespace korvan {

class SwfDocument;

// True when the resource has a script file to write: the movie (0) or a sprite whose own list holds a
// DOACTION or DOINITACTION, a DEFINEBUTTON with actions, a DEFINEBUTTON2 with conditions.
bool HasScripts(const SwfDocument& doc, uint16_t id);

class TextLog;

// The text of a script file (see ExportScript) into any text output; nothing for a resource without scripts.
void WriteScript(const SwfDocument& doc, uint16_t id, TextLog& out);

// Writes the script file of the movie (0), a sprite or a button, with headings for every script and
// on(...) / onClipEvent(...) wrappers. Writes nothing for a resource without scripts. Returns false when
// the file could not be written (the reason goes to the report).
bool ExportScript(SwfDocument& doc, uint16_t id, ExportReport* report = nullptr);

}  // namespace korvan
