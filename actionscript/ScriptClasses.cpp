#include "actionscript/ScriptClasses.h"

#include <algorithm>
#include <set>

namespace korvan::script {
namespace {

// The dotted path an expression names (_global.a.b, a.b), or "" for anything else. The leading
// _global. is left out.
std::string PathOf(const Expr* e, int depth = 0) {
  // The depth cap bounds the recursion on long member chains. An empty result passes up through
  // every caller, so a chain that is too deep yields no path rather than a shortened one.
  if (e == nullptr || depth > 32) return {};
  if (e->kind == ExprKind::kName) return IsIdentifier(e->text) ? e->text : std::string();
  if (e->kind == ExprKind::kMember && e->b->kind == ExprKind::kString && IsIdentifier(e->b->text)) {
    std::string base = PathOf(e->a, depth + 1);
    if (base.empty()) return {};
    // For _global.a.b the inner member returns "a" here, and the outer one then joins it to "a.b",
    // so paths written with and without _global compare equal.
    if (base == "_global") return e->b->text;
    return base + "." + e->b->text;
  }
  return {};
}

bool IsLabel(const Stmt* s) { return s->kind == StmtKind::kLabel; }

// if (!P) { ... } with no else: the guard around a class or a package object; P's path, or "".
std::string GuardPath(const Stmt* s) {
  if (s->kind != StmtKind::kIf || !s->elseBody.empty() || s->a == nullptr) return {};
  const Expr* c = s->a;
  if (c->kind != ExprKind::kUnary || c->op != Op::kNot) return {};
  return PathOf(c->a);
}

// A negative r matches nothing, so callers can pass a register that is not known yet, such as the
// prototype's before its assignment is seen.
bool IsRegister(const Expr* e, int32_t r) {
  return r >= 0 && e != nullptr && e->kind == ExprKind::kRegister && e->index == static_cast<uint32_t>(r);
}

// The member a statement assigns on a register: reg.name = value.
bool MemberAssign(const Stmt* s, int32_t reg, std::string& name, Expr*& value) {
  if (s->kind != StmtKind::kExpr || s->a->kind != ExprKind::kAssign) return false;
  const Expr* target = s->a->a;
  if (target->kind != ExprKind::kMember || !IsRegister(target->a, reg)) return false;
  if (target->b->kind != ExprKind::kString) return false;
  name = target->b->text;
  value = s->a->b;
  return true;
}

// reg.addProperty(...) or ASSetPropFlags(...): bookkeeping a class declaration does not show.
bool IsBookkeeping(const Stmt* s, int32_t ctor, int32_t proto) {
  if (s->kind != StmtKind::kExpr || s->a->kind != ExprKind::kCall) return false;
  const Expr* callee = s->a->a;
  if (callee->kind == ExprKind::kName && callee->text == "ASSetPropFlags") return true;
  return callee->kind == ExprKind::kMember && (IsRegister(callee->a, ctor) || IsRegister(callee->a, proto)) &&
         callee->b->kind == ExprKind::kString && callee->b->text == "addProperty";
}

// A setter's body ends with return this.__get__name(): the compiler's, not the author's.
void DropGetterReturn(Function* f, const std::string& property) {
  auto& body = f->body;
  // Labels can follow the return, so the search steps back over them; they stay in the body when
  // the return is erased.
  size_t i = body.size();
  while (i > 0 && IsLabel(body[i - 1])) --i;
  if (i == 0) return;
  const Stmt* last = body[i - 1];
  if (last->kind != StmtKind::kReturn || last->a == nullptr || last->a->kind != ExprKind::kCall ||
      !last->a->args.empty()) {
    return;
  }
  const Expr* callee = last->a->a;
  if (callee->kind == ExprKind::kMember && callee->b->kind == ExprKind::kString &&
      callee->b->text == "__get__" + property) {
    body.erase(body.begin() + static_cast<std::ptrdiff_t>(i - 1));
  }
}

// Sorts a value into method, getter, setter or variable by its kind and name prefix: a function
// named __get__width becomes the getter width. The size test keeps a bare "__get__" or "__set__"
// an ordinary method, since it would leave an empty property name.
void AddMember(ClassDef& c, bool isStatic, const std::string& name, Expr* value) {
  ClassMember m;
  m.isStatic = isStatic;
  if (value->kind == ExprKind::kFunction) {
    m.method = value->function;
    m.kind = ClassMember::kMethod;
    m.name = name;
    if (name.rfind("__get__", 0) == 0 && name.size() > 7) {
      m.kind = ClassMember::kGetter;
      m.name = name.substr(7);
    } else if (name.rfind("__set__", 0) == 0 && name.size() > 7) {
      m.kind = ClassMember::kSetter;
      m.name = name.substr(7);
      DropGetterReturn(m.method, m.name);
    }
  } else {
    m.kind = ClassMember::kVariable;
    m.name = name;
    m.value = value;
  }
  c.members.push_back(std::move(m));
}

// The fields a class's own code uses: this.name in its methods (instance fields), Path.name (static ones).
// A field declared without a value leaves nothing in the bytecode, so this is where it shows: a class
// that the compiler accepted declared every field its methods name. Nested functions have a this of
// their own and are left out.
struct FieldUses {
  const std::string* path = nullptr;
  std::set<std::string> instance;
  std::set<std::string> statics;
};

constexpr int kMaxFieldSearchDepth = 64;

bool IsThis(const Expr* e) {
  return (e->kind == ExprKind::kName || e->kind == ExprKind::kRegister) && e->text == "this";
}

void FindFieldUses(const Expr* e, FieldUses& uses, int depth) {
  if (e == nullptr || depth > kMaxFieldSearchDepth || e->kind == ExprKind::kFunction) return;
  if (e->kind == ExprKind::kMember && e->b->kind == ExprKind::kString && IsIdentifier(e->b->text) &&
      e->b->text.rfind("__", 0) != 0) {
    if (IsThis(e->a)) {
      uses.instance.insert(e->b->text);
    } else if (PathOf(e->a) == *uses.path) {
      uses.statics.insert(e->b->text);
    }
  }
  FindFieldUses(e->a, uses, depth + 1);
  FindFieldUses(e->b, uses, depth + 1);
  FindFieldUses(e->c, uses, depth + 1);
  for (const Expr* x : e->args) FindFieldUses(x, uses, depth + 1);
}

void FindFieldUses(const StmtList& list, FieldUses& uses, int depth) {
  if (depth > kMaxFieldSearchDepth) return;
  for (const Stmt* s : list) {
    if (s->kind == StmtKind::kFunction || s->kind == StmtKind::kClass) continue;
    FindFieldUses(s->a, uses, depth + 1);
    FindFieldUses(s->b, uses, depth + 1);
    for (const Expr* x : s->args) FindFieldUses(x, uses, depth + 1);
    if (s->init != nullptr) FindFieldUses(StmtList{s->init}, uses, depth + 1);
    FindFieldUses(s->body, uses, depth + 1);
    FindFieldUses(s->elseBody, uses, depth + 1);
    FindFieldUses(s->finallyBody, uses, depth + 1);
    for (const SwitchCase& c : s->cases) {
      for (const Expr* x : c.values) FindFieldUses(x, uses, depth + 1);
      FindFieldUses(c.body, uses, depth + 1);
    }
  }
}

// Declares, before the members the bytecode holds, the fields the class's code uses and nothing
// declares: instance fields, then static ones, each in name order. Only for a class that extends nothing
// but Object: a base class's fields and methods, defined elsewhere, would read as new ones. Object's own
// methods are not fields.
void AddUsedFields(ClassDef& c) {
  if (!c.base.empty() && c.base != "Object") return;
  static constexpr const char* kObjectMembers[] = {
      "addProperty",   "constructor",   "hasOwnProperty", "isPropertyEnumerable",
      "isPrototypeOf", "registerClass", "toLocaleString", "toString",
      "unwatch",       "valueOf",       "watch"};
  FieldUses uses;
  uses.path = &c.name;
  if (c.constructor != nullptr) FindFieldUses(c.constructor->body, uses, 0);
  for (const ClassMember& m : c.members) {
    if (m.method != nullptr) FindFieldUses(m.method->body, uses, 0);
  }
  std::vector<ClassMember> fields;
  for (const bool isStatic : {false, true}) {
    for (const std::string& name : isStatic ? uses.statics : uses.instance) {
      const bool declared = std::any_of(c.members.begin(), c.members.end(),
                                        [&](const ClassMember& m) { return m.name == name; });
      const bool objects = std::any_of(std::begin(kObjectMembers), std::end(kObjectMembers),
                                       [&](const char* member) { return name == member; });
      if (declared || objects) continue;
      ClassMember m;
      m.isStatic = isStatic;
      m.name = name;
      fields.push_back(std::move(m));
    }
  }
  c.members.insert(c.members.begin(), fields.begin(), fields.end());
}

// Reads a class from statements [begin, end); false (and nothing made) when one does not fit. With
// greedy, it stops at the first statement that does not fit instead, and end becomes that position.
bool ParseClass(Tree& tree, const StmtList& list, size_t begin, size_t& end, const std::string& path, bool greedy,
                ClassDef*& result) {
  size_t i = begin;
  while (i < end && IsLabel(list[i])) ++i;
  if (i >= end) return false;
  const Stmt* first = list[i];
  if (first->kind != StmtKind::kExpr || first->a->kind != ExprKind::kAssign || PathOf(first->a->a) != path) {
    return false;
  }
  Expr* ctorValue = first->a->b;
  if (ctorValue->kind != ExprKind::kFunction) return false;
  ClassDef c;
  c.name = path;
  const int32_t ctor = ctorValue->storedIn;
  int32_t proto = -1;
  ++i;
  if (ctor < 0) {
    // An interface: its constructor is an empty function kept nowhere.
    c.isInterface = true;
    for (; i < end; ++i) {
      const Stmt* s = list[i];
      if (IsLabel(s)) continue;
      if (s->kind == StmtKind::kImplements && PathOf(s->a) == path) {
        for (const Expr* x : s->args) c.interfaces.push_back(PathOf(x));
        continue;
      }
      if (greedy) break;
      return false;
    }
    if (std::any_of(c.interfaces.begin(), c.interfaces.end(), [](const std::string& p) { return p.empty(); })) {
      return false;
    }
    if (!ctorValue->function->body.empty() || (greedy && c.interfaces.empty())) return false;
  } else {
    c.constructor = ctorValue->function;
    for (; i < end; ++i) {
      const Stmt* s = list[i];
      if (IsLabel(s)) continue;
      std::string name;
      Expr* value = nullptr;
      if (s->kind == StmtKind::kExtends && (PathOf(s->a) == path || IsRegister(s->a, ctor)) && c.base.empty() &&
          !PathOf(s->b).empty()) {
        c.base = PathOf(s->b);
      } else if (s->kind == StmtKind::kImplements && (PathOf(s->a) == path || IsRegister(s->a, ctor))) {
        for (const Expr* x : s->args) {
          const std::string p = PathOf(x);
          if (p.empty()) return false;
          c.interfaces.push_back(p);
        }
      } else if (proto < 0 && s->kind == StmtKind::kExpr && s->a->kind == ExprKind::kAssign &&
                 s->a->a->kind == ExprKind::kRegister && s->a->b->kind == ExprKind::kMember &&
                 IsRegister(s->a->b->a, ctor) && s->a->b->b->kind == ExprKind::kString &&
                 s->a->b->b->text == "prototype") {
        proto = static_cast<int32_t>(s->a->a->index);
      } else if (proto >= 0 && MemberAssign(s, proto, name, value)) {
        AddMember(c, false, name, value);
      } else if (MemberAssign(s, ctor, name, value)) {
        AddMember(c, true, name, value);
      } else if (IsBookkeeping(s, ctor, proto)) {
        // shown by the get and set members
      } else if (greedy) {
        break;
      } else {
        return false;
      }
    }
    if (proto < 0) return false;
  }
  end = i;
  if (!c.isInterface) AddUsedFields(c);
  result = tree.NewClass();
  *result = std::move(c);
  return true;
}

void Rebuild(Tree& tree, StmtList& list, int depth) {
  if (depth > 4) return;
  std::vector<std::string> classPaths;
  for (size_t i = 0; i < list.size(); ++i) {
    Stmt* s = list[i];
    const std::string guard = GuardPath(s);
    ClassDef* c = nullptr;
    if (!guard.empty()) {
      size_t end = s->body.size();
      // Not greedy: the whole guarded body must fit, because it is cleared afterwards and a
      // statement left over would vanish from the script.
      if (ParseClass(tree, s->body, 0, end, guard, false, c)) {
        // The if statement itself becomes the class, so the list keeps its length and the index
        // stays valid.
        s->kind = StmtKind::kClass;
        s->classDef = c;
        s->body.clear();
        s->a = nullptr;
        classPaths.push_back(guard);
      }
      // A guard that did not parse is left as it was; it may still be a package guard.
      continue;
    }
    // A class without a guard (as MTASC writes them): the statements that fit after its constructor.
    if (s->kind == StmtKind::kExpr && s->a->kind == ExprKind::kAssign && s->a->b->kind == ExprKind::kFunction &&
        s->a->b->storedIn >= 0) {
      const std::string path = PathOf(s->a->a);
      if (path.empty()) continue;
      size_t end = list.size();
      if (ParseClass(tree, list, i, end, path, true, c)) {
        Stmt* made = tree.NewStmt(StmtKind::kClass);
        made->classDef = c;
        // Replaces the range [i, end) with one class statement. With i = 3 and end = 8, five
        // statements go and the class stands at 3, so the loop goes on at 4 with what used to be
        // statement 8.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i), list.begin() + static_cast<std::ptrdiff_t>(end));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), made);
        classPaths.push_back(path);
      }
    }
  }
  // Package guards are dropped only on the evidence of a class found in this same list.
  if (classPaths.empty()) return;
  // The package objects made for the classes: if (!_global.a) { _global.a = new Object(); }
  auto isPackage = [&](const Stmt* s) {
    const std::string guard = GuardPath(s);
    if (guard.empty()) return false;
    const bool prefix = std::any_of(classPaths.begin(), classPaths.end(), [&](const std::string& p) {
      // The dot test makes the match end at a whole name: guard "a.b" covers "a.b.C" but not
      // "a.bc.D". The size test before it keeps the index inside the string.
      return p.size() > guard.size() && p.compare(0, guard.size(), guard) == 0 && p[guard.size()] == '.';
    });
    if (!prefix) return false;
    size_t n = 0;
    for (const Stmt* b : s->body) {
      if (IsLabel(b)) continue;
      // Besides labels, the body may hold exactly one statement, and it must assign a new object
      // to the guarded path itself; anything more would be lost with the guard.
      if (++n > 1 || b->kind != StmtKind::kExpr || b->a->kind != ExprKind::kAssign || PathOf(b->a->a) != guard ||
          b->a->b->kind != ExprKind::kNew) {
        return false;
      }
    }
    return n == 1;
  };
  // Runs after the loop because a package guard can come before the classes that justify removing
  // it, so classPaths has to be complete first.
  list.erase(std::remove_if(list.begin(), list.end(), isPackage), list.end());
}

}  // namespace

void RebuildClasses(Tree& tree, StmtList& list) { Rebuild(tree, list, 0); }

}  // namespace korvan::script
