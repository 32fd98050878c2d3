/*
 * Cuts a command line into options and positional arguments against a table of option forms, and
 * checks the values that commands then read from it. The parse walks the arguments once, left to
 * right, and stops at the first one it cannot place, with the reason in the error text. Options
 * are stored under their long name however they were written, so lookups by name need the long
 * form. The number and word helpers return nothing for text that does not fit, and leave the
 * message to the caller.
 */
#include "cli/Arguments.h"

#include <cstdlib>

namespace korvan::cli {

bool ParsedArguments::Has(std::string_view name) const {
  for (const auto& [option, value] : options) {
    if (option == name) return true;
  }
  return false;
}

std::vector<std::string> ParsedArguments::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [option, value] : options) {
    if (option == name) values.push_back(value);
  }
  return values;
}

std::optional<std::string> ParsedArguments::Last(std::string_view name) const {
  std::optional<std::string> last;
  for (const auto& [option, value] : options) {
    if (option == name) last = value;
  }
  return last;
}

// Results are appended to out as the walk goes, so after a failure out still holds whatever came
// before the argument at fault.
bool ParseArguments(std::span<const std::string> args, std::span<const OptionForm> forms,
                    ParsedArguments& out, std::string& error) {
  const auto unknown = [&](const std::string& arg) {
    std::string names;
    for (const OptionForm& form : forms) {
      if (!names.empty()) names += ", ";
      names += form.name;
    }
    error = "unknown option '" + arg + "': use " + names;
    return false;
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters and so counts as a positional, as does everything
    // after "--".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      out.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionForm* found = nullptr;
    std::optional<std::string> inlineValue;
    if (arg[1] == '-') {
      const size_t equals = arg.find('=');
      const std::string_view name = std::string_view(arg).substr(0, equals);
      for (const OptionForm& form : forms) {
        if (form.name == name) found = &form;
      }
      // "--kind=" gives an empty inline value, which still counts as given: the next argument is
      // not taken for it.
      if (found != nullptr && equals != std::string::npos) inlineValue = arg.substr(equals + 1);
    } else {
      for (const OptionForm& form : forms) {
        if (form.shortName != 0 && form.shortName == arg[1]) found = &form;
      }
      if (found != nullptr && arg.size() > 2) {
        // Short flags cannot be run together: "-ab" is unknown when -a is a flag.
        if (found->valueName.empty()) return unknown(arg);
        // Both "-oDIR" and "-o=DIR" give "DIR".
        inlineValue = arg.substr(arg[2] == '=' ? 3 : 2);
      }
    }
    if (found == nullptr) return unknown(arg);
    if (found->valueName.empty()) {
      if (inlineValue) {
        error = std::string(found->name) + " takes no value: '" + arg + "'";
        return false;
      }
      out.options.emplace_back(found->name, "");
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        error = std::string(found->name) + " needs a value" +
                (found->accepted.empty() ? std::string() : ": use " + std::string(found->accepted));
        return false;
      }
      // The next argument is taken whatever it looks like, even if it starts with '-'.
      inlineValue = args[++i];
    }
    out.options.emplace_back(found->name, *inlineValue);
  }
  return true;
}

std::optional<uint64_t> ParseWholeNumber(std::string_view text, uint64_t low, uint64_t high) {
  // Nineteen digits reach at most 9,999,999,999,999,999,999, which is below 2^64, so the sum below
  // cannot overflow.
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<double> ParseDecimal(std::string_view text, double low, double high) {
  bool digits = false;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // ".5" and "5." pass, while "." alone has no digit and does not.
  if (!digits || text.size() > 32) return std::nullopt;
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  if (!(value >= low && value <= high)) return std::nullopt;
  return value;
}

std::optional<size_t> ChooseWord(std::string_view text, std::span<const std::string_view> words) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == text) return i;
  }
  return std::nullopt;
}

std::string ListOfWords(std::span<const std::string_view> words, std::string_view last) {
  std::string list;
  for (size_t i = 0; i < words.size(); ++i) {
    // The last separator replaces the comma: three words give "a, b or c", two give "a or b", one
    // stands alone.
    if (i > 0) list += i + 1 == words.size() ? last : std::string_view(", ");
    list += words[i];
  }
  return list;
}

}  // namespace korvan::cli
