#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Bytes.h"

namespace korvan {

// An ABC file (ActionScript 3 bytecode, the body of a DOABC or DOABC2 tag) as plain records. Fields that
// mirror the format's keep its names (snake case); a pool or list the format calls by a keyword
// (namespace, double, class) takes the plural.
//
// Pools hold the count the file states: entry 0 is not in the file (it means "none" or "any") and is left
// default, so a pool of count 0 and one of count 1 are both empty of entries yet write back as read. Every
// other list holds its entries from 0. An index is kept as read even when it lies past its pool (the file
// is then marked, AbcDamage), so that the file writes back byte for byte.

enum AbcNamespaceKind : uint8_t {
  kAbcPrivateNs = 0x05,
  kAbcNamespace = 0x08,
  kAbcPackageNamespace = 0x16,
  kAbcPackageInternalNs = 0x17,
  kAbcProtectedNamespace = 0x18,
  kAbcExplicitNamespace = 0x19,
  kAbcStaticProtectedNs = 0x1A,
};
bool IsAbcNamespaceKind(uint8_t kind);

enum AbcMultinameKind : uint8_t {
  kAbcQName = 0x07,
  kAbcQNameA = 0x0D,
  kAbcRTQName = 0x0F,
  kAbcRTQNameA = 0x10,
  kAbcRTQNameL = 0x11,
  kAbcRTQNameLA = 0x12,
  kAbcMultiname = 0x09,
  kAbcMultinameA = 0x0E,
  kAbcMultinameL = 0x1B,
  kAbcMultinameLA = 0x1C,
  kAbcTypeName = 0x1D,  // a parameterised type: Vector.<T>
};

// The kinds of a constant value (optional parameters, slot and const initial values): the namespace
// kinds, and these.
enum AbcConstantKind : uint8_t {
  kAbcConstUndefined = 0x00,
  kAbcConstUtf8 = 0x01,
  kAbcConstFloat = 0x02,  // 47.16 and later
  kAbcConstInt = 0x03,
  kAbcConstUInt = 0x04,
  kAbcConstDouble = 0x06,
  kAbcConstFalse = 0x0A,
  kAbcConstTrue = 0x0B,
  kAbcConstNull = 0x0C,
  kAbcConstFloat4 = 0x1E,  // the float4 constant, where a version has the pool
};

enum AbcMethodFlag : uint8_t {
  kAbcNeedArguments = 0x01,
  kAbcNeedActivation = 0x02,
  kAbcNeedRest = 0x04,
  kAbcHasOptional = 0x08,
  kAbcIgnoreRest = 0x10,
  kAbcNative = 0x20,
  kAbcSetDxns = 0x40,
  kAbcHasParamNames = 0x80,
};

enum AbcInstanceFlag : uint8_t {
  kAbcClassSealed = 0x01,
  kAbcClassFinal = 0x02,
  kAbcClassInterface = 0x04,
  kAbcClassProtectedNs = 0x08,
};

enum AbcTraitKind : uint8_t {
  kAbcTraitSlot = 0,
  kAbcTraitMethod = 1,
  kAbcTraitGetter = 2,
  kAbcTraitSetter = 3,
  kAbcTraitClass = 4,
  kAbcTraitFunction = 5,
  kAbcTraitConst = 6,
};
// The trait kind byte's upper four bits.
constexpr uint8_t kAbcAttrFinal = 0x10;
constexpr uint8_t kAbcAttrOverride = 0x20;
constexpr uint8_t kAbcAttrMetadata = 0x40;

struct AbcNamespaceInfo {
  uint8_t kind = 0;
  uint32_t name = 0;  // a string; 0: the any namespace "*"
  bool operator==(const AbcNamespaceInfo&) const = default;
};

struct AbcNsSet {
  std::vector<uint32_t> ns;
  bool operator==(const AbcNsSet&) const = default;
};

struct AbcMultinameInfo {
  uint8_t kind = 0;
  uint32_t ns = 0;               // QName, QNameA
  uint32_t name = 0;             // QName(A), RTQName(A), Multiname(A)
  uint32_t ns_set = 0;           // Multiname(A), MultinameL(A)
  uint32_t qname = 0;            // TypeName: the generic type, a multiname
  std::vector<uint32_t> params;  // TypeName: the type parameters, multinames
  bool operator==(const AbcMultinameInfo&) const = default;
};

struct AbcConstantPool {
  std::vector<int32_t> integer;
  std::vector<uint32_t> uinteger;
  std::vector<uint64_t> doubles;  // the bits of each d64, so that NaNs compare and write back as read
  std::vector<uint32_t> floats;   // the bits of each f32; read where the version has the pool
  std::vector<std::array<uint32_t, 4>> float4s;
  std::vector<std::string> strings;  // the UTF-8 bytes as stored
  std::vector<AbcNamespaceInfo> namespaces;
  std::vector<AbcNsSet> ns_sets;
  std::vector<AbcMultinameInfo> multinames;
  bool operator==(const AbcConstantPool&) const = default;
};

struct AbcOptionDetail {
  uint32_t val = 0;  // an index into the pool of its kind
  uint8_t kind = 0;
  bool operator==(const AbcOptionDetail&) const = default;
};

struct AbcMethodInfo {
  uint32_t return_type = 0;  // a multiname; 0: any type "*"
  std::vector<uint32_t> param_type;
  uint32_t name = 0;  // a string
  uint8_t flags = 0;
  std::vector<AbcOptionDetail> options;  // with kAbcHasOptional: the last parameters' defaults
  std::vector<uint32_t> param_names;     // with kAbcHasParamNames: strings
  bool operator==(const AbcMethodInfo&) const = default;
};

struct AbcMetadataItem {
  uint32_t key = 0;  // a string; 0 for an item without a key
  uint32_t value = 0;
  bool operator==(const AbcMetadataItem&) const = default;
};

// The file holds a metadata entry's keys, then its values (not pairs).
struct AbcMetadataInfo {
  uint32_t name = 0;
  std::vector<AbcMetadataItem> items;
  bool operator==(const AbcMetadataInfo&) const = default;
};

struct AbcTrait {
  uint32_t name = 0;       // a QName multiname
  uint8_t kind = 0;        // AbcTraitKind in the low four bits, AbcTraitAttribute above
  uint32_t slot_id = 0;    // slot and const, class, function; disp_id for methods, getters and setters
  uint32_t type_name = 0;  // slot and const: a multiname
  uint32_t vindex = 0;     // slot and const: the initial value's pool index, 0 for none
  uint8_t vkind = 0;       // stored only when vindex is not 0
  uint32_t index = 0;      // class: the class; method, getter, setter and function: the method
  std::vector<uint32_t> metadata;  // with kAbcAttrMetadata
  uint8_t Kind() const { return kind & 0x0F; }
  bool operator==(const AbcTrait&) const = default;
};

struct AbcInstanceInfo {
  uint32_t name = 0;        // a QName
  uint32_t super_name = 0;  // a multiname; 0 for none (Object)
  uint8_t flags = 0;
  uint32_t protectedNs = 0;          // with kAbcClassProtectedNs
  std::vector<uint32_t> interfaces;  // multinames
  uint32_t iinit = 0;                // the instance initialiser (constructor), a method
  std::vector<AbcTrait> traits;
  bool operator==(const AbcInstanceInfo&) const = default;
};

struct AbcClassInfo {
  uint32_t cinit = 0;  // the class initialiser (static code), a method
  std::vector<AbcTrait> traits;
  bool operator==(const AbcClassInfo&) const = default;
};

struct AbcScriptInfo {
  uint32_t init = 0;
  std::vector<AbcTrait> traits;
  bool operator==(const AbcScriptInfo&) const = default;
};

struct AbcExceptionInfo {
  uint32_t from = 0;  // code offsets
  uint32_t to = 0;
  uint32_t target = 0;
  uint32_t exc_type = 0;  // a multiname; 0: any
  uint32_t var_name = 0;  // a multiname; stored from version 46.16 on
  bool operator==(const AbcExceptionInfo&) const = default;
};

struct AbcMethodBody {
  uint32_t method = 0;
  uint32_t max_stack = 0;
  uint32_t local_count = 0;
  uint32_t init_scope_depth = 0;
  uint32_t max_scope_depth = 0;
  Bytes code;  // a view of the bytes read; decoded when shown (AbcCode.h)
  std::vector<AbcExceptionInfo> exception;
  std::vector<AbcTrait> traits;
  bool operator==(const AbcMethodBody&) const = default;
};

// What a read found wrong. An index past its pool leaves the rest readable; the other kinds end the
// file where they are found (what follows cannot be located), keeping everything read before.
enum class AbcDamageKind : uint8_t {
  kIndex,       // an index past its pool (or its list: a method, a class, a metadata entry)
  kKind,        // an unknown namespace, multiname, trait or constant kind
  kCount,       // a count larger than the bytes left could hold
  kTruncated,   // the bytes end inside a structure
  kCodeLength,  // a body's code_length past the end: the code is kept as far as it goes
};

enum class AbcPart : uint8_t {
  kHeader,
  kIntegers,
  kUIntegers,
  kDoubles,
  kFloats,
  kFloat4s,
  kStrings,
  kNamespaces,
  kNsSets,
  kMultinames,
  kMethod,
  kMetadata,
  kInstance,
  kClass,
  kScript,
  kBody,
};

struct AbcDamage {
  AbcPart part = AbcPart::kHeader;
  uint32_t index = 0;  // the entry of the part: a pool entry, a method, a body
  AbcDamageKind kind = AbcDamageKind::kIndex;
  bool operator==(const AbcDamage&) const = default;
};

struct AbcFile {
  uint16_t minor_version = 16;
  uint16_t major_version = 46;
  AbcConstantPool constant_pool;
  std::vector<AbcMethodInfo> methods;
  std::vector<AbcMetadataInfo> metadata;
  std::vector<AbcInstanceInfo> instances;
  std::vector<AbcClassInfo> classes;  // as many as instances, one for one
  std::vector<AbcScriptInfo> scripts;
  std::vector<AbcMethodBody> bodies;
  Bytes trailing;  // bytes after the last body, kept to write back
  // What the read found wrong, at most kMaxAbcDamage entries (the count goes on in damageCount).
  std::vector<AbcDamage> damage;
  uint32_t damageCount = 0;
  // Variable-length integers not in their shortest form: WriteAbcFile cannot give their bytes back.
  uint32_t nonMinimal = 0;
  bool operator==(const AbcFile&) const = default;
};

constexpr size_t kMaxAbcDamage = 64;

// 47.16 adds a float pool after the doubles (the pushfloat operand). A float4 pool would follow it, where
// JPEXS places it, but no version is known to hold one (JPEXS reads it for none): AbcHasFloat4Pool is
// false for every version, and the pool is kept for the opcode that names it.
bool AbcHasFloatPool(uint16_t minor, uint16_t major);
bool AbcHasFloat4Pool(uint16_t minor, uint16_t major);
// Exceptions name their variable from 46.16 on; earlier files hold four fields.
bool AbcHasExceptionName(uint16_t minor, uint16_t major);

// Reads an ABC file; the records' code blocks are views of bytes, which must outlive them. Never fails: a
// damaged file keeps what could be read, with its damage listed.
AbcFile ReadAbcFile(std::span<const uint8_t> bytes);
// Encodes the records; a file read whole (no damage, nonMinimal 0) gives its bytes back.
std::vector<uint8_t> WriteAbcFile(const AbcFile& file);

// The body of each method, by method index: -1 for a method without one (native, interface, or a body
// index past its list). A method with two bodies takes the first.
std::vector<int32_t> BodiesByMethod(const AbcFile& file);

// "index", "kind", ... and "constant pool", "method body", ... for reports.
const char* AbcDamageKindName(AbcDamageKind kind);
const char* AbcPartName(AbcPart part);

}  // namespace korvan
