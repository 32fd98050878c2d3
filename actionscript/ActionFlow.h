#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace korvan::script {

// One action of a list as it is stored.
struct Action {
  uint32_t offset = 0;    // byte position of its code
  uint32_t next = 0;      // byte position of the action after it
  uint32_t operands = 0;  // byte position of its operands
  uint16_t length = 0;    // operand bytes it states (0 below 0x80)
  uint8_t code = 0;
  bool cut = false;       // its operands run past the end of the list
};

// Reads operands within [begin, end) of the list's bytes; reads past the end give zeros and set overrun.
class OperandReader {
 public:
  OperandReader(std::span<const uint8_t> bytes, uint32_t begin, uint32_t end)
      : bytes_(bytes), pos_(begin), end_(std::min<size_t>(end, bytes.size())) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  std::string String();
  uint32_t Position() const { return static_cast<uint32_t>(pos_); }
  bool AtEnd() const { return pos_ >= end_; }
  bool overrun() const { return overrun_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_;
  size_t end_;
  bool overrun_ = false;
};

// The actions of a list up to its zero byte or its end.
void DecodeActions(std::span<const uint8_t> bytes, std::vector<Action>& out);
// The index of the action that starts at a byte position, or -1.
int32_t ActionAt(const std::vector<Action>& actions, uint32_t offset);
// The index of the first action that starts at or after a byte position (actions.size() when none).
uint32_t FirstActionFrom(const std::vector<Action>& actions, uint32_t offset);

// The header of a defineFunction or defineFunction2.
struct FunctionHeader {
  bool v2 = false;
  std::string name;
  std::vector<std::pair<uint8_t, std::string>> parameters;  // register (0: none) and name
  uint8_t registerCount = 0;
  uint16_t flags = 0;  // defineFunction2: PreloadParent is bit 15 ... PreloadThis bit 8, PreloadGlobal bit 0
  uint16_t codeSize = 0;
  bool ok = false;     // the header fills the operands exactly
};
FunctionHeader ReadFunctionHeader(std::span<const uint8_t> bytes, const Action& action);

// The header of a try.
struct TryHeader {
  bool catchInRegister = false;
  bool hasFinally = false;
  bool hasCatch = false;
  uint16_t trySize = 0, catchSize = 0, finallySize = 0;
  std::string catchName;
  uint8_t catchRegister = 0;
  bool ok = false;
};
TryHeader ReadTryHeader(std::span<const uint8_t> bytes, const Action& action);

// How a block ends.
enum class Exit : uint8_t { kFall, kJump, kBranch, kReturn, kThrow, kEnd, kTry, kWith, kFrameLoaded };

constexpr int32_t kNoBlock = -1;
constexpr int32_t kOutside = -2;  // a jump that leaves the scope or lands inside an action

struct FlowBlock {
  uint32_t first = 0, end = 0;  // positions in the scope's action list, [first, end)
  Exit exit = Exit::kFall;
  int32_t next = kNoBlock;      // the block after a fall or a jump; a branch's fall-through
  int32_t taken = kNoBlock;     // a branch's target
  uint32_t outsideTarget = 0;   // byte position of a jump that leaves the scope
  int32_t regionEnd[3] = {kNoBlock, kNoBlock, kNoBlock};  // try: catch, finally, end; with: end
  std::vector<int32_t> preds;   // reachable predecessors
  uint32_t rpo = UINT32_MAX;    // reverse post-order number; UINT32_MAX for an unreachable block
  int32_t idom = kNoBlock;
  int32_t ipdom = kNoBlock;     // kNoBlock when only the scope's exit post-dominates it
  int32_t loopOf = kNoBlock;    // the innermost loop holding it (a header holds itself)
  int32_t loopParent = kNoBlock;
  bool isHeader = false;
  std::vector<int32_t> latches;  // a header's back edges' sources
};

// The blocks of one scope: a list's own actions or a function body's, without the bodies nested in them.
class FlowGraph {
 public:
  // Builds the scope of the actions [begin, end) (list indexes), whose bytes end at endOffset. scopeOf
  // and localOf are shared by every scope of a list: each action records its scope and position.
  bool Build(std::span<const uint8_t> bytes, const std::vector<Action>& actions, uint32_t begin, uint32_t end,
             uint32_t endOffset, int32_t scopeId, std::vector<int32_t>& scopeOf, std::vector<int32_t>& localOf);

  const std::vector<uint32_t>& Actions() const { return actions_; }
  std::vector<FlowBlock>& Blocks() { return blocks_; }
  const std::vector<FlowBlock>& Blocks() const { return blocks_; }
  int32_t EndBlock() const { return endBlock_; }
  const std::vector<int32_t>& Order() const { return order_; }  // reachable blocks in reverse post-order
  // The scope's function bodies: the defineFunction action (list index) and the list indexes of its body.
  struct Body {
    uint32_t action, begin, end, endOffset;
  };
  const std::vector<Body>& Bodies() const { return bodies_; }
  // False when the scope is too large or its graph too tangled for the analyses' budget: it is then
  // written without structure.
  bool Analysed() const { return analysed_; }

  bool InLoop(int32_t block, int32_t header) const;
  // The block that starts at a list index of this scope (kOutside when none).
  int32_t BlockAtAction(uint32_t listIndex) const;
  // The block that starts at a byte position (kOutside when none; the end block at the scope's end).
  int32_t BlockAtOffset(uint32_t offset) const;

 private:
  void Connect();
  bool Dominators();
  bool PostDominators();
  void Loops();

  const std::vector<Action>* list_ = nullptr;
  const std::vector<int32_t>* scopeOf_ = nullptr;
  const std::vector<int32_t>* localOf_ = nullptr;
  int32_t scopeId_ = 0;
  uint32_t begin_ = 0, end_ = 0, endOffset_ = 0;
  std::vector<uint32_t> actions_;     // list indexes of the scope's actions
  std::vector<int32_t> blockAt_;      // block starting at each position (kNoBlock inside a block), end included
  std::vector<FlowBlock> blocks_;
  std::vector<Body> bodies_;
  std::vector<int32_t> order_;
  int32_t endBlock_ = kNoBlock;
  bool analysed_ = true;
  uint64_t budget_ = 0;
};

}  // namespace korvan::script
