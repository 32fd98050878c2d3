#pragma once

#include <string>

#include "swf/Tag.h"

namespace korvan {

class SwfDocument;

// Every tag of the movie with its parsed fields as an indented tree, one field per line: readable by a
// person and easy to diff. Byte blocks show their length, a CRC-32 and their first bytes.
std::string DumpDocument(const SwfDocument& doc);
std::string DumpTagList(const TagList& list, int indent = 0);

}  // namespace korvan
