/*
 * Splits stored actions into records, reads the headers of functions and tries, and builds for one
 * scope a graph of basic blocks with its dominators, loops and post-dominators. DecodeActions
 * comes first, since its rising offsets carry the binary searches that turn jump targets into
 * action indexes. FlowGraph::Build then collects the scope's actions, marks block starts, sets the
 * edges and runs the analyses. The analyses share one step budget: when it runs out, Build returns
 * false and the graph keeps its blocks and edges without complete results.
 */
#include "actionscript/ActionFlow.h"

#include <algorithm>

#include "swf/Opcodes.h"

namespace korvan::script {
namespace {

// The analyses of one scope stop (and the scope is written without structure) past this many steps.
constexpr uint64_t kAnalysisBudget = 40'000'000;

}  // namespace

uint8_t OperandReader::U8() {
  if (pos_ >= end_) {
    overrun_ = true;
    return 0;
  }
  return bytes_[pos_++];
}

uint16_t OperandReader::U16() {
  // The low byte is read in a statement of its own because C++ does not fix the order in which the
  // two sides of | are evaluated. Bytes 34 12 give 0x1234.
  const uint16_t low = U8();
  return static_cast<uint16_t>(low | (U8() << 8));
}

uint32_t OperandReader::U32() {
  const uint32_t low = U16();
  return low | (uint32_t{U16()} << 16);
}

// Takes the bytes up to a zero byte, which is consumed but not returned. Text that reaches the end
// without one is still returned, with overrun set.
std::string OperandReader::String() {
  const size_t start = pos_;
  while (pos_ < end_ && bytes_[pos_] != 0) ++pos_;
  std::string text(reinterpret_cast<const char*>(bytes_.data()) + start, pos_ - start);
  if (pos_ < end_) {
    ++pos_;
  } else {
    overrun_ = true;
  }
  return text;
}

// Walks from action to action by their stated lengths. The next position lies past the current one
// in all three cases, so the loop ends and the offsets come out strictly rising, which ActionAt
// and FirstActionFrom need. The zero byte that ends a list gets no record.
void DecodeActions(std::span<const uint8_t> bytes, std::vector<Action>& out) {
  out.clear();
  size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != 0) {
    Action a;
    a.offset = static_cast<uint32_t>(pos);
    a.code = bytes[pos];
    if (HasOperandLength(a.code)) {
      if (pos + 3 > bytes.size()) {
        a.cut = true;
        a.operands = static_cast<uint32_t>(std::min(pos + 3, bytes.size()));
        a.next = static_cast<uint32_t>(bytes.size());
      } else {
        a.length = static_cast<uint16_t>(bytes[pos + 1] | (bytes[pos + 2] << 8));
        a.operands = static_cast<uint32_t>(pos + 3);
        // An action at 10 with length 4 has its operands at 13 and its next action at 17. In a
        // list of 15 bytes it is cut and next becomes 15, while length keeps the stated 4 so that
        // the header readers notice the shortfall.
        const size_t next = pos + 3 + a.length;
        a.cut = next > bytes.size();
        a.next = static_cast<uint32_t>(std::min(next, bytes.size()));
      }
    } else {
      a.operands = static_cast<uint32_t>(pos + 1);
      a.next = static_cast<uint32_t>(pos + 1);
    }
    out.push_back(a);
    pos = a.next;
  }
}

int32_t ActionAt(const std::vector<Action>& actions, uint32_t offset) {
  const auto it = std::lower_bound(actions.begin(), actions.end(), offset,
                                   [](const Action& a, uint32_t o) { return a.offset < o; });
  // A position inside an action's operands finds the following action, and the equality test turns
  // that into -1.
  if (it == actions.end() || it->offset != offset) return -1;
  return static_cast<int32_t>(it - actions.begin());
}

uint32_t FirstActionFrom(const std::vector<Action>& actions, uint32_t offset) {
  const auto it = std::lower_bound(actions.begin(), actions.end(), offset,
                                   [](const Action& a, uint32_t o) { return a.offset < o; });
  return static_cast<uint32_t>(it - actions.begin());
}

