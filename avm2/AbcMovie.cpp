/*
 * Sorts the definitions and scripts of a document's ABC tags into a table of source files with
 * distinct paths, and prints one source file or one script as text. AbcMovieOf builds the table on
 * first use and keeps it with the document; the two print functions then fetch the same table and
 * find their tag through the indices stored in the entry they are given. Those entries therefore
 * mean something only with the document they came from. Listings are appended to the caller's
 * string, and indices read from a file are checked against their lists, since a damaged file may
 * hold ones past the end.
 */
#include "avm2/AbcMovie.h"

#include <memory>
#include <mutex>
#include <unordered_set>

#include "avm2/AbcCache.h"
#include "avm2/AbcDisassembly.h"
#include "avm2/AbcNames.h"

namespace korvan {

namespace {

// Marks a script or class that has no entry in movie.files yet.
constexpr size_t kNoFile = SIZE_MAX;
// A script's heading names at most this many of its definitions.
constexpr size_t kMaxNamedDefinitions = 16;

// Folds only A to Z; the bytes of multi-byte UTF-8 characters pass unchanged.
std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// A name from the file within one comment line: control characters would end the line or hide text.
std::string OneLine(std::string_view text) {
  std::string line(text.substr(0, kMaxNameText));
  // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
  // and would all turn into question marks.
  for (char& c : line) c = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return line;
}

// Takes the tags in order, with the claimed paths shared by all of them: a definition in a later
// tag whose path is already in use gets the number.
AbcMovie MakeAbcMovie(const SwfDocument& doc) {
  AbcMovie movie;
  movie.tags = DoAbcTagsOf(doc);
  // Paths are told apart as a file system that ignores case tells them apart.
  std::unordered_set<std::string> taken;
  // The set holds folded paths, while the returned path keeps its case. Claiming "a/Foo", "a/foo"
  // and "a/FOO" in turn gives "a/Foo", "a/foo-2" and "a/FOO-3".
  const auto claim = [&taken](const std::string& base) {
    std::string path = base;
    for (unsigned n = 2; !taken.insert(LowerAscii(path)).second; ++n) path = base + "-" + std::to_string(n);
    return path;
  };
  for (uint32_t a = 0; a < movie.tags.size(); ++a) {
    const AbcFile& file = AbcFileOf(doc, *movie.tags[a]);
    movie.classes += file.instances.size();
    movie.methods += file.methods.size();
    movie.bodies += file.bodies.size();
    if (file.damageCount > 0) ++movie.damagedFiles;
    // The source file a compiler made a script from holds one public definition and the helpers only that
    // file sees (private to it, in no package): the script's code goes with its first public definition, or
    // else with its first, and its helpers stand in the public one's package.
    const std::vector<AbcDefinition> definitions = ListAbcDefinitions(file);
    // False for a script or trait index past its list, so a true result also proves that
    // definition.script can index the per-script vectors below.
    const auto isPublic = [&file](const AbcDefinition& definition) {
      if (definition.script >= file.scripts.size()) return false;
      const std::vector<AbcTrait>& traits = file.scripts[definition.script].traits;
      return definition.trait < traits.size() &&
             AbcNamespaceKindOf(file, traits[definition.trait].name) == kAbcPackageNamespace;
    };
    // Filled in a pass of its own because a helper may be listed before the public definition
    // whose package it takes. The pointers lead into definitions, which must stay unchanged while
    // they are used.
    std::vector<const std::string*> packageOfScript(file.scripts.size(), nullptr);
    for (const AbcDefinition& definition : definitions) {
      if (isPublic(definition) && packageOfScript[definition.script] == nullptr) {
        packageOfScript[definition.script] = &definition.package;
      }
    }
    std::vector<size_t> fileOfScript(file.scripts.size(), kNoFile);
    std::vector<bool> publicOfScript(file.scripts.size(), false);
    std::vector<size_t> fileOfClass(file.instances.size(), kNoFile);
    for (const AbcDefinition& definition : definitions) {
      // A class whose instance index is past the list counts as no class here: it still gets a
      // file, but cannot be looked up again.
      const bool isClass =
          definition.kind == AbcDefinitionKind::kClass && definition.instance < fileOfClass.size();
      const bool inScript = definition.script < file.scripts.size();
      const bool visible = isPublic(definition);
      // A class defined more than once keeps the file made for it the first time, so no second
      // path is claimed.
      size_t index = isClass ? fileOfClass[definition.instance] : kNoFile;
      if (index == kNoFile) {
        AbcSourceFile source;
        source.abc = a;
        source.definition = definition;
        source.package = definition.package;
        // With a public a.b.Foo in the same script, a non-public Helper without a package is filed
        // under a.b.
        if (source.package.empty() && !visible && inScript && packageOfScript[definition.script] != nullptr) {
          source.package = *packageOfScript[definition.script];
        }
        // Only this copy gets the borrowed package; source.definition keeps its own, which the
        // printed name is made from.
        AbcDefinition placed = definition;
        placed.package = source.package;
        std::string path = AbcDefinitionPath(placed);
        // The extension comes off before the path is claimed, so that a number lands on the name
        // ("Foo-2") and not after ".as".
        path.resize(path.size() - 3);  // ".as"
        source.path = claim(path);
        index = movie.files.size();
        movie.files.push_back(std::move(source));
        if (isClass) fileOfClass[definition.instance] = index;
      }
      if (!inScript) continue;
      // The first definition takes the script, the first public one takes it over, and later ones
      // change nothing. For a helper in file 4, then public definitions in files 5 and 6, the
      // script goes 4, 5 and stays at 5.
      if (fileOfScript[definition.script] == kNoFile || (visible && !publicOfScript[definition.script])) {
        fileOfScript[definition.script] = index;
        publicOfScript[definition.script] = visible;
      }
    }
    // Runs after all definitions are placed, when each script's file is final. A script that
    // defines nothing gets a file of its own, such as "script_0_3" for script 3 of the first tag.
    for (uint32_t s = 0; s < file.scripts.size(); ++s) {
      size_t index = fileOfScript[s];
      if (index == kNoFile) {
        AbcSourceFile source;
        source.abc = a;
        source.defines = false;
        source.definition.script = s;
        source.path = claim("script_" + std::to_string(a) + "_" + std::to_string(s));
        index = movie.files.size();
        movie.files.push_back(std::move(source));
      }
      // A file can gather several initialisers, as when two scripts define the same class.
      movie.files[index].initialisers.push_back(s);
      movie.scripts.push_back({a, s, index});
    }
  }
  return movie;
}

// The movie is null until AbcMovieOf first builds it; the mutex guards that step.
struct AbcMovieSlot {
  std::mutex mutex;
  std::unique_ptr<AbcMovie> movie;
};

// The script index must be within file.scripts, which both callers check first; bodies must come
// from BodiesByMethod on the same file.
void AppendInitialiser(const AbcFile& file, const std::vector<int32_t>& bodies, uint32_t script,
                       std::string& out) {
  const uint32_t init = file.scripts[script].init;
  const int32_t body = init < bodies.size() ? bodies[init] : -1;
  if (body < 0) {
    out += "// (no body)\n";
  } else {
    DisassembleBody(file, static_cast<uint32_t>(body), "", "", out);
  }
}

// The disassembly of what one definition holds, each method under a line that names it; each body once.
class PcodePrinter {
 public:
  // Keeps references to the file and the output string, so both must outlive the printer.
  PcodePrinter(const AbcFile& file, std::string& out)
      : file_(file), out_(out), bodies_(BodiesByMethod(file)), shown_(file.methods.size(), false) {}

