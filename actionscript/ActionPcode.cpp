#include "actionscript/ActionPcode.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "actionscript/Decompiler.h"
#include "actionscript/ScriptTree.h"
#include "core/BitBuffer.h"

namespace korvan {

namespace {

struct Located {
  uint32_t offset = 0;  // of the action's code byte in the list
  uint32_t end = 0;     // of the next action
  ActionRecord record;
};

std::string NumberText(double value) {
  char text[40];
  if (value != value) return "NaN";
  if (value == std::numeric_limits<double>::infinity()) return "Infinity";
  if (value == -std::numeric_limits<double>::infinity()) return "-Infinity";
  std::snprintf(text, sizeof text, "%.17g", value);
  // The shortest of %.15g .. %.17g that reads back as the value.
  for (int precision = 15; precision < 17; ++precision) {
    char shorter[40];
    std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
    if (std::strtod(shorter, nullptr) == value) return shorter;
  }
  return text;
}

std::string HexBytes(const Bytes& bytes, size_t from) {
  std::string text;
  for (size_t i = from; i < bytes.size() && i < from + 64; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>(bytes[i]));
    if (!text.empty()) text += ' ';
    text += byte;
  }
  if (bytes.size() > from + 64) text += " ...";
  return text;
}

class PcodePrinter {
 public:
  PcodePrinter(const ActionList& list, std::string& out, std::string_view indent)
      : out_(out), indent_(indent), ceiling_(out.size() + MaxScriptText(list.actions.bytes().size())) {
    uint32_t offset = 0;
    for (const ActionRecord& record : list.actions) {
      Located action{offset, 0, record};
      offset += 1 + (HasOperandLength(record.code) ? 2u + record.length : 0u);
      action.end = offset;
      actions_.push_back(std::move(action));
    }
    end_ = offset;
  }

  void Print() {
    CollectLabels();
    for (const Located& action : actions_) {
      if (out_.size() > ceiling_) {
        Line("// the rest of this list is left out: its text passes its ceiling");
        return;
      }
      CloseBlocks(action.offset);
      const int64_t label = LabelOf(action.offset);
      if (label >= 0) LabelLine(label);
      PrintAction(action);
    }
    CloseBlocks(end_);
    const int64_t label = LabelOf(end_);
    if (label >= 0) LabelLine(label);
  }

 private:
  void CollectLabels() {
    for (const Located& action : actions_) {
      if (action.record.code == kActionJump || action.record.code == kActionIf) {
        if (action.record.operands.size() >= 2) {
          const auto offset =
              static_cast<int16_t>(action.record.operands[0] | action.record.operands[1] << 8);
          labels_.push_back(static_cast<int64_t>(action.end) + offset);
        }
      }
    }
    std::sort(labels_.begin(), labels_.end());
    labels_.erase(std::unique(labels_.begin(), labels_.end()), labels_.end());
  }
  int64_t LabelOf(int64_t offset) const {
    const auto it = std::lower_bound(labels_.begin(), labels_.end(), offset);
    return it != labels_.end() && *it == offset ? it - labels_.begin() : -1;
  }
  bool IsActionStart(int64_t offset) const {
    if (offset == end_) return true;
    const auto it = std::lower_bound(actions_.begin(), actions_.end(), offset,
                                     [](const Located& a, int64_t at) { return a.offset < at; });
    return it != actions_.end() && it->offset == offset;
  }

  std::string Indent() const {
    std::string text(indent_);
    for (size_t i = 0; i < blocks_.size(); ++i) text += "   ";
    return text;
  }
  void Line(std::string_view text) {
    out_ += Indent();
    out_ += text;
    out_ += '\n';
  }
  void LabelLine(int64_t label) {
    out_ += Indent();
    out_ += std::string("L") + std::to_string(label) + ":\n";
  }

  struct Block {
    uint32_t end = 0;
    std::string what;
  };
  void OpenBlock(uint32_t end, std::string what) { blocks_.push_back({end, std::move(what)}); }
  void CloseBlocks(uint32_t offset) {
    while (!blocks_.empty() && blocks_.back().end <= offset) {
      const std::string what = blocks_.back().what;
      blocks_.pop_back();
      Line("// end of " + what);
    }
  }

