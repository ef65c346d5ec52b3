// A command's options as one table that both its help and its parsing read,
// so no option can be shown and not taken, or taken and not shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dravik::render {

enum class OptionUse { Once, Repeated };

struct Option {
  const char* names;  // its forms, "-o, --output"; help shows them in this order
  const char* value;  // what it takes, "OUT"; nullptr for a flag
  const char* text;   // what it does and its default
  OptionUse use = OptionUse::Once;
};

// "-o OUT, --output OUT": an option as help names it.
std::string OptionForms(const Option& option);

// A command line taken against a command's options: what is not an option
// is positional, in its order. Options are looked up by any of their forms;
// asking for one the table lacks is a fault of the command, and throws.
class Arguments {
 public:
  Arguments() = default;
  explicit Arguments(const std::vector<Option>* options);

  bool Has(std::string_view name) const;
  // The option's value; false when it was not given.
  bool Get(std::string_view name, std::string* value) const;
  // Every value of a repeated option, in the order given.
  const std::vector<std::string>& All(std::string_view name) const;

  std::vector<std::string> positional;

 private:
  friend bool ParseArguments(const std::vector<Option>&, const std::vector<std::string>&,
                             Arguments*, std::string*);
  std::size_t IndexOf(std::string_view name) const;
  const std::vector<Option>* m_options = nullptr;
  std::vector<std::vector<std::string>> m_values;  // one list per option
  std::vector<bool> m_given;
};

// Takes `args` against `options`: "--name VALUE" and "--name=VALUE" for an
// option with a value, "--name" for a flag, anywhere on the line. Fails with
// one line in `error` for an unknown option, a missing value, a value given
// to a flag or an option given twice that takes one value. "-" alone is
// positional (standard input or output).
bool ParseArguments(const std::vector<Option>& options, const std::vector<std::string>& args,
                    Arguments* out, std::string* error);

}  // namespace dravik::render
