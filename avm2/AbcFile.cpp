#include "avm2/AbcFile.h"

#include "avm2/AbcStream.h"

namespace korvan {

bool IsAbcNamespaceKind(uint8_t kind) {
  switch (kind) {
    case kAbcPrivateNs:
    case kAbcNamespace:
    case kAbcPackageNamespace:
    case kAbcPackageInternalNs:
    case kAbcProtectedNamespace:
    case kAbcExplicitNamespace:
    case kAbcStaticProtectedNs:
      return true;
    default:
      return false;
  }
}

bool AbcHasFloatPool(uint16_t minor, uint16_t major) {
  return major > 47 || (major == 47 && minor >= 16);
}

bool AbcHasFloat4Pool(uint16_t, uint16_t) {
  return false;
}

bool AbcHasExceptionName(uint16_t minor, uint16_t major) {
  return major > 46 || (major == 46 && minor >= 16);
}

namespace {

// The fewest bytes an entry of each list takes, against which its count is checked before anything is
// reserved.
constexpr size_t kMinTrait = 4;     // name, kind, an id, an index
constexpr size_t kMinMethod = 4;    // param_count, return_type, name, flags
constexpr size_t kMinInstance = 6;  // name, super_name, flags, intrf_count, iinit, trait_count
constexpr size_t kMinBody = 8;      // method, four limits, code_length, exception_count, trait_count
constexpr size_t kMinException = 4;

class Reader {
 public:
  Reader(std::span<const uint8_t> bytes, AbcFile& file) : in_(bytes), file_(file) {}

  void ReadFile() {
    file_.minor_version = in_.ReadU16();
    file_.major_version = in_.ReadU16();
    if (in_.overrun()) Stop(AbcPart::kHeader, 0, AbcDamageKind::kTruncated);
    // A section whose count itself runs out of bytes is marked where it ends, as one whose entries do.
    ReadPool();
    ReadMethods();
    CheckEnd(AbcPart::kMethod, file_.methods.size());
    ReadMetadata();
    CheckEnd(AbcPart::kMetadata, file_.metadata.size());
    ReadClasses();
    CheckEnd(AbcPart::kClass, file_.classes.size());
    ReadScripts();
    CheckEnd(AbcPart::kScript, file_.scripts.size());
    ReadBodies();
    CheckEnd(AbcPart::kBody, file_.bodies.size());
    if (!in_.overrun() && in_.Remaining() > 0) file_.trailing = Bytes::View(in_.ReadSpan(in_.Remaining()));
    file_.nonMinimal = in_.NonMinimalCount();
  }

  // After the read: every index against the pool or list it names.
  void CheckIndices();

 private:
  void Damage(AbcPart part, size_t index, AbcDamageKind kind) {
    ++file_.damageCount;
    if (file_.damage.size() < kMaxAbcDamage)
      file_.damage.push_back({part, static_cast<uint32_t>(index), kind});
  }
  // Damage after which nothing more can be located: the rest of the file reads as empty.
  void Stop(AbcPart part, size_t index, AbcDamageKind kind) {
    if (stopped_) return;
    stopped_ = true;
    Damage(part, index, kind);
    in_.MarkOverrun();
  }
  // Marks the entry in which the bytes ran out.
  void CheckEnd(AbcPart part, size_t index) {
    if (in_.overrun()) Stop(part, index, AbcDamageKind::kTruncated);
  }
  // A count the bytes left could not hold is damage; the entries are then read as long as bytes remain,
  // without reserving room for the count, and the read stops where they run out.
  uint32_t ReadCount(AbcPart part, size_t index, size_t minSize, bool& plausible) {
    const uint32_t count = in_.ReadU30();
    plausible = count <= in_.Remaining() / minSize;
    // The entries then run out of bytes, where the read stops and says so.
    if (!plausible && !stopped_) Damage(part, index, AbcDamageKind::kCount);
    return count;
  }
  template <class T>
  void ReadPoolCount(std::vector<T>& pool, AbcPart part, size_t minSize, uint32_t& count) {
    bool plausible = true;
    count = ReadCount(part, 0, minSize, plausible);
    if (plausible && count > 0) pool.reserve(count);
    if (count > 0 && !in_.overrun()) pool.emplace_back();
  }

