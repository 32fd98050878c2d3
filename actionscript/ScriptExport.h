#pragma once

#include <cstdint>

namespace korvan {

class SwfDocument;

// True when the resource has a script file to write: the movie (0) or a sprite whose own list holds a
// DOACTION or DOINITACTION, a DEFINEBUTTON with actions, a DEFINEBUTTON2 with conditions.
bool HasScripts(const SwfDocument& doc, uint16_t id);

class TextLog;
enum class ScriptStyle : uint8_t;

// The script text of the movie (0), a sprite or a button, with headings for every script and on(...) /
// onClipEvent(...) wrappers, into any text output; nothing for a resource without scripts.
void WriteScript(const SwfDocument& doc, uint16_t id, TextLog& out, ScriptStyle style);
void WriteScript(const SwfDocument& doc, uint16_t id, TextLog& out);

}  // namespace korvan
