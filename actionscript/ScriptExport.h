#pragma once

#include <cstdint>

namespace korvan {

class SwfDocument;

// True when the resource has a script file to write: the movie (0) or a sprite whose own list holds a
// DOACTION or DOINITACTION, a DEFINEBUTTON with actions, a DEFINEBUTTON2 with conditions.
bool HasScripts(const SwfDocument& doc, uint16_t id);

class TextLog;
struct DoAbcTag;
enum class ScriptStyle : uint8_t;

// The script text of the movie (0), a sprite or a button, with headings for every script and on(...) /
// onClipEvent(...) wrappers, into any text output; nothing for a resource without scripts.
void WriteScript(const SwfDocument& doc, uint16_t id, TextLog& out, ScriptStyle style);
void WriteScript(const SwfDocument& doc, uint16_t id, TextLog& out);

// The line the actions log gives a DOABC or DOABC2 tag, whose ActionScript 3 is no action list: its name,
// what its ABC file holds (its damage too) and its classes, and that `korvan-cli scripts` writes them.
void WriteAbcTagLine(const DoAbcTag& tag, TextLog& out);

}  // namespace korvan
