#pragma once

#include <string>
#include <vector>

#include "avm2/AbcFile.h"
#include "swf/Avm2Tags.h"
#include "swf/SwfDocument.h"

namespace korvan {

// The ABC file of a DOABC or DOABC2 tag of the document, read on first use and kept by the document
// (SwfDocument::derived) until its records go; the load itself reads none. The records' code blocks are
// views of the tag's bytes. Safe to call from several threads.
const AbcFile& AbcFileOf(const SwfDocument& doc, const DoAbcTag& tag);

// The DOABC and DOABC2 tags of a document in file order, those of sprites in their place.
std::vector<const DoAbcTag*> DoAbcTagsOf(const SwfDocument& doc);

// One line of what an ABC file holds, for the actions log and `info`: "ABC 46.16: 12 classes, 80 methods,
// 75 bodies, 3000 bytes of code", and its damage when it has some.
std::string DescribeAbcFile(const AbcFile& file);

}  // namespace korvan
