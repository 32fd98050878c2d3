/*
 * Prints a parsed ABC file as ActionScript-like source: a package block for each definition, with
 * imports, a declaration, and method bodies as disassembly in braces. The definitions are listed
 * first, from the script traits and then from the classes no trait names, and a printer appends
 * their text to one string. For each it collects the types named, which settles the imports and
 * the short names that need their package, before it writes the declaration. The printer remembers
 * which bodies and classes it has shown, so the text depends on the order of definitions.
 * Separately, a definition's package and name become a relative file path.
 */
#include "avm2/AbcDeclarations.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "avm2/AbcCode.h"
#include "avm2/AbcNames.h"

namespace korvan {

namespace {

constexpr std::string_view kIndent = "   ";

// Names of namespaces that declarations use as modifiers: the namespaces of the builtin library, then
// every namespace constant the file declares (`public namespace mx_internal = "..."`).
class NamespaceNames {
 public:
  // The fixed entries go in first and the file's own constants are assigned over them, so a
  // constant with the same URI replaces the built-in name, and the last one wins when two share a
  // URI. A constant with an empty URI is left out.
  explicit NamespaceNames(const AbcFile& file) {
    names_.emplace("http://adobe.com/AS3/2006/builtin", "AS3");
    names_.emplace("http://www.adobe.com/2006/actionscript/flash/proxy", "flash_proxy");
    names_.emplace("http://www.adobe.com/2006/flex/mx/internal", "mx_internal");
    for (const AbcScriptInfo& script : file.scripts) {
      for (const AbcTrait& trait : script.traits) {
        if (trait.Kind() != kAbcTraitConst || trait.vindex == 0 || !IsAbcNamespaceKind(trait.vkind)) continue;
        const std::string_view uri = AbcNamespaceName(file, trait.vindex);
        if (!uri.empty()) names_[std::string(uri)] = AbcShortName(file, trait.name);
      }
    }
  }
  const std::string* Find(std::string_view uri) const {
    const auto it = names_.find(std::string(uri));
    return it != names_.end() ? &it->second : nullptr;
  }

 private:
  std::unordered_map<std::string, std::string> names_;
};

// Holds references to the file and the output string, so both must outlive it. One printer can
// serve a run of definitions: shown and classShown last as long as it does, while packagesByName
// and qualified are built anew for each class or trait printed.
struct Printer {
  const AbcFile& file;
  std::string& out;
  AbcDisassemblyStats* stats;
  NamespaceNames namespaces;
  // Gives the index of a method's body, or a negative number for a method without one; users check
  // the method index against the size first.
  std::vector<int32_t> bodies;
  std::vector<bool> shown;
  std::vector<bool> classShown;
  // The packages of the types the definition being printed names, by short name, and the short names that
  // more than one package gives (written with their package).
  std::map<std::string, std::set<std::string>, std::less<>> packagesByName;
  AbcQualifiedNames qualified;

  Printer(const AbcFile& f, std::string& o, AbcDisassemblyStats* s)
      : file(f),
        out(o),
        stats(s),
        namespaces(f),
        bodies(BodiesByMethod(f)),
        shown(f.methods.size(), false),
        classShown(f.instances.size(), false) {}

  void Line(int level, std::string_view text) {
    for (int i = 0; i < level; ++i) out += kIndent;
    out += text;
    out += '\n';
  }

  // The access a trait's name gives it: public, private, protected, internal, or a namespace's name.
  std::string Access(uint32_t name) {
    const auto& names = file.constant_pool.multinames;
    if (name == 0 || name >= names.size()) return "";
    const AbcMultinameInfo& multiname = names[name];
    if (multiname.kind != kAbcQName && multiname.kind != kAbcQNameA) return "";
    switch (AbcNamespaceKindOf(file, name)) {
      case kAbcPackageNamespace:
        return "public";
      case kAbcPrivateNs:
        return "private";
      case kAbcProtectedNamespace:
      case kAbcStaticProtectedNs:
        return "protected";
      case kAbcPackageInternalNs:
      case kAbcExplicitNamespace:
        return "internal";
      case kAbcNamespace: {
        const std::string_view uri = AbcNamespaceName(file, multiname.ns);
        // A known URI gives a word such as AS3 or mx_internal; an unknown one is written inside a
        // comment, so that the declaration still shows it.
        if (const std::string* known = namespaces.Find(uri)) return *known;
        return "/* namespace " + QuotedAbcString(uri) + " */";
      }
      default:
        return "";
    }
  }

