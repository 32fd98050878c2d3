#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "avm2/AbcFile.h"
#include "avm2/Avm2Opcodes.h"

namespace korvan {

// One instruction of a method body, decoded.
struct AbcInstruction {
  uint32_t offset = 0;  // of its first byte in the code
  uint32_t length = 0;  // its bytes, opcode included
  uint8_t opcode = 0;
  // The operands in table order; debug's four in order. A branch's target is in target.
  uint32_t operand[4] = {0, 0, 0, 0};
  // A branch or jump: the code offset it goes to (may lie outside the code: damage). lookupswitch: its
  // default target; its cases are AbcCode::switchTargets[firstCase .. firstCase + caseCount).
  int64_t target = 0;
  uint32_t firstCase = 0;
  uint32_t caseCount = 0;
  bool operator==(const AbcInstruction&) const = default;
};

// Why a body's code does not decode to its end.
enum class AbcCodeDamage : uint8_t {
  kNone,
  kUnknownOpcode,  // a code the table lacks: nothing after it can be located
  kTruncated,      // the last instruction's operands run past the end of the code
};

struct AbcCode {
  std::vector<AbcInstruction> instructions;
  std::vector<int64_t> switchTargets;
  AbcCodeDamage damage = AbcCodeDamage::kNone;
  uint32_t damageOffset = 0;  // where decoding stopped
  bool operator==(const AbcCode&) const = default;
};

// Decodes a body's code; never fails: damaged code keeps the instructions before the damage.
AbcCode DecodeCode(std::span<const uint8_t> code);

// The values an instruction takes from the stack and leaves on it, its operands resolved (an argument
// count, a multiname's runtime parts).
struct AbcStackEffect {
  uint32_t pops = 0;
  uint32_t pushes = 0;
};
AbcStackEffect StackEffectOf(const AbcFile& file, const AbcInstruction& instruction);

// The names a body's debug instructions give its first count parameters (`debug 1, "name", register, line`,
// the register counted from the first parameter); empty where it gives none. Views of the file's strings.
std::vector<std::string_view> DebugParameterNames(const AbcFile& file, const AbcCode& code, size_t count);

// A multiname's parts taken from the stack at run time: 1 for a runtime namespace or name, 2 for both.
uint32_t RuntimeNameParts(const AbcFile& file, uint32_t multiname);

}  // namespace korvan