FunctionHeader ReadFunctionHeader(std::span<const uint8_t> bytes, const Action& action) {
  FunctionHeader h;
  h.v2 = action.code == kActionDefineFunction2;
  OperandReader in(bytes, action.operands, action.operands + action.length);
  h.name = in.String();
  const uint16_t count = in.U16();
  if (h.v2) {
    h.registerCount = in.U8();
    h.flags = in.U16();
    h.flags = static_cast<uint16_t>((h.flags << 8) | (h.flags >> 8));  // first byte stored first: bits 15..8
  }
  for (uint32_t i = 0; i < count && !in.overrun() && !in.AtEnd(); ++i) {
    uint8_t reg = 0;
    if (h.v2) reg = in.U8();
    h.parameters.emplace_back(reg, in.String());
  }
  h.codeSize = in.U16();
  // For an action whose operands are cut, the reader's end is held to the list, so the position
  // cannot reach the stated end and ok stays false.
  h.ok = !in.overrun() && in.Position() == action.operands + action.length && h.parameters.size() == count;
  return h;
}

TryHeader ReadTryHeader(std::span<const uint8_t> bytes, const Action& action) {
  TryHeader h;
  OperandReader in(bytes, action.operands, action.operands + action.length);
  const uint8_t flags = in.U8();
  h.catchInRegister = (flags & 0x04) != 0;
  h.hasFinally = (flags & 0x02) != 0;
  h.hasCatch = (flags & 0x01) != 0;
  h.trySize = in.U16();
  h.catchSize = in.U16();
  h.finallySize = in.U16();
  if (h.catchInRegister) {
    h.catchRegister = in.U8();
  } else {
    h.catchName = in.String();
  }
  h.ok = !in.overrun() && in.Position() == action.operands + action.length;
  return h;
}

