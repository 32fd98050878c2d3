#pragma once

#include "swf/ActionRecords.h"
#include "swf/Avm2Tags.h"
#include "swf/BitmapTags.h"
#include "swf/ButtonTags.h"
#include "swf/ControlTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/Tag.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {

// Calls visit with the record typed as the code table names for its code: a DEFINESHAPE4 as a
// DefineShape4Tag, a DEFINEBITJPEG2 as a DefineBitsTag. A record kept unread (a GenericTag, whatever its
// code) and a code the table does not list reach visit as a plain Tag. visit is usually a set of overloads
// (Overloaded) ending in one for Tag; each returns the same type. The switch comes from the code table, so
// a consumer never tries record types one after another.
template <class Visit>
decltype(auto) VisitRecord(const Tag& tag, Visit&& visit) {
  switch (tag.code) {
#define KORVAN_TAG(code, name, Record, family, kind, log)                              \
  case code:                                                                           \
    if (const auto* record = dynamic_cast<const Record*>(&tag)) return visit(*record); \
    break;
#include "swf/TagCodes.def"
#undef KORVAN_TAG
    default:
      break;
  }
  return visit(tag);
}

// A set of lambdas as one visitor: Overloaded{[](const DefineShapeTag&) {...}, [](const Tag&) {...}}.
template <class... Visits>
struct Overloaded : Visits... {
  using Visits::operator()...;
};
// Clang before 17 deduces no aggregate's template arguments without a guide.
template <class... Visits>
Overloaded(Visits...) -> Overloaded<Visits...>;

}  // namespace korvan