  void PrintAction(const Located& action) {
    const ActionRecord& record = action.record;
    char offset[16];
    std::snprintf(offset, sizeof offset, "%04X  ", action.offset);
    std::string line = offset;
    line += OpcodeName(record.code);
    if (!HasOperandLength(record.code) || record.length == 0) {
      Line(line);
      return;
    }
    line.resize(std::max<size_t>(line.size() + 1, 6 + 16), ' ');
    BitBuffer in;
    in.Borrow(record.operands.span());
    std::string operands;
    std::string after;  // a block opened by this action, named for its end line
    uint32_t blockSize = 0;
    switch (record.code) {
      case kActionGotoFrame:
        operands = std::to_string(in.ReadU16());
        break;
      case kActionGetUrl: {
        operands = script::QuotedString(in.ReadString());
        operands += ", " + script::QuotedString(in.ReadString());
        break;
      }
      case kActionStoreRegister:
        operands = "r:" + std::to_string(in.ReadU8());
        break;
      case kActionConstantPool: {
        const uint16_t count = in.ReadU16();
        pool_.clear();
        operands = std::to_string(count);
        for (uint32_t i = 0; i < count && !in.overrun(); ++i) {
          pool_.push_back(in.ReadString());
          operands += (i == 0 ? ": " : ", ") + script::QuotedString(pool_.back());
        }
        break;
      }
      case kActionWaitForFrame: {
        const uint16_t frame = in.ReadU16();
        operands = std::to_string(frame) + ", skip " + std::to_string(in.ReadU8());
        break;
      }
      case kActionSetTarget:
      case kActionGotoLabel:
        operands = script::QuotedString(in.ReadString());
        break;
      case kActionWaitForFrame2:
        operands = "skip " + std::to_string(in.ReadU8());
        break;
      case kActionDefineFunction: {
        const std::string name = in.ReadString();
        const uint16_t count = in.ReadU16();
        operands = script::QuotedString(name) + " (";
        for (uint32_t i = 0; i < count && !in.overrun(); ++i)
          operands += (i > 0 ? ", " : "") + script::QuotedString(in.ReadString());
        blockSize = in.ReadU16();
        operands += "), " + std::to_string(blockSize) + " bytes";
        after = "function " + (name.empty() ? std::string("(anonymous)") : name);
        break;
      }
      case kActionDefineFunction2: {
        const std::string name = in.ReadString();
        const uint16_t count = in.ReadU16();
        const uint8_t registers = in.ReadU8();
        const uint16_t flags = in.ReadU16();
        char flagText[16];
        std::snprintf(flagText, sizeof flagText, "0x%04X", static_cast<unsigned>(flags));
        operands = script::QuotedString(name) + ", " + std::to_string(registers) + " registers, flags " + flagText + " (";
        for (uint32_t i = 0; i < count && !in.overrun(); ++i) {
          const uint8_t reg = in.ReadU8();
          const std::string param = in.ReadString();
          operands += (i > 0 ? ", " : "") + (reg != 0 ? "r:" + std::to_string(reg) + "=" : std::string()) +
                      script::QuotedString(param);
        }
        blockSize = in.ReadU16();
        operands += "), " + std::to_string(blockSize) + " bytes";
        after = "function " + (name.empty() ? std::string("(anonymous)") : name);
        break;
      }
      case kActionTry: {
        const uint8_t flags = in.ReadU8();
        const uint16_t trySize = in.ReadU16();
        const uint16_t catchSize = in.ReadU16();
        const uint16_t finallySize = in.ReadU16();
        operands = "try " + std::to_string(trySize) + ", catch " + std::to_string(catchSize) + ", finally " +
                   std::to_string(finallySize) + " bytes";
        if ((flags & 0x04) != 0) {
          operands += ", catch in r:" + std::to_string(in.ReadU8());
        } else {
          operands += ", catch in " + script::QuotedString(in.ReadString());
        }
        blockSize = static_cast<uint32_t>(trySize) + catchSize + finallySize;
        after = "try";
        break;
      }
      case kActionWith:
        blockSize = in.ReadU16();
        operands = std::to_string(blockSize) + " bytes";
        after = "with";
        break;
      case kActionPush:
        operands = PushOperands(in);
        break;
      case kActionJump:
      case kActionIf: {
        const auto jump = static_cast<int16_t>(in.ReadU16());
        const int64_t target = static_cast<int64_t>(action.end) + jump;
        operands = std::string("L") + std::to_string(LabelOf(target));
        if (!IsActionStart(target)) operands += " (offset " + std::to_string(target) + ", no action's start)";
        break;
      }
      case kActionGetUrl2: {
        const uint8_t flags = in.ReadU8();
        const char* method = (flags & 0x03) == 1 ? "GET" : (flags & 0x03) == 2 ? "POST" : "none";
        operands = std::string("method ") + method;
        if ((flags & 0x40) != 0) operands += ", into a sprite";
        if ((flags & 0x80) != 0) operands += ", variables";
        break;
      }
      case kActionGotoFrame2: {
        const uint8_t flags = in.ReadU8();
        operands = (flags & 0x01) != 0 ? "and play" : "and stop";
        if ((flags & 0x02) != 0) operands += ", scene bias " + std::to_string(in.ReadU16());
        break;
      }
      default:
        operands =
            std::string("(") + std::to_string(record.length) + " bytes) " + HexBytes(record.operands, 0);
        in.SetBytePos(in.Limit());
        break;
    }
    if (in.overrun() || record.operands.size() < record.length) {
      operands += " /* operands end early: " + HexBytes(record.operands, 0) + " */";
    } else if (in.BytePos() < record.operands.size()) {
      operands += " /* and " + HexBytes(record.operands, in.BytePos()) + " */";
    }
    Line(line + operands);
    if (!after.empty() && blockSize > 0) OpenBlock(action.end + blockSize, after);
  }