// Expects a fresh graph, since the lists are appended to and not cleared, and scopeOf and localOf
// with an entry for each action in [begin, end). The id must differ from those of the list's other
// scopes, as jump targets are accepted by comparing it. The graph keeps pointers to the list and
// both vectors for the BlockAt queries, so they must outlive those.
bool FlowGraph::Build(std::span<const uint8_t> bytes, const std::vector<Action>& list, uint32_t begin,
                      uint32_t end, uint32_t endOffset, int32_t scopeId, std::vector<int32_t>& scopeOf,
                      std::vector<int32_t>& localOf) {
  list_ = &list;
  scopeOf_ = &scopeOf;
  localOf_ = &localOf;
  scopeId_ = scopeId;
  begin_ = begin;
  end_ = end;
  endOffset_ = endOffset;

  // The scope's own actions: a function body is left to a scope of its own.
  for (uint32_t i = begin; i < end;) {
    scopeOf[i] = scopeId;
    localOf[i] = static_cast<int32_t>(actions_.size());
    actions_.push_back(i);
    const Action& a = list[i];
    if (a.code == kActionDefineFunction || a.code == kActionDefineFunction2) {
      const FunctionHeader h = ReadFunctionHeader(bytes, a);
      const uint32_t bodyEndOffset = std::min<uint32_t>(a.next + h.codeSize, endOffset);
      // A body end inside an action takes that action in whole, and the clamp keeps the body
      // within this scope. A body that starts at 20 with a code size of 15 ends at 35: with
      // actions at 20, 30 and 37 it holds the first two, and the scope goes on at 37.
      const uint32_t bodyEnd = std::clamp(FirstActionFrom(list, bodyEndOffset), i + 1, end);
      bodies_.push_back(Body{i, i + 1, bodyEnd, std::max(bodyEndOffset, a.next)});
      i = bodyEnd;
    } else {
      ++i;
    }
  }
  const uint32_t n = static_cast<uint32_t>(actions_.size());

  // Positions of byte targets: exact (jumps) or the first action at or after (region ends).
  auto exact = [&](int64_t offset) -> int32_t {
    // The scope's end is tested before the lookup because an action of the enclosing scope may
    // start at that byte.
    if (offset == endOffset_) return static_cast<int32_t>(n);
    if (offset < 0 || offset > UINT32_MAX) return -1;
    const int32_t g = ActionAt(list, static_cast<uint32_t>(offset));
    // An action of a nested body or of an enclosing scope does not carry this id, so a jump to it
    // counts as leaving.
    if (g < 0 || scopeOf[static_cast<size_t>(g)] != scopeId_) return -1;
    return localOf[static_cast<size_t>(g)];
  };
  auto from = [&](uint64_t offset) -> uint32_t {
    if (offset >= endOffset_) return n;
    const uint32_t g = FirstActionFrom(list, static_cast<uint32_t>(offset));
    // actions_ holds rising list indexes, so an index inside a nested body gives the first own
    // action after that body: with {0, 1, 5}, index 3 gives position 2.
    return static_cast<uint32_t>(std::lower_bound(actions_.begin(), actions_.end(), g) - actions_.begin());
  };
  auto fromIndex = [&](uint64_t listIndex) -> uint32_t {
    if (listIndex >= end_) return n;
    return static_cast<uint32_t>(std::lower_bound(actions_.begin(), actions_.end(), listIndex) - actions_.begin());
  };
  auto branchTarget = [&](const Action& a) -> int64_t {
    OperandReader in(bytes, a.operands, a.operands + a.length);
    // The offset is signed and counts from the byte after the jump: with next at 20, the bytes FB
    // FF mean -5 and the target is 15.
    const auto offset = static_cast<int16_t>(in.U16());
    return int64_t{a.next} + offset;
  };

  std::vector<char> leader(size_t{n} + 1, 0);
  leader[0] = 1;
  leader[n] = 1;
  struct Region {
    uint32_t p, r0, r1, r2;
  };
  std::vector<Region> regions;
  for (uint32_t p = 0; p < n; ++p) {
    const Action& a = list[actions_[p]];
    switch (a.code) {
      case kActionIf:
      case kActionJump: {
        const int32_t t = exact(branchTarget(a));
        if (t >= 0) leader[static_cast<size_t>(t)] = 1;
        leader[p + 1] = 1;
        break;
      }
      case kActionReturn:
      case kActionThrow:
        leader[p + 1] = 1;
        break;
      case kActionWaitForFrame:
      case kActionWaitForFrame2: {
        OperandReader in(bytes, a.operands, a.operands + a.length);
        if (a.code == kActionWaitForFrame) in.U16();
        const uint8_t skip = in.U8();
        // The skip counts actions of the list, nested bodies included: at list index 7 a skip of 2
        // leads to index 10.
        leader[fromIndex(uint64_t{actions_[p]} + 1 + skip)] = 1;
        leader[p + 1] = 1;
        break;
      }
      case kActionTry: {
        const TryHeader h = ReadTryHeader(bytes, a);
        // Each region starts where the one before ends, summed in 64 bits so that the sizes cannot
        // wrap: next at 100 with sizes 30, 20 and 10 gives catch at 130, finally at 150 and the
        // end at 160.
        const uint64_t catchStart = uint64_t{a.next} + h.trySize;
        const uint64_t finallyStart = catchStart + h.catchSize;
        const uint64_t tryEnd = finallyStart + h.finallySize;
        Region r{p, from(catchStart), from(finallyStart), from(tryEnd)};
        leader[p + 1] = leader[r.r0] = leader[r.r1] = leader[r.r2] = 1;
        regions.push_back(r);
        break;
      }
      case kActionWith: {
        OperandReader in(bytes, a.operands, a.operands + a.length);
        const uint16_t size = in.U16();
        Region r{p, from(uint64_t{a.next} + size), 0, 0};
        leader[p + 1] = leader[r.r0] = 1;
        regions.push_back(r);
        break;
      }
      default:
        break;
    }
  }

  blockAt_.assign(size_t{n} + 1, kNoBlock);
  for (uint32_t p = 0; p < n; ++p) {
    if (!leader[p]) continue;
    blockAt_[p] = static_cast<int32_t>(blocks_.size());
    FlowBlock& b = blocks_.emplace_back();
    b.first = p;
    b.end = p + 1;
    while (b.end < n && !leader[b.end]) ++b.end;
  }
  // The empty end block comes last, so the ids below endBlock_ are the blocks that hold actions.
  // In a scope without actions it is block 0 and so the entry.
  endBlock_ = static_cast<int32_t>(blocks_.size());
  blockAt_[n] = endBlock_;
  FlowBlock& endBlock = blocks_.emplace_back();
  endBlock.first = endBlock.end = n;
  endBlock.exit = Exit::kEnd;

  auto blockOf = [&](int64_t offset, FlowBlock& b) -> int32_t {
    const int32_t t = exact(offset);
    if (t < 0) {
      b.outsideTarget = offset < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(offset, UINT32_MAX));
      return kOutside;
    }
    return blockAt_[static_cast<size_t>(t)];
  };
  size_t regionIndex = 0;
  for (int32_t id = 0; id < endBlock_; ++id) {
    FlowBlock& b = blocks_[static_cast<size_t>(id)];
    // The marking pass put a block start after each action that can divert control, so the last
    // action alone decides how the block ends.
    const uint32_t last = b.end - 1;
    const Action& a = list[actions_[last]];
    b.next = blockAt_[b.end];
    switch (a.code) {
      case kActionIf:
        b.exit = Exit::kBranch;
        b.taken = blockOf(branchTarget(a), b);
        break;
      case kActionJump:
        b.exit = Exit::kJump;
        b.next = blockOf(branchTarget(a), b);
        break;
      case kActionReturn:
        b.exit = Exit::kReturn;
        b.next = kNoBlock;
        break;
      case kActionThrow:
        b.exit = Exit::kThrow;
        b.next = kNoBlock;
        break;
      case kActionWaitForFrame:
      case kActionWaitForFrame2: {
        OperandReader in(bytes, a.operands, a.operands + a.length);
        if (a.code == kActionWaitForFrame) in.U16();
        const uint8_t skip = in.U8();
        b.exit = Exit::kFrameLoaded;
        b.taken = blockAt_[fromIndex(uint64_t{actions_[last]} + 1 + skip)];
        break;
      }
      case kActionTry:
      case kActionWith: {
        while (regionIndex < regions.size() && regions[regionIndex].p < last) ++regionIndex;
        const Region& r = regions[regionIndex];
        b.exit = a.code == kActionTry ? Exit::kTry : Exit::kWith;
        // These become graph edges: no jump leads from the header to a catch or finally body, and
        // without an edge such a body could count as unreachable.
        b.regionEnd[0] = blockAt_[r.r0];
        if (a.code == kActionTry) {
          b.regionEnd[1] = blockAt_[r.r1];
          b.regionEnd[2] = blockAt_[r.r2];
        }
        break;
      }
      default:
        b.exit = Exit::kFall;
        break;
    }
  }

  budget_ = 0;
  // Connect supplies the order and predecessors the rest use, Loops needs the dominators, and
  // PostDominators needs the headers that Loops marks.
  Connect();
  analysed_ = Dominators();
  if (analysed_) Loops();
  if (analysed_) analysed_ = PostDominators();
  return analysed_;
}

