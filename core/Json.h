#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// Appends text as a JSON string (RFC 8259): quotes, backslashes and control characters escaped, valid
// UTF-8 kept as it is (U+2028 and U+2029 escaped, which JavaScript once took for line ends), and each byte
// that is not part of valid UTF-8 replaced by U+FFFD: names and paths read from movies are any bytes.
void AppendJsonString(std::string& out, std::string_view text);
// The valid UTF-8 of text, each byte that is not part of it replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// Writes one JSON value (most often an object) into a string, putting the commas and colons where they
// go: a member is Key then a value, or one of the Field shorthands. No whitespace is written, so a
// manifest line stays one line.
class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view text);
  JsonWriter& Int(int64_t value);
  JsonWriter& UInt(uint64_t value);
  // The shortest text that reads back as value; null for a value JSON cannot hold (NaN, infinities).
  JsonWriter& Double(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // Text that is already a whole JSON value, written as it stands.
  JsonWriter& Raw(std::string_view json);

  JsonWriter& Field(std::string_view key, std::string_view text) { return Key(key).String(text); }
  JsonWriter& Field(std::string_view key, const char* text) { return Key(key).String(text); }
  JsonWriter& Field(std::string_view key, const std::string& text) { return Key(key).String(text); }
  JsonWriter& Field(std::string_view key, bool value) { return Key(key).Bool(value); }
  JsonWriter& IntField(std::string_view key, int64_t value) { return Key(key).Int(value); }
  JsonWriter& UIntField(std::string_view key, uint64_t value) { return Key(key).UInt(value); }
  JsonWriter& DoubleField(std::string_view key, double value) { return Key(key).Double(value); }

  const std::string& Text() const { return text_; }
  std::string Take() { return std::move(text_); }

 private:
  // Before a value: the comma that separates it from the one before in an array.
  void Separate();

  std::string text_;
  // For each open object or array, whether it holds a member yet.
  std::vector<bool> filled_;
  bool afterKey_ = false;
};

}  // namespace korvan