  void Metadata(int level, const std::vector<uint32_t>& entries) {
    for (uint32_t entry : entries) {
      if (entry >= file.metadata.size()) {
        Line(level, "// metadata ?" + std::to_string(entry));
        continue;
      }
      const AbcMetadataInfo& info = file.metadata[entry];
      std::string text = std::string("[") + std::string(AbcStringAt(file, info.name));
      if (!info.items.empty()) {
        text += "(";
        for (size_t i = 0; i < info.items.size(); ++i) {
          if (i > 0) text += ",";
          // Key 0 means a value without a key: the value x prints as ("x") then, and as (name="x")
          // when the key is name.
          if (info.items[i].key != 0) text += std::string(AbcStringAt(file, info.items[i].key)) + "=";
          text += QuotedAbcString(AbcStringAt(file, info.items[i].value));
        }
        text += ")";
      }
      Line(level, text + "]");
    }
  }

  // A method's body as disassembly inside braces, or a ';' for a method without one.
  // True the first time a method's body is asked for: a hostile file may name one method from many traits,
  // and its body is shown once, so that the text stays within the file's bytes times a constant.
  bool FirstShowing(uint32_t method) {
    if (method >= shown.size() || shown[method]) return false;
    shown[method] = true;
    return true;
  }

  // Must be called right after the declaration's line was written, since it edits the newline at
  // the end of out. "function f():void" becomes "function f():void;" when there is no body or
  // declaredOnly is set, and gets a note after the semicolon when the body was printed before.
  void Body(int level, uint32_t method, std::string_view name, bool declaredOnly) {
    const int32_t body = method < bodies.size() ? bodies[method] : -1;
    if (declaredOnly || body < 0) {
      out.back() = ';';
      out += '\n';
      return;
    }
    if (!FirstShowing(method)) {
      out.pop_back();
      out += "; // its body, method " + std::to_string(method) + ", is shown above\n";
      return;
    }
    Line(level, "{");
    // One step deeper than the braces: at level 2 the code is indented by three steps, nine
    // spaces.
    std::string indent;
    for (int i = 0; i <= level; ++i) indent += kIndent;
    DisassembleBody(file, static_cast<uint32_t>(body), name, indent, out, stats);
    Line(level, "}");
  }

  // The words come in a fixed order (override, access, static, final, native), each with a space
  // after it, so the caller can append the keyword directly.
  std::string Modifiers(const AbcTrait& trait, bool isStatic) {
    std::string text;
    if ((trait.kind & kAbcAttrOverride) != 0) text += "override ";
    const std::string access = Access(trait.name);
    if (!access.empty()) text += access + " ";
    if (isStatic) text += "static ";
    if ((trait.kind & kAbcAttrFinal) != 0 && trait.Kind() != kAbcTraitSlot &&
        trait.Kind() != kAbcTraitConst) {
      text += "final ";
    }
    // The index means a method only for methods, accessors and functions; in a class trait it is a
    // class. The kinds are therefore checked before the method list is read.
    const uint32_t method = trait.index;
    if (trait.Kind() != kAbcTraitSlot && trait.Kind() != kAbcTraitConst && trait.Kind() != kAbcTraitClass &&
        method < file.methods.size() && (file.methods[method].flags & kAbcNative) != 0) {
      text += "native ";
    }
    return text;
  }