namespace {

// The successors of a block, without kNoBlock and kOutside.
template <typename F>
void ForEachSuccessor(const FlowBlock& b, F visit) {
  if (b.next >= 0) visit(b.next);
  if (b.taken >= 0) visit(b.taken);
  for (int32_t r : b.regionEnd) {
    if (r >= 0) visit(r);
  }
}

}  // namespace

void FlowGraph::Connect() {
  // Reverse post-order by an explicit depth-first walk.
  std::vector<int32_t> post;
  std::vector<std::pair<int32_t, int>> stack;
  std::vector<char> seen(blocks_.size(), 0);
  stack.emplace_back(0, 0);
  seen[0] = 1;
  while (!stack.empty()) {
    auto& [id, k] = stack.back();
    const FlowBlock& b = blocks_[static_cast<size_t>(id)];
    int32_t succ[5];
    int count = 0;
    ForEachSuccessor(b, [&](int32_t s) { succ[count++] = s; });
    if (k < count) {
      // k is advanced before the push, because the push may move the stack and leave the
      // references id and k dangling; the loop starts over right after it.
      const int32_t s = succ[k++];
      if (!seen[static_cast<size_t>(s)]) {
        seen[static_cast<size_t>(s)] = 1;
        stack.emplace_back(s, 0);
      }
      continue;
    }
    // A block is added after its successors are done, so the reversed list places a block before
    // its successors except along edges that go back.
    post.push_back(id);
    stack.pop_back();
  }
  order_.assign(post.rbegin(), post.rend());
  for (size_t i = 0; i < order_.size(); ++i) blocks_[static_cast<size_t>(order_[i])].rpo = static_cast<uint32_t>(i);
  for (int32_t id : order_) {
    const FlowBlock& b = blocks_[static_cast<size_t>(id)];
    int32_t last = kNoBlock;
    ForEachSuccessor(b, [&](int32_t s) {
      if (s == last) return;  // a branch whose two ways meet is one edge
      last = s;
      auto& preds = blocks_[static_cast<size_t>(s)].preds;
      if (std::find(preds.begin(), preds.end(), id) == preds.end()) preds.push_back(id);
    });
  }
}

