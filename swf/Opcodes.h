#pragma once

#include <cstdint>
#include <string>

namespace korvan {

enum ActionCode : uint8_t {
#define KORVAN_OPCODE(code, name, text) kAction##name = code,
#include "swf/Opcodes.def"
#undef KORVAN_OPCODE
};

// Codes of 0x80 and above are followed by a 16-bit operand length and that many operand bytes; codes
// below it are the single byte alone.
constexpr bool HasOperandLength(uint8_t code) {
  return code >= 0x80;
}

// "push", "defineFunction2", or "0x2D" for an opcode without a name.
const std::string& OpcodeName(uint8_t code);

}  // namespace korvan
