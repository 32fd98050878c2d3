/*
 * Turns indexes into an ABC file's constant pool into readable text: names, namespaces, constants
 * and method signatures. Full multinames and types go through one recursive printer,
 * MultinameText, in two modes: for the disassembly it writes namespaces before names, for
 * declarations it writes short names and adds a package only where the caller's set of shared
 * names asks for it. Type parameters lead back into the same printer, with a depth and a visit
 * budget handed along so that a name containing itself still ends. Nothing is kept between calls,
 * and the views some functions return point at text they do not own.
 */
#include "avm2/AbcNames.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvan {

namespace {

// Also stands in for a name of an unknown kind or one beyond the depth or budget limit, so "?12"
// does not by itself mean that 12 is past its pool.
std::string PastPool(uint32_t index) {
  std::string text = "?";
  text += std::to_string(index);
  return text;
}

// The dots come on top of the limit, so a capped text is 4099 bytes long. A nested name is capped
// before it joins the outer one, which is then capped again.
void Cap(std::string& text) {
  if (text.size() > kMaxNameText) {
    text.resize(kMaxNameText);
    text += "...";
  }
}

// Declared ahead because TypeNameText and MultinameText call each other; the default for qualified
// may stand only here, not on the definition as well.
std::string MultinameText(const AbcFile& file, uint32_t index, int depth, bool declaration, int& budget,
                          const AbcQualifiedNames* qualified = nullptr);

std::string TypeNameText(const AbcFile& file, const AbcMultinameInfo& name, int depth, bool declaration,
                         int& budget, const AbcQualifiedNames* qualified) {
  std::string text = MultinameText(file, name.qname, depth + 1, declaration, budget, qualified);
  text += ".<";
  for (size_t i = 0; i < name.params.size(); ++i) {
    if (i > 0) text += ", ";
    text += MultinameText(file, name.params[i], depth + 1, declaration, budget, qualified);
    // The caller's Cap would cut off what follows anyway; stopping here keeps a long parameter
    // list from building a huge text first.
    if (text.size() > kMaxNameText) break;
  }
  text += ">";
  return text;
}

// A short name that types of two packages share is written after its package: true when it was.
bool QualifiedPrefix(const AbcFile& file, uint32_t index, const AbcQualifiedNames* qualified,
                     std::string& text) {
  if (qualified == nullptr || qualified->empty()) return false;
  const AbcConstantPool& pool = file.constant_pool;
  // The index is not checked here: MultinameText has already tested it against the multiname pool.
  const uint32_t name = pool.multinames[index].name;
  if (name == 0 || name >= pool.strings.size() || !qualified->contains(pool.strings[name])) return false;
  // The result is 0 or an index inside the namespace pool, so the kind can be read from it without
  // another check.
  const uint32_t ns = AbcTypeNamespace(file, index);
  const uint8_t kind = ns != 0 ? pool.namespaces[ns].kind : 0;
  const std::string_view package = AbcNamespaceName(file, ns);
  // The unnamed top-level package is left out too, since it would put a bare dot before the name.
  if ((kind != kAbcPackageNamespace && kind != kAbcPackageInternalNs) || package.empty()) return false;
  text += std::string(package) + ".";
  return true;
}

std::string MultinameText(const AbcFile& file, uint32_t index, int depth, bool declaration, int& budget,
                          const AbcQualifiedNames* qualified) {
  if (index == 0) return "*";
  const auto& names = file.constant_pool.multinames;
  // The budget counts names over the whole tree, siblings included. A type with 100 plain
  // parameters spends one part on itself and one on its base, prints 62 parameters, and shows the
  // rest as "?N". Depth is tested first, so a name refused for its depth costs nothing.
  if (index >= names.size() || depth > kMaxNameDepth || --budget < 0) return PastPool(index);
  const AbcMultinameInfo& name = names[index];
  std::string text;
  const bool attribute = name.kind == kAbcQNameA || name.kind == kAbcRTQNameA || name.kind == kAbcRTQNameLA ||
                         name.kind == kAbcMultinameA || name.kind == kAbcMultinameLA;
  if (attribute) text = "@";
  const auto nameText = [&](uint32_t string) {
    if (string == 0) return std::string("*");
    if (string >= file.constant_pool.strings.size()) return PastPool(string);
    return std::string(file.constant_pool.strings[string]);
  };
  switch (name.kind) {
    case kAbcQName:
    case kAbcQNameA:
      if (declaration) {
        QualifiedPrefix(file, index, qualified, text);
      } else {
        // A namespace index past the pool gives kind 0 and an empty URI, so the name is then
        // written bare.
        const uint8_t kind =
            name.ns < file.constant_pool.namespaces.size() ? file.constant_pool.namespaces[name.ns].kind : 0;
        const std::string_view uri = AbcNamespaceName(file, name.ns);
        // Private and protected namespaces show their keyword even when they carry a name of their
        // own, which is dropped here.
        if (kind == kAbcPrivateNs) {
          text += "private::";
        } else if (kind == kAbcProtectedNamespace || kind == kAbcStaticProtectedNs) {
          text += "protected::";
        } else if (!uri.empty()) {
          text += std::string(uri) + "::";
        }
      }
      text += nameText(name.name);
      break;
    // The namespace, and for the L kinds the name too, is taken from the stack at run time, so the
    // pool has nothing to print and fixed placeholders stand in.
    case kAbcRTQName:
    case kAbcRTQNameA:
      text += "[ns]::" + nameText(name.name);
      break;
    case kAbcRTQNameL:
    case kAbcRTQNameLA:
      text += "[ns]::[name]";
      break;
    case kAbcMultiname:
    case kAbcMultinameA:
      if (declaration) QualifiedPrefix(file, index, qualified, text);
      text += nameText(name.name);
      break;
    case kAbcMultinameL:
    case kAbcMultinameLA:
      text += "[name]";
      break;
    case kAbcTypeName:
      text += TypeNameText(file, name, depth, declaration, budget, qualified);
      break;
    default:
      text += PastPool(index);
      break;
  }
  Cap(text);
  return text;
}

}  // namespace

