#pragma once

#include "actionscript/ScriptTree.h"

namespace korvan::script {

// Finds the ActionScript 2 classes and interfaces a compiler wrote as prototype assignments (a
// constructor stored in _global.Name, members on its prototype and on itself, get/set through
// addProperty, the package objects made on the way) and puts class and interface statements in their
// place. Statements that do not fit the pattern are left as they are.
void RebuildClasses(Tree& tree, StmtList& list);

}  // namespace korvan::script