  const std::vector<int32_t>& Bodies() const { return bodies_; }

  // The order of the parts matters for a method named twice: the body is written at the first
  // place reached, and later places only refer back to it.
  void Definition(const AbcDefinition& definition, const std::string& tagLabel) {
    const std::string name = OneLine(AbcQualifiedName(definition));
    const std::vector<AbcTrait>* scriptTraits =
        definition.script < file_.scripts.size() ? &file_.scripts[definition.script].traits : nullptr;
    // Stays null when the script or trait index is past its list; a function or variable then gets
    // its heading line alone.
    const AbcTrait* trait = scriptTraits != nullptr && definition.trait < scriptTraits->size()
                                ? &(*scriptTraits)[definition.trait]
                                : nullptr;
    switch (definition.kind) {
      case AbcDefinitionKind::kClass: {
        if (definition.instance >= file_.instances.size()) {
          out_ +=
              "// class " + std::to_string(definition.instance) + " of " + tagLabel + " is past the list\n";
          return;
        }
        const AbcInstanceInfo& instance = file_.instances[definition.instance];
        const bool isInterface = (instance.flags & kAbcClassInterface) != 0;
        out_ += std::string("// ") + (isInterface ? "interface " : "class ") + name + ": class " +
                std::to_string(definition.instance) + " of " + tagLabel + "\n";
        if (instance.super_name != 0)
          out_ += "// extends " + OneLine(AbcMultinameText(file_, instance.super_name)) + "\n";
        // Reading a damaged file can stop before the class list is complete, leaving fewer classes
        // than instances; the static parts are then left out.
        const AbcClassInfo* info =
            definition.instance < file_.classes.size() ? &file_.classes[definition.instance] : nullptr;
        if (info != nullptr) Fields(info->traits, true);
        Fields(instance.traits, false);
        if (info != nullptr) Method(info->cinit, "the static initialiser", "");
        Method(instance.iinit, "the constructor", AbcShortName(file_, instance.name));
        if (info != nullptr) Methods(info->traits, true);
        Methods(instance.traits, false);
        return;
      }
      case AbcDefinitionKind::kFunction:
        out_ += "// function " + name + " of " + tagLabel + "\n";
        if (trait != nullptr)
          Method(trait->index, "function " + OneLine(AbcShortName(file_, trait->name)), "");
        return;
      case AbcDefinitionKind::kVariable:
      case AbcDefinitionKind::kConstant:
        out_ += std::string("// ") + (definition.kind == AbcDefinitionKind::kConstant ? "const " : "var ") +
                name + " of " + tagLabel + "\n";
        // Wraps the one trait in a list so that Fields can format it; a trait that is neither slot
        // nor const adds no line.
        if (trait != nullptr) Fields({*trait}, false);
        return;
    }
  }

