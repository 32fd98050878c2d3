#pragma once

#include <cstdint>

#include "swf/ActionRecords.h"
#include "core/TextLog.h"

namespace korvan {

class SwfDocument;

// The longest statement line the decompiler prints as stored; a longer one is cut there.
constexpr size_t kMaxLineText = 2047;

// How scripts read: as stored (the actions in their order, one line each, blocks from branch offsets),
// structured (loops, switch, conditions, classes rebuilt: the source a person would have written), or as
// p-code (each action with its offset and operands, ActionPcode.h).
enum class ScriptStyle : uint8_t { kAsStored = 0, kStructured = 1, kPcode = 2 };

// What a decompilation could not show as it should, summed over the lists it is given.
struct DecompileStats {
  size_t unknowns = 0;           // "???" for an operand the stack did not hold
  size_t unclosedBlocks = 0;     // blocks still open at the end of a list
  size_t unstructuredJumps = 0;  // jumps that became no block (as stored) or a goto comment (structured)
  size_t droppedStatements = 0;  // effects the text does not show (as stored: trace, return, values left)
  size_t cutLines = 0;           // lines and expressions cut at their length limit
};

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
void DecompileActions(const ActionList& list, uint8_t indentLevel, TextLog& out,
                      ScriptStyle style = ScriptStyle::kAsStored, DecompileStats* stats = nullptr);

// Makes a document's loads decompile every action list into its actions log, in the given style, and write
// a line there for every DOABC tag, which says what its ActionScript 3 holds and where it goes
// (WriteAbcTagLine).
void AttachDecompiler(SwfDocument& doc, ScriptStyle style = ScriptStyle::kAsStored);

}  // namespace korvan
