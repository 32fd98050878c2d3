#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "avm2/AbcFile.h"

namespace korvan {

// The most text one body disassembles to (like the decompiler's ceiling: a hostile body could repeat a
// long name for every byte); the rest is left out, with a last line that says so.
constexpr size_t MaxDisassemblyText(size_t codeBytes) {
  constexpr size_t kFloor = size_t{4} << 20;
  constexpr size_t kCeiling = size_t{64} << 20;
  return codeBytes >= (kCeiling - kFloor) / 64 ? kCeiling : kFloor + 64 * codeBytes;
}

// What a disassembly found that a reader should know about.
struct AbcDisassemblyStats {
  size_t instructions = 0;
  size_t damagedBodies = 0;  // code that does not decode to its end
  size_t badTargets = 0;     // branch, switch and exception targets that are no instruction's start
  size_t cutBodies = 0;      // bodies whose text reached MaxDisassemblyText
};

// Appends the p-code of one method body to out, each line starting with indent: a heading (the method's
// signature, its limits and exceptions as comments), then one instruction a line with its offset, labels
// (L0, L1, ...) at jump, switch and exception targets, operands resolved from the pools (multinames as
// text, strings quoted, numbers from their pools), and the exception ranges marked where they begin and
// end. name is the name the heading gives the method ("" for its own). Lines end with "\n".
void DisassembleBody(const AbcFile& file, uint32_t body, std::string_view name, std::string_view indent,
                     std::string& out, AbcDisassemblyStats* stats = nullptr);

// The p-code of every method body in the file, in body order.
std::string DisassembleAbcFile(const AbcFile& file, AbcDisassemblyStats* stats = nullptr);

}  // namespace korvan
