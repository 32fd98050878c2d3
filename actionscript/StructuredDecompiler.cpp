#include "actionscript/StructuredDecompiler.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "actionscript/ActionFlow.h"
#include "actionscript/Decompiler.h"
#include "actionscript/ScriptClasses.h"
#include "actionscript/ScriptTree.h"
#include "swf/Opcodes.h"

namespace korvan {
namespace script {
namespace {

// Regions (blocks of blocks) and function bodies nest this deep together; deeper regions are written
// without structure, deeper bodies are not decompiled.
constexpr int kMaxNesting = 160;
// Function bodies nest this deep.
constexpr int kMaxFunctionDepth = 48;
// Actions a list's trials of value-producing branches (?:, &&, ||, switch tests) may execute, beyond
// four times the list's own.
constexpr uint64_t kSpeculationAllowance = 200000;
// Blocks a reachability search of a merge point looks at (in a loop, and outside loops), and the blocks
// a list's searches outside loops may visit together, beyond 64 for each action.
constexpr int kMergeSearchLimit = 512;
constexpr int kMeetSearchLimit = 128;
constexpr uint64_t kMeetAllowance = 1000000;

// Used to tell blocks that act from blocks that only compute. Calls and pops are left out on
// purpose, because a call can be part of a value; when one does end up as a statement during a
// trial, ValueRegion notices it in its scratch list.
bool IsStatementOpcode(uint8_t code) {
  switch (code) {
    case kActionSetVariable:
    case kActionSetMember:
    case kActionDefineLocal:
    case kActionDefineLocal2:
    case kActionTrace:
    case kActionReturn:
    case kActionThrow:
    case kActionSetProperty:
    case kActionGotoFrame:
    case kActionGotoLabel:
    case kActionGotoFrame2:
    case kActionPlay:
    case kActionStop:
    case kActionNextFrame:
    case kActionPrevFrame:
    case kActionToggleQuality:
    case kActionStopSounds:
    case kActionWith:
    case kActionTry:
    case kActionSetTarget:
    case kActionSetTarget2:
    case kActionWaitForFrame:
    case kActionWaitForFrame2:
    case kActionCall:
    case kActionGetUrl:
    case kActionGetUrl2:
    case kActionStartDrag:
    case kActionStopDrag:
    case kActionCloneSprite:
    case kActionRemoveSprite:
    case kActionExtends:
    case kActionImplementsOp:
      return true;
    default:
      return false;
  }
}

// One list's shared state.
struct ListContext {
  std::span<const uint8_t> bytes;
  std::vector<Action> actions;
  std::vector<int32_t> scopeOf;
  std::vector<int32_t> localOf;
  Tree tree;
  std::unordered_map<uint32_t, Function*> functions;  // decompiled bodies by their defineFunction action
  int32_t nextScope = 0;
  int nesting = 0;
  int functionDepth = 0;
  uint64_t speculationSteps = 0;
  uint64_t speculationBudget = 0;
  uint64_t meetSteps = 0;
  uint64_t meetBudget = 0;
  size_t bodiesCut = 0;
};

// kFell means the region ran into one of its stops, so the code placed after it runs next. kExited
// means control went elsewhere, or the run was aborted. EmitConditional decides from this whether
// the other way needs an else.
enum class Flow : uint8_t { kFell, kExited };
// The answer to a jump: kInline asks the caller to emit the target right here, kStop says the
// region ends there and nothing was written, and kExited says the jump is dealt with, mostly by a
// break, continue, return or goto just added.
enum class JumpKind : uint8_t { kInline, kStop, kExited };

// Where the walk currently is: which blocks end this stretch of code and what break and continue
// mean in it. Parents are linked by plain pointers to regions held in callers' frames, so a Region
// may be used only while the call that made its parent is still running.
struct Region {
  const Region* parent = nullptr;
  // Three slots are enough for the widest case, a try body, which may run into the catch, the
  // finally or the end.
  int32_t stops[3] = {kNoBlock, kNoBlock, kNoBlock};
  int32_t breakTarget = kNoBlock;
  int32_t continueTarget = kNoBlock;
  int32_t loopHeader = kNoBlock;
  std::vector<Stmt*>* continues = nullptr;  // the loop's continue statements
  // Unused slots hold kNoBlock, so without the first test a missing block would count as a stop.
  bool IsStop(int32_t b) const { return b != kNoBlock && (b == stops[0] || b == stops[1] || b == stops[2]); }
};

class ScopeDecompiler {
 public:
  ScopeDecompiler(ListContext& list, uint32_t begin, uint32_t end, uint32_t endOffset,
                  const FunctionHeader* header, const std::vector<std::string>* pool)
      : list_(list), begin_(begin), end_(end), endOffset_(endOffset), header_(header) {
    // A function body starts with the constant pool that was in force where it is defined, so pool
    // indexes in a body without its own constantPool action still find their strings.
    state_.pool = pool;
  }

  void Run(StmtList& body) {
    scopeId_ = list_.nextScope++;
    graph_.Build(list_.bytes, list_.actions, begin_, end_, endOffset_, scopeId_, list_.scopeOf, list_.localOf);
    NameRegisters();
    FindSavedRegisters();
    FindVariableRegisters();
    const size_t nb = graph_.Blocks().size();
    emitted_.assign(nb, 0);
    loopActive_.assign(nb, 0);
    out_ = &body;
    if (!graph_.Analysed()) flat_ = true;
    Region top;
    top.stops[0] = graph_.EndBlock();
    Emit(0, top);
    // What a script leaves on the stack at its end was written as an expression statement.
    FlushAbove(0, header_ == nullptr);
    FinishList(body);
    // Blocks only gotos reach, and unreachable code that does something, follow at the end.
    for (int32_t id = 0; id < static_cast<int32_t>(nb); ++id) {
      if (emitted_[static_cast<size_t>(id)] || id == graph_.EndBlock()) continue;
      const FlowBlock& b = graph_.Blocks()[static_cast<size_t>(id)];
      if (b.rpo != UINT32_MAX) {
        state_.stack.clear();
        Emit(id, top);
        FlushAbove(0);
        FinishList(body);
        continue;
      }
      StmtList dead;
      StmtList* saved = out_;
      out_ = &dead;
      state_.stack.clear();
      Mark(id);
      Execute(id);
      FlushAbove(0);
      FinishList(dead);
      out_ = saved;
      bool does = false;
      for (const Stmt* s : dead) does = does || s->kind != StmtKind::kLabel;
      if (does) {
        AddComment("unreachable code");
        body.insert(body.end(), dead.begin(), dead.end());
      }
    }
    Tidy(body, 0);
  }


 private:
  // ---- state that a trial can take back ----
  struct State {
    std::vector<Expr*> stack;
    std::array<Expr*, 256> registers{};    // what a temporary register reads as (null: the register)
    std::array<Expr*, 256> lastStored{};   // the value last stored in each register
    std::bitset<256> declared;             // unnamed registers whose var has been written
    const std::vector<std::string>* pool = nullptr;  // the constant pool, kept by the tree
    std::vector<std::pair<const StmtList*, uint32_t>> labels;  // labels waiting for their list's next statement
  };

  // Takes back a speculative run unless Keep is called. On creation it saves the State, the length
  // of the block log and the output list; leaving the scope without Keep restores them. Statements
  // already put into a list are not removed, which is why the trials write into scratch lists.
  class Trial {
   public:
    explicit Trial(ScopeDecompiler& d) : d_(d), saved_(d.state_), log_(d.emittedLog_.size()), out_(d.out_) {
      ++d_.trials_;
    }
    ~Trial() {
      if (!done_) Undo();
      --d_.trials_;
    }
    void Keep() { done_ = true; }
    void Undo() {
      d_.state_ = saved_;
      // The log lists blocks in the order they were marked, so clearing the marks past the saved
      // length frees just the blocks this trial wrote.
      for (size_t i = log_; i < d_.emittedLog_.size(); ++i) d_.emitted_[static_cast<size_t>(d_.emittedLog_[i])] = 0;
      d_.emittedLog_.resize(log_);
      d_.out_ = out_;
      // The count still includes this trial here. An abort therefore stays set while inner trials
      // unwind and is cleared by the outermost one, after which normal emitting goes on.
      if (d_.trials_ == 1) d_.aborting_ = false;
      done_ = true;
    }

   private:
    ScopeDecompiler& d_;
    State saved_;
    size_t log_;
    StmtList* out_;
    bool done_ = false;
  };

  // ---- nodes ----
  Expr* Make(ExprKind kind) {
    Expr* e = list_.tree.NewExpr(kind);
    e->madeIn = out_;
    e->madeAt = static_cast<uint32_t>(out_->size());
    return e;
  }
  // Makes a node count as doing something when any child does. Call it after the children are set;
  // an effects flag set earlier is kept, as Unary does for delete. Operands may be null, entries
  // of args may not.
  static void Finish(Expr* e) {
    bool effects = e->effects;
    for (const Expr* x : {e->a, e->b, e->c}) effects = effects || (x != nullptr && x->effects);
    for (const Expr* x : e->args) effects = effects || x->effects;
    e->effects = effects;
  }
  Expr* String(std::string text) {
    Expr* e = Make(ExprKind::kString);
    e->text = std::move(text);
    return e;
  }
  Expr* Number(double value, NumberFormat format) {
    Expr* e = Make(ExprKind::kNumber);
    e->number = value;
    // The number format travels in index. BinaryAction looks at it to tell a float zero from an
    // integer one.
    e->index = format;
    return e;
  }
  // Stands for a value that cannot be read, so that expressions stay complete. Pop returns one on
  // an empty stack, which lets callers use the result without a null test.
  Expr* Unknown(const char* text = "???") {
    Expr* e = Make(ExprKind::kUnknown);
    e->text = text;
    return e;
  }
  Expr* Name(std::string text) {
    Expr* e = Make(ExprKind::kName);
    e->text = std::move(text);
    return e;
  }
  Expr* Unary(Op op, Expr* a) {
    Expr* e = Make(ExprKind::kUnary);
    e->op = op;
    e->a = a;
    e->effects = op == Op::kDelete;
    Finish(e);
    return e;
  }
  Expr* Binary(Op op, Expr* a, Expr* b) {
    Expr* e = Make(ExprKind::kBinary);
    e->op = op;
    e->a = a;
    e->b = b;
    Finish(e);
    return e;
  }
  Expr* Builtin(const char* name, std::vector<Expr*> args) {
    Expr* e = Make(ExprKind::kBuiltin);
    e->text = name;
    e->args = std::move(args);
    Finish(e);
    return e;
  }
  Expr* Member(Expr* object, Expr* key) {
    Expr* e = Make(ExprKind::kMember);
    e->a = object;
    e->b = key;
    Finish(e);
    return e;
  }
  Expr* Assign(Expr* target, Expr* value) {
    Expr* e = Make(ExprKind::kAssign);
    e->a = target;
    e->b = value;
    e->effects = true;
    return e;
  }
  Expr* Call(ExprKind kind, Expr* callee, std::vector<Expr*> args) {
    Expr* e = Make(kind);
    e->a = callee;
    e->args = std::move(args);
    e->effects = true;
    return e;
  }
  // The text stays empty for a register without a name, and registerNames_ itself is empty unless
  // the scope is a defineFunction2. A node whose a is null means the register itself;
  // StoreRegister sets a to make it stand for a stored value.
  Expr* RegisterNode(uint8_t r) {
    Expr* e = Make(ExprKind::kRegister);
    e->index = r;
    if (r < registerNames_.size()) e->text = registerNames_[r];
    return e;
  }
  // A variable named by a pushed value: a name or path as it stands, anything else through eval.
  Expr* Variable(Expr* name) {
    if (name->kind == ExprKind::kString && IsVariablePath(name->text)) return Name(name->text);
    Expr* e = Make(ExprKind::kEval);
    e->a = name;
    Finish(e);
    return e;
  }

  Stmt* Add(StmtKind kind) {
    Stmt* s = list_.tree.NewStmt(kind);
    // Remembers how many values were waiting when the statement was made. ReadRegister compares
    // this with the present depth before turning the statement back into a value.
    s->stackDepth = static_cast<uint32_t>(state_.stack.size());
    Place(s);
    return s;
  }