  void Trait(int level, const AbcTrait& trait, bool isStatic, bool inInterface) {
    const std::string name = AbcShortName(file, trait.name);
    switch (trait.Kind()) {
      case kAbcTraitSlot:
      case kAbcTraitConst: {
        Metadata(level, trait.metadata);
        std::string text = Modifiers(trait, isStatic);
        if (trait.Kind() == kAbcTraitConst && trait.vindex != 0 && IsAbcNamespaceKind(trait.vkind)) {
          // `public namespace mx_internal = "...";` compiles to a constant of a namespace, static in a class
          // (where the declaration says no static).
          std::string access = Access(trait.name);
          if (!access.empty()) access += " ";
          Line(level,
               access + "namespace " + name + " = " + AbcConstantText(file, trait.vkind, trait.vindex) + ";");
          break;
        }
        text += trait.Kind() == kAbcTraitConst ? "const " : "var ";
        text += name + std::string(":") + AbcTypeText(file, trait.type_name, &qualified);
        if (trait.vindex != 0) text += " = " + AbcConstantText(file, trait.vkind, trait.vindex);
        Line(level, text + ";");
        break;
      }
      case kAbcTraitMethod:
      case kAbcTraitGetter:
      case kAbcTraitSetter:
      case kAbcTraitFunction: {
        Metadata(level, trait.metadata);
        std::string text = inInterface ? "" : Modifiers(trait, isStatic);
        text += "function ";
        if (trait.Kind() == kAbcTraitGetter) text += "get ";
        if (trait.Kind() == kAbcTraitSetter) text += "set ";
        text += name + Signature(trait.index);
        Line(level, text);
        Body(level, trait.index, name, inInterface);
        break;
      }
      case kAbcTraitClass:
        Line(level, "// class " + name + " (class " + std::to_string(trait.index) + ")");
        break;
      default:
        break;
    }
  }

  // The packages and names of the QNames a class's declarations name, for its imports.
  void CollectType(uint32_t multiname, std::set<std::string>& imports, std::string_view ownPackage) {
    // Each type starts with a fresh budget. It is passed on by reference, so it bounds the whole
    // tree of type parameters and not just one path through it, while depth bounds the recursion.
    // A type that names itself as a parameter therefore comes to an end.
    int budget = kMaxNameParts;
    CollectType(multiname, imports, ownPackage, 0, budget);
  }
  void CollectType(uint32_t multiname, std::set<std::string>& imports, std::string_view ownPackage, int depth,
                   int& budget) {
    const auto& names = file.constant_pool.multinames;
    if (multiname == 0 || multiname >= names.size() || depth > kMaxNameDepth || --budget < 0) return;
    const AbcMultinameInfo& name = names[multiname];
    // A parameterised type adds nothing itself; its base and its parameters are visited in turn.
    // Vector.<flash.events.Event> thus adds an import for Event and none for Vector.
    if (name.kind == kAbcTypeName) {
      CollectType(name.qname, imports, ownPackage, depth + 1, budget);
      for (uint32_t param : name.params) {
        if (budget <= 0) break;
        CollectType(param, imports, ownPackage, depth + 1, budget);
      }
      return;
    }
    const uint32_t ns = AbcTypeNamespace(file, multiname);
    const uint8_t kind = ns != 0 ? file.constant_pool.namespaces[ns].kind : 0;
    if (kind != kAbcPackageNamespace && kind != kAbcPackageInternalNs) return;
    const std::string_view package = AbcNamespaceName(file, ns);
    auto& packages = packagesByName[AbcShortName(file, multiname)];
    // Two packages are enough to make a short name ambiguous, so the set stops there however many
    // the file gives. This comes before the tests below because internal types and those of the
    // class's own package, which need no import, can clash as well.
    if (packages.size() < 2) packages.emplace(package);
    if (kind != kAbcPackageNamespace) return;
    // Vector's package is open in every ActionScript 3 source without an import.
    if (package.empty() || package == ownPackage || package == "__AS3__.vec") return;
    imports.insert(std::string(package) + std::string(".") + AbcShortName(file, multiname));
  }
  // A method's types, and the names its code takes from other packages (`getlex flash.events::Event`), which
  // the code will name by their short names once it is decompiled.
  void CollectMethod(uint32_t method, std::set<std::string>& imports, std::string_view ownPackage) {
    if (method >= file.methods.size()) return;
    CollectType(file.methods[method].return_type, imports, ownPackage);
    for (uint32_t type : file.methods[method].param_type) CollectType(type, imports, ownPackage);
    const int32_t body = method < bodies.size() ? bodies[method] : -1;
    if (body < 0) return;
    const AbcCode code = DecodeCode(file.bodies[static_cast<size_t>(body)].code.span());
    for (const AbcInstruction& instruction : code.instructions) {
      if (AbcOpcodeOf(instruction.opcode).operands[0] == AbcOperand::kMultiname) {
        CollectType(instruction.operand[0], imports, ownPackage);
      }
    }
  }
  void CollectTraits(const std::vector<AbcTrait>& traits, std::set<std::string>& imports,
                     std::string_view own) {
    for (const AbcTrait& trait : traits) {
      if (trait.Kind() == kAbcTraitSlot || trait.Kind() == kAbcTraitConst) {
        CollectType(trait.type_name, imports, own);
      } else if (trait.Kind() != kAbcTraitClass) {
        CollectMethod(trait.index, imports, own);
      }
    }
  }

