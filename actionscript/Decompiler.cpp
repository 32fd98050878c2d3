#include "actionscript/Decompiler.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <span>
#include <string>

#include "actionscript/ActionPcode.h"
#include "actionscript/ScriptExport.h"
#include "actionscript/ScriptValues.h"
#include "actionscript/StructuredDecompiler.h"
#include "core/BitBuffer.h"
#include "swf/Opcodes.h"
#include "swf/SwfDocument.h"

namespace korvan {
namespace {

// kNone marks a free level. A block opened as kIf turns into kLoop when a jump that does not go
// forward ends its body, and one level can hold kTry, kCatch and kFinally in turn.
enum class BlockKind : uint8_t { kNone, kIf, kElse, kLoop, kFrameLoaded, kWith, kFunction, kAnonymousFunction, kTry, kCatch, kFinally };

// An open block, kept at the level its opening action raised the indentation to. Its end is a byte
// position, or an action index for frame-loaded blocks (both are compared, as they always were).
struct BlockRecord {
  BlockKind kind = BlockKind::kNone;
  uint32_t end = 0;
  // A try block remembers what follows it: the sizes of its catch and finally bodies and the catch text.
  uint16_t catchSize = 0;
  uint16_t finallySize = 0;
  bool hasCatch = false;
  bool hasFinally = false;
  std::string catchText;
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first call just measures and uses up args, so the second one writes from the copy. A
  // failed measure gives an empty string.
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, copy);
  va_end(copy);
  return text;
}

// Null means the action is not a binary operator, which RenderWithoutOperands uses as its first
// test. Where actions that share a symbol need telling apart, RenderBinary looks at opcode_.
const char* BinaryOperator(uint8_t code) {
  switch (code) {
    case kActionAdd:
    case kActionAdd2:
      return "+";
    case kActionSubtract:
      return "-";
    case kActionMultiply:
      return "*";
    case kActionDivide:
      return "/";
    case kActionModulo:
      return "%";
    case kActionEquals:
    case kActionEquals2:
      return "==";
    case kActionLess:
    case kActionStringLess:
    case kActionLess2:
      return "<";
    case kActionGreater:
    case kActionStringGreater:
      return ">";
    case kActionAnd:
      return "&&";
    case kActionOr:
      return "||";
    case kActionBitAnd:
      return "&";
    case kActionBitOr:
      return "|";
    case kActionBitXor:
      return "^";
    case kActionBitLShift:
      return "<<";
    case kActionBitRShift:
      return ">>";
    case kActionBitURShift:
      return ">>>";
    case kActionStrictEquals:
      return "===";
    case kActionStringEquals:
      return "==";
    default:
      return nullptr;
  }
}

class Decompiler {
 public:
  Decompiler(const ActionList& list, uint8_t level, TextLog& out)
      : out_(out), maxText_(MaxScriptText(list.actions.bytes().size())), indentLevel_(level) {
    // A whole list is read where it is stored; reads past its end give the zero byte that ends it.
    if (list.actions.IsWhole()) {
      work_.Borrow(list.actions.bytes().span());
      // One more than the stored bytes, for the zero byte read past them: for 10 bytes it is 11,
      // so an action whose code is the last byte still runs.
      byteLength_ = static_cast<uint32_t>(work_.size()) + 1;
      return;
    }
    // A list cut short is read as its actions are: re-encoded, the zero byte after them.
    work_.Init(0);
    for (const ActionRecord& action : list.actions) {
      work_.WriteU8(action.code);
      if (HasOperandLength(action.code)) {
        work_.WriteU16(action.length);
        work_.WriteBytes(action.operands.data(), action.operands.size());
      }
    }
    byteLength_ = static_cast<uint32_t>(work_.BytePos()) + 1;
    work_.WriteU8(0);
    work_.SetBytePos(0);
  }

  void Run() {
    while (!stopped_) {
      // Flag fields are read bit by bit, so an action can leave the position inside a byte.
      work_.AlignToByte();
      work_.ClearOverrun();
      opcode_ = work_.ReadU8();
      if (opcode_ == kActionEnd) break;
      nextPos_ += 1;
      if (nextPos_ >= byteLength_) break;
      uint32_t operandLength = 0;
      if (HasOperandLength(opcode_)) {
        operandLength = work_.ReadU16();
        // For an action at byte 10 with length 4, nextPos_ goes from 11 to 17. Block ends are
        // compared with it, so it follows the stated lengths and not what the handlers read.
        nextPos_ += 2 + operandLength;
      }
      opcodeName_ = &OpcodeName(opcode_);
      line_.clear();
      // Set before the handler runs, so an action that opens a block is still written at the outer
      // level.
      indentText_.assign(indentLevel_, '\t');
      {
        // Operands are read within the action: a truncated one reads zeros and shows as a parse error.
        BitBuffer::LimitGuard guard(work_, nextPos_);
        // An action with a length field that states 0 goes the second way as well, which is where
        // kActionCall is handled.
        if (operandLength != 0) {
          RenderWithOperands();
        } else {
          RenderWithoutOperands();
        }
      }
      Tail();
    }
  }