 private:
  void Fields(const std::vector<AbcTrait>& traits, bool isStatic) {
    for (const AbcTrait& trait : traits) {
      if (trait.Kind() != kAbcTraitSlot && trait.Kind() != kAbcTraitConst) continue;
      std::string line = std::string("// ") + (isStatic ? "static " : "") +
                         (trait.Kind() == kAbcTraitConst ? "const " : "var ") +
                         AbcShortName(file_, trait.name) + ":" + AbcTypeText(file_, trait.type_name);
      if (trait.vindex != 0) line += " = " + AbcConstantText(file_, trait.vkind, trait.vindex);
      // Cleaning the finished line covers the type and the initial value too, since a string
      // constant may hold line breaks.
      out_ += OneLine(line) + "\n";
    }
  }

  void Methods(const std::vector<AbcTrait>& traits, bool isStatic) {
    for (const AbcTrait& trait : traits) {
      const char* what = nullptr;
      switch (trait.Kind()) {
        case kAbcTraitMethod:
          what = "method ";
          break;
        case kAbcTraitGetter:
          what = "getter ";
          break;
        case kAbcTraitSetter:
          what = "setter ";
          break;
        case kAbcTraitFunction:
          what = "function ";
          break;
        default:
          // Continues the loop over the traits, so slots, consts and classes print nothing here.
          continue;
      }
      Method(trait.index,
             std::string(isStatic ? "static " : "") + what + OneLine(AbcShortName(file_, trait.name)), "");
    }
  }

  // The heading is written in every case. The test against the method list must come before shown_
  // is read, as shown_ has one entry per method in that list.
  void Method(uint32_t method, const std::string& heading, const std::string& name) {
    out_ += "\n// " + heading + "\n";
    const int32_t body = method < bodies_.size() ? bodies_[method] : -1;
    if (method >= file_.methods.size()) {
      out_ += "// method " + std::to_string(method) + " is past the list\n";
    } else if (body < 0) {
      out_ += "// method " + std::to_string(method) + ": " + OneLine(AbcMethodName(file_, method)) +
              OneLine(AbcSignatureText(file_, method)) + " has no body\n";
    } else if (shown_[method]) {
      // A hostile file names one method from many traits: its body is shown once.
      out_ += "// its body, method " + std::to_string(method) + ", is shown above\n";
    } else {
      shown_[method] = true;
      DisassembleBody(file_, static_cast<uint32_t>(body), name, "", out_);
    }
  }

