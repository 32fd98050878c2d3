#include "avm2/AbcDisassembly.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "avm2/AbcCode.h"
#include "avm2/AbcNames.h"

namespace korvan {

namespace {

// The labels of a body: every offset something goes to, in order, numbered L0, L1, ...
class Labels {
 public:
  void Add(int64_t offset) { offsets_.push_back(offset); }
  void Seal() {
    std::sort(offsets_.begin(), offsets_.end());
    offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
  }
  // -1 when the offset has no label.
  int64_t IndexOf(int64_t offset) const {
    const auto it = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
    return it != offsets_.end() && *it == offset ? it - offsets_.begin() : -1;
  }
  const std::vector<int64_t>& offsets() const { return offsets_; }

 private:
  std::vector<int64_t> offsets_;
};

bool IsInstructionStart(const AbcCode& code, int64_t offset) {
  const auto it = std::lower_bound(code.instructions.begin(), code.instructions.end(), offset,
                                   [](const AbcInstruction& i, int64_t at) { return i.offset < at; });
  return it != code.instructions.end() && it->offset == offset;
}

std::string LabelText(const Labels& labels, int64_t offset) {
  const int64_t index = labels.IndexOf(offset);
  return std::string("L") + std::to_string(index);
}

void AppendOperand(const AbcFile& file, AbcOperand kind, uint32_t value, std::string& line) {
  const AbcConstantPool& pool = file.constant_pool;
  const auto past = [&](uint32_t index) { line += std::string("?") + std::to_string(index); };
  switch (kind) {
    case AbcOperand::kS8:
      line += std::to_string(static_cast<int8_t>(value));
      break;
    case AbcOperand::kShort:
      line += std::to_string(static_cast<int16_t>(value));
      break;
    case AbcOperand::kInt:
      if (value < pool.integer.size() && value != 0) {
        line += std::to_string(pool.integer[value]);
      } else {
        past(value);
      }
      break;
    case AbcOperand::kUInt:
      if (value < pool.uinteger.size() && value != 0) {
        line += std::to_string(pool.uinteger[value]);
      } else {
        past(value);
      }
      break;
    case AbcOperand::kDouble:
      if (value < pool.doubles.size() && value != 0) {
        line += AbcDoubleText(pool.doubles[value]);
      } else {
        past(value);
      }
      break;
    case AbcOperand::kFloat:
    case AbcOperand::kFloat4:
      line += AbcConstantText(file, kind == AbcOperand::kFloat ? kAbcConstFloat : kAbcConstFloat4, value);
      break;
    case AbcOperand::kString:
      if (value < pool.strings.size() && value != 0) {
        line += QuotedAbcString(pool.strings[value]);
      } else {
        past(value);
      }
      break;
    case AbcOperand::kNamespace:
      line += AbcNamespaceText(file, value);
      break;
    case AbcOperand::kMultiname:
      line += AbcMultinameText(file, value);
      break;
    case AbcOperand::kMethod: {
      line += "method " + std::to_string(value);
      const std::string_view name = AbcMethodName(file, value);
      if (!name.empty()) line += std::string(" ") + QuotedAbcString(name);
      if (value >= file.methods.size()) line += " (past the list)";
      break;
    }
    case AbcOperand::kClass:
      line += "class " + std::to_string(value);
      if (value < file.instances.size()) {
        line += std::string(" ") + AbcMultinameText(file, file.instances[value].name);
      } else {
        line += " (past the list)";
      }
      break;
    case AbcOperand::kException:
      line += "exception " + std::to_string(value);
      break;
    default:
      line += std::to_string(value);
      break;
  }
}

void Append(std::string& out, std::string_view indent, std::string_view text) {
  out += indent;
  out += text;
  out += '\n';
}

}  // namespace

void DisassembleBody(const AbcFile& file, uint32_t bodyIndex, std::string_view name, std::string_view indent,
                     std::string& out, AbcDisassemblyStats* stats) {
  AbcDisassemblyStats local;
  AbcDisassemblyStats& counts = stats != nullptr ? *stats : local;
  if (bodyIndex >= file.bodies.size()) {
    Append(out, indent, "// body " + std::to_string(bodyIndex) + " is past the list");
    return;
  }
  const AbcMethodBody& body = file.bodies[bodyIndex];
  const size_t start = out.size();
  const size_t ceiling = MaxDisassemblyText(body.code.size());

  const AbcCode code = DecodeCode(body.code.span());
  const size_t paramCount =
      body.method < file.methods.size() ? file.methods[body.method].param_type.size() : 0;
  std::string heading = "// method " + std::to_string(body.method) + ": function ";
  heading += name.empty() ? AbcMethodName(file, body.method) : name;
  heading += AbcSignatureText(file, body.method, DebugParameterNames(file, code, paramCount));
  Append(out, indent, heading);
  char limits[200];
  std::snprintf(limits, sizeof limits,
                "// max_stack %u, local_count %u, init_scope_depth %u, max_scope_depth %u, %zu bytes of code",
                body.max_stack, body.local_count, body.init_scope_depth, body.max_scope_depth,
                body.code.size());
  Append(out, indent, limits);

  Labels labels;
  for (const AbcInstruction& instruction : code.instructions) {
    const AbcFlow flow = AbcOpcodeOf(instruction.opcode).flow;
    if (flow == AbcFlow::kBranch || flow == AbcFlow::kJump || flow == AbcFlow::kSwitch)
      labels.Add(instruction.target);
  }
  for (int64_t target : code.switchTargets) labels.Add(target);
  for (const AbcExceptionInfo& exception : body.exception) {
    labels.Add(exception.from);
    labels.Add(exception.to);
    labels.Add(exception.target);
  }
  labels.Seal();

  const auto isTarget = [&](int64_t offset) {
    return IsInstructionStart(code, offset) || offset == static_cast<int64_t>(body.code.size());
  };
  const auto targetText = [&](int64_t offset) {
    std::string text = LabelText(labels, offset);
    if (!isTarget(offset)) {
      ++counts.badTargets;
      text += " (offset " + std::to_string(offset) + ", no instruction's start)";
    }
    return text;
  };

  for (size_t i = 0; i < body.exception.size(); ++i) {
    const AbcExceptionInfo& exception = body.exception[i];
    std::string line = "// exception " + std::to_string(i) + ": " + targetText(exception.from) + " to " +
                       targetText(exception.to) + ", catch " + AbcTypeText(file, exception.exc_type);
    if (exception.var_name != 0) line += " as " + AbcShortName(file, exception.var_name);
    line += " at " + targetText(exception.target);
    Append(out, indent, line);
  }

  // What each label's line says besides its name: the exception ranges that begin, end or are caught there.
  std::vector<std::string> notes(labels.offsets().size());
  for (size_t i = 0; i < body.exception.size(); ++i) {
    const AbcExceptionInfo& exception = body.exception[i];
    const std::string number = std::to_string(i);
    const auto note = [&](int64_t offset, const std::string& text) {
      std::string& slot = notes[static_cast<size_t>(labels.IndexOf(offset))];
      slot += slot.empty() ? "// " : ", ";
      slot += text;
    };
    note(exception.to, "end of try " + number);
    note(exception.from, "try " + number + " {");
    note(exception.target, "catch " + number);
  }

  const std::string instructionIndent = std::string(indent) + "   ";
  const auto labelLine = [&](int64_t offset) {
    const int64_t index = labels.IndexOf(offset);
    if (index < 0) return;
    std::string line = std::string("L") + std::to_string(index) + ":";
    const std::string& note = notes[static_cast<size_t>(index)];
    if (!note.empty()) line += std::string(line.size() < 8 ? 8 - line.size() : 1, ' ') + note;
    Append(out, indent, line);
  };

  for (const AbcInstruction& instruction : code.instructions) {
    if (out.size() - start > ceiling) {
      Append(out, indent, "// the rest of this body is left out: its text passes its ceiling");
      ++counts.cutBodies;
      return;
    }
    labelLine(instruction.offset);
    ++counts.instructions;
    const AbcOpcodeInfo& info = AbcOpcodeOf(instruction.opcode);
    char offset[16];
    std::snprintf(offset, sizeof offset, "%04X  ", instruction.offset);
    std::string line = offset;
    line += info.text;
    if (info.operands[0] != AbcOperand::kNone) {
      line.resize(std::max<size_t>(line.size() + 1, 6 + 16), ' ');
    }
    switch (info.operands[0]) {
      case AbcOperand::kNone:
        break;
      case AbcOperand::kOffset:
        line += targetText(instruction.target);
        break;
      case AbcOperand::kSwitch: {
        line += "default " + targetText(instruction.target) + ", [";
        for (uint32_t c = 0; c < instruction.caseCount; ++c) {
          if (c > 0) line += ", ";
          line += targetText(code.switchTargets[instruction.firstCase + c]);
        }
        line += "]";
        break;
      }
      case AbcOperand::kDebug:
        line += std::to_string(instruction.operand[0]) + ", ";
        AppendOperand(file, AbcOperand::kString, instruction.operand[1], line);
        line += ", " + std::to_string(instruction.operand[2]) + ", " + std::to_string(instruction.operand[3]);
        break;
      default:
        AppendOperand(file, info.operands[0], instruction.operand[0], line);
        if (info.operands[1] != AbcOperand::kNone) {
          line += ", ";
          AppendOperand(file, info.operands[1], instruction.operand[1], line);
        }
        break;
    }
    Append(out, instructionIndent, line);
  }
  if (code.damage != AbcCodeDamage::kNone) {
    ++counts.damagedBodies;
    std::string line = "// the code does not decode past offset " + std::to_string(code.damageOffset) + ": ";
    if (code.damage == AbcCodeDamage::kUnknownOpcode) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(body.code[code.damageOffset]));
      line += std::string("an unknown opcode ") + byte;
    } else {
      line += "its operands run past the end of the code";
    }
    Append(out, indent, line);
  }
  // Labels past the last instruction: an exception range that runs to the end of the code, a target past it.
  for (int64_t offset : labels.offsets()) {
    if (code.instructions.empty() || offset > code.instructions.back().offset) labelLine(offset);
  }
}

std::string DisassembleAbcFile(const AbcFile& file, AbcDisassemblyStats* stats) {
  std::string out;
  for (uint32_t i = 0; i < file.bodies.size(); ++i) {
    if (i > 0) out += '\n';
    DisassembleBody(file, i, "", "", out, stats);
  }
  return out;
}

}  // namespace korvan
