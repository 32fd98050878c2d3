#pragma once

#include <string>
#include <string_view>

#include "swf/ActionRecords.h"

namespace korvan {

// Writes an action list (ActionScript 1 and 2) as p-code, appended to out with "\n" line ends: one action a
// line with its offset in the list, operands decoded (push values by type, constants resolved from the
// constantPool in force, registers as r:N, strings quoted, frames, flags), labels (L0, L1, ...) at
// branch targets, and the bodies of defineFunction, defineFunction2, with and try indented one level
// more, their ends marked. An action whose operands do not hold what its code needs shows its operand
// bytes in hex after the part that could be read. Text is cut at MaxScriptText of the list's bytes.
void PrintActionPcode(const ActionList& list, std::string& out, std::string_view indent = "");

}  // namespace korvan