  // Must run after the collecting and before the first type text. If both flash.events and game
  // gave an Event, the name enters qualified and is written with its package; a name with one
  // package stays short. Clearing packagesByName keeps this definition's types from marking names
  // in the next one.
  void Qualify() {
    qualified.clear();
    for (const auto& [name, packages] : packagesByName) {
      if (packages.size() > 1) qualified.insert(name);
    }
    packagesByName.clear();
  }

  void Imports(int level, const std::set<std::string>& imports) {
    for (const std::string& name : imports) Line(level, "import " + name + ";");
    if (!imports.empty()) out += '\n';
  }

  // Goes over the class twice: first to collect types from its name, base, interfaces, traits and
  // code, then to write it. The order cannot be swapped, as the imports stand above the header and
  // the type texts read qualified. definition.instance must be in range, which Definition checks.
  void Class(const AbcDefinition& definition, const AbcTrait* trait) {
    const AbcInstanceInfo& instance = file.instances[definition.instance];
    // The static half has the same index in a list of its own. When that list is shorter, info is
    // null, and the static members and the static initialiser are left out.
    const AbcClassInfo* info =
        definition.instance < file.classes.size() ? &file.classes[definition.instance] : nullptr;
    const bool isInterface = (instance.flags & kAbcClassInterface) != 0;

    std::set<std::string> imports;
    CollectType(instance.name, imports, definition.package);
    CollectType(instance.super_name, imports, definition.package);
    for (uint32_t name : instance.interfaces) CollectType(name, imports, definition.package);
    CollectTraits(instance.traits, imports, definition.package);
    CollectMethod(instance.iinit, imports, definition.package);
    if (info != nullptr) CollectTraits(info->traits, imports, definition.package);
    Imports(1, imports);
    Qualify();

    if (trait != nullptr) Metadata(1, trait->metadata);
    std::string header = Access(instance.name);
    if (!header.empty()) header += " ";
    if (!isInterface && (instance.flags & kAbcClassSealed) == 0) header += "dynamic ";
    if ((instance.flags & kAbcClassFinal) != 0) header += "final ";
    header += isInterface ? "interface " : "class ";
    header += AbcShortName(file, instance.name);
    if (!isInterface && instance.super_name != 0) {
      const std::string super = AbcTypeText(file, instance.super_name, &qualified);
      if (super != "Object") header += " extends " + super;
    }
    for (size_t i = 0; i < instance.interfaces.size(); ++i) {
      // An interface names its bases after extends: two of them give "interface A extends B, C",
      // where a class has "implements B, C".
      header += i == 0 ? (isInterface ? " extends " : " implements ") : ", ";
      header += AbcTypeText(file, instance.interfaces[i], &qualified);
    }
    Line(1, header);
    Line(1, "{");
    // Fields first (static, then instance), then code: the static initialiser, the constructor, methods.
    bool wrote = false;
    const auto fields = [&](const std::vector<AbcTrait>& traits, bool isStatic) {
      for (const AbcTrait& t : traits) {
        if (t.Kind() != kAbcTraitSlot && t.Kind() != kAbcTraitConst) continue;
        Trait(2, t, isStatic, false);
        wrote = true;
      }
    };
    if (info != nullptr) fields(info->traits, true);
    fields(instance.traits, false);
    // Writes a blank line only when something stands before: in a class without fields the first
    // code member follows the opening brace directly. The call itself sets wrote, so later members
    // are separated.
    const auto gap = [&]() {
      if (wrote) out += '\n';
      wrote = true;
    };
    if (info != nullptr && !isInterface) {
      gap();
      Line(2, "// the static initialiser (class initialiser, method " + std::to_string(info->cinit) + ")");
      Line(2, "static");
      Body(2, info->cinit, "", false);
    }
    if (!isInterface) {
      gap();
      Line(2, "public function " + AbcShortName(file, instance.name) + ConstructorSignature(instance.iinit));
      Body(2, instance.iinit, AbcShortName(file, instance.name), false);
    }
    const auto methods = [&](const std::vector<AbcTrait>& traits, bool isStatic) {
      for (const AbcTrait& t : traits) {
        if (t.Kind() == kAbcTraitSlot || t.Kind() == kAbcTraitConst) continue;
        gap();
        Trait(2, t, isStatic, isInterface);
      }
    };
    if (info != nullptr) methods(info->traits, true);
    methods(instance.traits, false);
    Line(1, "}");
  }