bool FlowGraph::Dominators() {
  if (order_.empty()) return true;
  const int32_t entry = order_[0];
  blocks_[static_cast<size_t>(entry)].idom = entry;
  // Climbs from whichever block has the larger number until both meet, which works because an idom
  // has a smaller number than its block. For the two arms of a plain branch this ends at the
  // branch.
  auto intersect = [&](int32_t a, int32_t b) {
    while (a != b) {
      while (blocks_[static_cast<size_t>(a)].rpo > blocks_[static_cast<size_t>(b)].rpo) {
        a = blocks_[static_cast<size_t>(a)].idom;
        ++budget_;
      }
      while (blocks_[static_cast<size_t>(b)].rpo > blocks_[static_cast<size_t>(a)].rpo) {
        b = blocks_[static_cast<size_t>(b)].idom;
        ++budget_;
      }
    }
    return a;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 1; i < order_.size(); ++i) {
      FlowBlock& b = blocks_[static_cast<size_t>(order_[i])];
      int32_t dom = kNoBlock;
      for (int32_t p : b.preds) {
        if (blocks_[static_cast<size_t>(p)].idom == kNoBlock) continue;
        dom = dom == kNoBlock ? p : intersect(p, dom);
      }
      if (dom != b.idom) {
        b.idom = dom;
        changed = true;
      }
      if (++budget_ > kAnalysisBudget) return false;
    }
  }
  return true;
}

