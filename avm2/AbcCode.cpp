/*
 * Turns a method body's bytes into a list of instructions and answers questions about them: which
 * parameter names the debug instructions carry, and how many stack values an instruction takes and
 * leaves. Decoding is one forward pass driven by the opcode table, which gives the kinds of
 * operand to read. The other functions index into the decoded operand array, so they rely on the
 * order in which the decoder fills it.
 */
#include "avm2/AbcCode.h"

#include "avm2/AbcStream.h"

namespace korvan {

AbcCode DecodeCode(std::span<const uint8_t> code) {
  AbcCode result;
  AbcReader in(code);
  // An instruction takes at least a byte: the count of bytes bounds the list.
  result.instructions.reserve(code.size() / 2 + 1);
  while (in.Remaining() > 0) {
    AbcInstruction instruction;
    instruction.offset = static_cast<uint32_t>(in.Position());
    instruction.opcode = in.ReadU8();
    const AbcOpcodeInfo& info = AbcOpcodeOf(instruction.opcode);
    if (info.text == nullptr) {
      result.damage = AbcCodeDamage::kUnknownOpcode;
      result.damageOffset = instruction.offset;
      break;
    }
    unsigned next = 0;
    for (AbcOperand operand : info.operands) {
      switch (operand) {
        case AbcOperand::kNone:
          break;
        case AbcOperand::kU8:
        case AbcOperand::kS8:
          // Stored as read, also for a signed operand: 0xFF is kept as 255, so whoever reads a kS8
          // operand must extend the sign.
          instruction.operand[next++] = in.ReadU8();
          break;
        case AbcOperand::kOffset: {
          const int32_t offset = in.ReadS24();
          instruction.operand[next++] = static_cast<uint32_t>(offset);
          // Counted from the byte after the operand: with the opcode at 10 the three offset bytes
          // end at 14, and an offset of -4 leads back to 10.
          instruction.target = static_cast<int64_t>(in.Position()) + offset;
          break;
        }
        case AbcOperand::kSwitch: {
          // Switch offsets count from the opcode's own byte instead: an opcode at 20 with an
          // offset of 30 gives 50.
          instruction.target = instruction.offset + static_cast<int64_t>(in.ReadS24());
          const uint32_t caseCount = in.ReadU30();
          // caseCount + 1 offsets of three bytes each must remain.
          if (in.overrun() || caseCount >= in.Remaining() / 3) {
            // With 9 bytes left there is room for three offsets, so a caseCount of 2 passes and 3
            // ends here, before a huge count can grow the list. The break leaves only the switch;
            // the overrun check after the operand loop then drops the instruction.
            in.MarkOverrun();
            break;
          }
          instruction.operand[next++] = caseCount;
          instruction.firstCase = static_cast<uint32_t>(result.switchTargets.size());
          instruction.caseCount = caseCount + 1;
          for (uint32_t i = 0; i <= caseCount; ++i) {
            result.switchTargets.push_back(instruction.offset + static_cast<int64_t>(in.ReadS24()));
          }
          break;
        }
        case AbcOperand::kDebug:
          instruction.operand[0] = in.ReadU8();
          instruction.operand[1] = in.ReadU30();
          instruction.operand[2] = in.ReadU8();
          instruction.operand[3] = in.ReadU30();
          next = 4;
          break;
        default:
          instruction.operand[next++] = in.ReadU30();
          break;
      }
    }
    if (in.overrun()) {
      result.damage = AbcCodeDamage::kTruncated;
      result.damageOffset = instruction.offset;
      break;
    }
    instruction.length = static_cast<uint32_t>(in.Position()) - instruction.offset;
    result.instructions.push_back(instruction);
  }
  return result;
}

std::vector<std::string_view> DebugParameterNames(const AbcFile& file, const AbcCode& code, size_t count) {
  std::vector<std::string_view> names;
  for (const AbcInstruction& instruction : code.instructions) {
    // Type 1 names a local register; the debug register 0 is the first parameter (local register 1).
    if (instruction.opcode != kAbcOpDebug || instruction.operand[0] != 1) continue;
    const uint32_t reg = instruction.operand[2];
    const uint32_t string = instruction.operand[1];
    if (reg >= count || string == 0 || string >= file.constant_pool.strings.size()) continue;
    // Grows only to the highest register named, so the result may be shorter than count. Registers
    // skipped on the way hold empty views, and the first name given to a register stays.
    if (names.size() <= reg) names.resize(reg + 1);
    if (names[reg].empty()) names[reg] = file.constant_pool.strings[string];
  }
  return names;
}

uint32_t RuntimeNameParts(const AbcFile& file, uint32_t multiname) {
  const auto& names = file.constant_pool.multinames;
  if (multiname >= names.size()) return 0;
  switch (names[multiname].kind) {
    case kAbcRTQName:
    case kAbcRTQNameA:
    case kAbcMultinameL:
    case kAbcMultinameLA:
      return 1;
    case kAbcRTQNameL:
    case kAbcRTQNameLA:
      return 2;
    default:
      return 0;
  }
}

AbcStackEffect StackEffectOf(const AbcFile& file, const AbcInstruction& instruction) {
  const AbcOpcodeInfo& info = AbcOpcodeOf(instruction.opcode);
  AbcStackEffect effect{info.pops, info.pushes};
  // The argument count is the last operand; a multiname, when there is one, the first.
  const uint32_t args =
      info.operands[1] == AbcOperand::kArgCount ? instruction.operand[1] : instruction.operand[0];
  switch (info.stack) {
    case AbcStackExtra::kNone:
      break;
    case AbcStackExtra::kArgs:
      effect.pops += args;
      break;
    case AbcStackExtra::kArgPairs:
      // Two values for each pair counted: 3 pairs take 6.
      effect.pops += 2 * args;
      break;
    case AbcStackExtra::kName:
      effect.pops += RuntimeNameParts(file, instruction.operand[0]);
      break;
    case AbcStackExtra::kArgsName:
      effect.pops += args + RuntimeNameParts(file, instruction.operand[0]);
      break;
  }
  return effect;
}

}  // namespace korvan
