#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// A value of the decompiler's stack machine: a piece of script text, or a push operand that FormatValue
// turns into text.
struct ScriptValue {
  enum Type : uint8_t {
    kText = 0,
    kFloat = 1,
    kNull = 2,
    kUndefined = 3,
    kRegister = 4,
    kBoolean = 5,
    kDouble = 6,
    kInteger = 7,
    kConstant = 8,
  };
  uint8_t type = kText;
  std::string text;
  uint32_t numberLow = 0;   // float bits; a double's first stored word (its high half)
  uint32_t numberHigh = 0;  // a double's second stored word
  uint8_t registerNumber = 0;
  uint8_t boolean = 0;
  int32_t integer = 0;
  uint16_t constantIndex = 0;

  static ScriptValue Text(std::string text) {
    ScriptValue value;
    value.text = std::move(text);
    return value;
  }
};

// The most characters a value's text holds; a longer expression is cut there. It bounds the memory a
// hostile script can make the decompiler build (an expression can double with every action).
constexpr size_t kMaxValueText = 4098;
// The most values the stack holds; pushes beyond it are dropped.
constexpr size_t kMaxStackDepth = 65536;
// The most text the stack holds over all its values; a value that would pass it is pushed as "???". Without
// it, a long expression duplicated on every slot would take 65,536 times kMaxValueText.
constexpr size_t kMaxStackText = size_t{8} << 20;

// The value stack, the 256 registers and the constant pool of one decompilation. Every value on the stack
// or in a register has been through FormatValue, so only texts are kept.
class ValueStack {
 public:
  // Formats the value (plain form) and pushes its text.
  bool Push(ScriptValue value);
  // The top value's text, or "???" from an empty stack (then false). Below an enumeration's names
  // (SetNamesBelow), an empty stack gives those names instead, and true.
  bool Pop(ScriptValue* destination);
  // enumerate and enumerate2 leave as many names as an object has on the stack: pops past the end of
  // the stack read the latest enumeration's text (the cleanup loops after a for..in break pop them).
  void SetNamesBelow(std::string text) { namesBelow_ = std::move(text); }
  void StoreRegister(uint8_t number, const ScriptValue& value);
  // Replaces the pool: count entries are declared, strings fill them in order.
  void LoadConstantPool(uint16_t count, std::vector<std::string> strings);
  void FormatValue(ScriptValue& value, bool propertyForm) const;
  size_t Depth() const { return stack_.size(); }
  // Pops that found the stack empty and gave "???".
  size_t Underflows() const { return underflows_; }

  // A function body runs on a stack and registers of its own: EnterFunction puts the caller's aside (the
  // constant pool stays shared), LeaveFunction brings them back. Bodies nest at most kMaxFunctionDepth
  // deep; a deeper one shares its caller's stack and registers.
  void EnterFunction();
  void LeaveFunction();
  size_t FunctionDepth() const { return saved_.size(); }
  // Gives a register a name (a defineFunction2 register preloaded with this, _root... or holding a
  // parameter): until a store replaces it, the register reads as that name.
  void NameRegister(uint8_t number, std::string name);

 private:
  struct Frame {
    std::vector<std::string> stack;
    std::vector<std::string> registers;
    std::string namesBelow;
  };
  std::string namesBelow_;
  std::vector<std::string> stack_;
  size_t textBytes_ = 0;  // of the values on the stack
  std::vector<std::string> pool_;
  std::vector<std::string> registers_;  // grown on the first store; a register never stored is empty
  std::vector<Frame> saved_;            // the callers' stacks and registers, innermost last
  size_t unsavedDepth_ = 0;             // bodies past kMaxFunctionDepth, which saved nothing
  size_t underflows_ = 0;
};

// Function bodies nest this deep with stacks of their own.
constexpr size_t kMaxFunctionDepth = 64;

// "_x" ... "_ymouse" for the low 8 bits of n in 0..21, empty otherwise.
std::string_view PropertyName(long n);
// The leading decimal integer of a text as the C library's atoi reads it (0 without one), saturated.
long LeadingInteger(std::string_view text);

void Quote(std::string& text);
void Unquote(std::string& text);
// Removes a leading '(' and a trailing ')' (which need not belong to each other).
void StripParens(std::string& text);
// Removes a leading '!', or puts one in front.
void Negate(std::string& text);
// Cuts a text to kMaxValueText characters.
void CapText(std::string& text);

}  // namespace korvan