  // What this list's text could not show: blocks left open, jumps that made no block, effects not shown.
  void AddStats(DecompileStats& stats) const {
    stats.unknowns += stack_.Underflows() + unknownPushes_;
    for (const BlockRecord& block : blocks_) stats.unclosedBlocks += block.kind != BlockKind::kNone;
    stats.unclosedBlocks += tellTargetOpen_;
    stats.unstructuredJumps += looseJumps_;
    // Values still on the stack never reached a line, so they count with the discarded ones.
    stats.droppedStatements += dropped_ + stack_.Depth();
    stats.cutLines += cutLines_;
  }

 private:
  // ---- output ----
  void Print(std::string_view text) {
    if (stopped_) return;
    out_.Write(text);
    printed_ += text.size();
    // Tested after writing, so the text can pass the limit by its last piece. The note goes
    // straight to out_, and from then on Print writes nothing and Run stops before the next
    // action.
    if (printed_ >= maxText_) {
      out_.Write(Format("\n/*the decompiled text of this script reaches %zu bytes: the rest is left out*/\n\n",
                        maxText_));
      stopped_ = true;
    } else if (out_.LimitReached()) {
      stopped_ = true;  // the log is full: nothing more of it would be written
    }
  }

  // Holds the line until Tail prints it. A handler sets one line at most, since a second call
  // would replace the first.
  void SetLine(std::string text) {
    line_ = std::move(text);
    if (line_.size() > kMaxLineText) {
      line_.resize(kMaxLineText);
      ++cutLines_;
    }
  }

  void Tail() {
    // Both cases show: a handler that read less than the action holds, and one that ran past its
    // end.
    if (work_.BytePos() != nextPos_ || work_.overrun()) {
      Print(Format("/*PARSE ERROR in %s*/\n\n", opcodeName_->c_str()));
    }
    work_.ClearOverrun();
    // Goes on at the stated end whatever was read, so one bad action does not shift the ones after
    // it; held to the buffer when the length points past it.
    work_.SetBytePos(std::min<size_t>(nextPos_, work_.size()));
    // Printed before the blocks close, which puts a block's last statement inside its braces.
    if (!line_.empty()) Print(indentText_ + line_);
    CloseBlocks();
    // Raised after CloseBlocks, because a frame-loaded block's end is compared with the index of
    // the action just written.
    ++actionIndex_;
    previousOpcode_ = opcode_;
  }

  void CloseBlock() {
    // Shortens the current action's indentation, so blocks that close together step outwards. The
    // level and the block record are left to the caller.
    if (!indentText_.empty()) indentText_.pop_back();
    Print(indentText_ + "}\n\n");
  }

  static bool IsFunction(BlockKind kind) {
    return kind == BlockKind::kFunction || kind == BlockKind::kAnonymousFunction;
  }

  void CloseBlocks() {
    // A closed function uncovers the level around it, where a block may end at the same byte, so
    // both kinds are tried again until no function ends.
    do {
      CloseEndingBlocks();
    } while (!functionLevels_.empty() && CloseEndedFunction());
  }

  // The blocks of the current level that end here; function bodies end in CloseEndedFunction.
  void CloseEndingBlocks() {
    for (;;) {
      BlockRecord& block = Block(indentLevel_);
      if (block.kind == BlockKind::kNone || IsFunction(block.kind) ||
          (block.end != nextPos_ && block.end != actionIndex_)) {
        break;
      }
      CloseBlock();
      // The record is moved out and its slot cleared first, because an else, catch or finally
      // takes the same level and slot.
      const BlockRecord closed = std::move(block);
      block = BlockRecord{};
      if (elsePending_) {
        block.kind = BlockKind::kElse;
        // lastOffset_ still belongs to the jump that set elsePending_, as both happen within one
        // action. An if body ending at 60 with a jump of +25 gives an else up to 85.
        block.end = nextPos_ + static_cast<uint32_t>(lastOffset_);
        Print(indentText_ + "else\n" + indentText_ + "{\n");
        elsePending_ = false;
      } else if (closed.kind == BlockKind::kTry && closed.hasCatch) {
        OpenFollowing(block, BlockKind::kCatch, closed.catchSize, "catch(" + closed.catchText + ")", closed);
      } else if ((closed.kind == BlockKind::kTry || closed.kind == BlockKind::kCatch) && closed.hasFinally) {
        OpenFollowing(block, BlockKind::kFinally, closed.finallySize, "finally", closed);
      } else {
        --indentLevel_;
      }
    }
  }

  // A function body ends where its code size says, whatever it left open: the blocks still open inside
  // it close with it (a body whose end falls inside an action closes after that action). True when the
  // innermost open body ended here.
  bool CloseEndedFunction() {
    {
      const uint8_t level = functionLevels_.back().level;
      // A position at or beyond the end closes the body, since an end inside an action is first
      // seen after that action.
      if (IsFunction(Block(level).kind) && Block(level).end > nextPos_) return false;
      while (indentLevel_ > level) {
        indentText_.assign(indentLevel_, '\t');
        CloseBlock();
        Block(indentLevel_) = BlockRecord{};
        --indentLevel_;
      }
      Block(level) = BlockRecord{};
      elsePending_ = false;
      if (indentLevel_ == level) {
        indentText_.assign(indentLevel_, '\t');
        CloseBlock();
        --indentLevel_;
      }
      LeaveFunction();
    }
    return true;
  }

