#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::script {

// The operators of expressions, with their source text and precedence in ScriptTree.cpp.
enum class Op : uint8_t {
  kNone,
  // binary
  kAdd, kSub, kMul, kDiv, kMod,
  kEq, kNe, kStrictEq, kStrictNe, kLt, kGt, kLe, kGe,
  kAnd, kOr, kBitAnd, kBitOr, kBitXor, kShl, kShr, kUshr, kInstanceOf,
  // the Flash 4 string and logic operators: add, eq, ne, lt, gt, le, ge, and, or
  kStrAdd, kStrEq, kStrNe, kStrLt, kStrGt, kStrLe, kStrGe, kFlashAnd, kFlashOr,
  // unary
  kNot, kNeg, kBitNot, kTypeof, kDelete,
  // postfix
  kPostInc, kPostDec,
};

enum class ExprKind : uint8_t {
  kUnknown,     // text: a missing operand ("???") or an unresolvable constant ("(null)")
  kString,      // text
  kNumber,      // number; index holds the format (NumberFormat)
  kBoolean,     // flag
  kNull,
  kUndefined,
  kName,        // text: a variable (or a path such as _root.mc)
  kRegister,    // index; text: its name when it has one; a: the value a temporary register holds
  kEval,        // eval(a)
  kMember,      // a.b or a[b]
  kCall,        // a(args)
  kNew,         // new a(args)
  kBuiltin,     // text(args): int, random, getTimer, length, substring, ord, chr...
  kUnary,       // op a
  kPostfix,     // a op
  kBinary,      // a op b; flag: an increment or decrement action (b is 1)
  kTernary,     // a ? b : c
  kAssign,      // a = b (printed as x++, x += y... when b reads a)
  kFunction,    // function
  kArray,       // [args]
  kObject,      // {args[0]: args[1], ...}: names and values in turn
  kEnumValue,   // the next name of a for..in over a
  kFrameLoaded, // ifFrameLoaded(a): the condition of a waitForFrame
  kProperty,    // getProperty(a, property index)
};

enum NumberFormat : uint8_t { kDoubleNumber = 0, kFloatNumber = 1, kIntegerNumber = 2 };

struct Function;
struct Stmt;
using StmtList = std::vector<Stmt*>;

struct Expr {
  ExprKind kind = ExprKind::kUnknown;
  Op op = Op::kNone;
  bool flag = false;
  bool effects = false;    // evaluating it may change something (calls, assignments, new, delete...)
  bool showStore = false;  // a temporary register stored it and is read again: printed as "_locN_ = value"
  mutable bool marked = false;  // seen by the printer's first pass
  int16_t storedIn = -1;   // the temporary register that holds this value, or -1
  uint32_t index = 0;      // register number, property index
  double number = 0;
  std::string text;
  Expr* a = nullptr;
  Expr* b = nullptr;
  Expr* c = nullptr;
  std::vector<Expr*> args;
  Function* function = nullptr;
  // Where it was made: the statement list being written then and its length, so that a value nobody
  // consumes is shown as a statement where it was evaluated.
  const StmtList* madeIn = nullptr;
  uint32_t madeAt = 0;
};

struct Function {
  std::string name;
  std::vector<std::string> parameters;
  StmtList body;
  bool bodyCut = false;  // nested too deeply to be decompiled
};

struct SwitchCase {
  std::vector<Expr*> values;  // case values at this label
  bool isDefault = false;
  StmtList body;
};

struct ClassMember {
  enum Kind : uint8_t { kVariable, kMethod, kGetter, kSetter };
  Kind kind = kVariable;
  bool isStatic = false;
  std::string name;
  Expr* value = nullptr;     // a variable's initial value
  Function* method = nullptr;
};

struct ClassDef {
  bool isInterface = false;
  std::string name;            // the dotted path
  std::string base;            // extends, or empty
  std::vector<std::string> interfaces;
  Function* constructor = nullptr;
  std::vector<ClassMember> members;
};

enum class StmtKind : uint8_t {
  kExpr,        // a;
  kVar,         // var text = a;  (a may be null)
  kIf,          // if (a) body else elseBody
  kWhile,       // while (a) body
  kDoWhile,     // do body while (args..., a);
  kFor,         // for (init; a; args) body
  kForIn,       // for (a in b) body; flag: "var a"
  kSwitch,      // switch (a) cases
  kBreak,
  kContinue,
  kReturn,      // return a; (a may be null)
  kThrow,
  kTry,         // try body catch (text) elseBody finally finallyBody
  kWith,
  kTellTarget,
  kFunction,    // a named function
  kTrace,
  kCommand,     // text(args): gotoAndPlay, stop, getURL...
  kGoto,        // // goto locXXXX;
  kLabel,       // // locXXXX:
  kComment,     // // text
  kClass,
  kSetTarget,   // a tellTarget's start (a) or end (a null): folded into kTellTarget blocks
  kExtends,     // a extends b;
  kImplements,  // a implements args;
};

