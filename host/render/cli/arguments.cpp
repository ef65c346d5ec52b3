/*
 * Takes a command line against a table of options and answers lookups by any form of an option's
 * name. ParseArguments walks the words once; the index Match finds in the table is also the index
 * into the value and given lists, which is why Arguments is sized from the same table. The table
 * is kept by pointer and must outlive the Arguments built on it. Wrong user input comes back as
 * false with one line of text, while asking for an undeclared name throws.
 */
#include "cli/arguments.h"

#include <stdexcept>

#include "usage/suggest.h"

namespace dravik::render {
namespace {

// The views point into option.names and are valid only as long as that string. Forms must be split
// by a comma and one space.
std::vector<std::string_view> Forms(const Option& option) {
  std::vector<std::string_view> forms;
  std::string_view names = option.names;
  while (!names.empty()) {
    const std::size_t comma = names.find(", ");
    forms.push_back(names.substr(0, comma));
    // npos + 2 would wrap round to 1 and the loop would go on with the tail of the last form.
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
  }
  return forms;
}

// The option `word` names ("--fit" or "--fit=crop"), with the value the word
// carries after '='; options.size() when none.
std::size_t Match(const std::vector<Option>& options, std::string_view word, bool* inlineValue,
                  std::string_view* value) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    for (std::string_view form : Forms(options[i])) {
      if (word == form) {
        *inlineValue = false;
        return i;
      }
      // The '=' must follow the form directly, so "--fitness=1" does not match "--fit". "--fit="
      // matches with an empty value.
      if (word.size() > form.size() && word.substr(0, form.size()) == form &&
          word[form.size()] == '=') {
        *inlineValue = true;
        *value = word.substr(form.size() + 1);
        return i;
      }
    }
  }
  return options.size();
}

// "unknown option", with the option it likely misspells; a short option
// with its value run on ("-ok.mp4") is shown apart.
std::string UnknownOption(const std::vector<Option>& options, const std::string& word) {
  std::vector<std::string> names;
  for (const Option& o : options)
    for (std::string_view form : Forms(o)) names.emplace_back(form);
  for (const Option& o : options) {
    for (std::string_view form : Forms(o)) {
      // For "-ok.mp4" and an option "-o" that takes a value, the hint reads "-o k.mp4".
      if (o.value && form.size() == 2 && form[1] != '-' && word.compare(0, 2, form) == 0)
        return "unknown option '" + word + "' (did you mean '" + std::string(form) + " " +
               word.substr(2) + "'?)";
    }
  }
  return "unknown option '" + word + "'" + DidYouMean(word.substr(0, word.find('=')), names);
}

}  // namespace

std::string OptionForms(const Option& option) {
  std::string out;
  for (std::string_view form : Forms(option)) {
    if (!out.empty()) out += ", ";
    out += form;
    if (option.value) out += std::string(" ") + option.value;
  }
  return out;
}

Arguments::Arguments(const std::vector<Option>* options)
    : m_options(options), m_values(options->size()), m_given(options->size(), false) {}

// Arguments built without a table throw here for every name.
std::size_t Arguments::IndexOf(std::string_view name) const {
  if (m_options) {
    for (std::size_t i = 0; i < m_options->size(); ++i)
      for (std::string_view form : Forms((*m_options)[i]))
        if (form == name) return i;
  }
  throw std::logic_error("the command asks for an option it does not declare: " + std::string(name));
}

bool Arguments::Has(std::string_view name) const { return m_given[IndexOf(name)]; }

// A flag that was given returns true and leaves *value untouched, since flags store no value. For
// a repeated option the last value wins.
bool Arguments::Get(std::string_view name, std::string* value) const {
  const std::size_t i = IndexOf(name);
  if (!m_given[i]) return false;
  if (!m_values[i].empty()) *value = m_values[i].back();
  return true;
}

const std::vector<std::string>& Arguments::All(std::string_view name) const {
  return m_values[IndexOf(name)];
}

bool ParseArguments(const std::vector<Option>& options, const std::vector<std::string>& args,
                    Arguments* out, std::string* error) {
  *out = Arguments(&options);
  bool ended = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& word = args[k];
    // "--" ends the options: what follows is taken as it stands (a file
    // named "-y").
    if (!ended && word == "--") {
      ended = true;
      continue;
    }
    // The length test comes first: it makes "-" and an empty word positional, and word[0] is read
    // only after it.
    if (ended || word.size() < 2 || word[0] != '-') {
      out->positional.push_back(word);
      continue;
    }
    bool inlineValue = false;
    std::string_view value;
    const std::size_t i = Match(options, word, &inlineValue, &value);
    if (i == options.size()) {
      *error = UnknownOption(options, word);
      return false;
    }
    const Option& option = options[i];
    const std::string name = inlineValue ? word.substr(0, word.find('=')) : word;
    // Given is kept per option, not per form, so "-o a --output b" is refused too, as is a flag
    // repeated without OptionUse::Repeated.
    if (out->m_given[i] && option.use == OptionUse::Once) {
      *error = name + " is given twice: give it once";
      return false;
    }
    out->m_given[i] = true;
    if (!option.value) {
      if (inlineValue) {
        *error = name + " takes no value";
        return false;
      }
      continue;
    }
    if (!inlineValue) {
      if (k + 1 == args.size()) {
        *error = name + " needs a value: " + name + " " + option.value;
        return false;
      }
      // The next word is the value whatever it looks like, even "-y" or "--"; stepping k keeps the
      // loop from reading it again.
      value = args[++k];
    }
    out->m_values[i].emplace_back(value);
  }
  return true;
}

}  // namespace dravik::render