// The same fixed-point method as Dominators on reversed edges, with one added node, numbered past
// the last block, that joins the scope's exits.
bool FlowGraph::PostDominators() {
  const int32_t nb = static_cast<int32_t>(blocks_.size());
  const int32_t exitNode = nb;
  std::vector<char> isExit(blocks_.size(), 0);
  for (int32_t id : order_) {
    const FlowBlock& b = blocks_[static_cast<size_t>(id)];
    int count = 0;
    ForEachSuccessor(b, [&](int32_t) { ++count; });
    if (count == 0 || b.next == kOutside || b.taken == kOutside) isExit[static_cast<size_t>(id)] = 1;
  }
  std::vector<uint32_t> rpo(blocks_.size() + 1, UINT32_MAX);
  std::vector<int32_t> ipdom(blocks_.size() + 1, kNoBlock);
  std::vector<int32_t> order;
  for (int round = 0; round < 2; ++round) {
    // Reverse post-order of the reversed graph, from the exit.
    std::fill(rpo.begin(), rpo.end(), UINT32_MAX);
    std::vector<int32_t> post;
    std::vector<char> seen(blocks_.size() + 1, 0);
    std::vector<std::pair<int32_t, size_t>> stack;
    std::vector<int32_t> exits;
    for (int32_t id : order_) {
      if (isExit[static_cast<size_t>(id)]) exits.push_back(id);
    }
    stack.emplace_back(exitNode, 0);
    seen[static_cast<size_t>(exitNode)] = 1;
    while (!stack.empty()) {
      auto& [id, k] = stack.back();
      const std::vector<int32_t>& next = id == exitNode ? exits : blocks_[static_cast<size_t>(id)].preds;
      if (k < next.size()) {
        const int32_t s = next[k++];
        if (!seen[static_cast<size_t>(s)]) {
          seen[static_cast<size_t>(s)] = 1;
          stack.emplace_back(s, 0);
        }
        continue;
      }
      post.push_back(id);
      stack.pop_back();
      if (++budget_ > kAnalysisBudget) return false;
    }
    order.assign(post.rbegin(), post.rend());
    for (size_t i = 0; i < order.size(); ++i) rpo[static_cast<size_t>(order[i])] = static_cast<uint32_t>(i);
    // A loop that never ends reaches no exit: its header is made one, and the walk runs again.
    bool added = false;
    for (int32_t id : order_) {
      if (blocks_[static_cast<size_t>(id)].isHeader && rpo[static_cast<size_t>(id)] == UINT32_MAX) {
        isExit[static_cast<size_t>(id)] = 1;
        added = true;
      }
    }
    if (!added) break;
  }

  std::fill(ipdom.begin(), ipdom.end(), kNoBlock);
  ipdom[static_cast<size_t>(exitNode)] = exitNode;
  auto intersect = [&](int32_t a, int32_t b) {
    while (a != b) {
      while (rpo[static_cast<size_t>(a)] > rpo[static_cast<size_t>(b)]) {
        a = ipdom[static_cast<size_t>(a)];
        ++budget_;
      }
      while (rpo[static_cast<size_t>(b)] > rpo[static_cast<size_t>(a)]) {
        b = ipdom[static_cast<size_t>(b)];
        ++budget_;
      }
    }
    return a;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 1; i < order.size(); ++i) {
      const int32_t id = order[i];
      const FlowBlock& b = blocks_[static_cast<size_t>(id)];
      int32_t dom = kNoBlock;
      auto consider = [&](int32_t s) {
        if (rpo[static_cast<size_t>(s)] == UINT32_MAX || ipdom[static_cast<size_t>(s)] == kNoBlock) return;
        dom = dom == kNoBlock ? s : intersect(s, dom);
      };
      ForEachSuccessor(b, consider);
      // A branch with one way out of the scope and one inside meets at the added node, so it has
      // no post-dominating block of its own.
      if (isExit[static_cast<size_t>(id)]) consider(exitNode);
      if (dom != ipdom[static_cast<size_t>(id)]) {
        ipdom[static_cast<size_t>(id)] = dom;
        changed = true;
      }
      if (++budget_ > kAnalysisBudget) return false;
    }
  }
  for (int32_t id = 0; id < nb; ++id) {
    const int32_t d = ipdom[static_cast<size_t>(id)];
    // The added node has no block, so its id is not let out. Blocks that reach no exit end with
    // kNoBlock as well.
    blocks_[static_cast<size_t>(id)].ipdom = d == exitNode ? kNoBlock : d;
  }
  return true;
}