// The view copies nothing, so it must not outlive the pool's text.
std::string_view AbcStringAt(const AbcFile& file, uint32_t index) {
  const auto& strings = file.constant_pool.strings;
  return index < strings.size() ? std::string_view(strings[index]) : std::string_view();
}

std::string QuotedAbcString(std::string_view text, size_t limit) {
  std::string quoted = "\"";
  // The limit counts bytes before escaping, so the result can be longer: the single byte 0x01
  // becomes four characters.
  const bool cut = text.size() > limit;
  if (cut) text = text.substr(0, limit);
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 could be negative,
        // pass as below 0x20 and be escaped.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02X",
                        static_cast<unsigned>(static_cast<unsigned char>(c)));
          quoted += escape;
        } else {
          quoted += c;
        }
        break;
    }
  }
  quoted += '"';
  if (cut) quoted += "...";
  return quoted;
}

std::string AbcNumberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char text[40];
  // Whole numbers below 1e21 need their digits in full, where std::to_chars prefers the shorter
  // form and would write 100000 as 1e+05. The longest such text, a sign and 21 digits, fits the
  // buffer. Fractions and larger values take the shortest text that reads back as the same double.
  if (value == std::trunc(value) && std::fabs(value) < 1e21) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string AbcDoubleText(uint64_t bits) {
  return AbcNumberText(std::bit_cast<double>(bits));
}

