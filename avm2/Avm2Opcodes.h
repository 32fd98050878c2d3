#pragma once

#include <cstdint>

namespace korvan {

enum AbcOpcode : uint8_t {
#define KORVAN_AVM2_OPCODE(code, name, text, op1, op2, pops, pushes, stack, flow) kAbcOp##name = code,
#include "avm2/Avm2Opcodes.def"
#undef KORVAN_AVM2_OPCODE
};

// What an operand is, by how it is encoded and what it names.
enum class AbcOperand : uint8_t {
  kNone,
  kU8,        // an unsigned byte (getscopeobject's index)
  kS8,        // a signed byte (pushbyte)
  kU30,       // a number (a line, a scope depth)
  kShort,     // a u30 of which the low 16 bits are the signed value pushed (pushshort)
  kRegister,  // a u30 local register
  kArgCount,  // a u30 count of arguments
  kSlot,      // a u30 slot id
  kDisp,      // a u30 dispatch id
  kInt,       // u30 indices into the pools and lists
  kUInt,
  kDouble,
  kFloat,
  kFloat4,
  kString,
  kNamespace,
  kMultiname,
  kMethod,
  kClass,
  kException,
  kOffset,  // an s24 branch offset from the end of the instruction
  kSwitch,  // lookupswitch: an s24 default, a u30 case count less one, then that count plus one s24 offsets,
            // all from the instruction's first byte
  kDebug,   // debug: a u8 type, a u30 string (the register's name), a u8 register and a u30 extra
};

// What the operands add to an instruction's fixed pops.
enum class AbcStackExtra : uint8_t { kNone, kArgs, kArgPairs, kName, kArgsName };

enum class AbcFlow : uint8_t { kNext, kBranch, kJump, kSwitch, kEnd };

struct AbcOpcodeInfo {
  const char* text = nullptr;  // null for a code without an instruction
  AbcOperand operands[2] = {AbcOperand::kNone, AbcOperand::kNone};
  uint8_t pops = 0;
  uint8_t pushes = 0;
  AbcStackExtra stack = AbcStackExtra::kNone;
  AbcFlow flow = AbcFlow::kNext;
};

// The table's entry for a code; its text is null for a code the table lacks.
const AbcOpcodeInfo& AbcOpcodeOf(uint8_t code);

}  // namespace korvan
