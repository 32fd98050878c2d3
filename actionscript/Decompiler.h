#pragma once

#include <cstdint>

#include "swf/ActionRecords.h"
#include "core/TextLog.h"

namespace korvan {

class SwfDocument;

// The longest statement line the decompiler prints; a longer one is cut there.
constexpr size_t kMaxLineText = 2047;

// Writes an action list as script text at the given indentation level (tabs). An empty list writes
// nothing. Damaged bytecode never stops it: a mismatch is shown as a parse-error line, a missing operand
// as "???", and it runs to the end of the list.
void DecompileActions(const ActionList& list, uint8_t indentLevel, TextLog& out);

// Makes a document's loads decompile every action list into its actions log.
void AttachDecompiler(SwfDocument& doc);

}  // namespace korvan