std::string AbcFloatText(uint32_t bits) {
  const float value = std::bit_cast<float>(bits);
  if (std::isnan(value) || std::isinf(value)) return AbcNumberText(value);
  char text[40];
  // Formatted as a float, not widened: the float nearest 0.1 prints as 0.1, while its value as a
  // double would print as 0.10000000149011612.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// An index past the pool gives the same empty result as the any namespace, so callers that must
// show a bad index test it themselves, as AbcNamespaceText does.
std::string_view AbcNamespaceName(const AbcFile& file, uint32_t ns) {
  const auto& namespaces = file.constant_pool.namespaces;
  if (ns == 0 || ns >= namespaces.size()) return {};
  return AbcStringAt(file, namespaces[ns].name);
}

std::string AbcNamespaceText(const AbcFile& file, uint32_t ns) {
  if (ns == 0) return "*";
  const auto& namespaces = file.constant_pool.namespaces;
  if (ns >= namespaces.size()) return PastPool(ns);
  // Stays as it is for a kind the switch does not name.
  const char* kind = "namespace";
  switch (namespaces[ns].kind) {
    case kAbcPrivateNs:
      kind = "private";
      break;
    case kAbcPackageNamespace:
      kind = "package";
      break;
    case kAbcPackageInternalNs:
      kind = "internal";
      break;
    case kAbcProtectedNamespace:
      kind = "protected";
      break;
    case kAbcExplicitNamespace:
      kind = "explicit";
      break;
    case kAbcStaticProtectedNs:
      kind = "static protected";
      break;
    default:
      break;
  }
  return std::string(kind) + std::string(" ") + QuotedAbcString(AbcNamespaceName(file, ns));
}

std::string AbcMultinameText(const AbcFile& file, uint32_t multiname) {
  // Each call starts a fresh budget, so a costly name takes nothing from the next one.
  int budget = kMaxNameParts;
  return MultinameText(file, multiname, 0, false, budget);
}

std::string AbcShortName(const AbcFile& file, uint32_t multiname) {
  const auto& names = file.constant_pool.multinames;
  if (multiname == 0) return "*";
  if (multiname >= names.size()) return PastPool(multiname);
  const AbcMultinameInfo& name = names[multiname];
  // A parameterised type is held in qname and params, so the type printer handles it and the
  // parameters stay in the text: "Vector.<int>".
  if (name.kind == kAbcTypeName) return AbcTypeText(file, multiname);
  if (name.name == 0) return "*";
  if (name.name >= file.constant_pool.strings.size()) return PastPool(name.name);
  std::string text(file.constant_pool.strings[name.name]);
  Cap(text);
  return text;
}

std::string AbcTypeText(const AbcFile& file, uint32_t multiname, const AbcQualifiedNames* qualified) {
  int budget = kMaxNameParts;
  return MultinameText(file, multiname, 0, true, budget, qualified);
}

// Narrower than AbcTypeNamespace: a name with a namespace set gives empty here even when the set
// holds a single package.
std::string_view AbcPackageOf(const AbcFile& file, uint32_t multiname) {
  const auto& names = file.constant_pool.multinames;
  if (multiname == 0 || multiname >= names.size()) return {};
  const AbcMultinameInfo& name = names[multiname];
  if (name.kind != kAbcQName && name.kind != kAbcQNameA) return {};
  const auto& namespaces = file.constant_pool.namespaces;
  if (name.ns == 0 || name.ns >= namespaces.size()) return {};
  if (namespaces[name.ns].kind != kAbcPackageNamespace && namespaces[name.ns].kind != kAbcPackageInternalNs)
    return {};
  return AbcStringAt(file, namespaces[name.ns].name);
}

uint8_t AbcNamespaceKindOf(const AbcFile& file, uint32_t multiname) {
  const auto& names = file.constant_pool.multinames;
  if (multiname == 0 || multiname >= names.size()) return 0;
  const AbcMultinameInfo& name = names[multiname];
  if (name.kind != kAbcQName && name.kind != kAbcQNameA) return 0;
  const auto& namespaces = file.constant_pool.namespaces;
  return name.ns != 0 && name.ns < namespaces.size() ? namespaces[name.ns].kind : 0;
}

// With several namespaces in the set, the pool alone does not settle which one the name belongs
// to, hence 0.
uint32_t AbcTypeNamespace(const AbcFile& file, uint32_t multiname) {
  const AbcConstantPool& pool = file.constant_pool;
  if (multiname == 0 || multiname >= pool.multinames.size()) return 0;
  const AbcMultinameInfo& name = pool.multinames[multiname];
  uint32_t ns = 0;
  if (name.kind == kAbcQName || name.kind == kAbcQNameA) {
    ns = name.ns;
  } else if ((name.kind == kAbcMultiname || name.kind == kAbcMultinameA) &&
             name.ns_set < pool.ns_sets.size() && pool.ns_sets[name.ns_set].ns.size() == 1) {
    ns = pool.ns_sets[name.ns_set].ns.front();
  }
  // Checked here so that callers may index the namespace pool with the result.
  return ns < pool.namespaces.size() ? ns : 0;
}

// The kind picks the pool that index points into; undefined, null, true and false ignore the
// index.
std::string AbcConstantText(const AbcFile& file, uint8_t kind, uint32_t index) {
  const AbcConstantPool& pool = file.constant_pool;
  switch (kind) {
    case kAbcConstUndefined:
      return "undefined";
    case kAbcConstNull:
      return "null";
    case kAbcConstTrue:
      return "true";
    case kAbcConstFalse:
      return "false";
    case kAbcConstInt:
      return index < pool.integer.size() ? std::to_string(pool.integer[index]) : PastPool(index);
    case kAbcConstUInt:
      return index < pool.uinteger.size() ? std::to_string(pool.uinteger[index]) : PastPool(index);
    case kAbcConstDouble:
      return index < pool.doubles.size() ? AbcDoubleText(pool.doubles[index]) : PastPool(index);
    case kAbcConstFloat:
      return index < pool.floats.size() ? AbcFloatText(pool.floats[index]) : PastPool(index);
    case kAbcConstFloat4: {
      if (index >= pool.float4s.size()) return PastPool(index);
      std::string text = "float4(";
      for (size_t i = 0; i < 4; ++i) text += (i > 0 ? ", " : "") + AbcFloatText(pool.float4s[index][i]);
      return text + ")";
    }
    case kAbcConstUtf8:
      return index < pool.strings.size() ? QuotedAbcString(pool.strings[index]) : PastPool(index);
    default:
      if (IsAbcNamespaceKind(kind)) {
        return index < pool.namespaces.size() ? QuotedAbcString(AbcNamespaceName(file, index))
                                              : PastPool(index);
      }
      return "?kind" + std::to_string(kind);
  }
}

std::string AbcSignatureText(const AbcFile& file, uint32_t method,
                             std::span<const std::string_view> debugNames,
                             const AbcQualifiedNames* qualified) {
  if (method >= file.methods.size()) return "(?" + std::to_string(method) + ")";
  const AbcMethodInfo& info = file.methods[method];
  std::string text = "(";
  const size_t count = info.param_type.size();
  // Defaults belong to the last parameters: with three parameters and one option this is 2, so
  // only the third takes options[0]. With more options than parameters it is 0, as the subtraction
  // would wrap.
  const size_t firstOptional = count >= info.options.size() ? count - info.options.size() : 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    std::string_view name;
    // The stored name comes first, then the debug name, then the position counted from 1. A name
    // index past the string pool reads as empty and falls through the same way.
    if (i < info.param_names.size()) name = AbcStringAt(file, info.param_names[i]);
    if (name.empty() && i < debugNames.size()) name = debugNames[i];
    if (name.empty()) {
      text += "param" + std::to_string(i + 1);
    } else {
      text += name;
    }
    text += ':';
    text += AbcTypeText(file, info.param_type[i], qualified);
    if (i >= firstOptional && i - firstOptional < info.options.size()) {
      const AbcOptionDetail& option = info.options[i - firstOptional];
      text += " = " + AbcConstantText(file, option.kind, option.val);
    }
    // Bounds the text for a method with very many parameters; the rest marker and return type
    // still follow, so the signature is closed.
    if (text.size() > kMaxNameText * 4) {
      text += ", ...";
      break;
    }
  }
  // The rest parameter is only a flag, with no entry in param_type, so it is added after the loop
  // and without a type.
  if ((info.flags & kAbcNeedRest) != 0) text += count > 0 ? ", ...rest" : "...rest";
  text += "):" + AbcTypeText(file, info.return_type, qualified);
  return text;
}

std::string_view AbcMethodName(const AbcFile& file, uint32_t method) {
  return method < file.methods.size() ? AbcStringAt(file, file.methods[method].name) : std::string_view();
}

}  // namespace korvan