  // Opens a function block whose body runs on a stack and registers of its own, and with no tellTarget
  // open: the caller's comes back when the body ends.
  void OpenFunction(BlockKind kind, uint32_t end) {
    OpenBlock(kind, end);
    // Recorded after OpenBlock, so the level is the body's own, and before the tellTarget state is
    // cleared, so LeaveFunction can bring the caller's back.
    functionLevels_.push_back(OpenFunctionRecord{indentLevel_, tellTargetOpen_, tellTargetLevel_});
    tellTargetOpen_ = false;
    stack_.EnterFunction();
  }

  void LeaveFunction() {
    if (!functionLevels_.empty()) {
      tellTargetOpen_ = functionLevels_.back().tellTargetOpen;
      tellTargetLevel_ = functionLevels_.back().tellTargetLevel;
      functionLevels_.pop_back();
    }
    stack_.LeaveFunction();
  }

  // The catch and finally bodies of a try follow it at the same level.
  void OpenFollowing(BlockRecord& block, BlockKind kind, uint16_t size, const std::string& header,
                     const BlockRecord& previous) {
    block.kind = kind;
    // Sizes count from the end of the body before: a try body ending at 130 with sizes 20 and 10
    // gives a catch up to 150 and a finally up to 160.
    block.end = nextPos_ + size;
    block.hasFinally = previous.hasFinally && kind == BlockKind::kCatch;
    block.finallySize = previous.finallySize;
    Print(indentText_ + header + "\n" + indentText_ + "{\n");
  }

  BlockRecord& Block(uint8_t level) {
    // Growing can move the records, so a reference from an earlier call must not be kept across a
    // call for a higher level.
    if (blocks_.size() <= level) blocks_.resize(size_t{level} + 1);
    return blocks_[level];
  }

  void OpenBlock(BlockKind kind, uint32_t end) {
    ++indentLevel_;
    Block(indentLevel_) = BlockRecord{};
    Block(indentLevel_).kind = kind;
    Block(indentLevel_).end = end;
  }

  // ---- operands ----
  std::string ReadText() { return work_.ReadString(0); }

  // The byte that follows the read position, looked at without consuming it (for a well-formed action,
  // the next action's code).
  uint8_t ByteAfter() const {
    const size_t at = work_.BytePos();
    return at < work_.size() ? work_.data()[at] : 0;
  }

  // strip drops enclosing parentheses where the value lands in a place that already sets it apart,
  // such as an argument or the right side of an assignment.
  std::string PopText(bool strip = false) {
    ScriptValue value;
    stack_.Pop(&value);
    if (strip) StripParens(value.text);
    return value.text;
  }

  void PushText(std::string text) {
    if (text.size() > kMaxValueText) ++cutLines_;
    CapText(text);
    ScriptValue value = ScriptValue::Text(std::move(text));
    stack_.Push(std::move(value));
  }

  // tellTarget: close an open one, then open one for a non-empty target.
  void TellTarget(const std::string& target) {
    // CloseBlock takes a tab off indentText_, so a target that follows another is written at the
    // outer level. An empty target just ends the open one.
    if (tellTargetOpen_) {
      CloseBlock();
      --indentLevel_;
      tellTargetOpen_ = false;
    }
    if (!target.empty()) {
      SetLine(Format("tellTarget(\"%s\")\n%s{\n", target.c_str(), indentText_.c_str()));
      // tellTarget raises the level without a block record: no end position is known, and it
      // closes at the next target action or with its function.
      ++indentLevel_;
      tellTargetOpen_ = true;
      tellTargetLevel_ = indentLevel_;
    }
  }

  // callFunction, newObject, callMethod, newMethod: the count, then that many arguments (the first
  // popped is the first). A missing argument reads "???"; a count past what a text can hold stops there.
  std::string Arguments(std::string head) {
    // With 2, a, b from the top of the stack, f( becomes f(a,b). Further arguments add at least a
    // comma, so a huge count ends by length, and a count of 0 or less gives an empty list.
    const long count = LeadingInteger(PopText());
    for (long i = 0; i < count && head.size() <= kMaxValueText; ++i) {
      if (i > 0) head += ",";
      head += PopText(true);
    }
    return head + ")";
  }

