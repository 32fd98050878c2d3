#include "actionscript/ScriptValues.h"

#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace korvan {
namespace {

constexpr std::array<std::string_view, 22> kPropertyNames = {
    "_x",          "_y",           "_xscale",  "_yscale",  "_currentframe", "_totalframes",
    "_alpha",      "_visible",     "_width",   "_height",  "_rotation",     "_target",
    "_framesloaded", "_name",      "_droptarget", "_url",  "_highquality",  "_focusrect",
    "_soundbuftime", "_quality",   "_xmouse",  "_ymouse"};

// snprintf returns the length the whole text needs, without the terminator, so a text too long for
// the buffer is printed again at its exact size.
std::string Printed(const char* format, double value) {
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string large(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(large.data(), large.size(), format, value);
  large.resize(static_cast<size_t>(n));
  return large;
}

}  // namespace

std::string_view PropertyName(long n) {
  // Only the low byte counts: 256 gives "_x", while -1 becomes 255 and finds no name.
  const auto index = static_cast<unsigned long>(n) & 0xFFu;
  return index < kPropertyNames.size() ? kPropertyNames[index] : std::string_view();
}

long LeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tests before multiplying, since signed overflow is undefined. With a maximum ending in 7, a
    // last digit of 7 still fits and 8 saturates.
    if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

void Quote(std::string& text) {
  text.insert(text.begin(), '"');
  text.push_back('"');
}

void Unquote(std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
}

void StripParens(std::string& text) {
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
}

void Negate(std::string& text) {
  if (!text.empty() && text.front() == '!') {
    text.erase(text.begin());
  } else {
    text.insert(text.begin(), '!');
  }
}

void CapText(std::string& text) {
  if (text.size() > kMaxValueText) text.resize(kMaxValueText);
}

// The property form matters only for a text operand, where "6" becomes "_alpha".
void ValueStack::FormatValue(ScriptValue& value, bool propertyForm) const {
  switch (value.type) {
    case ScriptValue::kText:
      if (propertyForm) {
        const std::string_view name = PropertyName(LeadingInteger(value.text));
        if (!name.empty()) value.text = std::string(name);
      }
      break;
    case ScriptValue::kFloat:
      value.text = Printed("%.0f", static_cast<double>(std::bit_cast<float>(value.numberLow)));
      break;
    case ScriptValue::kNull:
      value.text = "NULL";
      break;
    case ScriptValue::kUndefined:
      value.text = "UNDEFINED";
      break;
    case ScriptValue::kRegister:
      value.text = value.registerNumber < registers_.size() ? registers_[value.registerNumber] : std::string();
      break;
    case ScriptValue::kBoolean:
      value.text = value.boolean ? "true" : "false";
      break;
    case ScriptValue::kDouble: {
      // The first stored word holds the sign, the exponent and the top of the fraction.
      const uint64_t bits = (uint64_t{value.numberLow} << 32) | value.numberHigh;
      const double number = std::bit_cast<double>(bits);
      // Zero prints without decimals, while 1.5 becomes "1.5000".
      value.text = Printed(number == 0 ? "%.0f" : "%.4f", number);
      break;
    }
    case ScriptValue::kInteger:
      value.text = std::to_string(value.integer);
      break;
    case ScriptValue::kConstant:
      value.text = value.constantIndex < pool_.size() ? pool_[value.constantIndex] : "(null)";
      break;
    default:
      break;
  }
  // The value is now text, so formatting it again in plain form, as when a popped value is pushed,
  // changes nothing.
  value.type = ScriptValue::kText;
  CapText(value.text);
  if (value.text.empty() || value.text == " ") Quote(value.text);
}

bool ValueStack::Push(ScriptValue value) {
  FormatValue(value, false);
  if (stack_.size() >= kMaxStackDepth) return true;
  // The replacement's three characters are still counted, so the subtraction in Pop stays
  // balanced.
  if (textBytes_ + value.text.size() > kMaxStackText) value.text = "???";
  textBytes_ += value.text.size();
  stack_.push_back(std::move(value.text));
  return true;
}

bool ValueStack::Pop(ScriptValue* destination) {
  if (stack_.empty()) {
    // The names are not used up: repeated pops keep returning the same text, and none counts as an
    // underflow.
    if (!namesBelow_.empty()) {
      if (destination != nullptr) *destination = ScriptValue::Text(namesBelow_);
      return true;
    }
    if (destination != nullptr) *destination = ScriptValue::Text("???");
    ++underflows_;
    return false;
  }
  // Must come before the move below, which leaves the string's size unspecified.
  textBytes_ -= stack_.back().size();
  if (destination != nullptr) *destination = ScriptValue::Text(std::move(stack_.back()));
  stack_.pop_back();
  return true;
}

void ValueStack::StoreRegister(uint8_t number, const ScriptValue& value) {
  if (registers_.size() <= number) registers_.resize(size_t{number} + 1);
  // Formatting a copy fixes the text now, so a later store to a register it was read from does not
  // alter it.
  ScriptValue copy = value;
  FormatValue(copy, false);
  registers_[number] = std::move(copy.text);
}

void ValueStack::EnterFunction() {
  if (saved_.size() >= kMaxFunctionDepth) {
    // Counted so that leaves match enters: with 64 frames saved, the 65th body's leave only lowers
    // this count, and the next one restores a frame.
    ++unsavedDepth_;
    return;
  }
  saved_.push_back(Frame{std::move(stack_), std::move(registers_), std::move(namesBelow_)});
  stack_.clear();
  registers_.clear();
  namesBelow_.clear();
}

void ValueStack::LeaveFunction() {
  if (unsavedDepth_ > 0) {
    --unsavedDepth_;
    return;
  }
  if (saved_.empty()) return;
  stack_ = std::move(saved_.back().stack);
  registers_ = std::move(saved_.back().registers);
  namesBelow_ = std::move(saved_.back().namesBelow);
  saved_.pop_back();
}

// Acts on the current frame, so a body's registers must be named after EnterFunction. The name is
// kept as given, and FormatValue caps or quotes it when it is read.
void ValueStack::NameRegister(uint8_t number, std::string name) {
  if (registers_.size() <= number) registers_.resize(size_t{number} + 1);
  registers_[number] = std::move(name);
}

void ValueStack::LoadConstantPool(uint16_t count, std::vector<std::string> strings) {
  pool_ = std::move(strings);
  // Surplus strings are dropped. With fewer strings than count, the missing indexes read as
  // "(null)".
  if (pool_.size() > count) pool_.resize(count);
}

}  // namespace korvan