  std::string PushOperands(BitBuffer& in) {
    std::string text;
    while (in.Remaining() > 0 && !in.overrun()) {
      if (!text.empty()) text += ", ";
      const uint8_t type = in.ReadU8();
      switch (type) {
        case 0:
          text += script::QuotedString(in.ReadString());
          break;
        case 1: {
          const float value = std::bit_cast<float>(in.ReadU32());
          text += NumberText(value) + "f";
          break;
        }
        case 2:
          text += "null";
          break;
        case 3:
          text += "undefined";
          break;
        case 4:
          text += "r:" + std::to_string(in.ReadU8());
          break;
        case 5:
          text += in.ReadU8() != 0 ? "true" : "false";
          break;
        case 6: {
          // The high 32 bits come first, each half little-endian.
          const uint64_t high = in.ReadU32();
          const uint64_t low = in.ReadU32();
          text += NumberText(std::bit_cast<double>(high << 32 | low));
          break;
        }
        case 7:
          text += std::to_string(static_cast<int32_t>(in.ReadU32()));
          break;
        case 8:
        case 9: {
          const uint32_t index = type == 8 ? in.ReadU8() : in.ReadU16();
          text += std::string("c") + std::to_string(index) + ":";
          text += index < pool_.size() ? script::QuotedString(pool_[index]) : "(null)";
          break;
        }
        default:
          // The value's length is unknown: the rest of the operands show as bytes.
          return text + "?type" + std::to_string(type);
      }
    }
    return text;
  }

  std::vector<Located> actions_;
  uint32_t end_ = 0;
  std::vector<int64_t> labels_;
  std::vector<std::string> pool_;
  std::vector<Block> blocks_;
  std::string& out_;
  std::string_view indent_;
  size_t ceiling_;
};

}  // namespace

void PrintActionPcode(const ActionList& list, std::string& out, std::string_view indent) {
  PcodePrinter(list, out, indent).Print();
}

}  // namespace korvan
