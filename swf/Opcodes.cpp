/*
 * Builds the table of opcode names once, on first use: all 256 codes start as their hex text, then
 * the entries of swf/Opcodes.def replace theirs.
 */
#include "swf/Opcodes.h"

#include <array>
#include <cstdio>

namespace korvan {

const std::string& OpcodeName(uint8_t code) {
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> table;
    for (int byte = 0; byte < 256; ++byte) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", byte);
      table[static_cast<size_t>(byte)] = hex;
    }
#define KORVAN_OPCODE(code, name, text) table[code] = text;
#include "swf/Opcodes.def"
#undef KORVAN_OPCODE
    return table;
  }();
  return names[code];
}

}  // namespace korvan
