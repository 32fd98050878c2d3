#pragma once

// One table of codec cases, both directions: each case loads a small movie holding the body, checks the
// record, and writes the record back: the body written must be the one given (or the stated other one).

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan::test {

template <class Record>
const Record& As(const Tag& tag) {
  const auto* record = dynamic_cast<const Record*>(&tag);
  if (record == nullptr) throw std::runtime_error("the tag is not of the expected record type");
  return *record;
}

struct Case {
  const char* name;
  uint16_t code;
  std::vector<uint8_t> body;
  std::function<void(const Tag&, const SwfDocument&)> check;
  std::vector<uint8_t> written = {};  // empty: the body itself
  uint8_t version = 6;
  std::vector<std::vector<uint8_t>> before = {};  // whole tags placed before the case's tag
};

inline std::vector<uint8_t> BodyWritten(const SwfDocument& doc, const Tag& tag) {
  std::vector<uint8_t> out;
  doc.WriteTag(tag, out);
  const size_t headerBytes = (out[0] & 63) == 63 ? 6 : 2;
  return std::vector<uint8_t>(out.begin() + static_cast<std::ptrdiff_t>(headerBytes), out.end());
}

inline void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> tags = c.before;
    tags.push_back(TagBytes(c.code, c.body));
    SwfDocument doc;
    ASSERT_NE(doc.LoadFromMemory(MovieOf(tags, c.version), nullptr, nullptr), 0u);
    ASSERT_GE(doc.tags.size(), 2u);
    Tag& tag = *doc.tags[doc.tags.size() - 2];
    EXPECT_FALSE(tag.malformed);
    try {
      c.check(tag, doc);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(BodyWritten(doc, tag), c.written.empty() ? c.body : c.written);
  }
}

inline void NoCheck(const Tag&, const SwfDocument&) {}

}  // namespace korvan::test