  // initArray: the count, then elements while their total length stays below 1024; a left-out element
  // keeps its comma. initObject: the count, then that many name and value pairs, each shown as name:value
  // in the order they were written (the last pair is popped first).
  std::string Elements(std::string head, bool pairs) {
    const long count = LeadingInteger(PopText());
    std::vector<std::string> elements;
    size_t length = 0;
    for (long i = 0; i < count && length <= kMaxValueText; ++i) {
      std::string element = PopText(true);
      if (pairs) element = PopText() + ":" + element;
      length += element.size() + 1;
      elements.push_back(std::move(element));
    }
    if (pairs) std::reverse(elements.begin(), elements.end());
    size_t total = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) head += ",";
      // Left-out elements count in total too, so nothing is written after the first that is left
      // out: sizes 600, 500 and 10 keep just the first and two commas.
      total += elements[i].size();
      if (total < 1024) head += elements[i];
    }
    return head + ")";
  }

  void RenderPush() {
    // One action can push several values, in stored order. A value cut short is still pushed, with
    // zeros for the missing bytes, and the overrun ends the loop.
    while (work_.BytePos() < nextPos_ && !work_.overrun()) {
      ScriptValue value;
      value.type = work_.ReadU8();
      switch (value.type) {
        case 0:
          value.text = ReadText();
          break;
        case 1:
          value.numberLow = work_.ReadU32();
          break;
        case 2:
        case 3:
          break;
        case 4:
          value.registerNumber = work_.ReadU8();
          break;
        case 5:
          value.boolean = work_.ReadU8();
          break;
        case 6:
          value.numberLow = work_.ReadU32();
          value.numberHigh = work_.ReadU32();
          break;
        case 7:
          value.integer = static_cast<int32_t>(work_.ReadU32());
          break;
        case 8:
          value.constantIndex = work_.ReadU8();
          break;
        case 9:
          value.constantIndex = work_.ReadU16();
          value.type = ScriptValue::kConstant;
          break;
        default:
          // No payload is defined for this type: only its byte is consumed, and it stands for an unknown
          // value.
          value = ScriptValue::Text("???");
          ++unknownPushes_;
          break;
      }
      stack_.Push(std::move(value));
    }
  }

  void RenderGoto(const std::string& what, bool quoted) {
    // A goto does not say whether to play: the action after it does, so its code is looked at
    // here, once the operands are used up. That play or stop then prints nothing, through
    // previousOpcode_.
    const bool play = ByteAfter() == kActionPlay;
    SetLine(Format(quoted ? "gotoAnd%s(\"%s\");\n" : "gotoAnd%s(%s);\n", play ? "Play" : "Stop", what.c_str()));
  }

  void RenderWithOperands() {
    switch (opcode_) {
      case kActionGotoFrame: {
        const unsigned long frame = work_.ReadU16();
        // Stored frames count from 0 and shown ones from 1, so a stored 0 is written as 1.
        RenderGoto(std::to_string(frame + 1), false);
        break;
      }
      case kActionGetUrl: {
        const std::string url = ReadText();
        const std::string target = ReadText();
        std::string text = "getURL(\"" + url + "\"";
        if (!target.empty()) text += ",\"" + target + "\"";
        SetLine(text + ");\n");
        break;
      }
      case kActionStoreRegister: {
        const uint8_t number = work_.ReadU8();
        ScriptValue value;
        stack_.Pop(&value);
        // The action leaves its value on the stack, so the popped value is stored first and then
        // moved back.
        stack_.StoreRegister(number, value);
        stack_.Push(std::move(value));
        break;
      }
      case kActionConstantPool: {
        const uint16_t count = work_.ReadU16();
        std::vector<std::string> strings;
        for (uint32_t i = 0; i < count && work_.BytePos() < nextPos_ && !work_.overrun(); ++i) {
          strings.push_back(ReadText());
        }
        stack_.LoadConstantPool(count, std::move(strings));
        break;
      }
      case kActionWaitForFrame:
      case kActionWaitForFrame2: {
        unsigned long frame = 0;
        if (opcode_ == kActionWaitForFrame) frame = work_.ReadU16();
        const uint8_t skip = work_.ReadU8();
        if (opcode_ == kActionWaitForFrame2) frame = static_cast<unsigned long>(LeadingInteger(PopText()));
        SetLine(Format("ifFrameLoaded(%lu)\n%s{\n", frame + 1, indentText_.c_str()));
        // The end is an action index: at index 4 with a skip of 2 it is 6, and the block closes
        // after action 6, holding 5 and 6.
        OpenBlock(BlockKind::kFrameLoaded, actionIndex_ + skip);
        break;
      }
      case kActionSetTarget:
        TellTarget(ReadText());
        break;
      case kActionGotoLabel: {
        const std::string label = ReadText();
        RenderGoto(label, true);
        break;
      }
      case kActionDefineFunction2:
        RenderDefineFunction2();
        break;
      case kActionTry:
        RenderTry();
        break;
      case kActionWith: {
        const uint16_t size = work_.ReadU16();
        const std::string object = PopText();
        SetLine(Format("\n%swith(\"%s\")\n%s{\n", indentText_.c_str(), object.c_str(), indentText_.c_str()));
        OpenBlock(BlockKind::kWith, nextPos_ + size);
        break;
      }
      case kActionPush:
        RenderPush();
        break;
      case kActionJump: {
        lastOffset_ = static_cast<int16_t>(work_.ReadU16());
        BlockRecord& block = Block(indentLevel_);
        // A jump that ends an if body tells what the if was. Forward, it skips an else, which is
        // opened when the block closes in Tail; otherwise the block is marked as a loop. With the
        // body ending at 60, an offset of -40 leads back to 20.
        if (block.kind == BlockKind::kIf && block.end == nextPos_) {
          if (lastOffset_ > 0) {
            elsePending_ = true;
          } else {
            block.kind = BlockKind::kLoop;
          }
        } else {
          ++looseJumps_;
        }
        break;
      }
      case kActionGetUrl2:
        RenderGetUrl2();
        break;
      case kActionDefineFunction:
        RenderDefineFunction();
        break;
      case kActionIf: {
        lastOffset_ = static_cast<int16_t>(work_.ReadU16());
        std::string condition = PopText();
        // The action jumps over the body when its condition holds, so the body runs on the
        // opposite and the text shows that.
        Negate(condition);
        StripParens(condition);
        SetLine(Format("\n%sif(%s)\n%s{\n", indentText_.c_str(), condition.c_str(), indentText_.c_str()));
        OpenBlock(BlockKind::kIf, nextPos_ + static_cast<uint32_t>(lastOffset_));
        break;
      }
      case kActionGotoFrame2: {
        std::string text = "gotoAnd";
        work_.ReadBits(6);
        const bool sceneBias = work_.ReadBits(1) != 0;
        const bool play = work_.ReadBits(1) != 0;
        text += play ? "Play(" : "Stop(";
        text += PopText();
        // The scene bias is stored only when its flag is set; read without the flag, it would run
        // past the action.
        if (sceneBias) text += Format(" + %lu", static_cast<unsigned long>(work_.ReadU16()));
        SetLine(text + ");\n");
        break;
      }
      default:
        SetLine("//" + *opcodeName_ + "\n");
        // Skips the operands so that Tail does not report an action that is merely not rendered.
        work_.SetBytePos(nextPos_);
        break;
    }
  }

  void RenderDefineFunction() {
    const std::string name = ReadText();
    std::string text = Format("\n%sfunction %s(", indentText_.c_str(), name.c_str());
    const BlockKind kind = name.empty() ? BlockKind::kAnonymousFunction : BlockKind::kFunction;
    // A function without a name is a value: its placeholder goes on the caller's stack, so this
    // must come before OpenFunction switches stacks.
    if (name.empty()) PushText("<function>");
    const uint16_t count = work_.ReadU16();
    for (uint32_t i = 0; i < count && !work_.overrun(); ++i) {
      if (i > 0) text += ",";
      text += ReadText();
    }
    text += Format(")\n%s{\n", indentText_.c_str());
    const uint16_t size = work_.ReadU16();
    SetLine(std::move(text));
    OpenFunction(kind, nextPos_ + size);
  }

  // defineFunction2: the header as it has always read (the eight flags, PreloadGlobal, then register and
  // name of each parameter), and the body inside its braces. The body's registers start out named by what
  // the flags preload (this, arguments, super, _root, _parent, _global, from register 1 on, in that order)
  // and by the parameters kept in registers.
  void RenderDefineFunction2() {
    const std::string name = ReadText();
    std::string text = "function2 " + name + "(";
    const uint16_t count = work_.ReadU16();
    work_.ReadU8();  // register count
    bool flags[8];
    for (int i = 0; i < 8; ++i) {
      flags[i] = work_.ReadBits(1) != 0;
      text += i == 0 ? (flags[i] ? "true" : "false") : (flags[i] ? ",true" : ",false");
    }
    work_.ReadBits(7);
    const bool preloadGlobal = work_.ReadBits(1) != 0;
    text += preloadGlobal ? ",true" : ",false";
    std::vector<std::pair<uint8_t, std::string>> parameters;
    for (uint32_t i = 0; i < count && !work_.overrun(); ++i) {
      const uint8_t reg = work_.ReadU8();
      std::string parameter = ReadText();
      text += Format(",%u,", static_cast<unsigned>(reg)) + parameter;
      // Register 0 means the parameter is kept in no register, so there is none to name.
      if (reg != 0) parameters.emplace_back(reg, std::move(parameter));
    }
    text += Format(")\n%s{\n", indentText_.c_str());
    const uint16_t size = work_.ReadU16();
    SetLine(std::move(text));
    if (name.empty()) PushText("<function>");
    OpenFunction(name.empty() ? BlockKind::kAnonymousFunction : BlockKind::kFunction, nextPos_ + size);
    // flags: PreloadParent, PreloadRoot, SuppressSuper, PreloadSuper, SuppressArguments, PreloadArguments,
    // SuppressThis, PreloadThis.
    const std::pair<bool, const char*> preloads[] = {{flags[7], "this"},   {flags[5], "arguments"},
                                                     {flags[3], "super"},  {flags[1], "_root"},
                                                     {flags[0], "_parent"}, {preloadGlobal, "_global"}};
    unsigned reg = 1;
    for (const auto& [on, preload] : preloads) {
      // Numbers are given out to the preloads that are on, without gaps: with this and _root
      // alone, this is register 1 and _root register 2. It comes after OpenFunction because the
      // names belong to the body's registers.
      if (on) stack_.NameRegister(static_cast<uint8_t>(reg++), preload);
    }
    for (auto& [number, parameter] : parameters) stack_.NameRegister(number, std::move(parameter));
  }

  // try: its body, then its catch and finally bodies, each as a block of its own.
  void RenderTry() {
    // Bits are read from the highest down: five are passed over, then come the ones that
    // ReadTryHeader tests with 0x04, 0x02 and 0x01.
    work_.ReadBits(5);
    const bool catchInRegister = work_.ReadBits(1) != 0;
    const bool hasFinally = work_.ReadBits(1) != 0;
    const bool hasCatch = work_.ReadBits(1) != 0;
    const uint16_t trySize = work_.ReadU16();
    const uint16_t catchSize = work_.ReadU16();
    const uint16_t finallySize = work_.ReadU16();
    std::string catchText;
    if (catchInRegister) {
      catchText = Format("register %lu", static_cast<unsigned long>(work_.ReadU8()));
    } else {
      catchText = ReadText();
    }
    SetLine(Format("\n%stry\n%s{\n", indentText_.c_str(), indentText_.c_str()));
    OpenBlock(BlockKind::kTry, nextPos_ + trySize);
    // Filled in after OpenBlock, which clears the record. The sizes and the catch text wait here
    // until CloseEndingBlocks reaches the end of the try body.
    BlockRecord& block = Block(indentLevel_);
    block.hasCatch = hasCatch;
    block.hasFinally = hasFinally;
    block.catchSize = catchSize;
    block.finallySize = finallySize;
    block.catchText = std::move(catchText);
  }

  // getURL2: its byte holds, from the top bit down, LoadVariablesFlag, LoadTargetFlag, four reserved bits
  // and SendVarsMethod (the order the players read; the format's own table lists them the other way
  // round). A plain request reads getURL(url[,target]), a load into a sprite loadMovie (unloadMovie for an
  // empty URL), a load of variables loadVariables; a target of "_levelN" makes the level forms. The method,
  // when there is one, is the last argument.
  void RenderGetUrl2() {
    const bool loadVariables = work_.ReadBits(1) != 0;
    const bool loadTarget = work_.ReadBits(1) != 0;
    work_.ReadBits(4);
    const uint32_t method = work_.ReadBits(2);
    const std::string target = PopText();
    const std::string url = PopText();
    std::string level;
    if (target.size() > 6 && target.compare(0, 6, "_level") == 0 &&
        std::all_of(target.begin() + 6, target.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      level = target.substr(6);
    }
    const bool emptyUrl = url == "\"\"";
    // A player runs an FSCommand: URL as a command whatever the flags say of the target.
    const bool command = url.compare(0, 10, "FSCommand:") == 0;
    std::string text;
    if (command && !loadVariables) {
      text = "getURL(" + url + "," + target;
    } else if (loadVariables) {
      text = level.empty() ? "loadVariables(" + url + "," + target : "loadVariablesNum(" + url + "," + level;
    } else if (loadTarget) {
      text = emptyUrl ? "unloadMovie(" + target : "loadMovie(" + url + "," + target;
    } else if (!level.empty()) {
      text = emptyUrl ? "unloadMovieNum(" + level : "loadMovieNum(" + url + "," + level;
    } else {
      text = "getURL(" + url;
      if (!target.empty() || method != 0) text += "," + target;
    }
    static constexpr const char* kMethods[] = {"NONE", "GET", "POST", "invalid"};
    if (method != 0) text += Format(",\"%s\"", kMethods[method]);
    SetLine(text + ");\n");
  }

  void RenderBinary(const char* op) {
    // The top of the stack is the right operand: 5 pushed before 3 gives (5 - 3) for a
    // subtraction.
    std::string a = PopText();
    std::string b = PopText();
    if (opcode_ == kActionAdd || opcode_ == kActionAdd2 || opcode_ == kActionSubtract) {
      StripParens(a);
      StripParens(b);
    }
    const std::string symbol = op;
    if (b == "0" && symbol == "+") {
      PushText(a);
    } else if (b == "0" && symbol == "-") {
      PushText("(-" + a + ")");
    } else {
      // The parentheses keep the expression whole inside a larger one; places that do not need
      // them strip them.
      PushText("(" + b + " " + symbol + " " + a + ")");
    }
  }

  void RenderWithoutOperands() {
    if (const char* op = BinaryOperator(opcode_)) {
      RenderBinary(op);
      return;
    }
    // RenderGoto has already put Play or Stop in the text of these two actions, so the play or
    // stop after them must not be written again.
    const bool afterGoto = previousOpcode_ == kActionGotoFrame || previousOpcode_ == kActionGotoLabel;
    switch (opcode_) {
      case kActionPlay:
        if (!afterGoto) SetLine("play();\n");
        break;
      case kActionStop:
        if (!afterGoto) SetLine("stop();\n");
        break;
      case kActionStopSounds:
        SetLine("stopAllSounds();\n");
        break;
      case kActionNot: {
        std::string a = PopText();
        Negate(a);
        PushText(a);
        break;
      }
      case kActionStringLength:
        PushText("strlen(" + PopText() + ")");
        break;
      case kActionStringExtract: {
        // Values come off in the reverse of the order they were pushed: with 3, 1 and s from the
        // top this gives substring(s,1,3).
        const std::string count = PopText(true);
        const std::string index = PopText(true);
        const std::string text = PopText();
        PushText("substring(" + text + "," + index + "," + count + ")");
        break;
      }
      case kActionPop:
        // Compilers pop after blocks that left nothing: a pop of an empty stack prints nothing.
        if (stack_.Depth() != 0) SetLine(PopText(true) + ";\n");
        break;
      case kActionToInteger:
        PushText("int(" + PopText() + ")");
        break;
      case kActionGetVariable:
        // A variable is shown by its name, so the popped name stands for the value; what goes back
        // is a plain text entry.
        PushText(PopText());
        break;
      case kActionSetVariable: {
        const std::string value = PopText(true);
        const std::string name = PopText();
        SetLine(name + " = " + value + ";\n");
        break;
      }
      case kActionSetTarget2:
        TellTarget(PopText());
        break;
      case kActionStringAdd: {
        const std::string a = PopText();
        const std::string b = PopText();
        PushText(b + " + " + a);
        break;
      }
      case kActionGetProperty: {
        ScriptValue property;
        stack_.Pop(&property);
        stack_.FormatValue(property, true);
        std::string target = PopText();
        // Quotes are removed because the text below adds its own; an empty target leaves the bare
        // property.
        Unquote(target);
        PushText(target.empty() ? property.text : "getProperty(\"" + target + "\"," + property.text + ")");
        break;
      }
      case kActionSetProperty: {
        const std::string value = PopText(true);
        ScriptValue property;
        stack_.Pop(&property);
        stack_.FormatValue(property, true);
        std::string target = PopText();
        Unquote(target);
        SetLine("setProperty(\"" + target + "\"," + property.text + "," + value + ");\n");
        break;
      }
      case kActionCloneSprite: {
        const long depth = LeadingInteger(PopText());
        const std::string target = PopText();
        const std::string source = PopText();
        SetLine(Format("duplicateMovieClip(\"%s\",%s,%lu);\n", source.c_str(), target.c_str(),
                       static_cast<unsigned long>(depth)));
        break;
      }
      case kActionRemoveSprite:
        SetLine("removeMovieClip(\"" + PopText() + "\");\n");
        break;
      case kActionTrace:
      case kActionReturn:
        // The value leaves the stack to keep it in step, but no line is written, so dropped_
        // records it.
        PopText();
        ++dropped_;
        break;
      case kActionStartDrag: {
        std::string target = PopText();
        Unquote(target);
        const std::string lockCenter = PopText();
        std::string text = "startDrag(\"" + target + "\"," + lockCenter;
        // The four limits are on the stack only when this flag is not zero; popping them
        // regardless would take values of other statements.
        if (LeadingInteger(PopText()) != 0) {
          for (int i = 0; i < 4; ++i) text += "," + PopText();
        }
        SetLine(text + ");\n");
        break;
      }
      case kActionRandom:
        PushText("random(" + PopText() + ")");
        break;
      case kActionMbStringLength:
        PushText("mbstrlen(" + PopText() + ")");
        break;
      case kActionCharToAscii:
      case kActionMbCharToAscii:
        PushText("ascii(" + PopText() + ")");
        break;
      case kActionAsciiToChar:
      case kActionMbAsciiToChar:
        PushText("char(" + PopText() + ")");
        break;
      case kActionGetTimer:
        PushText("getTimer()");
        break;
      // delete and delete2 push their success; the pop that follows prints the statement.
      case kActionDelete: {
        const std::string member = PopText();
        const std::string object = PopText();
        PushText("delete " + object + "." + member);
        break;
      }
      case kActionDelete2:
        PushText("delete " + PopText());
        break;
      case kActionCastOp: {
        const std::string object = PopText(true);
        const std::string type = PopText();
        PushText(type + "(" + object + ")");
        break;
      }
      case kActionExtends: {
        const std::string superclass = PopText();
        const std::string subclass = PopText();
        SetLine(subclass + " extends " + superclass + ";\n");
        break;
      }
      case kActionImplementsOp: {
        const std::string type = PopText();
        const long count = LeadingInteger(PopText());
        std::string text = type + " implements ";
        for (long i = 0; i < count && text.size() <= kMaxValueText; ++i) {
          if (i > 0) text += ",";
          text += PopText();
        }
        SetLine(text + ";\n");
        break;
      }
      case kActionThrow:
        SetLine("throw " + PopText(true) + ";\n");
        break;
      case kActionMbStringExtract: {
        const std::string count = PopText(true);
        const std::string index = PopText(true);
        const std::string text = PopText();
        PushText("mbsubstring(" + text + "," + index + "," + count + ")");
        break;
      }
      // enumerate and enumerate2 push the end marker and then every name: one value reading
      // enumerate(object) stands for the next name, and the names below it read the same.
      case kActionEnumerate:
      case kActionEnumerate2: {
        std::string names = "enumerate(" + PopText(true) + ")";
        // Capped here so that the pushed value and the names below it get the same text.
        CapText(names);
        PushText(names);
        stack_.SetNamesBelow(std::move(names));
        break;
      }
      case kActionDefineLocal: {
        const std::string value = PopText(true);
        const std::string name = PopText();
        SetLine("var " + name + " = " + value + ";\n");
        break;
      }
      case kActionCallFunction:
        // The name is popped before Arguments runs, which finds the count next on the stack.
        PushText(Arguments(PopText() + "("));
        break;
      case kActionNewObject:
        PushText(Arguments("new " + PopText() + "("));
        break;
      case kActionDefineLocal2:
        SetLine("var " + PopText() + ";\n");
        break;
      case kActionInitArray:
        PushText(Elements("new Array(", false));
        break;
      case kActionInitObject:
        PushText(Elements("new Object(", true));
        break;
      case kActionTypeOf:
        PushText("typeof(" + PopText() + ")");
        break;
      case kActionTargetPath:
        PushText("targetPath(\"" + PopText() + "\")");
        break;
      case kActionToNumber:
        PushText("toNumber(" + PopText() + ")");
        break;
      case kActionToString:
        PushText("toString(" + PopText() + ")");
        break;
      case kActionPushDuplicate: {
        const std::string a = PopText();
        PushText(a);
        PushText(a);
        break;
      }
      case kActionStackSwap: {
        const std::string a = PopText();
        const std::string b = PopText();
        // Pushing the old top first leaves the other value on top.
        PushText(a);
        PushText(b);
        break;
      }
      case kActionGetMember: {
        const std::string member = PopText();
        const std::string object = PopText();
        PushText(object + "." + member);
        break;
      }
      case kActionSetMember: {
        const std::string value = PopText(true);
        const std::string member = PopText();
        const std::string object = PopText();
        SetLine(object + "." + member + " = " + value + ";\n");
        break;
      }
      case kActionIncrement:
        PushText("(" + PopText() + "++)");
        break;
      case kActionDecrement:
        PushText("(" + PopText() + "--)");
        break;
      case kActionCallMethod:
      case kActionNewMethod: {
        const std::string method = PopText();
        const std::string object = PopText();
        PushText(Arguments(object + "." + method + "("));
        break;
      }
      case kActionInstanceOf: {
        const std::string a = PopText();
        const std::string b = PopText();
        PushText("instanceof(" + b + "," + a + ")");
        break;
      }
      case kActionCall:
        SetLine("call(\"" + PopText() + "\");\n");
        break;
      default:
        // An action without a case of its own is written as a call of its name, and the stack is
        // left alone.
        SetLine(*opcodeName_ + "();\n");
        break;
    }
  }

  TextLog& out_;
  size_t maxText_;
  size_t printed_ = 0;
  bool stopped_ = false;
  BitBuffer work_;
  uint32_t byteLength_ = 0;
  uint32_t nextPos_ = 0;
  uint32_t actionIndex_ = 0;
  uint8_t opcode_ = 0;
  uint8_t previousOpcode_ = 0;
  const std::string* opcodeName_ = nullptr;
  uint8_t indentLevel_ = 0;  // wraps at 256, as the block table is indexed by it
  std::string indentText_;
  std::string line_;
  bool tellTargetOpen_ = false;
  uint8_t tellTargetLevel_ = 0;
  // Set by a jump and used up when the if block closes in the same action's Tail.
  bool elsePending_ = false;
  // The open function blocks, innermost last: their level and the caller's tellTarget.
  struct OpenFunctionRecord {
    uint8_t level;
    bool tellTargetOpen;
    uint8_t tellTargetLevel;
  };
  std::vector<OpenFunctionRecord> functionLevels_;
  size_t unknownPushes_ = 0;
  size_t looseJumps_ = 0;
  size_t dropped_ = 0;
  size_t cutLines_ = 0;
  int32_t lastOffset_ = 0;
  // The open block of each level, made when a level is first reached (most lists never open one).
  std::vector<BlockRecord> blocks_;
  ValueStack stack_;
};

