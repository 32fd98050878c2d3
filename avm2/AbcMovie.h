#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "avm2/AbcDeclarations.h"
#include "swf/Avm2Tags.h"
#include "swf/SwfDocument.h"

namespace korvan {

// A movie's ActionScript 3 as its users see it: every definition of every ABC file as a source file of its
// own, at a path made of its package and name that no other file of the movie takes, and every script with
// the file its initialiser is written in. The window's Script category lists it; the scripts export writes
// it below the movie's as3 folder.

// One source file: a definition (a class or interface, a package-level function, variable or constant)
// followed by the initialisers of the scripts whose code goes with it; or a script that defines nothing,
// its initialiser alone.
struct AbcSourceFile {
  uint32_t abc = 0;     // its ABC file: the position of its tag in AbcMovie::tags
  bool defines = true;  // false: the initialiser of script definition.script alone
  AbcDefinition definition;
  // The package it stands in: its own, or for a definition its script alone sees (private, in no package),
  // the package of the script's public definition, beside which its source stood.
  std::string package;
  std::vector<uint32_t> initialisers;  // scripts of its ABC file, written after the definition
  // Below the as3 folder, without an extension, by its package and name: "game/Player". No other file of the
  // movie has it, whatever the case of its letters: the second "game/Player" is "game/Player-2".
  std::string path;
};

// A script of an ABC file, and the source file its initialiser is written in.
struct AbcScriptEntry {
  uint32_t abc = 0;
  uint32_t script = 0;
  size_t file = 0;
};

struct AbcMovie {
  std::vector<const DoAbcTag*> tags;  // as DoAbcTagsOf lists them
  // By ABC file, each file's definitions in the order ListAbcDefinitions gives them (a class named by
  // several traits once), then its scripts that define nothing.
  std::vector<AbcSourceFile> files;
  std::vector<AbcScriptEntry> scripts;  // every script of every ABC file, in order
  size_t classes = 0;                   // the ABC files' classes and interfaces
  size_t methods = 0;
  size_t bodies = 0;
  size_t damagedFiles = 0;  // ABC files whose read found damage
};

// The listing of a document, made on first use from the ABC files of its DOABC tags and kept by the
// document (SwfDocument::derived) with them. Safe to call from several threads.
const AbcMovie& AbcMovieOf(const SwfDocument& doc);

// "game.Player", or "Player" at the top level.
std::string AbcQualifiedName(const AbcDefinition& definition);
// How messages name a DOABC tag: `DOABC2 "frame1"`, or its code's name alone when it has no name.
std::string AbcTagLabel(const DoAbcTag& tag);

// The text of a source file, "\n" line ends: the definition's declarations (AbcDeclarations.h), then the
// initialiser of each of its scripts as disassembly; with pcode, the disassembly of every method the
// definition holds (static initialiser, constructor, methods and accessors, each under a line naming it),
// then the initialisers.
void PrintAbcSourceFile(const SwfDocument& doc, const AbcSourceFile& file, bool pcode, std::string& out);
// One script's initialiser: a line naming its ABC file and what the script defines, then its disassembly.
void PrintAbcScript(const SwfDocument& doc, const AbcScriptEntry& script, std::string& out);

}  // namespace korvan