  // ---- labels: a block's label stands before the first statement its list gets after it ----
  void Place(Stmt* s) {
    out_->push_back(s);
    auto& pending = state_.labels;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (pending[i].first != out_) continue;
      s->labelled = true;
      s->labelBefore = pending[i].second;
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  void MarkLabel(uint32_t offset) {
    for (auto& [list, label] : state_.labels) {
      if (list != out_) continue;
      // Two blocks without statements in a row: the first one's label stands alone.
      Stmt* alone = list_.tree.NewStmt(StmtKind::kLabel);
      alone->label = label;
      out_->push_back(alone);
      // The waiting entry is reused for the newer offset, which keeps the rule of one waiting
      // label per list.
      label = offset;
      return;
    }
    state_.labels.emplace_back(out_, offset);
  }
  // Takes a statement out of a list; a label before it stays where it stood. True when the list shrank.
  bool RemoveAt(StmtList& list, size_t i) {
    Stmt* s = list[i];
    if (s->labelled) {
      Stmt* alone = list_.tree.NewStmt(StmtKind::kLabel);
      alone->label = s->labelBefore;
      s->labelled = false;
      list[i] = alone;
      return false;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  // A list is done: a label still waiting stands at its end.
  void FinishList(StmtList& list) {
    auto& pending = state_.labels;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (pending[i].first != &list) continue;
      Stmt* alone = list_.tree.NewStmt(StmtKind::kLabel);
      alone->label = pending[i].second;
      list.push_back(alone);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  void AddComment(std::string text) { Add(StmtKind::kComment)->text = std::move(text); }
  Stmt* AddCommand(const char* name, std::vector<Expr*> args) {
    Stmt* s = Add(StmtKind::kCommand);
    s->text = name;
    s->args = std::move(args);
    return s;
  }
  void AddGoto(int32_t block) {
    // The scope's end has no statement a label could stand before, so going there is written as a
    // return.
    if (block == graph_.EndBlock()) {
      Add(StmtKind::kReturn);
      return;
    }
    Add(StmtKind::kGoto)->label = OffsetOf(block);
  }
  uint32_t OffsetOf(int32_t block) const {
    const FlowBlock& b = graph_.Blocks()[static_cast<size_t>(block)];
    // A block's first is an index into the scope's own action sequence, whose entries in turn
    // index the whole list. The end block starts past the last action and gets the scope's end
    // offset instead.
    if (b.first >= graph_.Actions().size()) return endOffset_;
    return list_.actions[graph_.Actions()[b.first]].offset;
  }

  // ---- the stack ----
  Expr* Pop() {
    if (state_.stack.empty()) return Unknown();
    Expr* e = state_.stack.back();
    state_.stack.pop_back();
    return e;
  }
  void Push(Expr* e) { state_.stack.push_back(e); }
  // A count pushed before the values it counts (arguments, elements, interfaces).
  size_t PopCount() {
    const Expr* count = Pop();
    // Written as a negated comparison so that NaN gives 0 as well as zero and negative counts.
    // With a count of 5 and two values left, min(5, 3) gives 3: the two values and one unknown.
    if (count->kind != ExprKind::kNumber || !(count->number > 0)) return 0;
    // A count beyond the stack reads one missing value and stops.
    return static_cast<size_t>(std::min<double>(count->number, static_cast<double>(state_.stack.size() + 1)));
  }
  // The value on top comes first. Arguments and array elements are pushed last to first, so
  // popping yields them in source order.
  std::vector<Expr*> PopValues(size_t n) {
    std::vector<Expr*> values;
    values.reserve(n);
    for (size_t i = 0; i < n; ++i) values.push_back(Pop());
    return values;
  }

  // Values left on the stack above base when a region ends: the ones that do something (or, with all, any
  // but a for..in's names) become statements where they were evaluated.
  void FlushAbove(size_t base, bool all = false) {
    auto& stack = state_.stack;
    if (stack.size() <= base) {
      stack.resize(std::min(stack.size(), base));
      return;
    }
    std::vector<std::pair<uint32_t, Expr*>> inside;
    std::vector<Expr*> after;
    for (size_t i = base; i < stack.size(); ++i) {
      Expr* v = stack[i];
      if (!v->effects && (!all || v->kind == ExprKind::kEnumValue || v->kind == ExprKind::kUnknown)) continue;
      if (v->madeIn == out_ && v->madeAt <= out_->size()) {
        inside.emplace_back(v->madeAt, v);
      } else {
        after.push_back(v);
      }
    }
    stack.resize(base);
    std::stable_sort(inside.begin(), inside.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (size_t k = inside.size(); k-- > 0;) {
      Stmt* s = list_.tree.NewStmt(StmtKind::kExpr);
      s->a = inside[k].second;
      out_->insert(out_->begin() + inside[k].first, s);
    }
    for (Expr* v : after) Add(StmtKind::kExpr)->a = v;
  }

  // ---- registers ----
  void NameRegisters() {
    if (header_ == nullptr || !header_->v2) return;
    registerNames_.resize(256);
    const uint16_t f = header_->flags;
    // PreloadThis, PreloadArguments, PreloadSuper, PreloadRoot, PreloadParent, PreloadGlobal take registers
    // from 1 on, in that order.
    const std::pair<bool, const char*> preloads[] = {
        {(f & 0x0100) != 0, "this"},  {(f & 0x0400) != 0, "arguments"}, {(f & 0x1000) != 0, "super"},
        {(f & 0x4000) != 0, "_root"}, {(f & 0x8000) != 0, "_parent"},  {(f & 0x0001) != 0, "_global"}};
    unsigned r = 1;
    for (const auto& [on, name] : preloads) {
      if (on && r < 256) {
        registerNames_[r] = name;
        named_.set(r++);
      }
    }
    for (const auto& [reg, name] : header_->parameters) {
      // Register 0 marks a parameter that is passed as a named variable and not in a register.
      if (reg == 0) continue;
      registerNames_[reg] = IsIdentifier(name) ? name : "_arg" + std::to_string(reg) + "_";
      named_.set(reg);
    }
  }

  // Registers are the player's, not a function's, before defineFunction2: a compiler that keeps locals
  // in them saves the caller's on the stack first (the body's first push starts with them) and puts them
  // back at the end, the value returned kept in register 0 meanwhile:
  //   push r1, r2, ... ... storeRegister 0, pop, storeRegister 2, pop, storeRegister 1, pop, push r0, return
  // The source has none of it: the saves are not pushed, and the end reads return with the value the
  // ways into it left on the stack (or nothing, for a body that returns nothing).
  void FindSavedRegisters() {
    if (header_ == nullptr || header_->v2) return;
    const auto& acts = graph_.Actions();
    if (acts.size() < 3) return;
    const Action& first = list_.actions[acts[0]];
    if (first.code != kActionPush || first.cut) return;
    std::vector<uint8_t> saved;
    for (uint32_t at = first.operands; at + 1 < first.operands + first.length && list_.bytes[at] == 4;
         at += 2) {
      saved.push_back(list_.bytes[at + 1]);
    }
    if (saved.empty()) return;
    auto isRegisterOp = [&](size_t p, uint8_t code, uint8_t r) {
      const Action& a = list_.actions[acts[p]];
      if (a.code != code || a.cut) return false;
      if (code == kActionStoreRegister) return a.length == 1 && list_.bytes[a.operands] == r;
      return a.length == 2 && list_.bytes[a.operands] == 4 && list_.bytes[a.operands + 1] == r;
    };
    auto isPop = [&](size_t p) { return list_.actions[acts[p]].code == kActionPop; };
    size_t end = acts.size();
    const bool returns = end >= 2 && list_.actions[acts[end - 1]].code == kActionReturn &&
                         isRegisterOp(end - 2, kActionPush, 0);
    if (returns) end -= 2;
    // The restores, the last saved first.
    if (end < 2 * saved.size() + (returns ? 2 : 0)) return;
    size_t at = end - 2 * saved.size();
    for (size_t i = 0; i < saved.size(); ++i) {
      const size_t p = at + 2 * i;
      if (!isRegisterOp(p, kActionStoreRegister, saved[saved.size() - 1 - i]) || !isPop(p + 1)) return;
    }
    if (returns) {
      if (at < 2 || !isRegisterOp(at - 2, kActionStoreRegister, 0) || !isPop(at - 1)) return;
      at -= 2;
    }
    // at: the first action of the end; every action from there on but the return does nothing.
    for (size_t p = at; p < acts.size(); ++p) {
      if (list_.actions[acts[p]].code != kActionReturn) skipped_.insert(acts[p]);
    }
    if (returns) epilogueReturn_ = acts.back();
    savesPush_ = acts[0];
    savedCount_ = saved.size();
  }

  // A register stored and then popped at once is a variable; one whose stored value stays on the stack
  // is a temporary that reads as that value.
  void FindVariableRegisters() {
    variables_ = named_;
    const auto& actions = graph_.Actions();
    for (size_t p = 0; p + 1 < actions.size(); ++p) {
      const Action& a = list_.actions[actions[p]];
      // A cut action or one without operands has no register byte to read.
      if (a.code != kActionStoreRegister || a.length < 1 || a.cut) continue;
      if (list_.actions[actions[p + 1]].code == kActionPop) variables_.set(list_.bytes[a.operands]);
    }
  }

  // Tells whether a stored value may simply be repeated wherever its register is read. Member
  // chains pass with constant keys and up to four steps, so a.b.c.d.e is accepted and one more
  // step is not. Calls and arithmetic are refused, as repeating them would show work done twice.
  static bool Cheap(const Expr* e, int depth = 0) {
    switch (e->kind) {
      case ExprKind::kString:
      case ExprKind::kNumber:
      case ExprKind::kBoolean:
      case ExprKind::kNull:
      case ExprKind::kUndefined:
      case ExprKind::kName:
      case ExprKind::kEnumValue:
      case ExprKind::kUnknown:
        return true;
      case ExprKind::kRegister:
        // A register node that stands for a stored value is not cheap, only the plain register is.
        return e->a == nullptr;
      case ExprKind::kMember:
        return depth < 4 && Cheap(e->a, depth + 1) &&
               (e->b->kind == ExprKind::kString || e->b->kind == ExprKind::kNumber);
      default:
        return false;
    }
  }

  Expr* ReadRegister(uint8_t r) {
    if (variables_.test(r)) return RegisterNode(r);
    // x = y = v, trace(x += v), if ((x = v) > 2): the statement that stored v is taken back and becomes the
    // value. A class's registration stores its constructor and reads it back at once for the prototype:
    // that read, with nothing below it on the stack, starts a statement of its own.
    Expr* stored = state_.lastStored[r];
    if (stored != nullptr && !out_->empty()) {
      Stmt* last = out_->back();
      if (last->kind == StmtKind::kExpr && last->a->kind == ExprKind::kAssign && last->a->b == stored &&
          last->stackDepth == state_.stack.size() &&
          (last->stackDepth > 0 || stored->kind != ExprKind::kFunction)) {
        out_->pop_back();
        if (last->labelled) MarkLabel(last->labelBefore);
        state_.lastStored[r] = nullptr;
        return last->a;
      }
    }
    if (state_.registers[r] != nullptr) return state_.registers[r];
    return RegisterNode(r);
  }

  // The value stays on the stack, as storeRegister does not pop. For a variable the top becomes an
  // assignment expression, which the following pop turns into a statement; for a temporary later
  // reads are redirected to the value.
  void StoreRegister(uint8_t r) {
    Expr* v = state_.stack.empty() ? Unknown() : state_.stack.back();
    // On an empty stack the unknown value is also pushed, because the lines below replace or keep
    // the top.
    if (state_.stack.empty()) Push(v);
    state_.lastStored[r] = v;
    if (variables_.test(r)) {
      Expr* target = RegisterNode(r);
      state_.stack.back() = Assign(target, v);
      state_.lastStored[r] = nullptr;
      return;
    }
    if (Cheap(v)) {
      state_.registers[r] = v;
      return;
    }
    // A costly value is linked both ways: it records the register it went to, and later reads get
    // a register node whose a leads back to it. Switched uses that link to compare switch tests.
    v->storedIn = r;
    Expr* ref = RegisterNode(r);
    ref->a = v;
    state_.registers[r] = ref;
  }

  // target = value as a statement; x = x + 1 while x's old value waits on the stack reads x++.
  void AssignStatement(Expr* target, Expr* value) {
    if (value->kind == ExprKind::kBinary && value->flag && SameExpr(value->a, target) && !state_.stack.empty() &&
        SameExpr(state_.stack.back(), target)) {
      Expr* post = Make(ExprKind::kPostfix);
      post->op = value->op == Op::kAdd ? Op::kPostInc : Op::kPostDec;
      post->a = target;
      post->effects = true;
      state_.stack.back() = post;
      return;
    }
    // The value duplicated before it was stored (pushDuplicate, the name swapped under it) is the
    // assignment's: trace(x = v), x = y = v.
    if (!state_.stack.empty() && state_.stack.back() == value && value->kind != ExprKind::kEnumValue &&
        value != pendingShortCircuit_) {
      state_.stack.back() = Assign(target, value);
      return;
    }
    Stmt* s = Add(StmtKind::kExpr);
    s->a = Assign(target, value);
    DeclareIfFirst(s);
  }

  // Marks the first assignment to an unnamed register so that it is written with a var. Parameters
  // and preloaded registers exist already and are skipped. The declared set lives in State, so an
  // undone trial also forgets the declarations it made.
  void DeclareIfFirst(Stmt* s) {
    const Expr* target = s->a->kind == ExprKind::kAssign ? s->a->a : nullptr;
    if (target == nullptr || target->kind != ExprKind::kRegister || target->a != nullptr) return;
    const uint32_t r = target->index;
    if (r < 256 && !named_.test(r) && !state_.declared.test(r)) {
      state_.declared.set(r);
      s->declare = true;
    }
  }

  // ---- emitting ----
  const FlowBlock& B(int32_t id) const { return graph_.Blocks()[static_cast<size_t>(id)]; }
  // Every mark must go through here: a Trial can only clear the marks it finds in the log.
  void Mark(int32_t id) {
    emitted_[static_cast<size_t>(id)] = 1;
    emittedLog_.push_back(id);
  }
  // Negative ids such as kNoBlock and kOutside count as not emitted, so callers may ask before
  // checking the sign.
  bool Emitted(int32_t id) const { return id >= 0 && emitted_[static_cast<size_t>(id)] != 0; }

  // The end that puts the caller's registers back and returns the value on the stack (FindSavedRegisters).
  bool IsSavedRegistersEnd(int32_t b) const {
    if (b < 0 || b == graph_.EndBlock() || epilogueReturn_ == UINT32_MAX) return false;
    const FlowBlock& blk = B(b);
    return blk.exit == Exit::kReturn && blk.end > blk.first &&
           graph_.Actions()[blk.end - 1] == epilogueReturn_ &&
           skipped_.count(graph_.Actions()[blk.first]) != 0;
  }

  JumpKind Jump(int32_t t, const Region& r) {
    // A way into the end with its value on the stack returns it, wherever the end stands (a value being
    // computed, as a ?: branch, only goes there).
    if (valueRegions_ == 0 && IsSavedRegistersEnd(t) && !state_.stack.empty()) {
      Execute(t);
      return JumpKind::kExited;
    }
    if (r.IsStop(t)) return JumpKind::kStop;
    if (t == kOutside) return JumpKind::kExited;
    // A for..in left early pops the names it left: that cleanup loop on the way out is the break.
    if (t >= 0 && t == r.breakTarget) {
      Add(StmtKind::kBreak);
      return JumpKind::kExited;
    }
    if (t >= 0 && r.breakTarget != kNoBlock && IsNamesCleanup(t) && B(t).next == r.breakTarget) {
      if (!Emitted(t)) Mark(t);
      Add(StmtKind::kBreak);
      return JumpKind::kExited;
    }
    if (t == r.continueTarget && t != kNoBlock) {
      Stmt* s = Add(StmtKind::kContinue);
      if (r.continues != nullptr) r.continues->push_back(s);
      return JumpKind::kExited;
    }
    if (t == r.breakTarget && t != kNoBlock) {
      Add(StmtKind::kBreak);
      return JumpKind::kExited;
    }
    for (const Region* p = r.parent; p != nullptr; p = p->parent) {
      if (p->IsStop(t)) {
        AddGoto(t);
        return JumpKind::kExited;
      }
    }
    if (t == graph_.EndBlock()) {
      Add(StmtKind::kReturn);
      return JumpKind::kExited;
    }
    if (Emitted(t) && !IsNamesCleanup(t)) {
      // Code that several ways share on their way out (a few statements and return) is written again.
      if (CopyTail(t, r)) return JumpKind::kExited;
      AddGoto(t);
      return JumpKind::kExited;
    }
    // Leaving a loop elsewhere than at its end: written in place when that code only ends the function, or
    // written again when it is a few statements and a return that other ways share.
    if (r.loopHeader != kNoBlock && !graph_.InLoop(t, r.loopHeader) && !ExitsOnly(t, r)) {
      if (CopyTail(t, r)) return JumpKind::kExited;
      AddGoto(t);
      return JumpKind::kExited;
    }
    return JumpKind::kInline;
  }

  // Writes the straight code from t to a return, throw or the end of the scope once more: at most 24
  // actions, nothing that defines a function or opens a block. False (and nothing written) otherwise.
  bool CopyTail(int32_t t, const Region& r) {
    std::vector<int32_t> chain;
    if (!TailChain(t, chain)) return false;
    for (int32_t c : chain) Execute(c);
    const int32_t last = chain.empty() ? graph_.EndBlock() : B(chain.back()).next;
    const bool ends =
        chain.empty() || (B(chain.back()).exit != Exit::kReturn && B(chain.back()).exit != Exit::kThrow);
    if (ends && last == graph_.EndBlock() && !r.IsStop(last)) Add(StmtKind::kReturn);
    return true;
  }

  // The blocks of the straight code from t to a return, a throw or the scope's end that CopyTail writes
  // again; false when the code from t is not such a tail.
  bool TailChain(int32_t t, std::vector<int32_t>& chain) const {
    uint32_t actions = 0;
    int32_t b = t;
    for (;;) {
      if (b == graph_.EndBlock()) return true;
      if (b < 0 || chain.size() >= 8) return false;
      const FlowBlock& blk = B(b);
      actions += blk.end - blk.first;
      if (actions > 24) return false;
      for (uint32_t p = blk.first; p < blk.end; ++p) {
        const uint8_t code = list_.actions[graph_.Actions()[p]].code;
        if (code == kActionDefineFunction || code == kActionDefineFunction2 || code == kActionTry ||
            code == kActionWith || code == kActionIf || code == kActionWaitForFrame || code == kActionWaitForFrame2) {
          return false;
        }
      }
      chain.push_back(b);
      if (blk.exit == Exit::kReturn || blk.exit == Exit::kThrow) return true;
      if (blk.exit != Exit::kFall && blk.exit != Exit::kJump) return false;
      b = blk.next;
    }
  }

  // True when everything reachable from t returns, throws or reaches the loop's end (a break), touching
  // no loop block, stop or emitted block, and nothing else leads into it.
  // from: blocks that may lead into that code too (the ways of a branch that meet there).
  bool ExitsOnly(int32_t t, const Region& r, const std::vector<int32_t>* from = nullptr) const {
    if (t == r.breakTarget || t == r.continueTarget) return false;
    std::vector<int32_t> work{t};
    std::vector<int32_t> seen;
    while (!work.empty()) {
      const int32_t b = work.back();
      work.pop_back();
      if (b == graph_.EndBlock() || std::find(seen.begin(), seen.end(), b) != seen.end()) continue;
      if (b != kNoBlock && b == r.breakTarget) continue;
      if (b < 0 || seen.size() >= 64 || (Emitted(b) && !IsNamesCleanup(b))) return false;
      if (r.loopHeader != kNoBlock && graph_.InLoop(b, r.loopHeader)) return false;
      for (const Region* p = &r; p != nullptr; p = p->parent) {
        if (p->IsStop(b)) return false;
      }
      seen.push_back(b);
      const FlowBlock& blk = B(b);
      if (blk.next != kNoBlock) work.push_back(blk.next);
      if (blk.taken != kNoBlock) work.push_back(blk.taken);
      for (int32_t e : blk.regionEnd) {
        if (e != kNoBlock) work.push_back(e);
      }
    }
    for (int32_t b : seen) {
      for (int32_t p : B(b).preds) {
        if (!graph_.InLoop(p, r.loopHeader) && !Emitted(p) &&
            std::find(seen.begin(), seen.end(), p) == seen.end() &&
            (from == nullptr || std::find(from->begin(), from->end(), p) == from->end())) {
          return false;
        }
      }
    }
    return true;
  }

  // Emits the blocks from b on until the region ends.
  Flow Emit(int32_t b, const Region& r) {
    for (;;) {
      if (aborting_) return Flow::kExited;
      if (b == graph_.EndBlock()) return Flow::kExited;
      if (b < 0) return Flow::kExited;
      if (Emitted(b) && !IsNamesCleanup(b)) {
        // Code that several ways share on their way out is written again, as Jump does.
        if (!CopyTail(b, r)) AddGoto(b);
        return Flow::kExited;
      }
      const FlowBlock& blk = B(b);
      int32_t next = kNoBlock;
      if ((blk.isHeader || IsNamesCleanup(b) || IsForInHead(b)) && !loopActive_[static_cast<size_t>(b)] && !flat_ &&
          list_.nesting < kMaxNesting) {
        next = EmitLoop(b, r);
      } else {
        Mark(b);
        MarkLabel(OffsetOf(b));
        Execute(b);
        if (aborting_) return Flow::kExited;
        switch (blk.exit) {
          case Exit::kFall:
          case Exit::kJump:
            next = blk.next;
            if (next == kOutside) {
              Add(StmtKind::kGoto)->label = blk.outsideTarget;
              return Flow::kExited;
            }
            break;
          case Exit::kReturn:
          case Exit::kThrow:
          case Exit::kEnd:
            return Flow::kExited;
          case Exit::kBranch:
          case Exit::kFrameLoaded:
            next = EmitConditional(b, r);
            break;
          case Exit::kTry:
            next = EmitTry(b, r);
            break;
          case Exit::kWith:
            next = EmitWith(b, r);
            break;
        }
      }
      if (next == kNoBlock) return Flow::kExited;
      const JumpKind j = Jump(next, r);
      if (j == JumpKind::kStop) return Flow::kFell;
      if (j == JumpKind::kExited) return Flow::kExited;
      b = next;
    }
  }

  // A nested region into a list of its own: the stack comes back as it was at the start, values left
  // above it becoming statements.
  // entry: start is emitted even when it is one of the region's stops (a loop's body from its header).
  Flow EmitInto(int32_t start, const Region& region, StmtList& list, bool entry = false) {
    StmtList* saved = out_;
    out_ = &list;
    const size_t base = state_.stack.size();
    ++list_.nesting;
    Flow flow = Flow::kFell;
    if (entry) {
      flow = Emit(start, region);
    } else if (!region.IsStop(start)) {
      // A way that goes straight to the loop's end or its next round is a break or a continue.
      const bool leaves = start >= 0 && (start == region.breakTarget || start == region.continueTarget ||
                                         (region.breakTarget != kNoBlock && IsNamesCleanup(start) &&
                                          B(start).next == region.breakTarget));
      if (!leaves) {
        flow = Emit(start, region);
      } else if (Jump(start, region) == JumpKind::kExited) {
        flow = Flow::kExited;
      }
    }
    --list_.nesting;
    FlushAbove(base);
    FinishList(list);
    out_ = saved;
    return flow;
  }

  // The child gets its own stops and inherits what break and continue mean. The parent's stops are
  // not copied: reaching one from the child is a jump out of it, which Jump finds through the
  // parent link.
  Region Child(const Region& r, std::initializer_list<int32_t> stops) const {
    Region c;
    c.parent = &r;
    size_t i = 0;
    for (int32_t s : stops) {
      if (i < 3) c.stops[i++] = s;
    }
    c.breakTarget = r.breakTarget;
    c.continueTarget = r.continueTarget;
    c.loopHeader = r.loopHeader;
    c.continues = r.continues;
    return c;
  }

  static bool HasStatements(const StmtList& list) {
    return std::any_of(list.begin(), list.end(), [](const Stmt* s) { return s->kind != StmtKind::kLabel; });
  }

  // Compares pointers, not contents, so a slot rewritten in place by x++ counts as changed.
  bool StackKeeps(const std::vector<Expr*>& before, size_t keep) const {
    if (state_.stack.size() < keep) return false;
    for (size_t i = 0; i < keep; ++i) {
      if (state_.stack[i] != before[i]) return false;
    }
    return true;
  }

  // A speculative run of a region that must compute values and print nothing; false when it printed
  // something or did not reach its stop.
  bool ValueRegion(int32_t start, int32_t stop, const Region& r) {
    if (start == stop) return true;
    if (list_.speculationSteps > list_.speculationBudget) return false;
    Region v = Child(r, {stop});
    v.breakTarget = v.continueTarget = kNoBlock;
    StmtList scratch;
    StmtList* saved = out_;
    out_ = &scratch;
    ++list_.nesting;
    ++valueRegions_;
    const Flow flow = Emit(start, v);
    --valueRegions_;
    --list_.nesting;
    FinishList(scratch);
    out_ = saved;
    return !aborting_ && flow == Flow::kFell && !HasStatements(scratch);
  }

  // Walks forward from start to stop over blocks that only compute values (no statement opcodes, no
  // loops), at most 32 of them.
  bool LooksLikeValues(int32_t start, int32_t stop, uint32_t fromRpo) const {
    std::vector<int32_t> work{start};
    std::vector<int32_t> seen;
    while (!work.empty()) {
      const int32_t b = work.back();
      work.pop_back();
      if (b == stop) continue;
      if (b < 0 || Emitted(b) || std::find(seen.begin(), seen.end(), b) != seen.end()) {
        if (b < 0 || Emitted(b)) return false;
        continue;
      }
      if (seen.size() >= 32) return false;
      seen.push_back(b);
      const FlowBlock& blk = B(b);
      if (blk.isHeader || blk.rpo <= fromRpo || b == graph_.EndBlock()) return false;
      if (blk.exit != Exit::kFall && blk.exit != Exit::kJump && blk.exit != Exit::kBranch) return false;
      for (uint32_t p = blk.first; p < blk.end; ++p) {
        const uint8_t code = list_.actions[graph_.Actions()[p]].code;
        if (!IsStatementOpcode(code) && code != kActionSetMember && code != kActionSetVariable) continue;
        // x = v kept in a register and read back at once is a value: (x = v).
        if ((code == kActionSetMember || code == kActionSetVariable) && p + 1 < blk.end) {
          const Action& next = list_.actions[graph_.Actions()[p + 1]];
          // The push has to begin with type 4, a register read. That is the pattern ReadRegister
          // turns back into the value (x = v), so the set leaves no statement behind.
          if (next.code == kActionPush && next.length >= 2 && !next.cut && list_.bytes[next.operands] == 4) continue;
        }
        return false;
      }
      work.push_back(blk.next);
      if (blk.exit == Exit::kBranch) work.push_back(blk.taken);
    }
    return true;
  }

  // The block where the two ways of a branch meet again, or kNoBlock.
  int32_t MergeOf(int32_t c, int32_t taken, int32_t fall, const Region& r) {
    const int32_t m = B(c).ipdom;
    const bool loopEnd = r.loopHeader != kNoBlock && (m == r.continueTarget || m == r.loopHeader ||
                                                      (m != kNoBlock && !graph_.InLoop(m, r.loopHeader)));
    if (loopEnd || m == kNoBlock) {
      // In a loop, where both ways meet before the loop's end (continue and break edges left aside).
      if (r.loopHeader != kNoBlock) {
        const int32_t local = LocalMerge(taken, fall, r);
        if (local != kNoBlock) return local;
      }
      // Outside loops: where both ways meet when one of them may also return or throw (its end is then
      // the only block after both), if nothing else leaves on the way there.
      if (m == kNoBlock && r.loopHeader == kNoBlock) {
        // A few statements and a return that both ways share are written in each instead (CopyTail).
        const int32_t meet = CommonMerge({taken, fall}, r, true);
        std::vector<int32_t> tail;
        bool usable = meet != kNoBlock && !TailChain(meet, tail) && !LeavesBefore({taken, fall}, meet, r);
        for (const Region* p = r.parent; p != nullptr && usable; p = p->parent) usable = !p->IsStop(meet);
        if (usable) return meet;
      }
      if (m != kNoBlock && r.IsStop(m)) return m;
      // Both ways meet on a way out of the loop (code that then returns or breaks), which the blocks of
      // the two ways may lead into.
      if (m != kNoBlock && r.loopHeader != kNoBlock && !graph_.InLoop(m, r.loopHeader) && !Emitted(m)) {
        std::vector<int32_t> ways;
        for (int32_t start : {taken, fall}) ReachBefore(start, m, r, ways);
        if (ExitsOnly(m, r, &ways)) return m;
      }
      return kNoBlock;
    }
    if (r.IsStop(m)) return m;
    if (Emitted(m)) return kNoBlock;
    for (const Region* p = r.parent; p != nullptr; p = p->parent) {
      if (p->IsStop(m)) return kNoBlock;
    }
    return m;
  }

  void Reach(int32_t start, const Region& r, std::vector<int32_t>& seen,
             size_t limit = kMergeSearchLimit) const {
    std::vector<int32_t> work{start};
    while (!work.empty() && seen.size() < limit) {
      const int32_t b = work.back();
      work.pop_back();
      if (b < 0 || b == r.continueTarget || b == r.loopHeader || b == r.breakTarget || r.IsStop(b)) continue;
      if (r.loopHeader != kNoBlock && !graph_.InLoop(b, r.loopHeader)) continue;
      if (std::find(seen.begin(), seen.end(), b) != seen.end()) continue;
      seen.push_back(b);
      const FlowBlock& blk = B(b);
      if (blk.next >= 0) work.push_back(blk.next);
      if (blk.taken >= 0) work.push_back(blk.taken);
      for (int32_t e : blk.regionEnd) {
        if (e >= 0) work.push_back(e);
      }
    }
  }

  // The blocks from start on, in the loop or out of it, before stop, the region's stops and the loop's
  // header, continue and break points.
  void ReachBefore(int32_t start, int32_t stop, const Region& r, std::vector<int32_t>& seen) const {
    std::vector<int32_t> work{start};
    while (!work.empty() && seen.size() < kMergeSearchLimit) {
      const int32_t b = work.back();
      work.pop_back();
      if (b < 0 || b == stop || b == graph_.EndBlock() || b == r.continueTarget || b == r.loopHeader ||
          b == r.breakTarget || r.IsStop(b) || std::find(seen.begin(), seen.end(), b) != seen.end()) {
        continue;
      }
      seen.push_back(b);
      const FlowBlock& blk = B(b);
      for (int32_t s : {blk.next, blk.taken, blk.regionEnd[0], blk.regionEnd[1], blk.regionEnd[2]}) {
        if (s >= 0) work.push_back(s);
      }
    }
  }

  int32_t LocalMerge(int32_t taken, int32_t fall, const Region& r) const { return CommonMerge({taken, fall}, r); }

  // The block after all case labels that the cases' code goes to most (tie: the first).
  int32_t SwitchEnd(const std::vector<int32_t>& labels, const Region& r) const {
    uint32_t last = 0;
    for (int32_t l : labels) {
      if (l >= 0) last = std::max(last, B(l).first);
    }
    std::vector<int32_t> reach;
    for (int32_t l : labels) Reach(l, r, reach);
    std::vector<std::pair<int32_t, int>> counts;
    for (int32_t b : reach) {
      const FlowBlock& blk = B(b);
      for (int32_t s : {blk.next, blk.taken}) {
        if (s < 0 || s == r.continueTarget || s == r.loopHeader || Emitted(s) || B(s).first <= last) continue;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& x) { return x.first == s; });
        if (it == counts.end()) {
          counts.emplace_back(s, 1);
        } else {
          ++it->second;
        }
      }
    }
    int32_t best = kNoBlock;
    int bestCount = 0;
    for (const auto& [b, n] : counts) {
      // best is read only when a count equals bestCount, which is at least 1 by then, so kNoBlock
      // is not looked up.
      if (n > bestCount || (n == bestCount && B(b).first < B(best).first)) {
        best = b;
        bestCount = n;
      }
    }
    return best;
  }

  // Whether code reached from the starts, before it meets `stop`, goes anywhere else: a jump out of it, to
  // the scope's end or to the loop's continue or break point. A return or a throw goes nowhere.
  bool LeavesBefore(const std::vector<int32_t>& starts, int32_t stop, const Region& r) const {
    const Region before = Child(r, {stop});
    std::vector<int32_t> reach;
    for (int32_t start : starts) Reach(start, before, reach);
    for (int32_t b : reach) {
      const FlowBlock& blk = B(b);
      if (blk.exit == Exit::kReturn || blk.exit == Exit::kThrow) continue;
      for (int32_t s : {blk.next, blk.taken}) {
        if (s == kNoBlock || s == stop) continue;
        if (s < 0 || s == graph_.EndBlock() || std::find(reach.begin(), reach.end(), s) == reach.end()) return true;
      }
    }
    return false;
  }

  // The earliest block every start reaches within the loop (or, with anywhere, in a region outside
  // loops), or kNoBlock.
  int32_t CommonMerge(const std::vector<int32_t>& starts, const Region& r, bool anywhere = false) const {
    if ((r.loopHeader == kNoBlock && !anywhere) || starts.empty()) return kNoBlock;
    // Outside loops the search is shorter, and a list's searches share a budget: a list of thousands of
    // ifs whose ways never meet does not search from each of them.
    const size_t limit = anywhere ? kMeetSearchLimit : kMergeSearchLimit;
    if (anywhere && list_.meetSteps > list_.meetBudget) return kNoBlock;
    std::vector<int32_t> common;
    Reach(starts[0], r, common, limit);
    if (anywhere) list_.meetSteps += common.size();
    for (size_t i = 1; i < starts.size() && !common.empty(); ++i) {
      std::vector<int32_t> other;
      Reach(starts[i], r, other, limit);
      if (anywhere) list_.meetSteps += other.size();
      common.erase(std::remove_if(common.begin(), common.end(),
                                  [&](int32_t x) { return std::find(other.begin(), other.end(), x) == other.end(); }),
                   common.end());
    }
    int32_t best = kNoBlock;
    for (int32_t x : common) {
      if (Emitted(x)) continue;
      if (best == kNoBlock || B(x).rpo < B(best).rpo) best = x;
    }
    return best;
  }

  // A rough size of the code behind one way of a branch, for choosing which side to nest. Counting
  // ends at 64, so two large ways come out equal, and EmitConditional then nests the fall-through
  // way.
  size_t ReachCount(int32_t start, const Region& r) const {
    std::vector<int32_t> work{start};
    std::vector<int32_t> seen;
    while (!work.empty() && seen.size() < 64) {
      const int32_t b = work.back();
      work.pop_back();
      if (b < 0 || r.IsStop(b) || b == r.continueTarget || b == r.breakTarget || Emitted(b)) continue;
      if (r.loopHeader != kNoBlock && !graph_.InLoop(b, r.loopHeader)) continue;
      if (std::find(seen.begin(), seen.end(), b) != seen.end()) continue;
      seen.push_back(b);
      const FlowBlock& blk = B(b);
      if (blk.next >= 0) work.push_back(blk.next);
      if (blk.taken >= 0) work.push_back(blk.taken);
    }
    return seen.size();
  }

  // A branch: a value (&&, ||, ?:), a switch, or an if. Returns the block to go on with.
  int32_t EmitConditional(int32_t c, const Region& r) {
    const FlowBlock& blk = B(c);
    Expr* cond = branchCondition_;
    int32_t taken = blk.taken;
    int32_t fall = blk.next;
    if (taken == kOutside || fall == kOutside) {
      // A branch out of the scope: a goto under its condition.
      Stmt* s = Add(StmtKind::kIf);
      const bool out = taken == kOutside;
      s->a = out ? ConditionOf(cond) : Negate(list_.tree, cond);
      Stmt* g = list_.tree.NewStmt(StmtKind::kGoto);
      g->label = blk.outsideTarget;
      s->body.push_back(g);
      return out ? fall : taken;
    }
    if (taken == fall) {
      // Both ways lead to the same block, so the test decides nothing and is kept only if
      // evaluating it does something.
      if (cond->effects) Add(StmtKind::kExpr)->a = cond;
      return taken;
    }
    if (flat_ || list_.nesting >= kMaxNesting) {
      Stmt* s = Add(StmtKind::kIf);
      s->a = ConditionOf(cond);
      Stmt* g = list_.tree.NewStmt(StmtKind::kGoto);
      g->label = taken == graph_.EndBlock() ? endOffset_ : OffsetOf(taken);
      s->body.push_back(g);
      return fall;
    }
    // The stack after the condition was popped. Each way has to start from this copy, as either
    // may change it.
    const std::vector<Expr*> before = state_.stack;
    Expr* top = before.empty() ? nullptr : before.back();

    // a && b, a || b: the tested value stays on the stack; the other way pops it and computes b.
    if (top != nullptr && blk.exit == Exit::kBranch &&
        (cond == top || (cond->kind == ExprKind::kUnary && cond->op == Op::kNot && cond->a == top) ||
         (cond->kind == ExprKind::kBinary && cond->c == top))) {
      // For a && b the code is a, duplicate, not, if: the condition is a negated form of the value
      // left on top. For a || b the negation is missing and the condition is the top itself. A
      // comparison turned round by not keeps its original in c, which is how that case is
      // recognised.
      const bool isAnd = cond != top;
      Trial trial(*this);
      Expr* savedPending = pendingShortCircuit_;
      // Tells the pop action to drop this value quietly. For f() && g() the pop of f() would
      // otherwise be written as a statement and the trial would fail.
      pendingShortCircuit_ = top;
      // The right side must replace the tested value and nothing else: the same height, with all
      // slots below the top untouched.
      const bool ok = ValueRegion(fall, taken, r) && StackKeeps(before, before.size() - 1) &&
                      state_.stack.size() == before.size();
      pendingShortCircuit_ = savedPending;
      if (ok) {
        Expr* other = state_.stack.back();
        state_.stack.back() = Binary(isAnd ? Op::kAnd : Op::kOr, top, other);
        trial.Keep();
        return taken;
      }
    }

    // A switch: strictEquals tests of one value against each case.
    if (blk.exit == Exit::kBranch && cond->kind == ExprKind::kBinary && cond->op == Op::kStrictEq) {
      const int32_t next = TrySwitch(c, cond, r);
      if (next != kOutside) return next;
    }

    // c ? x : y: both ways compute one value and meet (on a way out of a loop too).
    int32_t merge = blk.ipdom;
    // A merge point that is written already or belongs to an enclosing region cannot be continued
    // at from here, so it rules out ?:. Being a stop of this very region is fine.
    if (merge != kNoBlock && !r.IsStop(merge)) {
      bool usable = !Emitted(merge);
      for (const Region* p = r.parent; p != nullptr && usable; p = p->parent) usable = !p->IsStop(merge);
      if (!usable) merge = kNoBlock;
    }
    if (merge != kNoBlock && blk.exit == Exit::kBranch && LooksLikeValues(taken, merge, blk.rpo) &&
        LooksLikeValues(fall, merge, blk.rpo)) {
      Trial trial(*this);
      // Each way must add one value and leave the rest as it was. The second way starts again from
      // the saved stack, and its result slot then receives the finished expression.
      bool ok = ValueRegion(fall, merge, r) && state_.stack.size() == before.size() + 1 &&
                StackKeeps(before, before.size());
      Expr* whenFalse = ok ? state_.stack.back() : nullptr;
      if (ok) {
        state_.stack = before;
        ok = ValueRegion(taken, merge, r) && state_.stack.size() == before.size() + 1 &&
             StackKeeps(before, before.size());
      }
      if (ok) {
        Expr* whenTrue = state_.stack.back();
        Expr* test = ConditionOf(cond);
        Expr* e = Make(ExprKind::kTernary);
        // Drops a leading not by swapping the ways, so !c ? y : x reads c ? x : y.
        if (test->kind == ExprKind::kUnary && test->op == Op::kNot) {
          e->a = ConditionOf(test->a);
          e->b = whenFalse;
          e->c = whenTrue;
        } else {
          e->a = test;
          e->b = whenTrue;
          e->c = whenFalse;
        }
        Finish(e);
        state_.stack.back() = e;
        trial.Keep();
        return merge;
      }
    }

    // if (a && b), if (a || b) compiled as a chain of branches: fold the tests.
    if (blk.exit == Exit::kBranch) FoldConditions(c, cond, taken, fall, before.size());

    // Code usually jumps over the body when the test fails, so the fall-through way is the then
    // part and needs the opposite condition.
    Expr* thenCond = Negate(list_.tree, cond);
    const int32_t m = MergeOf(c, taken, fall, r);
    Stmt* s = list_.tree.NewStmt(StmtKind::kIf);
    // Set by hand because the statement is created without Add and placed later.
    s->stackDepth = static_cast<uint32_t>(before.size());
    if (m != kNoBlock) {
      Region inner = Child(r, {m});
      std::vector<Expr*> after;
      bool haveAfter = false;
      // Both ways start from the same stack. The stack of the first one that reaches the merge
      // point is what the code after the if continues with; if none does, the old one is restored.
      auto branch = [&](int32_t start, StmtList& list) {
        state_.stack = before;
        const Flow f = EmitInto(start, inner, list);
        if (f == Flow::kFell && !haveAfter) {
          after = state_.stack;
          haveAfter = true;
        }
      };
      if (taken == m) {
        s->a = thenCond;
        branch(fall, s->body);
      } else if (fall == m) {
        s->a = ConditionOf(cond);
        branch(taken, s->body);
      } else {
        s->a = thenCond;
        branch(fall, s->body);
        branch(taken, s->elseBody);
      }
      state_.stack = haveAfter ? after : before;
      Place(s);
      return m;
    }
    // The ways do not meet: the one that ends sooner is nested, and the other goes on here when the
    // nested one leaves (return, break, continue).
    const bool nestTaken = ReachCount(taken, r) < ReachCount(fall, r);
    const int32_t nested = nestTaken ? taken : fall;
    const int32_t other = nestTaken ? fall : taken;
    s->a = nestTaken ? ConditionOf(cond) : thenCond;
    // The nested part keeps the stops of the surrounding region, so a way that runs on to the
    // region's end is reported as kFell.
    Region inner = Child(r, {r.stops[0], r.stops[1], r.stops[2]});
    state_.stack = before;
    Place(s);
    const Flow f = EmitInto(nested, inner, s->body);
    // When the nested part leaves, the other way can follow the if without an else, which saves a
    // level of nesting. When it falls instead, it would run into the other way's code, so that
    // code goes into the else.
    if (f == Flow::kExited) {
      state_.stack = before;
      return other;
    }
    state_.stack = before;
    const Flow g = EmitInto(other, inner, s->elseBody);
    (void)g;
    return kNoBlock;
  }

  // Tests that follow one another with no statement between, sharing a target, become one condition.
  void FoldConditions(int32_t c, Expr*& cond, int32_t& taken, int32_t& fall, size_t depth) {
    int32_t current = c;
    for (int k = 0; k < 64; ++k) {
      const int32_t folded = fall;
      if (fall < 0 || fall == graph_.EndBlock() || Emitted(fall)) return;
      const FlowBlock& f = B(fall);
      // The next test must be reachable only from the current one; another way in would skip the
      // tests before it.
      if (f.exit != Exit::kBranch || f.isHeader || f.preds.size() != 1 || f.preds[0] != current) return;
      if (f.taken < 0 || f.next < 0) return;
      if (list_.speculationSteps > list_.speculationBudget) return;
      Trial trial(*this);
      StmtList scratch;
      StmtList* saved = out_;
      out_ = &scratch;
      Mark(fall);
      Execute(fall);
      out_ = saved;
      if (aborting_ || HasStatements(scratch) || state_.stack.size() != depth) return;
      Expr* second = branchCondition_;
      if (f.taken == taken) {
        cond = Binary(Op::kOr, cond, second);
        fall = f.next;
      } else if (f.next == taken) {
        cond = Binary(Op::kOr, cond, Negate(list_.tree, second));
        fall = f.taken;
      } else {
        return;
      }
      trial.Keep();
      current = folded;  // the next test's single way in
    }
  }

  // The value a switch tests: the first test may store it in a temporary register.
  static const Expr* Switched(const Expr* e) {
    if (e->kind == ExprKind::kRegister && e->a != nullptr) return e->a;
    return e;
  }

  // switch: case tests chained by their fall-through ways, ending with a jump to the default or the end.
  // Returns the block after the switch, or kOutside when this is no switch.
  int32_t TrySwitch(int32_t c, Expr* cond, const Region& r) {
    struct CaseTest {
      Expr* value;
      int32_t target;
    };
    if (list_.speculationSteps > list_.speculationBudget) return kOutside;
    std::vector<CaseTest> tests{{cond->b, B(c).taken}};
    const Expr* subject = Switched(cond->a);
    Trial trial(*this);
    const size_t depth = state_.stack.size();
    int32_t fall = B(c).next;
    int32_t current = c;
    int32_t defaultTarget = kNoBlock;
    for (int k = 0; k < 4096; ++k) {
      if (fall < 0 || fall == graph_.EndBlock() || Emitted(fall)) return kOutside;
      const FlowBlock& f = B(fall);
      if (f.isHeader || f.preds.size() != 1 || f.preds[0] != current) return kOutside;
      StmtList scratch;
      StmtList* saved = out_;
      out_ = &scratch;
      Mark(fall);
      Execute(fall);
      out_ = saved;
      if (aborting_ || HasStatements(scratch) || state_.stack.size() != depth) return kOutside;
      // A block that just goes on without testing ends the chain. Its target is the default label,
      // or the end of the switch if there is no default.
      if (f.exit == Exit::kJump || f.exit == Exit::kFall) {
        defaultTarget = f.next;
        break;
      }
      if (f.exit != Exit::kBranch) return kOutside;
      Expr* test = branchCondition_;
      if (test->kind != ExprKind::kBinary || test->op != Op::kStrictEq || !SameExpr(Switched(test->a), subject)) {
        return kOutside;
      }
      tests.push_back({test->b, f.taken});
      current = fall;
      fall = f.next;
    }
    if (defaultTarget < 0) return kOutside;
    std::vector<int32_t> caseTargets;
    for (const CaseTest& t : tests) caseTargets.push_back(t.target);
    int32_t follow = B(c).ipdom;
    // The meeting point is no use when it is written already or lies outside the loop, except when
    // it is where the loop's break goes.
    if (follow != kNoBlock && (Emitted(follow) || (r.loopHeader != kNoBlock && !graph_.InLoop(follow, r.loopHeader) &&
                                                   follow != r.breakTarget))) {
      follow = kNoBlock;
    }
    if (follow != defaultTarget && !LeavesBefore(caseTargets, defaultTarget, r)) {
      // No case breaks: each returns, or runs on into the default jump's target. That target is where the
      // switch ends, and its code follows the switch, which runs alike.
      follow = defaultTarget;
    } else if (follow == kNoBlock || follow == r.continueTarget || follow == r.loopHeader) {
      // Cases that continue or return meet nowhere: the switch ends where its breaks go (or, when it
      // ends the loop's body, at the loop's continue point).
      std::vector<int32_t> starts{defaultTarget};
      for (const CaseTest& t : tests) starts.push_back(t.target);
      const int32_t end = SwitchEnd(starts, r);
      if (end != kNoBlock) {
        follow = end;
      } else if (follow == r.loopHeader && follow != r.continueTarget) {
        follow = kNoBlock;
      }
    }
    // Labels in the order of their code.
    std::vector<int32_t> labels;
    for (const CaseTest& t : tests) {
      // A case whose code is already written cannot be shown under its label, so this is not
      // treated as a switch.
      if (t.target < 0 || (t.target != follow && Emitted(t.target))) return kOutside;
      if (std::find(labels.begin(), labels.end(), t.target) == labels.end()) labels.push_back(t.target);
    }
    // A default jump that goes straight to the end needs no default label.
    const bool hasDefault = defaultTarget != follow;
    if (hasDefault) {
      if (Emitted(defaultTarget)) return kOutside;
      if (std::find(labels.begin(), labels.end(), defaultTarget) == labels.end()) labels.push_back(defaultTarget);
    }
    // In code order the end of one case is the start of the next, so code that runs on into the
    // next case needs no goto.
    std::sort(labels.begin(), labels.end(), [&](int32_t x, int32_t y) { return B(x).first < B(y).first; });
    trial.Keep();

    Stmt* s = Add(StmtKind::kSwitch);
    s->a = const_cast<Expr*>(subject);
    const std::vector<Expr*> before = state_.stack;
    for (size_t i = 0; i < labels.size(); ++i) {
      SwitchCase& sc = s->cases.emplace_back();
      for (const CaseTest& t : tests) {
        // Tests with the same target share one body, as in case 1: case 2: with one block of code.
        if (t.target == labels[i]) sc.values.push_back(t.value);
      }
      sc.isDefault = hasDefault && labels[i] == defaultTarget;
      if (labels[i] == follow) continue;
      const int32_t nextLabel = i + 1 < labels.size() ? labels[i + 1] : follow;
      // Reaching the next label is falling through and writes nothing; reaching follow from
      // anywhere but the last case is a break. The continue target comes from the enclosing loop,
      // so a continue inside a case still works.
      Region body = Child(r, {nextLabel});
      body.breakTarget = follow;
      if (nextLabel == follow) body.stops[0] = follow;
      state_.stack = before;
      EmitInto(labels[i], body, sc.body);
    }
    state_.stack = before;
    return follow;
  }

  // try: its body, then catch and finally, each a region of its own.
  int32_t EmitTry(int32_t c, const Region& r) {
    const FlowBlock& blk = B(c);
    // Copied, because a try nested in the body overwrites the member before the catch part is
    // written.
    const TryHeader h = tryHeader_;
    const int32_t catchStart = blk.regionEnd[0];
    const int32_t finallyStart = blk.regionEnd[1];
    const int32_t end = blk.regionEnd[2];
    Stmt* s = Add(StmtKind::kTry);
    s->hasCatch = h.hasCatch;
    s->hasFinally = h.hasFinally;
    if (h.catchInRegister) {
      s->text = h.catchRegister >= registerNames_.size() || registerNames_[h.catchRegister].empty()
                    ? "_loc" + std::to_string(h.catchRegister) + "_"
                    : registerNames_[h.catchRegister];
      // The register now holds the caught value, so reads must not return the expression it stood
      // for earlier.
      state_.registers[h.catchRegister] = nullptr;
    } else {
      s->text = IsVariablePath(h.catchName) ? h.catchName : "_error_";
    }
    // Body, catch and finally each start from the stack at the try, whatever the part before left
    // behind.
    const std::vector<Expr*> before = state_.stack;
    if (blk.next != catchStart) EmitInto(blk.next, Child(r, {catchStart, finallyStart, end}), s->body);
    state_.stack = before;
    if (h.hasCatch && catchStart != finallyStart) EmitInto(catchStart, Child(r, {finallyStart, end}), s->elseBody);
    state_.stack = before;
    if (h.hasFinally && finallyStart != end) EmitInto(finallyStart, Child(r, {end}), s->finallyBody);
    state_.stack = before;
    // Catch and finally bodies the flags leave out are still shown.
    if (!h.hasCatch && catchStart != finallyStart && !Emitted(catchStart)) {
      s->hasCatch = true;
      EmitInto(catchStart, Child(r, {finallyStart, end}), s->elseBody);
      state_.stack = before;
    }
    if (!h.hasFinally && finallyStart != end && !Emitted(finallyStart)) {
      s->hasFinally = true;
      EmitInto(finallyStart, Child(r, {end}), s->finallyBody);
      state_.stack = before;
    }
    return end;
  }

  int32_t EmitWith(int32_t c, const Region& r) {
    const int32_t end = B(c).regionEnd[0];
    Stmt* s = Add(StmtKind::kWith);
    // Taken over before the body is emitted, since a nested with sets the member anew.
    s->a = withObject_;
    const std::vector<Expr*> before = state_.stack;
    if (B(c).next != end) EmitInto(B(c).next, Child(r, {end}), s->body);
    state_.stack = before;
    return end;
  }

  // The cleanup loop of a for..in left early: push null, equals2, not, if back to itself.
  // The test at the top of a for..in: storeRegister, push null, equals2, if, with the names on the stack.
  bool IsForInHead(int32_t h) const {
    const FlowBlock& blk = B(h);
    if (blk.exit != Exit::kBranch || blk.end - blk.first != 4 || blk.taken < 0 || blk.next < 0) return false;
    if (state_.stack.empty() || state_.stack.back()->kind != ExprKind::kEnumValue) return false;
    const auto& acts = graph_.Actions();
    const Action& push = list_.actions[acts[blk.first + 1]];
    const uint8_t eq = list_.actions[acts[blk.first + 2]].code;
    return list_.actions[acts[blk.first]].code == kActionStoreRegister && push.code == kActionPush &&
           push.length == 1 && !push.cut && list_.bytes[push.operands] == 2 &&
           (eq == kActionEquals2 || eq == kActionStrictEquals || eq == kActionEquals);
  }

  // Matches a block that branches to itself while the top of the stack is an enumerated name. Once
  // EmitLoop has popped that name the same block may no longer match, so the answer holds only for
  // the present stack.
  bool IsNamesCleanup(int32_t h) const {
    const FlowBlock& blk = B(h);
    if (blk.exit != Exit::kBranch || blk.taken != h || blk.end - blk.first != 4) return false;
    if (state_.stack.empty() || state_.stack.back()->kind != ExprKind::kEnumValue) return false;
    const auto& acts = graph_.Actions();
    const Action& push = list_.actions[acts[blk.first]];
    const uint8_t eq = list_.actions[acts[blk.first + 1]].code;
    return push.code == kActionPush && push.length == 1 && !push.cut && list_.bytes[push.operands] == 2 &&
           (eq == kActionEquals2 || eq == kActionStrictEquals || eq == kActionEquals) &&
           list_.actions[acts[blk.first + 2]].code == kActionNot;
  }

  // A loop at its header: while, do..while, for, for..in or while (true), with break and continue.
  int32_t EmitLoop(int32_t h, const Region& r) {
    const FlowBlock& head = B(h);
    if (IsNamesCleanup(h)) {
      if (!Emitted(h)) Mark(h);
      state_.stack.pop_back();
      return head.next;
    }
    loopActive_[static_cast<size_t>(h)] = 1;
    // A for..in whose body always leaves has no way back: still a loop, of blocks no back edge holds.
    const bool pseudo = !head.isHeader;
    auto inside = [&](int32_t b) { return b >= 0 && (pseudo ? b == head.next : graph_.InLoop(b, h)); };
    enum class Kind { kWhile, kDoWhile, kForever } kind = Kind::kForever;
    int32_t follow = kNoBlock;
    int32_t latch = head.latches.size() == 1 ? head.latches[0] : kNoBlock;
    const bool testsAtEnd = latch != kNoBlock && B(latch).exit == Exit::kBranch &&
                            ((B(latch).taken == h && B(latch).next >= 0 && !inside(B(latch).next)) ||
                             (B(latch).next == h && B(latch).taken >= 0 && !inside(B(latch).taken)));
    const bool testsAtStart = head.exit == Exit::kBranch && head.taken >= 0 && head.next >= 0 &&
                              inside(head.taken) != inside(head.next);
    // A header that does something before its test, or that is its own latch, ends a do..while.
    bool headerActs = false;
    for (uint32_t p = head.first; p < head.end; ++p) {
      headerActs = headerActs || IsStatementOpcode(list_.actions[graph_.Actions()[p]].code);
    }
    if (testsAtEnd && (latch == h || headerActs || !testsAtStart)) {
      kind = Kind::kDoWhile;
      follow = B(latch).taken == h ? B(latch).next : B(latch).taken;
    } else if (testsAtStart) {
      kind = Kind::kWhile;
      follow = inside(head.taken) ? head.next : head.taken;
    } else if (head.ipdom != kNoBlock && !inside(head.ipdom)) {
      follow = head.ipdom;
    } else if (!pseudo) {
      // A loop tested in its middle (while (a && b) tests twice, the header only computing a): it ends
      // where its one way out goes.
      follow = SingleExit(h);
    }
    if (follow != kNoBlock && Emitted(follow)) follow = kNoBlock;
    for (const Region* p = &r; p != nullptr && follow != kNoBlock; p = p->parent) {
      if (p != &r && p->IsStop(follow)) follow = kNoBlock;
    }

    std::vector<Stmt*> continues;
    Region body;
    body.parent = &r;
    body.loopHeader = pseudo ? kNoBlock : h;
    body.breakTarget = follow;
    body.continues = &continues;
    Stmt* loop = nullptr;
    const size_t base = state_.stack.size();
    ++list_.nesting;

    if (kind == Kind::kWhile) {
      // for..in: the header tests the next name the enumeration left on the stack.
      Expr* names = !state_.stack.empty() && state_.stack.back()->kind == ExprKind::kEnumValue ? state_.stack.back()
                                                                                               : nullptr;
      Mark(h);
      MarkLabel(OffsetOf(h));
      StmtList headStatements;
      StmtList* saved = out_;
      out_ = &headStatements;
      Execute(h);
      out_ = saved;
      Expr* cond = branchCondition_;
      int32_t in = inside(head.taken) ? head.taken : head.next;
      Expr* stay = in == head.taken ? ConditionOf(cond) : Negate(list_.tree, cond);
      // A single latch that only steps the loop, reached from several places (continue): for's update.
      int32_t step = kNoBlock;
      if (latch != kNoBlock && latch != h && !Emitted(latch) && B(latch).exit != Exit::kBranch &&
          B(latch).next == h && B(latch).preds.size() >= 2 &&
          (B(latch).end - B(latch).first > 1 || B(latch).exit != Exit::kJump)) {
        step = latch;
      }
      body.continueTarget = step != kNoBlock ? step : h;
      body.stops[0] = body.continueTarget;
      const size_t stackAtBody = state_.stack.size();
      if (names != nullptr) state_.stack.push_back(names);
      StmtList bodyList;
      if (HasStatements(headStatements)) {
        // Statements before the test: while (true) with the test inside.
        bodyList = headStatements;
        Stmt* exitIf = list_.tree.NewStmt(StmtKind::kIf);
        exitIf->a = Negate(list_.tree, stay);
        exitIf->body.push_back(list_.tree.NewStmt(StmtKind::kBreak));
        bodyList.push_back(exitIf);
        stay = nullptr;
      }
      if (in != body.continueTarget) EmitInto(in, body, bodyList);
      state_.stack.resize(std::min(state_.stack.size(), stackAtBody));
      StmtList update;
      if (step != kNoBlock) {
        StmtList* savedOut = out_;
        out_ = &update;
        Mark(step);
        MarkLabel(OffsetOf(step));
        Execute(step);
        FlushAbove(stackAtBody);
        FinishList(update);
        out_ = savedOut;
      }
      loop = MakeWhile(stay, std::move(bodyList), std::move(update), continues,
                       step != kNoBlock ? OffsetOf(step) : 0);
      if (names != nullptr && loop->kind == StmtKind::kWhile) MakeForIn(loop, names);
    } else if (kind == Kind::kDoWhile) {
      body.continueTarget = latch;
      body.stops[0] = latch;
      StmtList bodyList;
      if (latch == h) {
        Mark(h);
        StmtList* saved = out_;
        out_ = &bodyList;
        MarkLabel(OffsetOf(h));
        Execute(h);
        FinishList(bodyList);
        out_ = saved;
      }
      size_t latchAt = bodyList.size();
      if (latch != h) {
        EmitInto(h, body, bodyList, true);
        StmtList* saved = out_;
        out_ = &bodyList;
        latchAt = bodyList.size();
        if (!Emitted(latch)) {
          Mark(latch);
          MarkLabel(OffsetOf(latch));
          Execute(latch);
        }
        FlushAbove(base);
        FinishList(bodyList);
        out_ = saved;
      }
      Expr* cond = branchCondition_;
      loop = list_.tree.NewStmt(StmtKind::kDoWhile);
      loop->a = B(latch).taken == h ? ConditionOf(cond) : Negate(list_.tree, cond);
      if (!continues.empty() && latchAt < bodyList.size()) {
        KeepLatchBeforeTest(loop, bodyList, latchAt, continues, latch);
      }
      loop->body = std::move(bodyList);
    } else {
      body.continueTarget = h;
      body.stops[0] = h;
      StmtList bodyList;
      EmitInto(h, body, bodyList, true);
      loop = list_.tree.NewStmt(StmtKind::kWhile);
      Expr* yes = Make(ExprKind::kBoolean);
      yes->flag = true;
      loop->a = yes;
      loop->body = std::move(bodyList);
    }
    --list_.nesting;
    state_.stack.resize(std::min(state_.stack.size(), base));
    Place(loop);
    return follow;
  }

  // do body while (update, cond): what the latch does before its test is run by a continue too, so it stays
  // in the condition when a continue goes there. Statements that cannot stand in an expression stay at the
  // body's end, and the continue statements become gotos to them.
  void KeepLatchBeforeTest(Stmt* loop, StmtList& body, size_t latchAt, const std::vector<Stmt*>& continues,
                           int32_t latch) {
    bool expressions = true;
    for (size_t i = latchAt; i < body.size(); ++i) {
      const Stmt* s = body[i];
      expressions = expressions && (s->kind == StmtKind::kExpr || s->kind == StmtKind::kLabel);
    }
    if (!expressions) {
      for (Stmt* s : continues) {
        s->kind = StmtKind::kGoto;
        s->label = OffsetOf(latch);
      }
      return;
    }
    StmtList kept(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(latchAt));
    for (size_t i = latchAt; i < body.size(); ++i) {
      Stmt* s = body[i];
      if (s->kind == StmtKind::kExpr) loop->args.push_back(s->a);
      if (s->kind == StmtKind::kLabel || s->labelled) {
        // A label of the latch stays, at the body's end, for the gotos that may go there.
        Stmt* alone = list_.tree.NewStmt(StmtKind::kLabel);
        alone->label = s->kind == StmtKind::kLabel ? s->label : s->labelBefore;
        kept.push_back(alone);
      }
    }
    body = std::move(kept);
  }

  // The one block outside loop h that the loop's blocks lead to, the scope's end aside; kNoBlock when there
  // are several, or the loop is larger than the search looks.
  int32_t SingleExit(int32_t h) const {
    constexpr size_t kMaxLoopSearch = 4096;
    std::vector<int32_t> work{h};
    std::vector<char> seen(graph_.Blocks().size(), 0);
    seen[static_cast<size_t>(h)] = 1;
    size_t visited = 0;
    int32_t exit = kNoBlock;
    while (!work.empty()) {
      if (++visited > kMaxLoopSearch) return kNoBlock;
      const FlowBlock& blk = B(work.back());
      work.pop_back();
      for (int32_t s : {blk.next, blk.taken, blk.regionEnd[0], blk.regionEnd[1], blk.regionEnd[2]}) {
        if (s < 0 || s == graph_.EndBlock()) continue;
        if (!graph_.InLoop(s, h)) {
          if (exit != kNoBlock && exit != s) return kNoBlock;
          exit = s;
        } else if (!seen[static_cast<size_t>(s)]) {
          seen[static_cast<size_t>(s)] = 1;
          work.push_back(s);
        }
      }
    }
    return exit;
  }

  // while (cond) body, or for (; cond; update) body when continue statements go to the update.
  Stmt* MakeWhile(Expr* cond, StmtList body, StmtList update, const std::vector<Stmt*>& continues,
                  uint32_t updateLabel) {
    Stmt* loop = list_.tree.NewStmt(StmtKind::kWhile);
    // A null condition means the test was moved into the body, which leaves an endless loop to
    // write.
    if (cond == nullptr) {
      Expr* yes = Make(ExprKind::kBoolean);
      yes->flag = true;
      cond = yes;
    }
    loop->a = cond;
    if (!HasStatements(update)) {
      loop->body = std::move(body);
      return loop;
    }
    bool expressions = true;
    for (const Stmt* s : update) expressions = expressions && (s->kind == StmtKind::kExpr || s->kind == StmtKind::kLabel);
    if (continues.empty() || !expressions) {
      // No continue reaches the update (it ends the body), or it cannot stand in a for header: continue
      // statements become gotos to it.
      for (Stmt* s : continues) {
        s->kind = StmtKind::kGoto;
        s->label = updateLabel;
      }
      body.insert(body.end(), update.begin(), update.end());
      loop->body = std::move(body);
      return loop;
    }
    loop->kind = StmtKind::kFor;
    // A condition that is just true is left out of the for header.
    loop->a = cond->kind == ExprKind::kBoolean && cond->flag ? nullptr : cond;
    for (Stmt* s : update) {
      if (s->kind == StmtKind::kExpr) loop->args.push_back(s->a);
    }
    loop->body = std::move(body);
    return loop;
  }

  // for (x in o): the body starts by storing the name.
  void MakeForIn(Stmt* loop, Expr* names) {
    loop->kind = StmtKind::kForIn;
    loop->b = names->a;
    auto& body = loop->body;
    size_t i = 0;
    while (i < body.size() && body[i]->kind == StmtKind::kLabel) ++i;
    if (i < body.size()) {
      Stmt* first = body[i];
      if (first->kind == StmtKind::kVar && first->a != nullptr && first->a->kind == ExprKind::kEnumValue) {
        loop->a = Name(first->text);
        loop->flag = true;
        RemoveAt(body, i);
        return;
      }
      if (first->kind == StmtKind::kExpr && first->a->kind == ExprKind::kAssign && first->a->b != nullptr &&
          first->a->b->kind == ExprKind::kEnumValue) {
        loop->a = first->a->a;
        // Carries over whether the register's first assignment was to be written with var.
        loop->flag = first->declare;
        RemoveAt(body, i);
        return;
      }
    }
    loop->a = names;
  }

  // ---- one block's actions ----
  void Execute(int32_t id) {
    const FlowBlock& blk = B(id);
    const auto& acts = graph_.Actions();
    // Lets play and stop see the action before them. It starts at 0 for each block, so a goto that
    // ended another block does not swallow them.
    uint8_t previous = 0;
    for (uint32_t p = blk.first; p < blk.end; ++p) {
      if (trials_ > 0 && ++list_.speculationSteps > list_.speculationBudget) {
        aborting_ = true;
        return;
      }
      const uint32_t index = acts[p];
      ExecuteAction(index, previous);
      previous = list_.actions[index].code;
    }
  }

  void ParseError(const Action& a) { AddComment("PARSE ERROR in " + OpcodeName(a.code)); }

  void ExecuteAction(uint32_t index, uint8_t previous) {
    if (!skipped_.empty() && skipped_.count(index) != 0) return;
    const Action& a = list_.actions[index];
    if (a.cut) ParseError(a);
    OperandReader in(list_.bytes, a.operands, a.operands + a.length);
    auto checkEnd = [&] {
      if (in.overrun() || in.Position() != a.operands + a.length) ParseError(a);
    };
    switch (a.code) {
      case kActionNextFrame: AddCommand("nextFrame", {}); break;
      case kActionPrevFrame: AddCommand("prevFrame", {}); break;
      case kActionPlay:
        if (previous != kActionGotoFrame && previous != kActionGotoLabel) AddCommand("play", {});
        break;
      case kActionStop:
        if (previous != kActionGotoFrame && previous != kActionGotoLabel) AddCommand("stop", {});
        break;
      case kActionToggleQuality: AddCommand("toggleHighQuality", {}); break;
      case kActionStopSounds: AddCommand("stopAllSounds", {}); break;
      case kActionStopDrag: AddCommand("stopDrag", {}); break;

      case kActionAdd: BinaryAction(Op::kAdd); break;
      case kActionAdd2: BinaryAction(Op::kAdd); break;
      case kActionSubtract: BinaryAction(Op::kSub); break;
      case kActionMultiply: BinaryAction(Op::kMul); break;
      case kActionDivide: BinaryAction(Op::kDiv); break;
      case kActionModulo: BinaryAction(Op::kMod); break;
      case kActionEquals:
      case kActionEquals2: BinaryAction(Op::kEq); break;
      case kActionStrictEquals: BinaryAction(Op::kStrictEq); break;
      case kActionLess:
      case kActionLess2: BinaryAction(Op::kLt); break;
      case kActionGreater: BinaryAction(Op::kGt); break;
      case kActionAnd: BinaryAction(Op::kFlashAnd); break;
      case kActionOr: BinaryAction(Op::kFlashOr); break;
      case kActionBitAnd: BinaryAction(Op::kBitAnd); break;
      case kActionBitOr: BinaryAction(Op::kBitOr); break;
      case kActionBitXor: BinaryAction(Op::kBitXor); break;
      case kActionBitLShift: BinaryAction(Op::kShl); break;
      case kActionBitRShift: BinaryAction(Op::kShr); break;
      case kActionBitURShift: BinaryAction(Op::kUshr); break;
      case kActionStringAdd: BinaryAction(Op::kStrAdd); break;
      case kActionStringEquals: BinaryAction(Op::kStrEq); break;
      case kActionStringLess: BinaryAction(Op::kStrLt); break;
      case kActionStringGreater: BinaryAction(Op::kStrGt); break;
      case kActionInstanceOf: BinaryAction(Op::kInstanceOf); break;

      case kActionNot: {
        // !(a < b) is how a >= b is compiled, and !(a == b) is a != b.
        Expr* x = Pop();
        Expr* turned = x->kind == ExprKind::kBinary ? Negate(list_.tree, x) : nullptr;
        if (turned != nullptr && turned->kind == ExprKind::kBinary) {
          turned->c = x;
          turned->madeIn = out_;
          turned->madeAt = static_cast<uint32_t>(out_->size());
          Push(turned);
        } else {
          Push(Unary(Op::kNot, x));
        }
        break;
      }
      case kActionTypeOf: Push(Unary(Op::kTypeof, Pop())); break;
      case kActionIncrement:
      case kActionDecrement: {
        Expr* e = Binary(a.code == kActionIncrement ? Op::kAdd : Op::kSub, Pop(), Number(1, kIntegerNumber));
        e->flag = true;
        Push(e);
        break;
      }
      case kActionToInteger: Push(Builtin("int", {Pop()})); break;
      case kActionToNumber: Push(Builtin("Number", {Pop()})); break;
      case kActionToString: Push(Builtin("String", {Pop()})); break;
      case kActionStringLength: Push(Builtin("length", {Pop()})); break;
      case kActionMbStringLength: Push(Builtin("mblength", {Pop()})); break;
      case kActionCharToAscii: Push(Builtin("ord", {Pop()})); break;
      case kActionAsciiToChar: Push(Builtin("chr", {Pop()})); break;
      case kActionMbCharToAscii: Push(Builtin("mbord", {Pop()})); break;
      case kActionMbAsciiToChar: Push(Builtin("mbchr", {Pop()})); break;
      case kActionRandom: Push(Builtin("random", {Pop()})); break;
      case kActionGetTimer: Push(Builtin("getTimer", {})); break;
      case kActionTargetPath: {
        // targetPath(mc) stands as a statement of its own when its value is popped: it is kept, as a call.
        Expr* e = Builtin("targetPath", {Pop()});
        e->effects = true;
        Push(e);
        break;
      }
      case kActionStringExtract:
      case kActionMbStringExtract: {
        Expr* count = Pop();
        Expr* at = Pop();
        Expr* text = Pop();
        Push(Builtin(a.code == kActionStringExtract ? "substring" : "mbsubstring", {text, at, count}));
        break;
      }

      case kActionPop: {
        if (state_.stack.empty()) break;
        Expr* v = Pop();
        if (v == pendingShortCircuit_) break;
        if (v->kind == ExprKind::kAssign && v->b != nullptr && v->b->kind == ExprKind::kBinary && v->b->flag &&
            SameExpr(v->b->a, v->a) && !state_.stack.empty() && SameExpr(state_.stack.back(), v->a)) {
          Expr* post = Make(ExprKind::kPostfix);
          post->op = v->b->op == Op::kAdd ? Op::kPostInc : Op::kPostDec;
          post->a = v->a;
          post->effects = true;
          state_.stack.back() = post;
          break;
        }
        if (v->effects) {
          Stmt* s = Add(StmtKind::kExpr);
          s->a = v;
          DeclareIfFirst(s);
        }
        break;
      }
      case kActionPushDuplicate: {
        Expr* v = state_.stack.empty() ? Unknown() : state_.stack.back();
        if (state_.stack.empty()) Push(v);
        Push(v);
        break;
      }
      case kActionStackSwap: {
        Expr* x = Pop();
        Expr* y = Pop();
        Push(x);
        Push(y);
        break;
      }

      case kActionGetVariable: Push(Variable(Pop())); break;
      case kActionSetVariable: {
        Expr* value = Pop();
        Expr* name = Pop();
        AssignStatement(Variable(name), value);
        break;
      }
      case kActionDefineLocal:
      case kActionDefineLocal2: {
        Expr* value = a.code == kActionDefineLocal ? Pop() : nullptr;
        Expr* name = Pop();
        if (name->kind == ExprKind::kString && IsIdentifier(name->text)) {
          Stmt* s = Add(StmtKind::kVar);
          s->text = name->text;
          s->a = value;
        } else if (value != nullptr) {
          AssignStatement(Variable(name), value);
        } else {
          Add(StmtKind::kExpr)->a = Variable(name);
        }
        break;
      }
      case kActionGetMember: {
        Expr* key = Pop();
        Expr* object = Pop();
        Push(Member(object, key));
        break;
      }
      case kActionSetMember: {
        Expr* value = Pop();
        Expr* key = Pop();
        Expr* object = Pop();
        AssignStatement(Member(object, key), value);
        break;
      }
      case kActionDelete: {
        Expr* key = Pop();
        Expr* object = Pop();
        Push(Unary(Op::kDelete, Member(object, key)));
        break;
      }
      case kActionDelete2: Push(Unary(Op::kDelete, Variable(Pop()))); break;

      case kActionCallFunction:
      case kActionNewObject: {
        Expr* name = Pop();
        const size_t n = PopCount();
        Expr* callee = Variable(name);
        Push(Call(a.code == kActionCallFunction ? ExprKind::kCall : ExprKind::kNew, callee, PopValues(n)));
        break;
      }
      case kActionCallMethod:
      case kActionNewMethod: {
        Expr* method = Pop();
        Expr* object = Pop();
        const size_t n = PopCount();
        const bool itself = method->kind == ExprKind::kUndefined ||
                            (method->kind == ExprKind::kString && method->text.empty());
        Expr* callee = itself ? object : Member(object, method);
        Push(Call(a.code == kActionCallMethod ? ExprKind::kCall : ExprKind::kNew, callee, PopValues(n)));
        break;
      }
      case kActionInitArray: {
        const size_t n = PopCount();
        Expr* e = Make(ExprKind::kArray);
        e->args = PopValues(n);
        Finish(e);
        Push(e);
        break;
      }
      case kActionInitObject: {
        const size_t n = std::min(PopCount(), state_.stack.size() / 2 + 1);
        Expr* e = Make(ExprKind::kObject);
        e->args.resize(2 * n);
        for (size_t i = n; i-- > 0;) {
          e->args[2 * i + 1] = Pop();
          e->args[2 * i] = Pop();
        }
        Finish(e);
        Push(e);
        break;
      }
      case kActionEnumerate:
      case kActionEnumerate2: {
        Expr* object = Pop();
        Expr* e = Make(ExprKind::kEnumValue);
        e->a = a.code == kActionEnumerate ? Variable(object) : object;
        Finish(e);
        Push(e);
        break;
      }
      case kActionCastOp: {
        Expr* object = Pop();
        Expr* type = Pop();
        Expr* e = Call(ExprKind::kCall, type, {object});
        e->effects = object->effects;
        Push(e);
        break;
      }
      case kActionExtends: {
        Expr* base = Pop();
        Stmt* s = Add(StmtKind::kExtends);
        s->b = base;
        s->a = Pop();
        break;
      }
      case kActionImplementsOp: {
        Expr* type = Pop();
        const size_t n = PopCount();
        Stmt* s = Add(StmtKind::kImplements);
        s->a = type;
        s->args = PopValues(n);
        break;
      }

      case kActionGetProperty: {
        Expr* property = Pop();
        Expr* target = Pop();
        long n = -1;
        if (property->kind == ExprKind::kNumber && property->number >= 0 && property->number < 256 &&
            property->number == std::trunc(property->number)) {
          n = static_cast<long>(property->number);
        } else if (property->kind == ExprKind::kString) {
          n = LeadingNumber(property->text);
        }
        if (n < 0 || n > 21) {
          Push(Builtin("getProperty", {target, property}));
        } else {
          Expr* e = Make(ExprKind::kProperty);
          e->a = target;
          e->index = static_cast<uint32_t>(n);
          Finish(e);
          Push(e);
        }
        break;
      }
      case kActionSetProperty: {
        Expr* value = Pop();
        Expr* property = Pop();
        Expr* target = Pop();
        long n = -1;
        // A number out of range (or NaN) names no property: converting it would be undefined.
        if (property->kind == ExprKind::kNumber && property->number >= 0 && property->number < 256) {
          n = static_cast<long>(property->number);
        }
        if (property->kind == ExprKind::kString) n = LeadingNumber(property->text);
        static const char* const kNames[] = {
            "_x",      "_y",        "_xscale",       "_yscale", "_currentframe", "_totalframes", "_alpha",
            "_visible", "_width",   "_height",       "_rotation", "_target", "_framesloaded", "_name",
            "_droptarget", "_url",  "_highquality",  "_focusrect", "_soundbuftime", "_quality", "_xmouse",
            "_ymouse"};
        Expr* name = n >= 0 && n <= 21 ? Name(kNames[n]) : property;
        if (target->kind == ExprKind::kString && target->text.empty() && n >= 0 && n <= 21) {
          Add(StmtKind::kExpr)->a = Assign(name, value);
        } else {
          AddCommand("setProperty", {target, name, value});
        }
        break;
      }
      case kActionCloneSprite: {
        Expr* depth = Pop();
        Expr* target = Pop();
        Expr* source = Pop();
        AddCommand("duplicateMovieClip", {source, target, depth});
        break;
      }
      case kActionRemoveSprite: AddCommand("removeMovieClip", {Pop()}); break;
      case kActionTrace: Add(StmtKind::kTrace)->a = Pop(); break;
      case kActionStartDrag: {
        Expr* target = Pop();
        Expr* lock = Pop();
        Expr* constrain = Pop();
        std::vector<Expr*> args{target, lock};
        const bool constrained = (constrain->kind == ExprKind::kNumber && constrain->number != 0) ||
                                 (constrain->kind == ExprKind::kBoolean && constrain->flag);
        if (constrained) {
          std::vector<Expr*> box = PopValues(4);  // bottom, right, top, left
          args.insert(args.end(), box.rbegin(), box.rend());
        }
        AddCommand("startDrag", std::move(args));
        break;
      }
      case kActionCall: AddCommand("call", {Pop()}); break;
      case kActionReturn:
        // The end of a body that saved the caller's registers, reached with no value: the ways that
        // returned one have returned.
        if (index == epilogueReturn_ && state_.stack.empty()) break;
        Add(StmtKind::kReturn)->a = Pop();
        break;
      case kActionThrow: Add(StmtKind::kThrow)->a = Pop(); break;

      case kActionGotoFrame: {
        const uint16_t frame = in.U16();
        checkEnd();
        const bool play = index + 1 < list_.actions.size() && list_.actions[index + 1].code == kActionPlay;
        AddCommand(play ? "gotoAndPlay" : "gotoAndStop", {Number(frame + 1.0, kIntegerNumber)});
        break;
      }
      case kActionGotoLabel: {
        std::string label = in.String();
        checkEnd();
        const bool play = index + 1 < list_.actions.size() && list_.actions[index + 1].code == kActionPlay;
        AddCommand(play ? "gotoAndPlay" : "gotoAndStop", {String(std::move(label))});
        break;
      }
      case kActionGotoFrame2: {
        const uint8_t flags = in.U8();
        Expr* frame = Pop();
        if (flags & 0x02) frame = Binary(Op::kAdd, frame, Number(in.U16(), kIntegerNumber));
        checkEnd();
        AddCommand((flags & 0x01) ? "gotoAndPlay" : "gotoAndStop", {frame});
        break;
      }
      case kActionGetUrl: {
        std::string url = in.String();
        std::string target = in.String();
        checkEnd();
        GetUrl(String(std::move(url)), String(std::move(target)), 0, false, false);
        break;
      }
      case kActionGetUrl2: {
        const uint8_t flags = in.U8();
        checkEnd();
        Expr* target = Pop();
        Expr* url = Pop();
        // From the top bit down: LoadVariablesFlag, LoadTargetFlag, four reserved bits, SendVarsMethod.
        GetUrl(url, target, flags & 0x03u, (flags & 0x40) != 0, (flags & 0x80) != 0);
        break;
      }
      case kActionStoreRegister: {
        const uint8_t r = in.U8();
        checkEnd();
        StoreRegister(r);
        break;
      }
      case kActionConstantPool: {
        const uint16_t count = in.U16();
        std::vector<std::string> pool;
        for (uint32_t i = 0; i < count && !in.overrun() && !in.AtEnd(); ++i) pool.push_back(in.String());
        checkEnd();
        state_.pool = list_.tree.Keep(std::move(pool));
        break;
      }
      case kActionPush:
        if (index == savesPush_) {
          // The caller's registers, saved: not pushed.
          for (size_t i = 0; i < savedCount_; ++i) in.U8(), in.U8();
        }
        PushAction(in, a);
        break;
      case kActionWaitForFrame:
      case kActionWaitForFrame2: {
        Expr* frame = nullptr;
        if (a.code == kActionWaitForFrame) frame = Number(in.U16() + 1.0, kIntegerNumber);
        in.U8();
        checkEnd();
        if (frame == nullptr) frame = Pop();
        Expr* loaded = Make(ExprKind::kFrameLoaded);
        loaded->a = frame;
        branchCondition_ = Unary(Op::kNot, loaded);
        break;
      }
      case kActionSetTarget: {
        std::string target = in.String();
        checkEnd();
        Stmt* s = Add(StmtKind::kSetTarget);
        if (!target.empty()) s->a = String(std::move(target));
        break;
      }
      case kActionSetTarget2: {
        Expr* target = Pop();
        Stmt* s = Add(StmtKind::kSetTarget);
        if (target->kind == ExprKind::kProperty && target->index == 11 && target->a->kind == ExprKind::kString &&
            target->a->text.empty()) {
          s->flag = true;  // back to the target saved before a nested tellTarget
          s->a = target;
        } else if (!(target->kind == ExprKind::kString && target->text.empty())) {
          s->a = target;
        }
        break;
      }
      case kActionDefineFunction:
      case kActionDefineFunction2: {
        Function* f = FunctionAt(index);
        if (f->name.empty()) {
          Expr* e = Make(ExprKind::kFunction);
          e->function = f;
          Push(e);
        } else {
          Add(StmtKind::kFunction)->function = f;
        }
        break;
      }
      case kActionTry:
        tryHeader_ = ReadTryHeader(list_.bytes, a);
        if (!tryHeader_.ok) ParseError(a);
        break;
      case kActionWith:
        in.U16();
        checkEnd();
        withObject_ = Pop();
        break;
      case kActionIf:
        in.U16();
        checkEnd();
        branchCondition_ = Pop();
        break;
      case kActionJump:
        in.U16();
        checkEnd();
        break;
      default:
        AddComment("unknown action " + OpcodeName(a.code));
        break;
    }
  }

  // Accepts digits only, so "12" gives 12 and "12a" gives -1. Nine digits at most keep the result
  // within a 32-bit long.
  static long LeadingNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return -1;
    long n = 0;
    for (char ch : text) {
      if (ch < '0' || ch > '9') return -1;
      n = n * 10 + (ch - '0');
    }
    return n;
  }

  void BinaryAction(Op op) {
    Expr* right = Pop();
    Expr* left = Pop();
    // 0 - x is how a unary minus is compiled.
    if (op == Op::kSub && left->kind == ExprKind::kNumber && left->number == 0 && !std::signbit(left->number) &&
        left->index != kFloatNumber && right->kind != ExprKind::kNumber) {
      Push(Unary(Op::kNeg, right));
      return;
    }
    // ~x is compiled as x ^ 0xFFFFFFFF.
    if (op == Op::kBitXor && right->kind == ExprKind::kNumber && right->number == 4294967295.0) {
      Push(Unary(Op::kBitNot, left));
      return;
    }
    Push(Binary(op, left, right));
  }

  // getURL and its relatives: loadMovie, loadVariables, the level forms, print, fscommand.
  void GetUrl(Expr* url, Expr* target, unsigned method, bool loadTarget, bool loadVariables) {
    std::vector<Expr*> args;
    const char* name = "getURL";
    // The level of a "_levelN" target, or of "_level" add n, which is how the level forms pass a level
    // that is not a constant.
    Expr* level = nullptr;
    if (target->kind == ExprKind::kString && target->text.rfind("_level", 0) == 0) {
      const long n = LeadingNumber(target->text.substr(6));
      if (n >= 0) level = Number(static_cast<double>(n), kIntegerNumber);
    } else if (target->kind == ExprKind::kBinary && (target->op == Op::kStrAdd || target->op == Op::kAdd) &&
               target->a->kind == ExprKind::kString && target->a->text == "_level") {
      level = target->b;
    }
    const bool constantUrl = url->kind == ExprKind::kString;
    const bool emptyUrl = constantUrl && url->text.empty();
    // A player runs an FSCommand: URL as a command whatever the flags say of the target.
    if (constantUrl && url->text.rfind("FSCommand:", 0) == 0 && !loadVariables) {
      AddCommand("fscommand", {String(url->text.substr(10)), target});
      return;
    }
    // print and printAsBitmap are requests of a print: URL, the bounding box after its #.
    if (constantUrl && !loadTarget && !loadVariables) {
      for (const char* prefix : {"print:#", "printasbitmap:#"}) {
        const size_t n = std::strlen(prefix);
        if (url->text.compare(0, n, prefix) != 0) continue;
        const bool bitmap = n > 7;
        Expr* where = level != nullptr ? level : target;
        const char* print = level != nullptr ? (bitmap ? "printAsBitmapNum" : "printNum")
                                             : (bitmap ? "printAsBitmap" : "print");
        AddCommand(print, {where, String(url->text.substr(n))});
        return;
      }
    }
    if (loadVariables) {
      name = level != nullptr ? "loadVariablesNum" : "loadVariables";
    } else if (loadTarget) {
      name = emptyUrl ? "unloadMovie" : "loadMovie";
    } else if (level != nullptr) {
      name = emptyUrl ? "unloadMovieNum" : "loadMovieNum";
    }
    const bool unload = std::strncmp(name, "unload", 6) == 0;
    if (!unload) args.push_back(url);
    if (level != nullptr && (loadVariables || !loadTarget)) {
      args.push_back(level);
    } else if (unload || !(target->kind == ExprKind::kString && target->text.empty()) || method != 0) {
      args.push_back(target);
    }
    if (method == 1) args.push_back(String("GET"));
    if (method == 2) args.push_back(String("POST"));
    AddCommand(name, std::move(args));
  }

  // One push action can carry many values, each led by a type byte. They are pushed in the order
  // they stand, and register reads are resolved at that moment, because ReadRegister depends on
  // the stack height and the last statement.
  void PushAction(OperandReader& in, const Action& a) {
    while (!in.AtEnd() && !in.overrun()) {
      const uint8_t type = in.U8();
      switch (type) {
        case 0:
          Push(String(in.String()));
          break;
        case 1: {
          const uint32_t bits = in.U32();
          float value;
          std::memcpy(&value, &bits, sizeof value);
          Push(Number(value, kFloatNumber));
          break;
        }
        case 2:
          Push(Make(ExprKind::kNull));
          break;
        case 3:
          Push(Make(ExprKind::kUndefined));
          break;
        case 4:
          Push(ReadRegister(in.U8()));
          break;
        case 5: {
          Expr* e = Make(ExprKind::kBoolean);
          e->flag = in.U8() != 0;
          Push(e);
          break;
        }
        case 6: {
          // A double is stored as two little-endian halves with the high one first, so it cannot
          // be read as one 64-bit number.
          const uint64_t high = in.U32();
          const uint64_t bits = (high << 32) | in.U32();
          double value;
          std::memcpy(&value, &bits, sizeof value);
          Push(Number(value, kDoubleNumber));
          break;
        }
        case 7:
          // Read unsigned and cast, so the bytes FF FF FF FF give -1.
          Push(Number(static_cast<int32_t>(in.U32()), kIntegerNumber));
          break;
        case 8:
        case 9: {
          const uint16_t i = type == 8 ? in.U8() : in.U16();
          // Types 8 and 9 differ only in the width of the index. An index past the pool, or no
          // pool at all, gives a placeholder.
          Push(state_.pool != nullptr && i < state_.pool->size() ? String((*state_.pool)[i]) : Unknown("(null)"));
          break;
        }
        default:
          Push(Unknown());
          break;
      }
    }
    if (in.overrun() || in.Position() != a.operands + a.length) ParseError(a);
  }

  // A function's body, decompiled once as a scope of its own.
  Function* FunctionAt(uint32_t index) {
    auto it = list_.functions.find(index);
    if (it != list_.functions.end()) return it->second;
    const Action& a = list_.actions[index];
    const FunctionHeader header = ReadFunctionHeader(list_.bytes, a);
    Function* f = list_.tree.NewFunction();
    list_.functions.emplace(index, f);
    f->name = header.name;
    for (const auto& [reg, name] : header.parameters) {
      f->parameters.push_back(IsIdentifier(name) ? name : "_arg" + std::to_string(reg) + "_");
    }
    if (!header.ok) f->body.push_back(ParseErrorStmt(a));
    const FlowGraph::Body* body = nullptr;
    for (const FlowGraph::Body& b : graph_.Bodies()) {
      if (b.action == index) body = &b;
    }
    if (body == nullptr) return f;
    // At the limits the function keeps its name and parameters, is marked as cut and is counted
    // for the statistics.
    if (list_.functionDepth >= kMaxFunctionDepth || list_.nesting >= kMaxNesting) {
      f->bodyCut = true;
      ++list_.bodiesCut;
      return f;
    }
    ++list_.functionDepth;
    ++list_.nesting;
    // The inner scope holds a pointer to the local header, which is valid because Run finishes
    // before this method returns.
    ScopeDecompiler inner(list_, body->begin, body->end, body->endOffset, &header, state_.pool);
    inner.Run(f->body);
    --list_.nesting;
    --list_.functionDepth;
    return f;
  }

  Stmt* ParseErrorStmt(const Action& a) {
    Stmt* s = list_.tree.NewStmt(StmtKind::kComment);
    s->text = "PARSE ERROR in " + OpcodeName(a.code);
    return s;
  }

  // ---- finishing touches on the statement lists ----
  void Tidy(StmtList& list, int depth) {
    if (depth > kMaxNesting) return;
    FoldTellTargets(list);
    for (Stmt* s : list) {
      Tidy(s->body, depth + 1);
      Tidy(s->elseBody, depth + 1);
      Tidy(s->finallyBody, depth + 1);
      for (SwitchCase& c : s->cases) Tidy(c.body, depth + 1);
    }
    TidyLoops(list);
    MakeForLoops(list);
  }

  // while (true) { if (c) break; ... } reads while (!c) { ... }; while (true) { ...; if (c) break; }
  // reads do { ... } while (!c) when no continue would skip the test.
  void TidyLoops(StmtList& list) {
    // Accepts an if without else whose body is a single break, ignoring labels.
    auto isBreakIf = [](const Stmt* s) {
      if (s->kind != StmtKind::kIf || !s->elseBody.empty()) return false;
      size_t n = 0;
      bool isBreak = false;
      for (const Stmt* b : s->body) {
        if (b->kind == StmtKind::kLabel) continue;
        ++n;
        isBreak = b->kind == StmtKind::kBreak;
      }
      return n == 1 && isBreak;
    };
    for (Stmt* loop : list) {
      if (loop->kind != StmtKind::kWhile || loop->a == nullptr || loop->a->kind != ExprKind::kBoolean ||
          !loop->a->flag) {
        continue;
      }
      auto& body = loop->body;
      size_t first = 0;
      while (first < body.size() && body[first]->kind == StmtKind::kLabel) ++first;
      // A leading test may be moved into the header even if the body has a continue, because a
      // continue goes back to that test either way.
      if (first < body.size() && isBreakIf(body[first])) {
        loop->a = Negate(list_.tree, body[first]->a);
        RemoveAt(body, first);
        continue;
      }
      size_t last = body.size();
      while (last > 0 && body[last - 1]->kind == StmtKind::kLabel) --last;
      if (last > 0 && isBreakIf(body[last - 1]) && !Continues(body, 0)) {
        loop->kind = StmtKind::kDoWhile;
        loop->a = Negate(list_.tree, body[last - 1]->a);
        RemoveAt(body, last - 1);
      }
    }
  }

  // A continue of the loop whose body this is (nested loops have their own).
  static bool Continues(const StmtList& list, int depth) {
    // Too deep to tell, so it answers yes, which makes the callers leave the loop as it is.
    if (depth > kMaxNesting) return true;
    for (const Stmt* s : list) {
      switch (s->kind) {
        case StmtKind::kContinue:
          return true;
        case StmtKind::kWhile:
        case StmtKind::kDoWhile:
        case StmtKind::kFor:
        case StmtKind::kForIn:
          break;
        default:
          if (Continues(s->body, depth + 1) || Continues(s->elseBody, depth + 1) ||
              Continues(s->finallyBody, depth + 1)) {
            return true;
          }
          // A switch does not catch a continue, so its cases are searched as well.
          for (const SwitchCase& c : s->cases) {
            if (Continues(c.body, depth + 1)) return true;
          }
      }
    }
    return false;
  }

  // setTarget ... setTarget "" becomes tellTarget (...) { ... }; a nested one saves the outer target
  // and goes back to it.
  void FoldTellTargets(StmtList& list) {
    if (std::none_of(list.begin(), list.end(), [](const Stmt* s) { return s->kind == StmtKind::kSetTarget; })) {
      return;
    }
    StmtList result;
    std::vector<Stmt*> open;
    for (size_t i = 0; i < list.size(); ++i) {
      Stmt* s = list[i];
      StmtList& current = open.empty() ? result : open.back()->body;
      if (s->kind != StmtKind::kSetTarget) {
        current.push_back(s);
        continue;
      }
      if (s->labelled) {
        // The label stays where the setTarget stood.
        Stmt* alone = list_.tree.NewStmt(StmtKind::kLabel);
        alone->label = s->labelBefore;
        s->labelled = false;
        current.push_back(alone);
      }
      if (s->flag) continue;  // the saved target comes back: the nested block ended just before
      if (s->a == nullptr) {
        if (open.empty()) continue;
        // Clearing the target ends all open blocks, unless the next statement restores the saved
        // one: then only the innermost block ends.
        const bool back = i + 1 < list.size() && list[i + 1]->kind == StmtKind::kSetTarget && list[i + 1]->flag;
        if (back) {
          open.pop_back();
        } else {
          open.clear();
        }
        continue;
      }
      s->kind = StmtKind::kTellTarget;
      current.push_back(s);
      open.push_back(s);
    }
    list = std::move(result);
  }

  // i = 0; while (i < n) { ...; i++; } reads as for (i = 0; i < n; i++) { ... }.
  void MakeForLoops(StmtList& list) {
    for (size_t i = 1; i < list.size(); ++i) {
      Stmt* loop = list[i];
      if (loop->kind == StmtKind::kFor && loop->init == nullptr && loop->a != nullptr) {
        // for (; i < n; i++) after i = 0: the assignment is the loop's start.
        size_t k = i - 1;
        while (k > 0 && list[k]->kind == StmtKind::kLabel) --k;
        Stmt* init = list[k];
        Expr* variable = nullptr;
        if (init->kind == StmtKind::kVar && init->a != nullptr) {
          variable = Name(init->text);
        } else if (init->kind == StmtKind::kExpr && init->a->kind == ExprKind::kAssign) {
          variable = init->a->a;
        }
        if (variable != nullptr && Reads(loop->a, variable)) {
          loop->init = init;
          // The loop moved down by one when the list shrank, so the index follows it.
          if (RemoveAt(list, k)) --i;
        }
        continue;
      }
      if (loop->kind != StmtKind::kWhile || loop->body.empty()) continue;
      size_t k = i - 1;
      while (k > 0 && list[k]->kind == StmtKind::kLabel) --k;
      Stmt* init = list[k];
      Expr* variable = nullptr;
      if (init->kind == StmtKind::kVar && init->a != nullptr) {
        variable = Name(init->text);
      } else if (init->kind == StmtKind::kExpr && init->a->kind == ExprKind::kAssign &&
                 (init->a->a->kind == ExprKind::kName || init->a->a->kind == ExprKind::kRegister)) {
        variable = init->a->a;
      }
      Stmt* last = loop->body.back();
      // A continue in the body skips the step, which in a for header it would not.
      if (variable == nullptr || last->kind != StmtKind::kExpr || last->a->kind != ExprKind::kAssign ||
          !SameExpr(last->a->a, variable) || !Reads(loop->a, variable) || Continues(loop->body, 0)) {
        continue;
      }
      loop->kind = StmtKind::kFor;
      loop->init = init;
      loop->args.push_back(last->a);
      // A label on the step statement stays in the body, so a goto to it still has a place to
      // land.
      RemoveAt(loop->body, loop->body.size() - 1);
      if (RemoveAt(list, k)) --i;
    }
  }

  ListContext& list_;
  uint32_t begin_, end_, endOffset_;
  const FunctionHeader* header_;
  int32_t scopeId_ = 0;
  FlowGraph graph_;
  State state_;
  std::vector<std::string> registerNames_;  // a defineFunction2's: 256 entries, empty for unnamed ones
  std::bitset<256> named_;
  std::bitset<256> variables_;
  std::vector<char> emitted_;
  std::vector<int32_t> emittedLog_;
  std::vector<char> loopActive_;
  StmtList* out_ = nullptr;
  Expr* branchCondition_ = nullptr;
  Expr* withObject_ = nullptr;
  Expr* pendingShortCircuit_ = nullptr;
  TryHeader tryHeader_;
  // A body's saves of the caller's registers (FindSavedRegisters): the push that starts with them, how
  // many, and the actions of the end that puts them back.
  uint32_t savesPush_ = UINT32_MAX;
  uint32_t epilogueReturn_ = UINT32_MAX;
  size_t savedCount_ = 0;
  std::unordered_set<uint32_t> skipped_;
  int trials_ = 0;
  int valueRegions_ = 0;  // ValueRegion runs under way
  // Set when the budget runs out. Emit returns at once while it is set, so the walk unwinds to the
  // trial that has to be undone.
  bool aborting_ = false;
  bool flat_ = false;
};

}  // namespace
}  // namespace script

void DecompileStructured(std::span<const uint8_t> bytes, uint8_t indentLevel, std::string& text,
                         DecompileStats& stats) {
  using namespace script;
  ListContext list;
  list.bytes = bytes;
  DecodeActions(bytes, list.actions);
  if (list.actions.empty()) return;
  list.scopeOf.assign(list.actions.size(), -1);
  list.localOf.assign(list.actions.size(), -1);
  list.speculationBudget = 4 * list.actions.size() + kSpeculationAllowance;
  list.meetBudget = 64 * list.actions.size() + kMeetAllowance;
  StmtList body;
  ScopeDecompiler top(list, 0, static_cast<uint32_t>(list.actions.size()), list.actions.back().next, nullptr, nullptr);
  top.Run(body);
  RebuildClasses(list.tree, body);
  PrintStats printed;
  PrintLimits limits;
  limits.maxOutput = MaxScriptText(bytes.size());
  PrintStatements(body, indentLevel, limits, text, printed);
  stats.unknowns += printed.unknowns;
  stats.unstructuredJumps += printed.gotos;
  stats.cutLines += printed.linesCut;
  stats.droppedStatements += list.bodiesCut;
}

}  // namespace korvan