struct Stmt {
  StmtKind kind = StmtKind::kExpr;
  bool labelled = false;      // a label (labelBefore) stands before it
  bool flag = false;
  bool hasCatch = false;
  bool hasFinally = false;
  bool declare = false;       // kExpr: the first store of an unnamed register, printed with var
  uint32_t label = 0;         // kGoto, kLabel: the byte position
  uint32_t labelBefore = 0;
  uint32_t stackDepth = 0;    // values on the stack when it was made
  const void* loop = nullptr; // kContinue: the loop it continues
  std::string text;
  Expr* a = nullptr;
  Expr* b = nullptr;
  Stmt* init = nullptr;       // kFor
  std::vector<Expr*> args;
  StmtList body;
  StmtList elseBody;
  StmtList finallyBody;
  std::vector<SwitchCase> cases;
  Function* function = nullptr;
  ClassDef* classDef = nullptr;
};

// Nodes made in chunks: one allocation for many, all destroyed with the pool. The chunks' memory is kept
// for the thread's next decompilation (up to kKeptChunks of them), so that one list after another does not
// ask the system for fresh pages each time.
template <typename T, size_t kChunk>
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() {
    for (size_t c = 0; c < chunks_.size(); ++c) {
      const size_t n = c + 1 == chunks_.size() ? used_ : kChunk;
      for (size_t i = 0; i < n; ++i) std::destroy_at(Slot(c, i));
      if (Kept().size() < kKeptChunks) Kept().push_back(std::move(chunks_[c]));
    }
  }
  T* New() {
    if (chunks_.empty() || used_ == kChunk) {
      if (Kept().empty()) {
        chunks_.push_back(std::make_unique<std::byte[]>(sizeof(T) * kChunk));
      } else {
        chunks_.push_back(std::move(Kept().back()));
        Kept().pop_back();
      }
      used_ = 0;
    }
    return std::construct_at(Slot(chunks_.size() - 1, used_++));
  }

 private:
  static constexpr size_t kKeptChunks = (size_t{4} << 20) / (sizeof(T) * kChunk) + 1;
  using Chunk = std::unique_ptr<std::byte[]>;
  static std::vector<Chunk>& Kept() {
    thread_local std::vector<Chunk> kept;
    return kept;
  }
  T* Slot(size_t chunk, size_t i) { return reinterpret_cast<T*>(chunks_[chunk].get()) + i; }
  std::vector<Chunk> chunks_;
  size_t used_ = 0;
};

// The nodes of one decompilation; they live as long as the tree.
class Tree {
 public:
  Expr* NewExpr(ExprKind kind) {
    Expr* e = exprs_.New();
    e->kind = kind;
    return e;
  }
  Stmt* NewStmt(StmtKind kind) {
    Stmt* s = stmts_.New();
    s->kind = kind;
    return s;
  }
  Function* NewFunction() { return functions_.New(); }
  ClassDef* NewClass() { return classes_.New(); }
  // Keeps a text for as long as the tree (constant pools, register names).
  const std::vector<std::string>* Keep(std::vector<std::string> texts) {
    texts_.push_back(std::make_unique<std::vector<std::string>>(std::move(texts)));
    return texts_.back().get();
  }

 private:
  NodePool<Expr, 256> exprs_;
  NodePool<Stmt, 64> stmts_;
  NodePool<Function, 16> functions_;
  NodePool<ClassDef, 4> classes_;
  std::vector<std::unique_ptr<std::vector<std::string>>> texts_;
};

// ---- helpers on expressions ----

// True for a name that reads as an identifier: letters, digits, _ and $, not starting with a digit.
bool IsIdentifier(std::string_view name);
// True for a variable name or path that can stand in the source as it is (identifiers joined by '.',
// '/' or ':', as in _root.mc or /mc:x).
bool IsVariablePath(std::string_view name);
// The same value computed the same way (names, members, literals, registers, calls...). Deep trees
// compare as different.
bool SameExpr(const Expr* x, const Expr* y);
// True when e reads the variable, member or register that target names.
bool Reads(const Expr* e, const Expr* target);
// The condition that holds when cond does not: comparisons turn over, a leading ! goes.
Expr* Negate(Tree& tree, Expr* cond);
// Strips the !! that a conversion to boolean puts around a condition.
Expr* ConditionOf(Expr* cond);

// ---- printing ----

struct PrintStats {
  size_t gotos = 0;        // jumps shown as comments
  size_t linesCut = 0;     // lines cut at kMaxLine, expressions cut at their depth, output cut at its cap
  size_t unknowns = 0;     // "???" printed
};

struct PrintLimits {
  size_t maxLine = 32768;        // characters of one line
  size_t maxOutput = 1u << 20;   // characters of the whole text
};

// Writes statements as source text, one indentation level a tab, lines ending with "\n".
void PrintStatements(const StmtList& list, unsigned indent, const PrintLimits& limits, std::string& out,
                     PrintStats& stats);

// The text of a number as the source would write it: shortest round trip, NaN, Infinity.
std::string NumberText(double value, NumberFormat format);
// A string literal: quoted, with \" \\ \n \r \t \b \f and \xHH for other control characters.
std::string QuotedString(std::string_view text);

}  // namespace korvan::script