  void ReadPool();
  void ReadMethods();
  void ReadMetadata();
  void ReadClasses();
  void ReadScripts();
  void ReadBodies();
  void ReadTraits(std::vector<AbcTrait>& traits, AbcPart part, size_t index);
  void ReadMethod(AbcMethodInfo& method, size_t index);

  AbcReader in_;
  AbcFile& file_;
  bool stopped_ = false;
};

void Reader::ReadPool() {
  AbcConstantPool& pool = file_.constant_pool;
  uint32_t count = 0;
  ReadPoolCount(pool.integer, AbcPart::kIntegers, 1, count);
  for (uint32_t i = 1; i < count && !in_.overrun(); ++i) pool.integer.push_back(in_.ReadS32());
  CheckEnd(AbcPart::kIntegers, pool.integer.size());
  ReadPoolCount(pool.uinteger, AbcPart::kUIntegers, 1, count);
  for (uint32_t i = 1; i < count && !in_.overrun(); ++i) pool.uinteger.push_back(in_.ReadU32());
  CheckEnd(AbcPart::kUIntegers, pool.uinteger.size());
  ReadPoolCount(pool.doubles, AbcPart::kDoubles, 8, count);
  for (uint32_t i = 1; i < count && !in_.overrun(); ++i) pool.doubles.push_back(in_.ReadD64Bits());
  CheckEnd(AbcPart::kDoubles, pool.doubles.size());
  if (AbcHasFloatPool(file_.minor_version, file_.major_version)) {
    ReadPoolCount(pool.floats, AbcPart::kFloats, 4, count);
    for (uint32_t i = 1; i < count && !in_.overrun(); ++i) pool.floats.push_back(in_.ReadF32Bits());
    CheckEnd(AbcPart::kFloats, pool.floats.size());
  }
  if (AbcHasFloat4Pool(file_.minor_version, file_.major_version)) {
    ReadPoolCount(pool.float4s, AbcPart::kFloat4s, 16, count);
    for (uint32_t i = 1; i < count && !in_.overrun(); ++i) {
      std::array<uint32_t, 4> value{};
      for (uint32_t& lane : value) lane = in_.ReadF32Bits();
      pool.float4s.push_back(value);
    }
    CheckEnd(AbcPart::kFloat4s, pool.float4s.size());
  }
  ReadPoolCount(pool.strings, AbcPart::kStrings, 1, count);
  for (uint32_t i = 1; i < count && !in_.overrun(); ++i) pool.strings.push_back(in_.ReadString());
  CheckEnd(AbcPart::kStrings, pool.strings.size());
  ReadPoolCount(pool.namespaces, AbcPart::kNamespaces, 2, count);
  for (uint32_t i = 1; i < count && !in_.overrun(); ++i) {
    AbcNamespaceInfo ns;
    ns.kind = in_.ReadU8();
    ns.name = in_.ReadU30();
    if (!IsAbcNamespaceKind(ns.kind)) Damage(AbcPart::kNamespaces, i, AbcDamageKind::kKind);
    pool.namespaces.push_back(ns);
  }
  CheckEnd(AbcPart::kNamespaces, pool.namespaces.size());
  ReadPoolCount(pool.ns_sets, AbcPart::kNsSets, 1, count);
  for (uint32_t i = 1; i < count && !in_.overrun(); ++i) {
    AbcNsSet set;
    bool plausible = true;
    const uint32_t size = ReadCount(AbcPart::kNsSets, i, 1, plausible);
    if (plausible) set.ns.reserve(size);
    for (uint32_t j = 0; j < size && !in_.overrun(); ++j) set.ns.push_back(in_.ReadU30());
    pool.ns_sets.push_back(std::move(set));
  }
  CheckEnd(AbcPart::kNsSets, pool.ns_sets.size());
  ReadPoolCount(pool.multinames, AbcPart::kMultinames, 1, count);
  for (uint32_t i = 1; i < count && !in_.overrun(); ++i) {
    AbcMultinameInfo name;
    name.kind = in_.ReadU8();
    switch (name.kind) {
      case kAbcQName:
      case kAbcQNameA:
        name.ns = in_.ReadU30();
        name.name = in_.ReadU30();
        break;
      case kAbcRTQName:
      case kAbcRTQNameA:
        name.name = in_.ReadU30();
        break;
      case kAbcRTQNameL:
      case kAbcRTQNameLA:
        break;
      case kAbcMultiname:
      case kAbcMultinameA:
        name.name = in_.ReadU30();
        name.ns_set = in_.ReadU30();
        break;
      case kAbcMultinameL:
      case kAbcMultinameLA:
        name.ns_set = in_.ReadU30();
        break;
      case kAbcTypeName: {
        name.qname = in_.ReadU30();
        bool plausible = true;
        const uint32_t size = ReadCount(AbcPart::kMultinames, i, 1, plausible);
        if (plausible) name.params.reserve(size);
        for (uint32_t j = 0; j < size && !in_.overrun(); ++j) name.params.push_back(in_.ReadU30());
        break;
      }
      default:
        // Its length is unknown: nothing after it can be found.
        pool.multinames.push_back(name);
        Stop(AbcPart::kMultinames, i, AbcDamageKind::kKind);
        return;
    }
    pool.multinames.push_back(std::move(name));
  }
  CheckEnd(AbcPart::kMultinames, pool.multinames.size());
}

void Reader::ReadMethod(AbcMethodInfo& method, size_t index) {
  bool plausible = true;
  const uint32_t paramCount = ReadCount(AbcPart::kMethod, index, 1, plausible);
  method.return_type = in_.ReadU30();
  if (plausible) method.param_type.reserve(paramCount);
  for (uint32_t i = 0; i < paramCount && !in_.overrun(); ++i) method.param_type.push_back(in_.ReadU30());
  method.name = in_.ReadU30();
  method.flags = in_.ReadU8();
  if ((method.flags & kAbcHasOptional) != 0) {
    const uint32_t optionCount = ReadCount(AbcPart::kMethod, index, 2, plausible);
    if (plausible) method.options.reserve(optionCount);
    for (uint32_t i = 0; i < optionCount && !in_.overrun(); ++i) {
      AbcOptionDetail option;
      option.val = in_.ReadU30();
      option.kind = in_.ReadU8();
      method.options.push_back(option);
    }
  }
  if ((method.flags & kAbcHasParamNames) != 0) {
    // As many names as parameters; a count the file did not hold has been cut to what it held.
    method.param_names.reserve(method.param_type.size());
    for (size_t i = 0; i < method.param_type.size() && !in_.overrun(); ++i) {
      method.param_names.push_back(in_.ReadU30());
    }
  }
}

void Reader::ReadMethods() {
  bool plausible = true;
  const uint32_t count = ReadCount(AbcPart::kMethod, 0, kMinMethod, plausible);
  if (plausible) file_.methods.reserve(count);
  for (uint32_t i = 0; i < count && !in_.overrun(); ++i) {
    ReadMethod(file_.methods.emplace_back(), i);
    CheckEnd(AbcPart::kMethod, i);
  }
}

void Reader::ReadMetadata() {
  bool plausible = true;
  const uint32_t count = ReadCount(AbcPart::kMetadata, 0, 2, plausible);
  if (plausible) file_.metadata.reserve(count);
  for (uint32_t i = 0; i < count && !in_.overrun(); ++i) {
    AbcMetadataInfo& entry = file_.metadata.emplace_back();
    entry.name = in_.ReadU30();
    const uint32_t itemCount = ReadCount(AbcPart::kMetadata, i, 2, plausible);
    if (plausible) entry.items.resize(itemCount);
    for (uint32_t j = 0; j < itemCount && !in_.overrun(); ++j) {
      if (!plausible) entry.items.emplace_back();
      entry.items[j].key = in_.ReadU30();
    }
    for (size_t j = 0; j < entry.items.size() && !in_.overrun(); ++j) entry.items[j].value = in_.ReadU30();
    CheckEnd(AbcPart::kMetadata, i);
  }
}

void Reader::ReadTraits(std::vector<AbcTrait>& traits, AbcPart part, size_t index) {
  bool plausible = true;
  const uint32_t count = ReadCount(part, index, kMinTrait, plausible);
  if (plausible) traits.reserve(count);
  for (uint32_t i = 0; i < count && !in_.overrun(); ++i) {
    AbcTrait& trait = traits.emplace_back();
    trait.name = in_.ReadU30();
    trait.kind = in_.ReadU8();
    switch (trait.Kind()) {
      case kAbcTraitSlot:
      case kAbcTraitConst:
        trait.slot_id = in_.ReadU30();
        trait.type_name = in_.ReadU30();
        trait.vindex = in_.ReadU30();
        if (trait.vindex != 0) trait.vkind = in_.ReadU8();
        break;
      case kAbcTraitClass:
      case kAbcTraitFunction:
      case kAbcTraitMethod:
      case kAbcTraitGetter:
      case kAbcTraitSetter:
        trait.slot_id = in_.ReadU30();
        trait.index = in_.ReadU30();
        break;
      default:
        Stop(part, index, AbcDamageKind::kKind);
        return;
    }
    if ((trait.kind & kAbcAttrMetadata) != 0) {
      const uint32_t metadataCount = ReadCount(part, index, 1, plausible);
      if (plausible) trait.metadata.reserve(metadataCount);
      for (uint32_t j = 0; j < metadataCount && !in_.overrun(); ++j) trait.metadata.push_back(in_.ReadU30());
    }
  }
}

void Reader::ReadClasses() {
  bool plausible = true;
  const uint32_t count = ReadCount(AbcPart::kInstance, 0, kMinInstance + 2, plausible);
  if (plausible) file_.instances.reserve(count);
  for (uint32_t i = 0; i < count && !in_.overrun(); ++i) {
    AbcInstanceInfo& instance = file_.instances.emplace_back();
    instance.name = in_.ReadU30();
    instance.super_name = in_.ReadU30();
    instance.flags = in_.ReadU8();
    if ((instance.flags & kAbcClassProtectedNs) != 0) instance.protectedNs = in_.ReadU30();
    const uint32_t interfaceCount = ReadCount(AbcPart::kInstance, i, 1, plausible);
    if (plausible) instance.interfaces.reserve(interfaceCount);
    for (uint32_t j = 0; j < interfaceCount && !in_.overrun(); ++j)
      instance.interfaces.push_back(in_.ReadU30());
    instance.iinit = in_.ReadU30();
    ReadTraits(instance.traits, AbcPart::kInstance, i);
    CheckEnd(AbcPart::kInstance, i);
  }
  // The classes follow the instances, one for each.
  if (!in_.overrun()) file_.classes.reserve(file_.instances.size());
  for (size_t i = 0; i < file_.instances.size() && !in_.overrun(); ++i) {
    AbcClassInfo& info = file_.classes.emplace_back();
    info.cinit = in_.ReadU30();
    ReadTraits(info.traits, AbcPart::kClass, i);
    CheckEnd(AbcPart::kClass, i);
  }
}

void Reader::ReadScripts() {
  bool plausible = true;
  const uint32_t count = ReadCount(AbcPart::kScript, 0, 2, plausible);
  if (plausible) file_.scripts.reserve(count);
  for (uint32_t i = 0; i < count && !in_.overrun(); ++i) {
    AbcScriptInfo& script = file_.scripts.emplace_back();
    script.init = in_.ReadU30();
    ReadTraits(script.traits, AbcPart::kScript, i);
    CheckEnd(AbcPart::kScript, i);
  }
}

void Reader::ReadBodies() {
  bool plausible = true;
  const uint32_t count = ReadCount(AbcPart::kBody, 0, kMinBody, plausible);
  if (plausible) file_.bodies.reserve(count);
  const bool exceptionName = AbcHasExceptionName(file_.minor_version, file_.major_version);
  for (uint32_t i = 0; i < count && !in_.overrun(); ++i) {
    AbcMethodBody& body = file_.bodies.emplace_back();
    body.method = in_.ReadU30();
    body.max_stack = in_.ReadU30();
    body.local_count = in_.ReadU30();
    body.init_scope_depth = in_.ReadU30();
    body.max_scope_depth = in_.ReadU30();
    const uint32_t codeLength = in_.ReadU30();
    if (!in_.overrun() && codeLength > in_.Remaining()) {
      // The code is kept as far as it goes; whatever followed it is lost.
      body.code = Bytes::View(in_.ReadSpan(codeLength));
      Stop(AbcPart::kBody, i, AbcDamageKind::kCodeLength);
      break;
    }
    body.code = Bytes::View(in_.ReadSpan(codeLength));
    const uint32_t exceptionCount = ReadCount(AbcPart::kBody, i, kMinException, plausible);
    if (plausible) body.exception.reserve(exceptionCount);
    for (uint32_t j = 0; j < exceptionCount && !in_.overrun(); ++j) {
      AbcExceptionInfo& exception = body.exception.emplace_back();
      exception.from = in_.ReadU30();
      exception.to = in_.ReadU30();
      exception.target = in_.ReadU30();
      exception.exc_type = in_.ReadU30();
      if (exceptionName) exception.var_name = in_.ReadU30();
    }
    ReadTraits(body.traits, AbcPart::kBody, i);
    CheckEnd(AbcPart::kBody, i);
  }
}

void Reader::CheckIndices() {
  const AbcConstantPool& pool = file_.constant_pool;
  const auto fits = [](uint32_t index, size_t size) { return index == 0 || index < size; };
  const size_t strings = pool.strings.size();
  const size_t namespaces = pool.namespaces.size();
  const size_t nsSets = pool.ns_sets.size();
  const size_t multinames = pool.multinames.size();
  for (size_t i = 1; i < namespaces; ++i) {
    if (!fits(pool.namespaces[i].name, strings)) Damage(AbcPart::kNamespaces, i, AbcDamageKind::kIndex);
  }
  for (size_t i = 1; i < nsSets; ++i) {
    for (uint32_t ns : pool.ns_sets[i].ns) {
      // A set holds namespaces, never the any namespace.
      if (ns == 0 || ns >= namespaces) {
        Damage(AbcPart::kNsSets, i, AbcDamageKind::kIndex);
        break;
      }
    }
  }
  for (size_t i = 1; i < multinames; ++i) {
    const AbcMultinameInfo& name = pool.multinames[i];
    bool good = fits(name.ns, namespaces) && fits(name.name, strings) && fits(name.ns_set, nsSets);
    if (name.kind == kAbcTypeName) {
      good = good && name.qname != 0 && name.qname < multinames;
      for (uint32_t param : name.params) good = good && fits(param, multinames);
    }
    if ((name.kind == kAbcMultiname || name.kind == kAbcMultinameA || name.kind == kAbcMultinameL ||
         name.kind == kAbcMultinameLA) &&
        name.ns_set == 0) {
      good = false;
    }
    if (!good) Damage(AbcPart::kMultinames, i, AbcDamageKind::kIndex);
  }
  const auto constantFits = [&](uint8_t kind, uint32_t index) {
    switch (kind) {
      case kAbcConstInt:
        return index < pool.integer.size();
      case kAbcConstUInt:
        return index < pool.uinteger.size();
      case kAbcConstDouble:
        return index < pool.doubles.size();
      case kAbcConstFloat:
        return index < pool.floats.size();
      case kAbcConstFloat4:
        return index < pool.float4s.size();
      case kAbcConstUtf8:
        return index < strings;
      case kAbcConstTrue:
      case kAbcConstFalse:
      case kAbcConstNull:
      case kAbcConstUndefined:
        return true;
      default:
        return IsAbcNamespaceKind(kind) && index < namespaces;
    }
  };
  const size_t methods = file_.methods.size();
  for (size_t i = 0; i < methods; ++i) {
    const AbcMethodInfo& method = file_.methods[i];
    bool good = fits(method.return_type, multinames) && fits(method.name, strings);
    for (uint32_t type : method.param_type) good = good && fits(type, multinames);
    for (const AbcOptionDetail& option : method.options) good = good && constantFits(option.kind, option.val);
    for (uint32_t name : method.param_names) good = good && fits(name, strings);
    if (method.options.size() > method.param_type.size()) good = false;
    if (!good) Damage(AbcPart::kMethod, i, AbcDamageKind::kIndex);
  }
  for (size_t i = 0; i < file_.metadata.size(); ++i) {
    bool good = fits(file_.metadata[i].name, strings);
    for (const AbcMetadataItem& item : file_.metadata[i].items) {
      good = good && fits(item.key, strings) && fits(item.value, strings);
    }
    if (!good) Damage(AbcPart::kMetadata, i, AbcDamageKind::kIndex);
  }
  const auto traitsFit = [&](const std::vector<AbcTrait>& traits) {
    for (const AbcTrait& trait : traits) {
      if (trait.name == 0 || trait.name >= multinames) return false;
      switch (trait.Kind()) {
        case kAbcTraitSlot:
        case kAbcTraitConst:
          if (!fits(trait.type_name, multinames)) return false;
          if (trait.vindex != 0 && !constantFits(trait.vkind, trait.vindex)) return false;
          break;
        case kAbcTraitClass:
          if (trait.index >= file_.classes.size()) return false;
          break;
        default:
          if (trait.index >= methods) return false;
          break;
      }
      for (uint32_t entry : trait.metadata) {
        if (entry >= file_.metadata.size()) return false;
      }
    }
    return true;
  };
  for (size_t i = 0; i < file_.instances.size(); ++i) {
    const AbcInstanceInfo& instance = file_.instances[i];
    bool good = instance.name != 0 && instance.name < multinames && fits(instance.super_name, multinames) &&
                fits(instance.protectedNs, namespaces) && instance.iinit < methods &&
                traitsFit(instance.traits);
    for (uint32_t name : instance.interfaces) good = good && name != 0 && name < multinames;
    if (!good) Damage(AbcPart::kInstance, i, AbcDamageKind::kIndex);
  }
  for (size_t i = 0; i < file_.classes.size(); ++i) {
    if (file_.classes[i].cinit >= methods || !traitsFit(file_.classes[i].traits)) {
      Damage(AbcPart::kClass, i, AbcDamageKind::kIndex);
    }
  }
  for (size_t i = 0; i < file_.scripts.size(); ++i) {
    if (file_.scripts[i].init >= methods || !traitsFit(file_.scripts[i].traits)) {
      Damage(AbcPart::kScript, i, AbcDamageKind::kIndex);
    }
  }
  for (size_t i = 0; i < file_.bodies.size(); ++i) {
    const AbcMethodBody& body = file_.bodies[i];
    bool good = body.method < methods && traitsFit(body.traits);
    for (const AbcExceptionInfo& exception : body.exception) {
      good = good && exception.from <= exception.to && exception.to <= body.code.size() &&
             exception.target < body.code.size() && fits(exception.exc_type, multinames) &&
             fits(exception.var_name, multinames);
    }
    if (!good) Damage(AbcPart::kBody, i, AbcDamageKind::kIndex);
  }
}

void WriteTraits(const std::vector<AbcTrait>& traits, AbcWriter& out) {
  out.WriteU30(static_cast<uint32_t>(traits.size()));
  for (const AbcTrait& trait : traits) {
    out.WriteU30(trait.name);
    out.WriteU8(trait.kind);
    switch (trait.Kind()) {
      case kAbcTraitSlot:
      case kAbcTraitConst:
        out.WriteU30(trait.slot_id);
        out.WriteU30(trait.type_name);
        out.WriteU30(trait.vindex);
        if (trait.vindex != 0) out.WriteU8(trait.vkind);
        break;
      default:
        out.WriteU30(trait.slot_id);
        out.WriteU30(trait.index);
        break;
    }
    if ((trait.kind & kAbcAttrMetadata) != 0) {
      out.WriteU30(static_cast<uint32_t>(trait.metadata.size()));
      for (uint32_t entry : trait.metadata) out.WriteU30(entry);
    }
  }
}

template <class T, class Write>
void WritePool(const std::vector<T>& pool, AbcWriter& out, Write write) {
  out.WriteU30(static_cast<uint32_t>(pool.size()));
  for (size_t i = 1; i < pool.size(); ++i) write(pool[i]);
}

}  // namespace

AbcFile ReadAbcFile(std::span<const uint8_t> bytes) {
  AbcFile file;
  Reader reader(bytes, file);
  reader.ReadFile();
  reader.CheckIndices();
  return file;
}

std::vector<uint8_t> WriteAbcFile(const AbcFile& file) {
  std::vector<uint8_t> bytes;
  AbcWriter out(bytes);
  out.WriteU16(file.minor_version);
  out.WriteU16(file.major_version);
  const AbcConstantPool& pool = file.constant_pool;
  WritePool(pool.integer, out, [&](int32_t value) { out.WriteS32(value); });
  WritePool(pool.uinteger, out, [&](uint32_t value) { out.WriteU32(value); });
  WritePool(pool.doubles, out, [&](uint64_t bits) { out.WriteD64Bits(bits); });
  if (AbcHasFloatPool(file.minor_version, file.major_version)) {
    WritePool(pool.floats, out, [&](uint32_t bits) { out.WriteF32Bits(bits); });
  }
  if (AbcHasFloat4Pool(file.minor_version, file.major_version)) {
    WritePool(pool.float4s, out, [&](const std::array<uint32_t, 4>& value) {
      for (uint32_t lane : value) out.WriteF32Bits(lane);
    });
  }
  WritePool(pool.strings, out, [&](const std::string& text) { out.WriteString(text); });
  WritePool(pool.namespaces, out, [&](const AbcNamespaceInfo& ns) {
    out.WriteU8(ns.kind);
    out.WriteU30(ns.name);
  });
  WritePool(pool.ns_sets, out, [&](const AbcNsSet& set) {
    out.WriteU30(static_cast<uint32_t>(set.ns.size()));
    for (uint32_t ns : set.ns) out.WriteU30(ns);
  });
  WritePool(pool.multinames, out, [&](const AbcMultinameInfo& name) {
    out.WriteU8(name.kind);
    switch (name.kind) {
      case kAbcQName:
      case kAbcQNameA:
        out.WriteU30(name.ns);
        out.WriteU30(name.name);
        break;
      case kAbcRTQName:
      case kAbcRTQNameA:
        out.WriteU30(name.name);
        break;
      case kAbcMultiname:
      case kAbcMultinameA:
        out.WriteU30(name.name);
        out.WriteU30(name.ns_set);
        break;
      case kAbcMultinameL:
      case kAbcMultinameLA:
        out.WriteU30(name.ns_set);
        break;
      case kAbcTypeName:
        out.WriteU30(name.qname);
        out.WriteU30(static_cast<uint32_t>(name.params.size()));
        for (uint32_t param : name.params) out.WriteU30(param);
        break;
      default:
        break;
    }
  });

  out.WriteU30(static_cast<uint32_t>(file.methods.size()));
  for (const AbcMethodInfo& method : file.methods) {
    out.WriteU30(static_cast<uint32_t>(method.param_type.size()));
    out.WriteU30(method.return_type);
    for (uint32_t type : method.param_type) out.WriteU30(type);
    out.WriteU30(method.name);
    out.WriteU8(method.flags);
    if ((method.flags & kAbcHasOptional) != 0) {
      out.WriteU30(static_cast<uint32_t>(method.options.size()));
      for (const AbcOptionDetail& option : method.options) {
        out.WriteU30(option.val);
        out.WriteU8(option.kind);
      }
    }
    if ((method.flags & kAbcHasParamNames) != 0) {
      for (uint32_t name : method.param_names) out.WriteU30(name);
    }
  }

  out.WriteU30(static_cast<uint32_t>(file.metadata.size()));
  for (const AbcMetadataInfo& entry : file.metadata) {
    out.WriteU30(entry.name);
    out.WriteU30(static_cast<uint32_t>(entry.items.size()));
    for (const AbcMetadataItem& item : entry.items) out.WriteU30(item.key);
    for (const AbcMetadataItem& item : entry.items) out.WriteU30(item.value);
  }

  out.WriteU30(static_cast<uint32_t>(file.instances.size()));
  for (const AbcInstanceInfo& instance : file.instances) {
    out.WriteU30(instance.name);
    out.WriteU30(instance.super_name);
    out.WriteU8(instance.flags);
    if ((instance.flags & kAbcClassProtectedNs) != 0) out.WriteU30(instance.protectedNs);
    out.WriteU30(static_cast<uint32_t>(instance.interfaces.size()));
    for (uint32_t name : instance.interfaces) out.WriteU30(name);
    out.WriteU30(instance.iinit);
    WriteTraits(instance.traits, out);
  }
  for (const AbcClassInfo& info : file.classes) {
    out.WriteU30(info.cinit);
    WriteTraits(info.traits, out);
  }

  out.WriteU30(static_cast<uint32_t>(file.scripts.size()));
  for (const AbcScriptInfo& script : file.scripts) {
    out.WriteU30(script.init);
    WriteTraits(script.traits, out);
  }

  const bool exceptionName = AbcHasExceptionName(file.minor_version, file.major_version);
  out.WriteU30(static_cast<uint32_t>(file.bodies.size()));
  for (const AbcMethodBody& body : file.bodies) {
    out.WriteU30(body.method);
    out.WriteU30(body.max_stack);
    out.WriteU30(body.local_count);
    out.WriteU30(body.init_scope_depth);
    out.WriteU30(body.max_scope_depth);
    out.WriteU30(static_cast<uint32_t>(body.code.size()));
    out.WriteBytes(body.code.span());
    out.WriteU30(static_cast<uint32_t>(body.exception.size()));
    for (const AbcExceptionInfo& exception : body.exception) {
      out.WriteU30(exception.from);
      out.WriteU30(exception.to);
      out.WriteU30(exception.target);
      out.WriteU30(exception.exc_type);
      if (exceptionName) out.WriteU30(exception.var_name);
    }
    WriteTraits(body.traits, out);
  }
  out.WriteBytes(file.trailing.span());
  return bytes;
}

std::vector<int32_t> BodiesByMethod(const AbcFile& file) {
  std::vector<int32_t> bodies(file.methods.size(), -1);
  for (size_t i = 0; i < file.bodies.size(); ++i) {
    const uint32_t method = file.bodies[i].method;
    if (method < bodies.size() && bodies[method] < 0) bodies[method] = static_cast<int32_t>(i);
  }
  return bodies;
}

const char* AbcDamageKindName(AbcDamageKind kind) {
  switch (kind) {
    case AbcDamageKind::kIndex:
      return "an index past its pool";
    case AbcDamageKind::kKind:
      return "an unknown kind";
    case AbcDamageKind::kCount:
      return "a count past the bytes left";
    case AbcDamageKind::kTruncated:
      return "the bytes end inside it";
    case AbcDamageKind::kCodeLength:
      return "its code runs past the end";
  }
  return "?";
}

const char* AbcPartName(AbcPart part) {
  switch (part) {
    case AbcPart::kHeader:
      return "header";
    case AbcPart::kIntegers:
      return "int pool";
    case AbcPart::kUIntegers:
      return "uint pool";
    case AbcPart::kDoubles:
      return "double pool";
    case AbcPart::kFloats:
      return "float pool";
    case AbcPart::kFloat4s:
      return "float4 pool";
    case AbcPart::kStrings:
      return "string pool";
    case AbcPart::kNamespaces:
      return "namespace pool";
    case AbcPart::kNsSets:
      return "namespace set pool";
    case AbcPart::kMultinames:
      return "multiname pool";
    case AbcPart::kMethod:
      return "method";
    case AbcPart::kMetadata:
      return "metadata";
    case AbcPart::kInstance:
      return "instance";
    case AbcPart::kClass:
      return "class";
    case AbcPart::kScript:
      return "script";
    case AbcPart::kBody:
      return "method body";
  }
  return "?";
}

}  // namespace korvan
