#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "avm2/AbcFile.h"

namespace korvan {

// The text of pool entries, for the disassembly and the declarations. Every index is checked again here:
// one past its pool prints as "?N" (N the index), so damaged files print without reading past a pool.
// Names nest (a type's parameters are types, and a hostile one names itself, or many times the same): the
// nesting is followed kMaxNameDepth deep, one name visits at most kMaxNameParts multinames, and its text is
// cut at kMaxNameText bytes.
constexpr int kMaxNameDepth = 8;
constexpr int kMaxNameParts = 64;
constexpr size_t kMaxNameText = 4096;

// The string, or empty for 0 or an index past the pool.
std::string_view AbcStringAt(const AbcFile& file, uint32_t index);
// A string as an ActionScript literal: quoted, with \n, \r, \t, \", \\ and other control bytes escaped.
// A string longer than limit is cut there, with "..." after its closing quote.
std::string QuotedAbcString(std::string_view text, size_t limit = kMaxNameText);
// A double from its bits as ActionScript prints numbers: 5, 0.1, 1e+21, NaN, Infinity, -Infinity.
std::string AbcNumberText(double value);
std::string AbcDoubleText(uint64_t bits);
std::string AbcFloatText(uint32_t bits);

// A namespace's name (its URI), empty for the any namespace.
std::string_view AbcNamespaceName(const AbcFile& file, uint32_t ns);
// A namespace as the disassembly shows it: its kind and name, `package "flash.display"`, `private`.
std::string AbcNamespaceText(const AbcFile& file, uint32_t ns);

// A multiname as the disassembly shows it: `flash.display::MovieClip`, `private::count`, `trace` (a name
// looked up in a namespace set), `[]` for a runtime name, `@name` for an attribute, `Vector.<int>`;
// `*` for 0.
std::string AbcMultinameText(const AbcFile& file, uint32_t multiname);
// The name a multiname names, without its namespace: "MovieClip"; "*" for 0.
std::string AbcShortName(const AbcFile& file, uint32_t multiname);
// Short names that declarations write with their package (`classes.mypackage2.TestInterface`): those that
// types of two packages share in one source file, where an import alone cannot tell them apart.
using AbcQualifiedNames = std::set<std::string, std::less<>>;

// A type as declarations write it: the short name (the import names the package), `Vector.<Point>`, `*`;
// with its package when qualified holds its short name.
std::string AbcTypeText(const AbcFile& file, uint32_t multiname,
                        const AbcQualifiedNames* qualified = nullptr);
// The package of a QName in a package namespace ("flash.display"), empty otherwise.
std::string_view AbcPackageOf(const AbcFile& file, uint32_t multiname);
// The kind of the namespace of a QName (0 when the multiname is not a QName or is past the pool).
uint8_t AbcNamespaceKindOf(const AbcFile& file, uint32_t multiname);
// The namespace a type's name stands in: a QName's own, or the one namespace of a multiname's set (as
// compilers write an interface's name); 0 when it has none or several.
uint32_t AbcTypeNamespace(const AbcFile& file, uint32_t multiname);

// A constant value (an optional parameter's default, a slot's initial value): `5`, `"text"`, `true`,
// `null`, `undefined`, a namespace's quoted URI.
std::string AbcConstantText(const AbcFile& file, uint8_t kind, uint32_t index);

// A method's parameters and return type as declarations write them: `(a:int, b:String = "x", ...rest):void`.
// A parameter without a stored name takes the one its body's debug information gives (debugNames, by
// parameter), or else param1, param2, ...
std::string AbcSignatureText(const AbcFile& file, uint32_t method,
                             std::span<const std::string_view> debugNames = {},
                             const AbcQualifiedNames* qualified = nullptr);
// A method's name from its own record ("" when it has none).
std::string_view AbcMethodName(const AbcFile& file, uint32_t method);

}  // namespace korvan