// Finds natural loops: an edge back to a block that dominates its source makes that block a
// header. A cycle in which no block dominates the source of an edge into it gives no header.
void FlowGraph::Loops() {
  // Dominator tree numbering: a dominates b when b's interval lies in a's.
  const size_t nb = blocks_.size();
  std::vector<std::vector<int32_t>> children(nb);
  for (int32_t id : order_) {
    const int32_t d = blocks_[static_cast<size_t>(id)].idom;
    if (d != kNoBlock && d != id) children[static_cast<size_t>(d)].push_back(id);
  }
  std::vector<uint32_t> pre(nb, 0), post(nb, 0);
  uint32_t clock = 0;
  if (!order_.empty()) {
    std::vector<std::pair<int32_t, size_t>> stack;
    stack.emplace_back(order_[0], 0);
    pre[static_cast<size_t>(order_[0])] = clock++;
    while (!stack.empty()) {
      auto& [id, k] = stack.back();
      const auto& kids = children[static_cast<size_t>(id)];
      if (k < kids.size()) {
        const int32_t c = kids[k++];
        // One clock runs over entering and leaving, so a subtree's numbers lie between its root's
        // two: an entry with two leaf children gets 0 and 5, the children 1, 2 and 3, 4.
        pre[static_cast<size_t>(c)] = clock++;
        stack.emplace_back(c, 0);
        continue;
      }
      post[static_cast<size_t>(id)] = clock++;
      stack.pop_back();
    }
  }
  auto dominates = [&](int32_t a, int32_t b) {
    return pre[static_cast<size_t>(a)] <= pre[static_cast<size_t>(b)] &&
           post[static_cast<size_t>(b)] <= post[static_cast<size_t>(a)];
  };

  std::vector<int32_t> headers;
  for (int32_t id : order_) {
    FlowBlock& h = blocks_[static_cast<size_t>(id)];
    for (int32_t p : h.preds) {
      if (dominates(id, p)) h.latches.push_back(p);
    }
    if (!h.latches.empty()) headers.push_back(id);
  }
  // Inner loops first: a loop nested in another has a later header in reverse post-order.
  std::sort(headers.begin(), headers.end(), [&](int32_t a, int32_t b) {
    return blocks_[static_cast<size_t>(a)].rpo > blocks_[static_cast<size_t>(b)].rpo;
  });
  std::vector<int32_t> visited(nb, kNoBlock);
  // Climbs to the outermost loop found so far around b, so a finished inner loop is handled as one
  // node through its header.
  auto top = [&](int32_t b) {
    for (;;) {
      const FlowBlock& x = blocks_[static_cast<size_t>(b)];
      if (x.isHeader) {
        if (x.loopParent == kNoBlock) return b;
        b = x.loopParent;
      } else if (x.loopOf == kNoBlock) {
        return b;
      } else {
        b = x.loopOf;
      }
    }
  };
  for (int32_t h : headers) {
    FlowBlock& head = blocks_[static_cast<size_t>(h)];
    std::vector<int32_t> work(head.latches.begin(), head.latches.end());
    // A header's loopOf names itself, so top has to see isHeader first, or it would climb from the
    // header to itself without end.
    head.isHeader = true;
    head.loopOf = h;
    while (!work.empty()) {
      int32_t b = work.back();
      work.pop_back();
      b = top(b);
      // visited holds the header that last took a block, so it needs no clearing between loops.
      // The header itself ends the backward walk, which keeps it from leaving the loop.
      if (b == h || visited[static_cast<size_t>(b)] == h || !dominates(h, b)) continue;
      visited[static_cast<size_t>(b)] = h;
      FlowBlock& x = blocks_[static_cast<size_t>(b)];
      if (x.isHeader) {
        // An inner loop is hung under this one as a whole; its blocks keep their own loopOf.
        x.loopParent = h;
      } else {
        x.loopOf = h;
      }
      for (int32_t p : x.preds) work.push_back(p);
      ++budget_;
    }
  }
}

bool FlowGraph::InLoop(int32_t block, int32_t header) const {
  if (block < 0 || header < 0) return false;
  int32_t c = blocks_[static_cast<size_t>(block)].loopOf;
  while (c != kNoBlock) {
    if (c == header) return true;
    c = blocks_[static_cast<size_t>(c)].loopParent;
  }
  return false;
}

int32_t FlowGraph::BlockAtAction(uint32_t listIndex) const {
  if (listIndex >= end_) return endBlock_;
  if ((*scopeOf_)[listIndex] != scopeId_) return kOutside;
  const int32_t b = blockAt_[static_cast<size_t>((*localOf_)[listIndex])];
  return b < 0 ? kOutside : b;
}

int32_t FlowGraph::BlockAtOffset(uint32_t offset) const {
  if (offset == endOffset_) return endBlock_;
  const int32_t g = ActionAt(*list_, offset);
  if (g < 0) return kOutside;
  return BlockAtAction(static_cast<uint32_t>(g));
}

}  // namespace korvan::script
