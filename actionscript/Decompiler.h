#pragma once

#include <cstdint>

#include "swf/ActionRecords.h"
#include "core/TextLog.h"

namespace korvan {

class SwfDocument;

// The longest statement line the decompiler prints; a longer one is cut there.
constexpr size_t kMaxLineText = 2047;

// The most text one action list decompiles to; the rest of a longer one is left out, with a note. Real
// scripts print at most about 12 bytes for each byte of bytecode; a hostile one that prints the same long
// expression over and over would write without end (107 KB of bytecode can print 100 MB).
constexpr size_t MaxScriptText(size_t listBytes) {
  constexpr size_t kFloor = size_t{4} << 20;
  constexpr size_t kCeiling = size_t{64} << 20;
  return listBytes >= (kCeiling - kFloor) / 64 ? kCeiling : kFloor + 64 * listBytes;
}

// Writes an action list as script text at the given indentation level (tabs). An empty list writes
// nothing; a log whose limit is reached stops it. Damaged bytecode never stops it: a mismatch is shown as a parse-error line, a missing operand
// as "???", and it runs to the end of the list.
void DecompileActions(const ActionList& list, uint8_t indentLevel, TextLog& out);

// Makes a document's loads decompile every action list into its actions log.
void AttachDecompiler(SwfDocument& doc);

}  // namespace korvan
