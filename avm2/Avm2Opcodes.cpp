/*
 * Builds a 256-entry table of opcode descriptions at compile time and looks entries up in it by
 * code.
 */
#include "avm2/Avm2Opcodes.h"

#include <array>

namespace korvan {

namespace {

constexpr std::array<AbcOpcodeInfo, 256> MakeTable() {
  // Value-initialised first, so a code the included list does not set keeps the default entry.
  std::array<AbcOpcodeInfo, 256> table{};
#define KORVAN_AVM2_OPCODE(code, name, text, op1, op2, pops, pushes, stack, flow) \
  table[code] = AbcOpcodeInfo{text,                                               \
                              {AbcOperand::k##op1, AbcOperand::k##op2},           \
                              pops,                                               \
                              pushes,                                             \
                              AbcStackExtra::k##stack,                            \
                              AbcFlow::k##flow};
#include "avm2/Avm2Opcodes.def"
#undef KORVAN_AVM2_OPCODE
  return table;
}

constexpr std::array<AbcOpcodeInfo, 256> kTable = MakeTable();

}  // namespace

// A uint8_t cannot exceed 255, so the index needs no check.
const AbcOpcodeInfo& AbcOpcodeOf(uint8_t code) {
  return kTable[code];
}

}  // namespace korvan
