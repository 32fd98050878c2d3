#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan::cli {

// An option a command takes. A flag takes no value; an option with a value takes the next argument, or
// what follows '=' (--kind=shape) or, for a short name, the rest of the argument (-oDIR).
struct OptionForm {
  std::string_view name;       // "--kind"
  char shortName = 0;          // 'o' for -o
  std::string_view valueName;  // "KIND"; empty for a flag
  std::string_view accepted;   // what the value may be, for the error that names a missing one
};

// A command line cut into its options, in the order given, and the other arguments. Options may stand
// anywhere after the command; "--" ends them, so that a path may start with '-'.
struct ParsedArguments {
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>>
      options;  // the option's long name, its value ("" for a flag)

  bool Has(std::string_view name) const;
  // The values given to an option, in order.
  std::vector<std::string> Values(std::string_view name) const;
  // The last value given to an option.
  std::optional<std::string> Last(std::string_view name) const;
};

// False, with a one-line error naming the argument, for an option no form declares or one that lacks its value.
bool ParseArguments(std::span<const std::string> args, std::span<const OptionForm> forms,
                    ParsedArguments& out, std::string& error);

// A whole number written in decimal digits alone, from low to high; nothing for any other text.
std::optional<uint64_t> ParseWholeNumber(std::string_view text, uint64_t low, uint64_t high);
// A decimal number (digits with at most one point), from low to high; nothing for any other text.
std::optional<double> ParseDecimal(std::string_view text, double low, double high);
// The position of text in a list of accepted words; nothing when it is none of them.
std::optional<size_t> ChooseWord(std::string_view text, std::span<const std::string_view> words);
// "a, b or c".
std::string ListOfWords(std::span<const std::string_view> words, std::string_view last = " or ");

}  // namespace korvan::cli