  // The signature, with the parameter names the body's debug information gives where none are stored.
  std::string Signature(uint32_t method) {
    const int32_t body = method < bodies.size() ? bodies[method] : -1;
    // Without a body or without parameters there are no names to look up, so the code is not
    // decoded.
    if (body < 0 || method >= file.methods.size() || file.methods[method].param_type.empty()) {
      return AbcSignatureText(file, method, {}, &qualified);
    }
    const AbcCode code = DecodeCode(file.bodies[static_cast<size_t>(body)].code.span());
    return AbcSignatureText(
        file, method, DebugParameterNames(file, code, file.methods[method].param_type.size()), &qualified);
  }

  // A constructor declares no return type.
  std::string ConstructorSignature(uint32_t method) {
    std::string signature = Signature(method);
    // Cuts the text after the closing parenthesis, so "(a:int):void" becomes "(a:int)"; text
    // without that pair of characters stays as it is.
    const size_t close = signature.rfind("):");
    if (close != std::string::npos) signature.resize(close + 1);
    return signature;
  }

  void Definition(const AbcDefinition& definition) {
    out += "package";
    if (!definition.package.empty()) out += std::string(" ") + definition.package;
    out += "\n{\n";
    // Stays null when the script or trait index lies outside the file's lists. A class is then
    // printed without its metadata, and any other definition as an empty package block.
    const AbcTrait* trait = nullptr;
    if (definition.script < file.scripts.size() &&
        definition.trait < file.scripts[definition.script].traits.size()) {
      trait = &file.scripts[definition.script].traits[definition.trait];
    }
    if (definition.kind == AbcDefinitionKind::kClass) {
      if (definition.instance >= file.instances.size()) {
        Line(1, "// class " + std::to_string(definition.instance) + " is past the list");
      } else if (classShown[definition.instance]) {
        // A hostile file names one class from many traits: it is shown once.
        Line(1, "// class " + std::to_string(definition.instance) + " is shown above");
      } else {
        classShown[definition.instance] = true;
        Class(definition, trait);
      }
    } else if (trait != nullptr) {
      std::set<std::string> imports;
      CollectTraits({*trait}, imports, definition.package);
      Imports(1, imports);
      Qualify();
      Trait(1, *trait, false, false);
    }
    out += "}\n";
  }
};

// The names Windows keeps for devices, whatever their extension and case: "CON.as" is no file there.
bool IsDeviceName(std::string_view part) {
  // Only the part before the first dot counts, in capitals: "con.as" gives CON and matches, "com1"
  // matches by its digit, and "COM10" does not, having five characters.
  std::string base(part.substr(0, part.find('.')));
  for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '0' && base[3] <= '9';
}

// Makes one folder or file name out of any text. Bytes past the limit are cut, and each byte
// outside the plain set becomes an underscore, so a two-byte UTF-8 letter gives two. A slash is
// replaced as well, so a part never adds a folder level. An empty part gives "_" and "con" gives
// "_con".
std::string SafePart(std::string_view part) {
  std::string safe;
  for (const char c : part.substr(0, kMaxPathPartBytes)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '$' || c == '-' || c == '.';
    safe += plain ? c : '_';
  }
  // Windows drops the dots that end a name ("a." would be the file "a"); this also leaves no "." or "..".
  if (!safe.empty() && safe.back() == '.') safe.back() = '_';
  // Has to look at the finished text, since the cut and the replacements decide what the name is.
  // The added underscore can make the result one byte longer than the limit.
  if (safe.empty() || IsDeviceName(safe)) safe.insert(safe.begin(), '_');
  return safe;
}

}  // namespace

// Takes the script traits in file order, then adds the classes that no class trait named, so each
// instance has an entry. A class named by two traits gets two entries, and a printer shared by
// both writes the second as a note.
std::vector<AbcDefinition> ListAbcDefinitions(const AbcFile& file) {
  std::vector<AbcDefinition> definitions;
  std::vector<bool> named(file.instances.size(), false);
  for (uint32_t s = 0; s < file.scripts.size(); ++s) {
    const auto& traits = file.scripts[s].traits;
    for (uint32_t t = 0; t < traits.size(); ++t) {
      const AbcTrait& trait = traits[t];
      AbcDefinition definition;
      definition.script = s;
      definition.trait = t;
      definition.package = std::string(AbcPackageOf(file, trait.name));
      definition.name = AbcShortName(file, trait.name);
      switch (trait.Kind()) {
        case kAbcTraitClass:
          definition.kind = AbcDefinitionKind::kClass;
          definition.instance = trait.index;
          // An index past the instance list stays in the entry but marks nothing; printing it
          // gives a note in place of a class.
          if (trait.index < named.size()) named[trait.index] = true;
          break;
        case kAbcTraitSlot:
          definition.kind = AbcDefinitionKind::kVariable;
          break;
        case kAbcTraitConst:
          definition.kind = AbcDefinitionKind::kConstant;
          break;
        default:
          definition.kind = AbcDefinitionKind::kFunction;
          break;
      }
      definitions.push_back(std::move(definition));
    }
  }
  for (uint32_t i = 0; i < file.instances.size(); ++i) {
    if (named[i]) continue;
    AbcDefinition definition;
    definition.instance = i;
    definition.package = std::string(AbcPackageOf(file, file.instances[i].name));
    definition.name = AbcShortName(file, file.instances[i].name);
    definitions.push_back(std::move(definition));
  }
  return definitions;
}

void PrintAbcDefinition(const AbcFile& file, const AbcDefinition& definition, std::string& out,
                        AbcDisassemblyStats* stats) {
  // A new printer for each call, so nothing counts as shown yet and the text does not refer to
  // definitions printed by an earlier call. The namespace and body tables are built again each
  // time.
  Printer printer(file, out, stats);
  printer.Definition(definition);
}

std::string PrintAbcDeclarations(const AbcFile& file, AbcDisassemblyStats* stats) {
  std::string out;
  // One printer for all definitions, so that a class or body met twice is written out once. It
  // appends to out by reference, and the script lines added directly below land after its text.
  Printer printer(file, out, stats);
  const std::vector<AbcDefinition> definitions = ListAbcDefinitions(file);
  for (size_t i = 0; i < definitions.size(); ++i) {
    if (i > 0) out += '\n';
    printer.Definition(definitions[i]);
  }
  // The initialisers come after all definitions, so one whose method a trait has already printed
  // gets only a note.
  for (uint32_t s = 0; s < file.scripts.size(); ++s) {
    out += "\n// script " + std::to_string(s) + ": its initialiser (method " +
           std::to_string(file.scripts[s].init) + ")\n";
    const int32_t body =
        file.scripts[s].init < printer.bodies.size() ? printer.bodies[file.scripts[s].init] : -1;
    if (body < 0) {
      out += "// (no body)\n";
    } else if (printer.FirstShowing(file.scripts[s].init)) {
      DisassembleBody(file, static_cast<uint32_t>(body), "", "", out, stats);
    } else {
      out += "// (its body is shown above)\n";
    }
  }
  return out;
}

// Each part of the package becomes a folder: "flash.events" and "Event" give
// "flash/events/Event.as", and an empty package gives "Event.as". The split has to come before
// SafePart, which keeps dots inside a name. An empty part still makes a folder, so "a..b" gives
// "a/_/b/".
std::string AbcDefinitionPath(const AbcDefinition& definition) {
  std::string path;
  std::string_view package = definition.package;
  while (!package.empty()) {
    const size_t dot = package.find('.');
    path += SafePart(package.substr(0, dot)) + "/";
    if (dot == std::string_view::npos) break;
    package.remove_prefix(dot + 1);
  }
  return path + SafePart(definition.name) + ".as";
}

}  // namespace korvan