  const AbcFile& file_;
  std::string& out_;
  std::vector<int32_t> bodies_;
  std::vector<bool> shown_;
};

}  // namespace

// Threads that arrive during the first build wait for it and then share its result. If the build
// throws, the slot stays empty and the next call tries again.
const AbcMovie& AbcMovieOf(const SwfDocument& doc) {
  AbcMovieSlot& slot = doc.derived.Get<AbcMovieSlot>();
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (slot.movie == nullptr) slot.movie = std::make_unique<AbcMovie>(MakeAbcMovie(doc));
  return *slot.movie;
}

std::string AbcQualifiedName(const AbcDefinition& definition) {
  return definition.package.empty() ? definition.name : definition.package + "." + definition.name;
}

std::string AbcTagLabel(const DoAbcTag& tag) {
  std::string label = tag.code == kDOABC2 ? "DOABC2" : "DOABC";
  if (!tag.Name.empty()) label += " \"" + OneLine(tag.Name.substr(0, 200)) + "\"";
  return label;
}

// The pcode flag affects only the definition: initialisers are disassembled either way, and a file
// made for a script without definitions consists of nothing else.
void PrintAbcSourceFile(const SwfDocument& doc, const AbcSourceFile& source, bool pcode, std::string& out) {
  const AbcMovie& movie = AbcMovieOf(doc);
  if (source.abc >= movie.tags.size()) return;
  const DoAbcTag& tag = *movie.tags[source.abc];
  const AbcFile& file = AbcFileOf(doc, tag);
  const std::string label = AbcTagLabel(tag);
  std::vector<int32_t> bodies;
  if (source.defines && pcode) {
    PcodePrinter printer(file, out);
    printer.Definition(source.definition, label);
    // Copied, because the printer and its list end with this block.
    bodies = printer.Bodies();
  } else {
    if (source.defines) PrintAbcDefinition(file, source.definition, out);
    bodies = BodiesByMethod(file);
  }
  for (const uint32_t script : source.initialisers) {
    if (script >= file.scripts.size()) continue;
    // Sets the initialiser apart from the text before it; a string still empty gets no leading
    // blank line.
    if (!out.empty()) out += '\n';
    out += "// script " + std::to_string(script) + " of " + label + ": its initialiser (method " +
           std::to_string(file.scripts[script].init) + ")\n";
    AppendInitialiser(file, bodies, script, out);
  }
}

void PrintAbcScript(const SwfDocument& doc, const AbcScriptEntry& entry, std::string& out) {
  const AbcMovie& movie = AbcMovieOf(doc);
  if (entry.abc >= movie.tags.size()) return;
  const DoAbcTag& tag = *movie.tags[entry.abc];
  const AbcFile& file = AbcFileOf(doc, tag);
  if (entry.script >= file.scripts.size()) return;
  const AbcScriptInfo& script = file.scripts[entry.script];
  out += "// script " + std::to_string(entry.script) + " of " + AbcTagLabel(tag) +
         ": its initialiser (method " + std::to_string(script.init) + ")";
  if (!script.traits.empty()) {
    std::string names;
    // For a script with 20 traits this names the first 16, and the text below adds " and 4 more".
    for (size_t i = 0; i < script.traits.size() && i < kMaxNamedDefinitions; ++i) {
      const std::string_view package = AbcPackageOf(file, script.traits[i].name);
      names += (i == 0 ? "" : ", ") + (package.empty() ? "" : std::string(package) + ".") +
               AbcShortName(file, script.traits[i].name);
    }
    if (script.traits.size() > kMaxNamedDefinitions) {
      names += " and " + std::to_string(script.traits.size() - kMaxNamedDefinitions) + " more";
    }
    out += "; it defines " + OneLine(names);
  }
  out += "\n";
  if (entry.file < movie.files.size()) {
    out += "// written in as3/" + movie.files[entry.file].path + ".as\n";
  }
  AppendInitialiser(file, BodiesByMethod(file), entry.script, out);
}

}  // namespace korvan
