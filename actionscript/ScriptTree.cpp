/*
 * Prints a statement tree as ActionScript text and holds the helpers that compare, search and
 * negate expressions and spell names, numbers and strings. PrintStatements builds a Printer, whose
 * Run first marks the whole tree, to learn which labels gotos name and which temporaries are read,
 * and only then prints. Printing goes from statements down to Expression, which decides on
 * parentheses by comparing precedences, and on to Text, which enforces the line limit, while
 * Newline enforces the total. Marking sets flags on the expression nodes themselves, so printing
 * does not leave the tree untouched.
 */
#include "actionscript/ScriptTree.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace korvan::script {
namespace {

// Precedence levels, loosest first.
enum Prec : int {
  // No operator has this level. It is asked for where anything may stand bare, as between the
  // parentheses of if (...).
  kPrecLowest = 0,
  kPrecAssign = 2,
  kPrecTernary = 3,
  kPrecOr = 4,
  kPrecAnd = 5,
  kPrecBitOr = 6,
  kPrecBitXor = 7,
  kPrecBitAnd = 8,
  kPrecEquality = 9,
  kPrecRelational = 10,
  kPrecShift = 11,
  kPrecAdditive = 12,
  kPrecMultiplicative = 13,
  kPrecUnary = 14,
  kPrecPostfix = 15,
  kPrecCall = 16,
  kPrecPrimary = 17,
};

// Expressions nest this deep in the printer and in the comparisons; deeper ones are cut.
constexpr int kMaxPrintDepth = 400;
// Beyond this depth two distinct nodes count as different and a search finds nothing, which bounds
// the recursion.
constexpr int kMaxCompareDepth = 48;

struct OpInfo {
  const char* text;
  int prec;
};

OpInfo InfoOf(Op op) {
  switch (op) {
    case Op::kAdd: return {"+", kPrecAdditive};
    case Op::kSub: return {"-", kPrecAdditive};
    case Op::kMul: return {"*", kPrecMultiplicative};
    case Op::kDiv: return {"/", kPrecMultiplicative};
    case Op::kMod: return {"%", kPrecMultiplicative};
    case Op::kEq: return {"==", kPrecEquality};
    case Op::kNe: return {"!=", kPrecEquality};
    case Op::kStrictEq: return {"===", kPrecEquality};
    case Op::kStrictNe: return {"!==", kPrecEquality};
    case Op::kLt: return {"<", kPrecRelational};
    case Op::kGt: return {">", kPrecRelational};
    case Op::kLe: return {"<=", kPrecRelational};
    case Op::kGe: return {">=", kPrecRelational};
    case Op::kAnd: return {"&&", kPrecAnd};
    case Op::kOr: return {"||", kPrecOr};
    case Op::kBitAnd: return {"&", kPrecBitAnd};
    case Op::kBitOr: return {"|", kPrecBitOr};
    case Op::kBitXor: return {"^", kPrecBitXor};
    case Op::kShl: return {"<<", kPrecShift};
    case Op::kShr: return {">>", kPrecShift};
    case Op::kUshr: return {">>>", kPrecShift};
    case Op::kInstanceOf: return {"instanceof", kPrecRelational};
    // The word operators share the level of their symbol counterparts: add binds like +, and eq
    // like ==.
    case Op::kStrAdd: return {"add", kPrecAdditive};
    case Op::kStrEq: return {"eq", kPrecEquality};
    case Op::kStrNe: return {"ne", kPrecEquality};
    case Op::kStrLt: return {"lt", kPrecRelational};
    case Op::kStrGt: return {"gt", kPrecRelational};
    case Op::kStrLe: return {"le", kPrecRelational};
    case Op::kStrGe: return {"ge", kPrecRelational};
    case Op::kFlashAnd: return {"and", kPrecAnd};
    case Op::kFlashOr: return {"or", kPrecOr};
    case Op::kNot: return {"!", kPrecUnary};
    case Op::kNeg: return {"-", kPrecUnary};
    case Op::kBitNot: return {"~", kPrecUnary};
    // The trailing space belongs to the text because a unary operator is printed directly against
    // its operand.
    case Op::kTypeof: return {"typeof ", kPrecUnary};
    case Op::kDelete: return {"delete ", kPrecUnary};
    case Op::kPostInc: return {"++", kPrecPostfix};
    case Op::kPostDec: return {"--", kPrecPostfix};
    case Op::kNone: break;
  }
  // The primary level keeps an operator without a text from drawing parentheses around itself.
  return {"?", kPrecPrimary};
}

// The compound assignment of an operator (x += y), or nothing.
const char* CompoundText(Op op) {
  // Operators without a compound form, such as && and the comparisons, give nullptr, so
  // IsCompoundOf rejects them and x = x && y prints in full.
  switch (op) {
    case Op::kAdd: return "+=";
    case Op::kSub: return "-=";
    case Op::kMul: return "*=";
    case Op::kDiv: return "/=";
    case Op::kMod: return "%=";
    case Op::kBitAnd: return "&=";
    case Op::kBitOr: return "|=";
    case Op::kBitXor: return "^=";
    case Op::kShl: return "<<=";
    case Op::kShr: return ">>=";
    case Op::kUshr: return ">>>=";
    default: return nullptr;
  }
}

// The position is the property number that a kProperty expression holds in index: 0 is _x and 21
// is _ymouse. Reordering the table would change the printed names.
const char* const kPropertyNames[] = {
    "_x",      "_y",        "_xscale",       "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width",  "_height",   "_rotation",     "_target", "_framesloaded", "_name",        "_droptarget",
    "_url",    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse",    "_ymouse"};

// The ranges are written out so that the locale has no say; bytes outside ASCII never count as
// part of a name.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// An assignment whose value is its own target's increment (x = x + 1 from an increment action).
bool IsStepOf(const Expr* assign) {
  // The flag on the binary tells an increment action from a written x = x + 1. The latter has no
  // flag and prints as x += 1 by way of IsCompoundOf.
  const Expr* v = assign->b;
  return v != nullptr && v->kind == ExprKind::kBinary && v->flag && SameExpr(v->a, assign->a);
}

// The target must be the left operand: x = x - y becomes x -= y, while x = y - x stays as it is.
bool IsCompoundOf(const Expr* assign) {
  const Expr* v = assign->b;
  return v != nullptr && v->kind == ExprKind::kBinary && !v->flag && CompoundText(v->op) != nullptr &&
         SameExpr(v->a, assign->a);
}

// State of one printing run. Text is appended to the caller's string, and two flags silence it:
// skipping_ until the end of the current line, outputCut_ until the end of the run.
class Printer {
 public:
  // Both offsets start at the present end of out, so text the caller already put there counts
  // towards neither limit.
  Printer(const PrintLimits& limits, std::string& out, PrintStats& stats)
      : limits_(limits), out_(out), stats_(stats), lineStart_(out.size()), start_(out.size()) {}

  void Run(const StmtList& list, unsigned indent) {
    // Marking has to finish first: a label can stand above the goto that names it, and a
    // temporary's store is printed before its reads are reached.
    Mark(list, 0);
    Statements(list, indent, 0);
    if (outputCut_) {
      // Appended directly, since Text drops everything once outputCut_ is set.
      out_ += "// ... the rest of this script is cut: its text grew past ";
      out_ += std::to_string(limits_.maxOutput);
      out_ += " characters\n";
    }
  }

 private:
  // ---- the pass before printing: labels that gotos name, temporaries shown where they are stored ----
  void Mark(const StmtList& list, int depth) {
    if (depth > kMaxPrintDepth) return;
    for (const Stmt* s : list) {
      if (s->kind == StmtKind::kGoto) labels_.insert(s->label);
      // Expressions are followed wherever a statement keeps them. A register read that is passed
      // over here would print its _loc name with no store shown for it.
      MarkExpr(s->a, 0);
      MarkExpr(s->b, 0);
      for (const Expr* e : s->args) MarkExpr(e, 0);
      if (s->init != nullptr) MarkExpr(s->init->a, 0);
      Mark(s->body, depth + 1);
      Mark(s->elseBody, depth + 1);
      Mark(s->finallyBody, depth + 1);
      for (const SwitchCase& c : s->cases) {
        for (const Expr* v : c.values) MarkExpr(v, 0);
        Mark(c.body, depth + 1);
      }
      if (s->function != nullptr) Mark(s->function->body, depth + 1);
      if (s->classDef != nullptr) {
        if (s->classDef->constructor != nullptr) Mark(s->classDef->constructor->body, depth + 1);
        for (const ClassMember& m : s->classDef->members) {
          if (m.method != nullptr) Mark(m.method->body, depth + 1);
          MarkExpr(m.value, 0);
        }
      }
    }
  }

  void MarkExpr(const Expr* e, int depth) {
    if (e == nullptr || depth > kMaxPrintDepth) return;
    // Nodes can be shared between parents, and the mark makes each one visited once instead of
    // once per path that leads to it.
    if (e->marked) return;
    e->marked = true;
    // The a of a temporary register is the value it holds. Setting showStore there makes
    // Expression print that value as _loc3_ = value at the place where it is computed.
    if (e->kind == ExprKind::kRegister && e->a != nullptr) e->a->showStore = true;
    MarkExpr(e->a, depth + 1);
    MarkExpr(e->b, depth + 1);
    MarkExpr(e->c, depth + 1);
    for (const Expr* x : e->args) MarkExpr(x, depth + 1);
    if (e->function != nullptr) Mark(e->function->body, depth + 1);
  }

  // ---- text ----
  void Text(std::string_view s) {
    // Once a limit has struck, callers may go on calling; their text vanishes here, so they need
    // no checks of their own.
    if (skipping_ || outputCut_) return;
    const size_t used = out_.size() - lineStart_;
    if (used + s.size() > limits_.maxLine) {
      // With maxLine 100 and 95 characters used, a piece of ten gives its first five. Indent adds
      // tabs without checking the limit, so used can already be past maxLine; the test keeps the
      // unsigned subtraction from wrapping around.
      out_.append(s.substr(0, limits_.maxLine > used ? limits_.maxLine - used : 0));
      out_ += " /* ... cut */";
      // Stays set until Newline, so a long line gets one cut mark and counts once in linesCut.
      skipping_ = true;
      ++stats_.linesCut;
      return;
    }
    out_.append(s);
  }

  void Newline() {
    if (outputCut_) return;
    out_ += '\n';
    lineStart_ = out_.size();
    skipping_ = false;
    // The total is checked only at line ends, so the text stops after a whole line and may run
    // past maxOutput by the length of that last line.
    if (out_.size() - start_ > limits_.maxOutput) {
      outputCut_ = true;
      ++stats_.linesCut;
    }
  }

  void Indent(unsigned level) {
    if (skipping_ || outputCut_) return;
    out_.append(level, '\t');
  }

  void Line(unsigned indent, std::string_view text) {
    Indent(indent);
    Text(text);
    Newline();
  }

  // ---- statements ----
  void Block(const StmtList& list, unsigned indent, int depth) {
    Line(indent, "{");
    Statements(list, indent + 1, depth + 1);
    Line(indent, "}");
  }

  void Statements(const StmtList& list, unsigned indent, int depth) {
    for (const Stmt* s : list) {
      if (outputCut_) return;
      Statement(*s, indent, depth);
    }
  }

  void Statement(const Stmt& s, unsigned indent, int depth) {
    // A label line is worth printing only when a goto names it; labels_ was filled by Mark.
    if (s.labelled && labels_.count(s.labelBefore) != 0) Line(indent, "// " + LabelName(s.labelBefore) + ":");
    if (depth > kMaxPrintDepth) {
      Line(indent, "// ... nested too deeply to show");
      ++stats_.linesCut;
      return;
    }
    // These kinds print through Line, which indents by itself. They are dealt with before the
    // Indent below, or they would be indented twice.
    switch (s.kind) {
      case StmtKind::kLabel:
        if (labels_.count(s.label) != 0) Line(indent, "// " + LabelName(s.label) + ":");
        return;
      case StmtKind::kGoto:
        ++stats_.gotos;
        Line(indent, "// goto " + LabelName(s.label) + ";");
        return;
      case StmtKind::kComment:
        Line(indent, "// " + s.text);
        return;
      case StmtKind::kBreak:
        Line(indent, "break;");
        return;
      case StmtKind::kContinue:
        Line(indent, "continue;");
        return;
      default:
        break;
    }
    Indent(indent);
    // Remembered for function expressions, which sit deep inside an expression and need the
    // statement's level for their body and closing brace.
    indent_ = indent;
    switch (s.kind) {
      case StmtKind::kExpr:
      case StmtKind::kVar:
        Inline(s);
        Text(";");
        Newline();
        break;
      case StmtKind::kIf: {
        const Stmt* branch = &s;
        // An else that holds nothing but another if continues in this loop. A chain of else if
        // therefore stays at one indent and uses up no nesting depth, however long it is.
        for (;;) {
          Condition(*branch, depth);
          Newline();
          Block(branch->body, indent, depth);
          if (branch->elseBody.empty()) break;
          Indent(indent);
          if (branch->elseBody.size() == 1 && branch->elseBody[0]->kind == StmtKind::kIf) {
            Text("else ");
            branch = branch->elseBody[0];
            continue;
          }
          Text("else");
          Newline();
          Block(branch->elseBody, indent, depth);
          break;
        }
        break;
      }
      case StmtKind::kWhile:
        Text("while (");
        Expression(s.a, kPrecLowest, 0);
        Text(")");
        Newline();
        Block(s.body, indent, depth);
        break;
      case StmtKind::kDoWhile:
        Text("do");
        Newline();
        Block(s.body, indent, depth);
        Indent(indent);
        Text("while (");
        // Steps that run before the test go into the condition, joined by commas: while (i++, i <
        // 10).
        for (const Expr* step : s.args) {
          StatementExpression(step);
          Text(", ");
        }
        Expression(s.a, s.args.empty() ? kPrecLowest : kPrecAssign, 0);
        Text(");");
        Newline();
        break;
      case StmtKind::kFor:
        Text("for (");
        // The three parts of the header are optional; with none of them it prints for (;;).
        if (s.init != nullptr) Inline(*s.init);
        Text(";");
        if (s.a != nullptr) {
          Text(" ");
          Expression(s.a, kPrecLowest, 0);
        }
        Text(";");
        for (size_t i = 0; i < s.args.size(); ++i) {
          Text(i == 0 ? " " : ", ");
          StatementExpression(s.args[i]);
        }
        Text(")");
        Newline();
        Block(s.body, indent, depth);
        break;
      case StmtKind::kForIn:
        Text(s.flag ? "for (var " : "for (");
        Expression(s.a, kPrecCall, 0);
        Text(" in ");
        Expression(s.b, kPrecLowest, 0);
        Text(")");
        Newline();
        Block(s.body, indent, depth);
        break;
      case StmtKind::kSwitch:
        Text("switch (");
        Expression(s.a, kPrecLowest, 0);
        Text(")");
        Newline();
        Line(indent, "{");
        for (const SwitchCase& c : s.cases) {
          // Values that share a body print as case lines one below the other. A default in the
          // same group follows them, ahead of the common body.
          for (const Expr* v : c.values) {
            Indent(indent + 1);
            Text("case ");
            Expression(v, kPrecLowest, 0);
            Text(":");
            Newline();
          }
          if (c.isDefault) Line(indent + 1, "default:");
          Statements(c.body, indent + 2, depth + 1);
        }
        Line(indent, "}");
        break;
      case StmtKind::kReturn:
        // Returning undefined is the same as returning nothing, so both print the short form.
        if (s.a == nullptr || s.a->kind == ExprKind::kUndefined) {
          Text("return;");
        } else {
          Text("return ");
          Expression(s.a, kPrecLowest, 0);
          Text(";");
        }
        Newline();
        break;
      case StmtKind::kThrow:
        Text("throw ");
        Expression(s.a, kPrecLowest, 0);
        Text(";");
        Newline();
        break;
      case StmtKind::kTry:
        Text("try");
        Newline();
        Block(s.body, indent, depth);
        // The catch block is kept in elseBody and the name of its variable in text.
        if (s.hasCatch) {
          Indent(indent);
          Text("catch (" + s.text + ")");
          Newline();
          Block(s.elseBody, indent, depth);
        }
        if (s.hasFinally) {
          Line(indent, "finally");
          Block(s.finallyBody, indent, depth);
        }
        break;
      case StmtKind::kWith:
      case StmtKind::kTellTarget:
        Text(s.kind == StmtKind::kWith ? "with (" : "tellTarget (");
        Expression(s.a, kPrecLowest, 0);
        Text(")");
        Newline();
        Block(s.body, indent, depth);
        break;
      case StmtKind::kFunction:
        FunctionText(*s.function, "function " + s.function->name, indent, depth);
        Newline();
        break;
      case StmtKind::kTrace:
        Text("trace(");
        Expression(s.a, kPrecAssign, 0);
        Text(");");
        Newline();
        break;
      case StmtKind::kCommand:
        Text(s.text);
        Text("(");
        Arguments(s.args, 0);
        Text(");");
        Newline();
        break;
      case StmtKind::kClass:
        ClassText(*s.classDef, indent, depth);
        break;
      case StmtKind::kSetTarget:
        // A change of target has no body here that could go between braces, so it is shown as a
        // comment line. A null a means that the target is given back.
        if (s.a == nullptr) {
          Text("// the tellTarget above ends here");
        } else {
          Text("// tellTarget (");
          Expression(s.a, kPrecLowest, 0);
          Text(") starts here");
        }
        Newline();
        break;
      case StmtKind::kExtends:
        Expression(s.a, kPrecCall, 0);
        Text(" extends ");
        Expression(s.b, kPrecCall, 0);
        Text(";");
        Newline();
        break;
      case StmtKind::kImplements:
        Expression(s.a, kPrecCall, 0);
        Text(" implements ");
        for (size_t i = 0; i < s.args.size(); ++i) {
          if (i > 0) Text(", ");
          Expression(s.args[i], kPrecCall, 0);
        }
        Text(";");
        Newline();
        break;
      default:
        // Ends the line already indented above, so that the next statement starts on a fresh one.
        Newline();
        break;
    }
  }

  void Condition(const Stmt& s, int) {
    // Only a frame test that is the whole condition becomes an ifFrameLoaded statement; inside a
    // larger expression, Bare prints it as a call.
    if (s.a != nullptr && s.a->kind == ExprKind::kFrameLoaded) {
      Text("ifFrameLoaded (");
      Expression(s.a->a, kPrecLowest, 0);
      Text(")");
      return;
    }
    Text("if (");
    Expression(s.a, kPrecLowest, 0);
    Text(")");
  }

  // A statement without its ";": for headers and ends of lines.
  void Inline(const Stmt& s) {
    // A declaration comes in two shapes: a kVar statement with its name in text, or an assignment
    // expression with declare set. The second needs only var in front.
    if (s.kind == StmtKind::kVar) {
      Text("var ");
      Text(s.text);
      if (s.a != nullptr) {
        Text(" = ");
        Expression(s.a, kPrecAssign, 0);
      }
      return;
    }
    if (s.declare) {
      Text("var ");
      // var x; is stored as x = undefined.
      if (s.a != nullptr && s.a->kind == ExprKind::kAssign && !s.a->showStore && s.a->b->kind == ExprKind::kUndefined) {
        Expression(s.a->a, kPrecCall, 0);
        return;
      }
    }
    StatementExpression(s.a);
  }

  // An expression standing as a statement: increments read x++, not ++x.
  void StatementExpression(const Expr* e) {
    // The value of a statement is not used, so the postfix form means the same. A value that is
    // stored in a temporary is excluded, because its store must be printed as well.
    if (e != nullptr && e->kind == ExprKind::kAssign && !e->showStore && IsStepOf(e)) {
      Expression(e->a, kPrecPostfix, 0);
      Text(e->b->op == Op::kAdd ? "++" : "--");
      return;
    }
    Expression(e, kPrecLowest, 0);
  }

  // head: "function", "function name", "static function get name"...
  void FunctionText(const Function& f, const std::string& head, unsigned indent, int depth) {
    // Ends right after the closing brace without a line break, since the caller may still have to
    // add a semicolon, a parenthesis or further arguments.
    Text(head);
    Text("(");
    for (size_t i = 0; i < f.parameters.size(); ++i) {
      if (i > 0) Text(", ");
      Text(f.parameters[i]);
    }
    Text(")");
    Newline();
    Line(indent, "{");
    if (f.bodyCut) Line(indent + 1, "// ... nested too deeply to decompile");
    // The statements of the body overwrite indent_. Without the restore, a second function
    // expression in the same outer statement would be indented as if it stood inside the first.
    const unsigned saved = indent_;
    Statements(f.body, indent + 1, depth + 1);
    indent_ = saved;
    Indent(indent);
    Text("}");
  }

  void ClassText(const ClassDef& c, unsigned indent, int depth) {
    Text(c.isInterface ? "interface " : "class ");
    Text(c.name);
    if (!c.base.empty()) Text(" extends " + c.base);
    if (!c.interfaces.empty()) {
      // An interface lists all its parents after extends, so a base and two more read extends A,
      // B, C. A class with the same data reads extends A implements B, C.
      Text(c.isInterface ? (c.base.empty() ? " extends " : ", ") : " implements ");
      for (size_t i = 0; i < c.interfaces.size(); ++i) {
        if (i > 0) Text(", ");
        Text(c.interfaces[i]);
      }
    }
    Newline();
    Line(indent, "{");
    for (const ClassMember& m : c.members) {
      // Members are walked twice, so variables come first, then the constructor, then methods,
      // getters and setters in their own order.
      if (m.kind != ClassMember::kVariable) continue;
      Indent(indent + 1);
      indent_ = indent + 1;
      Text(m.isStatic ? "static var " : "var ");
      Text(m.name);
      if (m.value != nullptr) {
        Text(" = ");
        Expression(m.value, kPrecAssign, 0);
      }
      Text(";");
      Newline();
    }
    const size_t lastName = c.name.rfind('.');
    // A constructor carries the last part of the class name only: for a.b.Shape it is function
    // Shape.
    const std::string shortName = lastName == std::string::npos ? c.name : c.name.substr(lastName + 1);
    if (c.constructor != nullptr && !c.isInterface) {
      Indent(indent + 1);
      indent_ = indent + 1;
      FunctionText(*c.constructor, "function " + shortName, indent + 1, depth + 1);
      Newline();
    }
    for (const ClassMember& m : c.members) {
      if (m.kind == ClassMember::kVariable || m.method == nullptr) continue;
      Indent(indent + 1);
      indent_ = indent + 1;
      std::string head = m.isStatic ? "static function " : "function ";
      if (m.kind == ClassMember::kGetter) head += "get ";
      if (m.kind == ClassMember::kSetter) head += "set ";
      FunctionText(*m.method, head + m.name, indent + 1, depth + 1);
      Newline();
    }
    Line(indent, "}");
  }

  // ---- expressions ----
  static int PrecOf(const Expr* e) {
    // A value shown with its store reads as an assignment, whatever its own operator is, so it
    // gets parentheses inside any tighter expression.
    if (e->showStore) return kPrecAssign;
    switch (e->kind) {
      case ExprKind::kNumber:
        // A negative number prints with a minus sign and so binds like a unary minus, not like a
        // plain literal.
        return e->number < 0 || (e->number == 0 && std::signbit(e->number)) ? kPrecUnary : kPrecPrimary;
      case ExprKind::kMember:
      case ExprKind::kCall:
      case ExprKind::kNew:
        return kPrecCall;
      case ExprKind::kUnary:
        return kPrecUnary;
      case ExprKind::kPostfix:
        return kPrecPostfix;
      case ExprKind::kBinary:
        return InfoOf(e->op).prec;
      case ExprKind::kTernary:
        return kPrecTernary;
      case ExprKind::kAssign:
        // A step prints as ++x, which binds like any other prefix operator; other assignments are
        // the loosest expressions here.
        return IsStepOf(e) ? kPrecUnary : kPrecAssign;
      case ExprKind::kFunction:
        // The low level puts parentheses around a function that is called on the spot: (function()
        // {...})().
        return kPrecAssign;
      default:
        return kPrecPrimary;
    }
  }

  void Arguments(const std::vector<Expr*>& args, int depth) {
    for (size_t i = 0; i < args.size(); ++i) {
      if (i > 0) Text(", ");
      Expression(args[i], kPrecAssign, depth + 1);
    }
  }

  void Expression(const Expr* e, int prec, int depth) {
    // Leaving here, and not just in Text, saves walking the rest of an expression whose text would
    // be dropped.
    if (skipping_ || outputCut_) return;
    if (e == nullptr) {
      // A missing operand still leaves a visible mark and is counted, so the script around it
      // stays readable.
      Text("???");
      ++stats_.unknowns;
      return;
    }
    if (depth > kMaxPrintDepth) {
      Text("(...)");
      ++stats_.linesCut;
      return;
    }
    const int own = PrecOf(e);
    // prec is the loosest level that may stand here bare. A sum (12) as an operand of a product
    // (13) gets parentheses; a product within a sum does not.
    const bool paren = own < prec;
    if (paren) Text("(");
    if (e->showStore && e->storedIn >= 0) {
      Text("_loc" + std::to_string(e->storedIn) + "_ = ");
      Bare(e, kPrecAssign, depth);
    } else {
      Bare(e, own, depth);
    }
    if (paren) Text(")");
  }

  // The expression itself, its own precedence being own.
  void Bare(const Expr* e, int own, int depth) {
    switch (e->kind) {
      case ExprKind::kUnknown:
        Text(e->text);
        // Only this placeholder counts as unknown; other text in such a node is printed without
        // being counted.
        if (e->text == "???") ++stats_.unknowns;
        break;
      case ExprKind::kString:
        Text(QuotedString(e->text));
        break;
      case ExprKind::kNumber:
        // A number has no use for index as a position, so it holds the NumberFormat there.
        Text(NumberText(e->number, static_cast<NumberFormat>(e->index)));
        break;
      case ExprKind::kBoolean:
        Text(e->flag ? "true" : "false");
        break;
      case ExprKind::kNull:
        Text("null");
        break;
      case ExprKind::kUndefined:
        Text("undefined");
        break;
      case ExprKind::kName:
        Text(e->text);
        break;
      case ExprKind::kRegister:
        // A register with a text of its own prints that; otherwise its number makes the name, as
        // in _loc2_.
        Text(e->text.empty() ? "_loc" + std::to_string(e->index) + "_" : e->text);
        break;
      case ExprKind::kEval:
        Text("eval(");
        Expression(e->a, kPrecAssign, depth + 1);
        Text(")");
        break;
      case ExprKind::kMember:
        // A dot right after a number would read as its decimal point, so 5 becomes (5) before a
        // member.
        if (e->a->kind == ExprKind::kNumber) {
          Text("(");
          Expression(e->a, kPrecLowest, depth + 1);
          Text(")");
        } else {
          Expression(e->a, kPrecCall, depth + 1);
        }
        // A constant key that is an identifier prints as a.key. Any other key goes into brackets,
        // as in a["my key"] or a[i].
        if (e->b->kind == ExprKind::kString && IsIdentifier(e->b->text)) {
          Text(".");
          Text(e->b->text);
        } else {
          Text("[");
          Expression(e->b, kPrecLowest, depth + 1);
          Text("]");
        }
        break;
      case ExprKind::kCall:
        // new has the same level as a call, so the stricter one is asked for to get (new A())(x)
        // when the created object is itself called.
        Expression(e->a, e->a->kind == ExprKind::kNew ? kPrecPrimary : kPrecCall, depth + 1);
        Text("(");
        Arguments(e->args, depth);
        Text(")");
        break;
      case ExprKind::kNew:
        Text("new ");
        // Without parentheses, new f()() would construct f. The stricter level gives new (f())(),
        // which constructs what f returns.
        Expression(e->a, e->a->kind == ExprKind::kCall ? kPrecPrimary : kPrecCall, depth + 1);
        Text("(");
        Arguments(e->args, depth);
        Text(")");
        break;
      case ExprKind::kBuiltin:
        Text(e->text);
        Text("(");
        Arguments(e->args, depth);
        Text(")");
        break;
      case ExprKind::kUnary: {
        Text(InfoOf(e->op).text);
        const Expr* x = e->a;
        // - -x and - -1 keep their parentheses.
        const bool minusAfterMinus =
            e->op == Op::kNeg && ((x->kind == ExprKind::kUnary && x->op == Op::kNeg) ||
                                  (x->kind == ExprKind::kNumber && x->number < 0));
        // Printed without parentheses the two signs would join into --, a decrement.
        Expression(x, minusAfterMinus ? kPrecPrimary : kPrecUnary, depth + 1);
        break;
      }
      case ExprKind::kPostfix:
        Expression(e->a, kPrecPostfix, depth + 1);
        Text(InfoOf(e->op).text);
        break;
      case ExprKind::kBinary: {
        const OpInfo info = InfoOf(e->op);
        // The left operand may have the same level and the right one must bind tighter. For a
        // subtraction at 12, (a - b) - c prints as a - b - c, while a - (b - c) keeps its
        // parentheses.
        Expression(e->a, own, depth + 1);
        Text(" ");
        Text(info.text);
        Text(" ");
        Expression(e->b, own + 1, depth + 1);
        break;
      }
      case ExprKind::kTernary:
        // A ternary or an assignment used as the condition gets parentheses, while one nested in
        // the last branch stays bare: a ? b : c ? d : e.
        Expression(e->a, kPrecOr, depth + 1);
        Text(" ? ");
        Expression(e->b, kPrecTernary, depth + 1);
        Text(" : ");
        Expression(e->c, kPrecTernary, depth + 1);
        break;
      case ExprKind::kAssign:
        // The forms are tried from the most special to the plain one: step, compound, run-time
        // name, then target = value.
        if (IsStepOf(e)) {
          Text(e->b->op == Op::kAdd ? "++" : "--");
          Expression(e->a, kPrecUnary, depth + 1);
        } else if (IsCompoundOf(e)) {
          Expression(e->a, kPrecCall, depth + 1);
          Text(" ");
          Text(CompoundText(e->b->op));
          Text(" ");
          // The right operand of the inner binary is all that is left to print: x = x * (a + b)
          // becomes x *= a + b, without parentheses because an assignment takes anything on its
          // right.
          Expression(e->b->b, kPrecAssign, depth + 1);
        } else if (e->a->kind == ExprKind::kEval) {
          // A variable named at run time: set(name, value).
          Text("set(");
          Expression(e->a->a, kPrecAssign, depth + 1);
          Text(", ");
          Expression(e->b, kPrecAssign, depth + 1);
          Text(")");
        } else {
          Expression(e->a, kPrecCall, depth + 1);
          Text(" = ");
          Expression(e->b, kPrecAssign, depth + 1);
        }
        break;
      case ExprKind::kFunction:
        // indent_ is the level of the statement being printed; the expression depth says nothing
        // about indentation.
        FunctionText(*e->function, e->function->name.empty() ? "function" : "function " + e->function->name,
                     indent_, depth + 1);
        break;
      case ExprKind::kArray:
        Text("[");
        Arguments(e->args, depth);
        Text("]");
        break;
      case ExprKind::kObject:
        Text("{");
        // args alternates names and values, so {a: 1, b: 2} has four entries. Testing i + 1 keeps
        // a last name without a value from reading past the end.
        for (size_t i = 0; i + 1 < e->args.size(); i += 2) {
          if (i > 0) Text(", ");
          const Expr* name = e->args[i];
          if (name->kind == ExprKind::kString && IsIdentifier(name->text)) {
            Text(name->text);
          } else {
            Expression(name, kPrecAssign, depth + 1);
          }
          Text(": ");
          Expression(e->args[i + 1], kPrecAssign, depth + 1);
        }
        Text("}");
        break;
      case ExprKind::kEnumValue:
        Text("enumerate(");
        Expression(e->a, kPrecAssign, depth + 1);
        Text(")");
        break;
      case ExprKind::kFrameLoaded:
        Text("ifFrameLoaded(");
        Expression(e->a, kPrecAssign, depth + 1);
        Text(")");
        break;
      case ExprKind::kProperty: {
        // An empty target string means the current clip, whose property reads as a bare _x;
        // another target gives getProperty(target, _x).
        const bool ownTarget = e->a->kind == ExprKind::kString && e->a->text.empty();
        if (!ownTarget) {
          Text("getProperty(");
          Expression(e->a, kPrecAssign, depth + 1);
          Text(", ");
        }
        // A number beyond the table is printed as it is instead of indexing past the end.
        Text(e->index < std::size(kPropertyNames) ? kPropertyNames[e->index] : std::to_string(e->index));
        if (!ownTarget) Text(")");
        break;
      }
    }
  }

  static std::string LabelName(uint32_t offset) {
    // Hexadecimal with at least four digits: offset 26 is loc001a. The longest result, eight
    // digits, still fits the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "loc%04x", offset);
    return text;
  }

  // The limits, the text and the statistics belong to the caller and must outlive the Printer.
  const PrintLimits& limits_;
  std::string& out_;
  PrintStats& stats_;
  // An offset and not a pointer, because appending can move the string's buffer.
  size_t lineStart_;
  size_t start_;
  bool skipping_ = false;
  bool outputCut_ = false;
  unsigned indent_ = 0;
  // Offsets that some goto names, filled by Mark and only read while printing.
  std::unordered_set<uint32_t> labels_;
};

}  // namespace

bool IsIdentifier(std::string_view name) {
  // The first character is held to the narrower rule, so a name cannot start with a digit.
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

bool IsVariablePath(std::string_view name) {
  // Besides dots, a path may hold slashes and colons: _root.a and /clip:x pass. A leading digit, a
  // final dot, or separators with no name character between them are refused.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  bool nameChar = false;
  for (char c : name) {
    if (IsNameChar(c)) {
      nameChar = true;
    } else if (c != '.' && c != '/' && c != ':') {
      return false;
    }
  }
  return nameChar && name.back() != '.';
}

namespace {

// Compares structure, not values: two separate calls f() are the same here although each one runs.
// When the depth runs out the answer is false, so a caller leaves an expression in its long form
// instead of merging two that may differ.
bool Same(const Expr* x, const Expr* y, int depth) {
  if (x == y) return true;
  if (x == nullptr || y == nullptr || depth > kMaxCompareDepth) return false;
  // A temporary register reads as the value it holds.
  if (x->kind == ExprKind::kRegister && x->a != nullptr && y->kind != ExprKind::kRegister) return Same(x->a, y, depth + 1);
  // When both sides are registers neither rule applies, and the switch compares their numbers.
  if (y->kind == ExprKind::kRegister && y->a != nullptr && x->kind != ExprKind::kRegister) return Same(x, y->a, depth + 1);
  if (x->kind != y->kind) {
    // "a" and a name a are the same member key.
    return false;
  }
  switch (x->kind) {
    case ExprKind::kString:
    case ExprKind::kName:
      return x->text == y->text;
    case ExprKind::kNumber:
      // NaN is unequal to itself, so two NaN constants need the extra test to match.
      return x->number == y->number || (std::isnan(x->number) && std::isnan(y->number));
    case ExprKind::kBoolean:
      return x->flag == y->flag;
    case ExprKind::kNull:
    case ExprKind::kUndefined:
      return true;
    case ExprKind::kRegister:
      return x->index == y->index;
    case ExprKind::kEval:
    case ExprKind::kEnumValue:
    case ExprKind::kFrameLoaded:
      return Same(x->a, y->a, depth + 1);
    case ExprKind::kProperty:
      return x->index == y->index && Same(x->a, y->a, depth + 1);
    case ExprKind::kMember:
    case ExprKind::kAssign:
      return Same(x->a, y->a, depth + 1) && Same(x->b, y->b, depth + 1);
    case ExprKind::kUnary:
    case ExprKind::kPostfix:
      return x->op == y->op && Same(x->a, y->a, depth + 1);
    case ExprKind::kBinary:
      return x->op == y->op && Same(x->a, y->a, depth + 1) && Same(x->b, y->b, depth + 1);
    case ExprKind::kTernary:
      return Same(x->a, y->a, depth + 1) && Same(x->b, y->b, depth + 1) && Same(x->c, y->c, depth + 1);
    case ExprKind::kCall:
    case ExprKind::kNew:
    case ExprKind::kBuiltin:
    case ExprKind::kArray:
    case ExprKind::kObject:
      // text tells one builtin from another, and a is the callee, which may be null on both sides.
      if (x->text != y->text || x->args.size() != y->args.size()) return false;
      if ((x->a != nullptr || y->a != nullptr) && !Same(x->a, y->a, depth + 1)) return false;
      for (size_t i = 0; i < x->args.size(); ++i) {
        if (!Same(x->args[i], y->args[i], depth + 1)) return false;
      }
      return true;
    default:
      // Kinds not listed, such as function expressions, match only when both pointers are the same
      // node.
      return false;
  }
}

bool ReadsAt(const Expr* e, const Expr* target, int depth) {
  if (e == nullptr || depth > kMaxCompareDepth) return false;
  // Tested at every level, so the target counts wherever it occurs, even as the left side of an
  // assignment. The comparison starts from depth 0 each time and has its own full allowance.
  if (Same(e, target, 0)) return true;
  if (ReadsAt(e->a, target, depth + 1) || ReadsAt(e->b, target, depth + 1) || ReadsAt(e->c, target, depth + 1)) {
    return true;
  }
  // Arguments are searched too, but not the statements in the body of a function expression.
  for (const Expr* x : e->args) {
    if (ReadsAt(x, target, depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool SameExpr(const Expr* x, const Expr* y) { return Same(x, y, 0); }

bool Reads(const Expr* e, const Expr* target) { return ReadsAt(e, target, 0); }

Expr* Negate(Tree& tree, Expr* cond) {
  // The condition passed in is never altered. The result is a part of it, an expression it was
  // itself turned from, or a new node that shares its operands.
  if (cond == nullptr) return nullptr;
  if (cond->kind == ExprKind::kUnary && cond->op == Op::kNot) return ConditionOf(cond->a);
  // A comparison turned over from another: that other.
  if (cond->kind == ExprKind::kBinary && cond->c != nullptr) return cond->c;
  if (cond->kind == ExprKind::kBinary) {
    Op turned = Op::kNone;
    switch (cond->op) {
      case Op::kEq: turned = Op::kNe; break;
      case Op::kNe: turned = Op::kEq; break;
      case Op::kStrictEq: turned = Op::kStrictNe; break;
      case Op::kStrictNe: turned = Op::kStrictEq; break;
      case Op::kLt: turned = Op::kGe; break;
      case Op::kGe: turned = Op::kLt; break;
      case Op::kGt: turned = Op::kLe; break;
      case Op::kLe: turned = Op::kGt; break;
      case Op::kStrEq: turned = Op::kStrNe; break;
      case Op::kStrNe: turned = Op::kStrEq; break;
      case Op::kStrLt: turned = Op::kStrGe; break;
      case Op::kStrGe: turned = Op::kStrLt; break;
      case Op::kStrGt: turned = Op::kStrLe; break;
      case Op::kStrLe: turned = Op::kStrGt; break;
      case Op::kAnd:
      case Op::kOr: {
        // De Morgan: !(a && b) is !a || !b.
        Expr* e = tree.NewExpr(ExprKind::kBinary);
        e->op = cond->op == Op::kAnd ? Op::kOr : Op::kAnd;
        e->a = Negate(tree, cond->a);
        e->b = Negate(tree, cond->b);
        e->effects = cond->effects;
        // Remembers the source, so negating the result hands back this very node instead of
        // building a third one.
        e->c = cond;
        return e;
      }
      default: break;
    }
    if (turned != Op::kNone) {
      Expr* e = tree.NewExpr(ExprKind::kBinary);
      *e = *cond;
      e->op = turned;
      // The copy also took over the tie to a temporary. It is cleared here because only the
      // original is that register's value; otherwise the store could be printed for both.
      e->showStore = false;
      e->storedIn = -1;
      e->c = cond;
      return e;
    }
  }
  Expr* e = tree.NewExpr(ExprKind::kUnary);
  e->op = Op::kNot;
  e->a = cond;
  e->effects = cond->effects;
  return e;
}

Expr* ConditionOf(Expr* cond) {
  // Removes the nots in pairs: !!x becomes x, and !!!x becomes !x. That holds only where nothing
  // but truth matters, since !!x as a value is a Boolean and x need not be.
  while (cond != nullptr && cond->kind == ExprKind::kUnary && cond->op == Op::kNot && cond->a != nullptr &&
         cond->a->kind == ExprKind::kUnary && cond->a->op == Op::kNot) {
    cond = cond->a->a;
  }
  return cond;
}

void PrintStatements(const StmtList& list, unsigned indent, const PrintLimits& limits, std::string& out,
                     PrintStats& stats) {
  // Text is appended to out and the counts are added to stats, so several lists can be printed
  // into the same pair.
  Printer(limits, out, stats).Run(list, indent);
}

std::string NumberText(double value, NumberFormat format) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return "0";
  // Whole numbers of this size fit a long long exactly and print as plain digits. Left to
  // to_chars, 100000 would come out as 1e+05.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    return std::to_string(static_cast<long long>(value));
  }
  char text[64];
  std::to_chars_result result;
  if (format == kFloatNumber) {
    // Narrowing first gives the shortest digits that identify the float: 0.1 stored as a float
    // prints 0.1, where the same value taken as a double would print 0.10000000149011612.
    result = std::to_chars(text, text + sizeof text, static_cast<float>(value));
  } else {
    result = std::to_chars(text, text + sizeof text, value);
  }
  // to_chars writes no terminating zero, so its end pointer sets the length.
  return std::string(text, result.ptr);
}

std::string QuotedString(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  for (char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\b': quoted += "\\b"; break;
      case '\f': quoted += "\\f"; break;
      default:
        // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
        // control characters. With it they are copied unchanged, and byte 1 becomes \x01.
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
          quoted += hex;
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace korvan::script