// This and the structured form below fit the document's hook, which passes just a list and a log,
// so they start at level 0 and collect no statistics.
void DecompileToLog(const ActionList& list, TextLog& log) { DecompileActions(list, 0, log); }

void DecompileStructuredToLog(const ActionList& list, TextLog& log) {
  DecompileActions(list, 0, log, ScriptStyle::kStructured);
}

void PcodeToLog(const ActionList& list, TextLog& log) {
  DecompileActions(list, 0, log, ScriptStyle::kPcode);
}

// The bytes of a list's actions: where they are stored, or re-encoded for a list its tag cut short.
std::span<const uint8_t> ActionBytes(const ActionList& list, std::vector<uint8_t>& storage) {
  if (list.actions.IsWhole()) return list.actions.bytes().span();
  for (const ActionRecord& action : list.actions) {
    storage.push_back(action.code);
    if (HasOperandLength(action.code)) {
      storage.push_back(static_cast<uint8_t>(action.length));
      storage.push_back(static_cast<uint8_t>(action.length >> 8));
      storage.insert(storage.end(), action.operands.data(), action.operands.data() + action.operands.size());
    }
  }
  return storage;
}

}  // namespace

void DecompileActions(const ActionList& list, uint8_t indentLevel, TextLog& out, ScriptStyle style,
                      DecompileStats* stats) {
  if (list.actions.empty() || !out.IsOpen()) return;
  DecompileStats local;
  DecompileStats& counts = stats != nullptr ? *stats : local;
  if (style == ScriptStyle::kPcode) {
    std::string text;
    PrintActionPcode(list, text, std::string(indentLevel, '\t'));
    out.Write(text);
    return;
  }
  if (style == ScriptStyle::kStructured) {
    std::vector<uint8_t> storage;
    std::string text;
    DecompileStructured(ActionBytes(list, storage), indentLevel, text, counts);
    out.Write(text);
    return;
  }
  Decompiler decompiler(list, indentLevel, out);
  decompiler.Run();
  if (stats != nullptr) decompiler.AddStats(*stats);
}

void AttachDecompiler(SwfDocument& doc, ScriptStyle style) {
  doc.actionListHook = style == ScriptStyle::kStructured ? &DecompileStructuredToLog
                       : style == ScriptStyle::kPcode    ? &PcodeToLog
                                                         : &DecompileToLog;
  doc.abcTagHook = &WriteAbcTagLine;
}

}  // namespace korvan
