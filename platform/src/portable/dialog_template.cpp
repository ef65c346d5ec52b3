// Dialog templates and dialog-init lists read from resource script text, the
// same files the system's resource compiler takes.
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "dravik/platform/dialog.h"
#include "dravik/platform/dialog_template.h"

namespace dravik::platform {

namespace {

// Turns resource script text into dialog templates and dialog-init records in two passes. The
// Lexer first reads the whole script into a token list, expanding macros on the way, so a
// malformed token anywhere fails the call even when the wanted resource is sound. The Parser then
// walks that list, finds the resource by number and reads its statements, keeping the bits to set
// apart from the bits to clear. The entry points return false on failure and fill the error string
// if there is one. Pass that string in empty: whether it is still empty tells a missing resource
// from a malformed script.
enum class Tok { End, Number, Ident, String, Punct };

// Passed from the Lexer to the Parser. Keywords and constants are compared with text and so match
// in any letter case; macro names are looked up by spelling and are case-sensitive.
struct Token {
  Tok kind = Tok::End;
  std::string text;      // identifier (upper-cased), string bytes or punctuation
  std::string spelling;  // identifier as written, for macro names
  long long value = 0;   // numbers
  bool wide = false;     // L suffix on a number
  int line = 0;
};

// Object-like #define macros, expanded where their names are used: the
// templates name their ids through the module's ids table. Other directives
// (#include, conditionals) are the resource compiler's business: the build
// resolves the includes before embedding, and conditionals are not
// evaluated.
class Lexer {
 public:
  // Keeps only a view, so the script text must stay alive until Run returns.
  explicit Lexer(std::string_view s) : m_s(s) {}

  // Use a new Lexer for each script, because position, line count and macros carry over. The End
  // token appended last is what the Parser's cursor stops on, so a successful list is never empty.
  bool Run(std::vector<Token>* out, std::string* error) {
    while (true) {
      SkipSpaceAndComments(true);
      if (m_pos >= m_s.size()) break;
      // A # counts as a directive only with nothing but blanks before it on its line. Elsewhere it
      // reaches Read and fails as an unexpected character.
      if (m_s[m_pos] == '#' && AtLineStart()) {
        if (!Directive(error)) return false;
        continue;
      }
      Token t;
      if (!Read(&t, error)) return false;
      if (!Emit(std::move(t), out, error)) return false;
    }
    Token end;
    end.line = m_line;
    out->push_back(end);
    return true;
  }

 private:
  static constexpr int kMaxExpansionDepth = 32;

  // A macro name becomes its tokens, themselves expanded, each name at most
  // once along one expansion (as the C preprocessor does).
  bool Emit(Token t, std::vector<Token>* out, std::string* error, int depth = 0) {
    const auto macro = t.kind == Tok::Ident ? m_macros.find(t.spelling) : m_macros.end();
    // An unknown name is passed on for the parser to judge. A name already being expanded is
    // passed on too, which ends loops: with ID_ONE defined as ID_TWO and ID_TWO as ID_ONE, a use
    // of ID_ONE comes out as a plain ID_ONE.
    if (macro == m_macros.end() || m_expanding.count(t.spelling)) {
      out->push_back(std::move(t));
      return true;
    }
    // A chain of 32 nested macros still expands; a 33rd fails. This bounds the recursion.
    if (depth >= kMaxExpansionDepth) return Fail(error, "macro " + t.spelling + " nests too deep");
    m_expanding.insert(t.spelling);
    // Copies each token, because the stored body is needed again at the next use.
    for (Token body : macro->second) {
      // Error messages then point at the line that uses the macro, not at its #define.
      body.line = t.line;
      if (!Emit(std::move(body), out, error, depth + 1)) return false;
    }
    // The name is blocked only while its own body is open; without this a macro would expand once
    // and never again.
    m_expanding.erase(t.spelling);
    return true;
  }

  // One preprocessor line. #define NAME tokens... records a macro; every
  // other directive is skipped.
  bool Directive(std::string* error) {
    ++m_pos;
    SkipSpaceAndComments(false);
    std::size_t end = m_pos;
    while (end < m_s.size() && std::isalpha(static_cast<unsigned char>(m_s[end]))) ++end;
    const std::string_view word = m_s.substr(m_pos, end - m_pos);
    m_pos = end;
    if (word != "define") {
      SkipLine();
      return true;
    }
    // Stays on the directive's line, so a bare #define cannot take its name from the line below.
    SkipSpaceAndComments(false);
    Token name;
    if (m_pos >= m_s.size() || m_s[m_pos] == '\n' || !Read(&name, error) || name.kind != Tok::Ident)
      return Fail(error, "#define needs a name");
    // As in C, a parenthesis directly after the name starts a parameter list, which is refused.
    // After a space it belongs to the body, so #define ID_A (100) is accepted.
    if (m_pos < m_s.size() && m_s[m_pos] == '(')
      return Fail(error, "macro " + name.spelling + " takes arguments");
    std::vector<Token> body;
    while (true) {
      SkipSpaceAndComments(false);
      if (m_pos >= m_s.size() || m_s[m_pos] == '\n') break;
      Token t;
      if (!Read(&t, error)) return false;
      body.push_back(std::move(t));
    }
    // A later #define of the same name replaces this one. The body is stored unexpanded, so names
    // inside it are looked up at each use and may be defined further down.
    m_macros[name.spelling] = std::move(body);
    return true;
  }

  // Leaves the newline unread, so that SkipSpaceAndComments counts the line.
  void SkipLine() {
    while (m_pos < m_s.size() && m_s[m_pos] != '\n') ++m_pos;
  }

  // One token at m_pos, which is not space.
  bool Read(Token* out, std::string* error) {
    // Reads without a bounds check: callers make sure that m_pos is inside the text.
    const char c = m_s[m_pos];
    Token t;
    t.line = m_line;
    // A sign is never part of a number: -1 arrives as two tokens, which Parser::Term joins.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t end = m_pos;
      int base = 10;
      // Only 0x changes the base. A plain leading zero stays decimal, so 010 reads as 10.
      if (c == '0' && m_pos + 1 < m_s.size() && (m_s[m_pos + 1] == 'x' || m_s[m_pos + 1] == 'X')) {
        base = 16;
        end += 2;
      }
      const std::size_t digits = end;
      while (end < m_s.size() && std::isxdigit(static_cast<unsigned char>(m_s[end])) &&
             (base == 16 || std::isdigit(static_cast<unsigned char>(m_s[end]))))
        ++end;
      // Reached only by 0x with no hexadecimal digit after it, since a decimal number has at least
      // the digit that led here.
      if (end == digits) return Fail(error, "malformed number");
      t.kind = Tok::Number;
      t.value = std::strtoll(std::string(m_s.substr(digits, end - digits)).c_str(), nullptr, base);
      while (end < m_s.size() && (m_s[end] == 'L' || m_s[end] == 'l' || m_s[end] == 'U' || m_s[end] == 'u')) {
        // L makes a dialog-init number four bytes wide instead of two; U is accepted and has no
        // effect.
        if (m_s[end] == 'L' || m_s[end] == 'l') t.wide = true;
        ++end;
      }
      m_pos = end;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t end = m_pos;
      while (end < m_s.size() && (std::isalnum(static_cast<unsigned char>(m_s[end])) || m_s[end] == '_')) ++end;
      t.kind = Tok::Ident;
      t.spelling = std::string(m_s.substr(m_pos, end - m_pos));
      for (char ch : t.spelling)
        t.text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
      m_pos = end;
    } else if (c == '"') {
      t.kind = Tok::String;
      if (!ReadString(&t.text, error)) return false;
    } else if (c == '{' || c == '}' || c == ',' || c == '|' || c == '(' || c == ')' || c == '+' ||
               c == '-' || c == '&' || c == '~') {
      t.kind = Tok::Punct;
      t.text = std::string(1, c);
      ++m_pos;
    } else {
      return Fail(error, std::string("unexpected character '") + c + "'");
    }
    *out = std::move(t);
    return true;
  }

  // The result is false in every case, so a caller can report and give up in one return statement.
  bool Fail(std::string* error, const std::string& what) {
    if (error) *error = "line " + std::to_string(m_line) + ": " + what;
    return false;
  }
  bool AtLineStart() const {
    for (std::size_t i = m_pos; i > 0; --i) {
      const char p = m_s[i - 1];
      if (p == '\n') return true;
      if (p != ' ' && p != '\t' && p != '\r') return false;
    }
    return true;
  }
  // Stops at a line end unless `newlines`; a backslash before a line end
  // continues the line, as in C.
  void SkipSpaceAndComments(bool newlines) {
    while (m_pos < m_s.size()) {
      const char c = m_s[m_pos];
      if (c == '\n') {
        // The unread newline tells Directive that its line is over, and it is counted on the next
        // call that crosses lines.
        if (!newlines) break;
        ++m_line;
        ++m_pos;
      } else if (c == '\\' && m_pos + 1 < m_s.size() &&
                 (m_s[m_pos + 1] == '\n' || (m_s[m_pos + 1] == '\r' && m_pos + 2 < m_s.size() &&
                                             m_s[m_pos + 2] == '\n'))) {
        // Two characters for a backslash and a line feed, three when a carriage return stands
        // between them.
        m_pos += m_s[m_pos + 1] == '\n' ? 2 : 3;
        ++m_line;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++m_pos;
      } else if (c == '/' && m_pos + 1 < m_s.size() && m_s[m_pos + 1] == '/') {
        while (m_pos < m_s.size() && m_s[m_pos] != '\n') ++m_pos;
      } else if (c == '/' && m_pos + 1 < m_s.size() && m_s[m_pos + 1] == '*') {
        m_pos += 2;
        // A block comment may run over several lines even inside a directive, so its newlines are
        // counted here.
        while (m_pos + 1 < m_s.size() && !(m_s[m_pos] == '*' && m_s[m_pos + 1] == '/')) {
          if (m_s[m_pos] == '\n') ++m_line;
          ++m_pos;
        }
        // The clamp is for a comment that never closes: the loop then stops near the end of the
        // text, and adding 2 would pass it.
        m_pos = std::min(m_s.size(), m_pos + 2);
      } else {
        break;
      }
    }
  }
  // A quoted string: "" stands for one quote; backslash escapes as in C,
  // octal ones included ("\000" in dialog-init data).
  bool ReadString(std::string* out, std::string* error) {
    ++m_pos;
    while (true) {
      if (m_pos >= m_s.size() || m_s[m_pos] == '\n') return Fail(error, "unterminated string");
      char c = m_s[m_pos++];
      if (c == '"') {
        // A doubled quote must be tested before the string is taken as closed.
        if (m_pos < m_s.size() && m_s[m_pos] == '"') {
          out->push_back('"');
          ++m_pos;
          continue;
        }
        return true;
      }
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (m_pos >= m_s.size()) return Fail(error, "unterminated string");
      c = m_s[m_pos++];
      switch (c) {
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case 'r': out->push_back('\r'); break;
        case 'a': out->push_back('\a'); break;
        case '\\': out->push_back('\\'); break;
        case '"': out->push_back('"'); break;
        case 'x': {
          int v = 0, n = 0;
          // Takes at most two digits, so \x412 gives the letter A followed by 2. With no digit at
          // all the result is a zero byte.
          while (n < 2 && m_pos < m_s.size() && std::isxdigit(static_cast<unsigned char>(m_s[m_pos]))) {
            v = v * 16 + std::stoi(std::string(1, m_s[m_pos++]), nullptr, 16);
            ++n;
          }
          out->push_back(static_cast<char>(v));
          break;
        }
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0', n = 1;
            // The first digit is already in v, so at most two more are taken: \101 becomes 65, the
            // letter A.
            while (n < 3 && m_pos < m_s.size() && m_s[m_pos] >= '0' && m_s[m_pos] <= '7') {
              v = v * 8 + (m_s[m_pos++] - '0');
              ++n;
            }
            out->push_back(static_cast<char>(v));
          } else {
            // Any other escaped character stands for itself and loses its backslash.
            out->push_back(c);
          }
      }
    }
  }

  std::string_view m_s;
  std::size_t m_pos = 0;
  int m_line = 1;
  std::map<std::string, std::vector<Token>> m_macros;
  // Names of the macros whose bodies are being expanded at this moment.
  std::set<std::string> m_expanding;
};

// Symbols a script may use without defining them. Macros are expanded before the parser looks
// here, so a #define of the same name wins over this table. Keys must be upper case to match
// Token::text.
const std::map<std::string, long long>& Constants() {
  static const std::map<std::string, long long> table = {
      {"WS_POPUP", WS_POPUP},         {"WS_CHILD", WS_CHILD},
      {"WS_VISIBLE", WS_VISIBLE},     {"WS_DISABLED", WS_DISABLED},
      {"WS_CAPTION", WS_CAPTION},     {"WS_BORDER", WS_BORDER},
      {"WS_DLGFRAME", WS_DLGFRAME},   {"WS_VSCROLL", WS_VSCROLL},
      {"WS_HSCROLL", WS_HSCROLL},     {"WS_SYSMENU", WS_SYSMENU},
      {"WS_GROUP", WS_GROUP},         {"WS_TABSTOP", WS_TABSTOP},
      {"WS_EX_RIGHT", 0x1000},        {"WS_EX_CLIENTEDGE", 0x200},
      {"WS_EX_STATICEDGE", 0x20000},  {"WS_EX_TRANSPARENT", 0x20},
      {"DS_SETFONT", DS_SETFONT},     {"DS_MODALFRAME", DS_MODALFRAME},
      {"DS_CENTER", DS_CENTER},       {"DS_3DLOOK", 0x4},
      {"DS_FIXEDSYS", 0x8},           {"DS_SHELLFONT", 0x48},
      {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
      {"BS_CHECKBOX", BS_CHECKBOX},   {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
      {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"BS_3STATE", BS_3STATE},
      {"BS_AUTO3STATE", BS_AUTO3STATE}, {"BS_GROUPBOX", BS_GROUPBOX},
      {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON}, {"BS_LEFTTEXT", 0x20},
      {"ES_LEFT", ES_LEFT},           {"ES_CENTER", ES_CENTER},
      {"ES_RIGHT", ES_RIGHT},         {"ES_MULTILINE", ES_MULTILINE},
      {"ES_AUTOHSCROLL", ES_AUTOHSCROLL}, {"ES_AUTOVSCROLL", 0x40},
      {"ES_READONLY", ES_READONLY},   {"ES_NUMBER", ES_NUMBER},
      {"SS_LEFT", SS_LEFT},           {"SS_CENTER", SS_CENTER},
      {"SS_RIGHT", SS_RIGHT},         {"SS_BLACKRECT", SS_BLACKRECT},
      {"SS_GRAYRECT", 0x5},           {"SS_WHITERECT", 0x6},
      {"SS_BLACKFRAME", SS_BLACKFRAME}, {"SS_GRAYFRAME", 0x8},
      {"SS_WHITEFRAME", 0x9},         {"SS_SUNKEN", 0x1000},
      {"CBS_SIMPLE", CBS_SIMPLE},     {"CBS_DROPDOWN", CBS_DROPDOWN},
      {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST}, {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
      {"CBS_SORT", CBS_SORT},         {"CBS_HASSTRINGS", 0x200},
      {"IDOK", IDOK},                 {"IDCANCEL", IDCANCEL},
      {"IDC_STATIC", IDC_STATIC},
  };
  return table;
}

// A style expression: set bits, and bits that NOT takes away.
struct Value {
  long long set = 0;
  long long clear = 0;
  // When true, text holds the value and set stays 0.
  bool isString = false;
  std::string text;
};

// A cursor over a token list that it does not own; the list and the error string must outlive it.
// After a failure the cursor stays where it stopped, and only Seek moves it back.
class Parser {
 public:
  Parser(const std::vector<Token>& t, std::string* error) : m_t(t), m_error(error) {}

  // Looking past the end gives the End token, so callers need no bounds check, but the list must
  // hold at least one token.
  const Token& Peek(std::size_t ahead = 0) const {
    return m_t[std::min(m_i + ahead, m_t.size() - 1)];
  }
  // Stays on the End token instead of passing it, so a loop that skips tokens must test AtEnd or
  // it would never finish.
  const Token& Next() {
    const Token& t = Peek();
    if (m_i < m_t.size() - 1) ++m_i;
    return t;
  }
  bool IsPunct(const char* p, std::size_t ahead = 0) const {
    return Peek(ahead).kind == Tok::Punct && Peek(ahead).text == p;
  }
  bool IsIdent(const char* s) const { return Peek().kind == Tok::Ident && Peek().text == s; }
  bool IsBegin() const { return IsIdent("BEGIN") || IsPunct("{"); }
  bool IsEnd() const { return IsIdent("END") || IsPunct("}"); }
  bool AtEnd() const { return Peek().kind == Tok::End; }
  std::size_t Position() const { return m_i; }
  void Seek(std::size_t i) { m_i = i; }

  bool Fail(const std::string& what) {
    // The line is that of the next unread token. For a statement with too few values this is the
    // token after the statement.
    if (m_error) *m_error = "line " + std::to_string(Peek().line) + ": " + what;
    return false;
  }

  // term: number, constant, NOT term, -term, ~term, (expr)
  bool Term(Value* v) {
    const Token& t = Peek();
    if (t.kind == Tok::Number) {
      v->set = Next().value;
      return true;
    }
    // NOT is an identifier too, so it has to be tested before the lookup of constants.
    if (t.kind == Tok::Ident && t.text == "NOT") {
      Next();
      Value inner;
      if (!Term(&inner)) return false;
      // The bits go to clear and set stays 0, so NOT WS_VISIBLE adds nothing and lets Style take
      // the bit out of a base style.
      v->clear = inner.set;
      return true;
    }
    if (t.kind == Tok::Ident) {
      auto it = Constants().find(t.text);
      if (it == Constants().end()) return Fail("unknown symbol " + t.text);
      Next();
      v->set = it->second;
      return true;
    }
    if (IsPunct("-") || IsPunct("~")) {
      const bool negate = IsPunct("-");
      Next();
      Value inner;
      if (!Term(&inner)) return false;
      // Computed in 64 bits, so ~1 also sets the upper half; the casts in ToInt and Style cut it
      // off again.
      v->set = negate ? -inner.set : ~inner.set;
      return true;
    }
    if (IsPunct("(")) {
      Next();
      if (!Expr(v)) return false;
      if (!IsPunct(")")) return Fail("')' expected");
      Next();
      return true;
    }
    return Fail("value expected");
  }

  bool Expr(Value* v) {
    if (!Term(v)) return false;
    // The operators have no precedence and apply from left to right: 1 | 1 + 1 gives 2 here, where
    // C gives 3. Parentheses set another order.
    while (IsPunct("|") || IsPunct("+") || IsPunct("-") || IsPunct("&")) {
      const char op = Next().text[0];
      Value r;
      if (!Term(&r)) return false;
      if (op == '|') v->set |= r.set;
      if (op == '+') v->set += r.set;
      if (op == '-') v->set -= r.set;
      if (op == '&') v->set &= r.set;
      // Bits to clear are gathered whichever operator joins the terms.
      v->clear |= r.clear;
    }
    return true;
  }

  bool Item(Value* v) {
    if (Peek().kind == Tok::String) {
      v->isString = true;
      v->text = Next().text;
      return true;
    }
    return Expr(v);
  }

  // Comma-separated arguments of one statement.
  bool Arguments(std::vector<Value>* args) {
    // Tokens carry no line ends, so a statement is over at the first value with no comma after it.
    // Success means at least one value, and a trailing comma makes the next line part of this
    // statement.
    while (true) {
      Value v;
      if (!Item(&v)) return false;
      args->push_back(std::move(v));
      if (!IsPunct(",")) return true;
      Next();
    }
  }

  // Skips a BEGIN ... END block, nested blocks included.
  bool SkipBlock() {
    // Expects the cursor on a BEGIN. The depth is still 0 at that point, so the test has to come
    // after the first token; for BEGIN BEGIN END END it runs 1, 2, 1, 0.
    int depth = 0;
    do {
      if (AtEnd()) return Fail("END expected");
      if (IsBegin()) ++depth;
      if (IsEnd()) --depth;
      Next();
    } while (depth > 0);
    return true;
  }

  // Moves to the resource with this identifier and type; true when found.
  bool FindResource(unsigned id, const std::vector<std::string>& types, std::string* typeFound) {
    // Searches from the top, and the first match wins. On success the cursor stands just after the
    // type. A false result with no message written means that the resource is not there; with a
    // message, that the script is malformed.
    Seek(0);
    while (!AtEnd()) {
      // LANGUAGE has no block. Treated as a resource, it would make the skip loop below run on
      // through the next resource and lose it.
      if (IsIdent("LANGUAGE")) {  // LANGUAGE primary, secondary
        Next();
        std::vector<Value> args;
        if (!Arguments(&args)) return false;
        continue;
      }
      const Token& name = Next();
      const Token& type = Peek();
      // Only a numeric name can match, so a resource named by a symbol is found only if a macro
      // turned the symbol into a number.
      const bool match = name.kind == Tok::Number && static_cast<unsigned>(name.value) == id &&
                         type.kind == Tok::Ident;
      if (match) {
        for (const auto& t : types) {
          if (type.text == t) {
            *typeFound = t;
            Next();
            return true;
          }
        }
      }
      // Another resource: skip its header and its block, if it has one.
      while (!AtEnd() && !IsBegin()) {
        // A one-line resource (ICON, BITMAP with a file name) ends at its string.
        if (Peek().kind == Tok::String) {
          // A CAPTION string in a dialog's header stops here as well. The rest of that header is
          // then skipped as if it were another resource, until its block is reached.
          Next();
          break;
        }
        Next();
      }
      if (IsBegin() && !SkipBlock()) return false;
    }
    return false;
  }

 private:
  const std::vector<Token>& m_t;
  std::size_t m_i = 0;
  std::string* m_error;
};

// Keeps the low 32 bits, so 0xFFFFFFFF reads as -1.
int ToInt(const Value& v) { return static_cast<int>(v.set); }
// Clearing comes last, so NOT can remove a bit that the base supplies: a base of WS_CHILD |
// WS_VISIBLE with NOT WS_VISIBLE leaves WS_CHILD.
DWORD Style(const Value& v, DWORD base) {
  return static_cast<DWORD>((base | static_cast<DWORD>(v.set)) & ~static_cast<DWORD>(v.clear));
}

struct StatementShape {
  const char* className;
  DWORD defaultStyle;  // when no style is given
  DWORD baseStyle;     // combined with a given style
  // A leading text moves the id and the rectangle one place to the right in the argument list.
  bool hasText;
};

// The standard control statements and the styles the resource compiler
// gives them.
const std::map<std::string, StatementShape>& Statements() {
  // Where the two styles differ, giving any style drops the difference: CHECKBOX with a style is a
  // tab stop only if the script names WS_TABSTOP, while PUSHBUTTON keeps it through its base
  // style.
  static const std::map<std::string, StatementShape> table = {
      {"LTEXT", {"Static", SS_LEFT | WS_GROUP, SS_LEFT, true}},
      {"RTEXT", {"Static", SS_RIGHT | WS_GROUP, SS_RIGHT, true}},
      {"CTEXT", {"Static", SS_CENTER | WS_GROUP, SS_CENTER, true}},
      {"PUSHBUTTON", {"Button", BS_PUSHBUTTON | WS_TABSTOP, BS_PUSHBUTTON | WS_TABSTOP, true}},
      {"DEFPUSHBUTTON",
       {"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, BS_DEFPUSHBUTTON | WS_TABSTOP, true}},
      {"CHECKBOX", {"Button", BS_CHECKBOX | WS_TABSTOP, BS_CHECKBOX, true}},
      {"AUTOCHECKBOX", {"Button", BS_AUTOCHECKBOX | WS_TABSTOP, BS_AUTOCHECKBOX, true}},
      {"RADIOBUTTON", {"Button", BS_RADIOBUTTON, BS_RADIOBUTTON, true}},
      {"AUTORADIOBUTTON", {"Button", BS_AUTORADIOBUTTON, BS_AUTORADIOBUTTON, true}},
      {"STATE3", {"Button", BS_3STATE | WS_TABSTOP, BS_3STATE, true}},
      {"AUTO3STATE", {"Button", BS_AUTO3STATE | WS_TABSTOP, BS_AUTO3STATE, true}},
      {"GROUPBOX", {"Button", BS_GROUPBOX, BS_GROUPBOX, true}},
      {"EDITTEXT",
       {"Edit", ES_LEFT | WS_BORDER | WS_TABSTOP, ES_LEFT | WS_BORDER | WS_TABSTOP, false}},
      {"COMBOBOX", {"ComboBox", CBS_SIMPLE | WS_TABSTOP, 0, false}},
      {"LISTBOX", {"ListBox", 0x1 | WS_BORDER, 0x1, false}},
      {"SCROLLBAR", {"ScrollBar", 0, 0, false}},
  };
  return table;
}

// Reads one statement from its keyword on and appends the control only when all of it is valid.
// The order of the statements becomes the order of the controls.
bool ParseControl(Parser& p, DialogTemplate* out) {
  const std::string keyword = p.Next().text;
  std::vector<Value> args;
  if (!p.Arguments(&args)) return false;
  DialogControlTemplate c;
  auto need = [&](std::size_t n) {
    return args.size() >= n ? true : p.Fail(keyword + " needs " + std::to_string(n) + " values");
  };
  if (keyword == "CONTROL") {
    // CONTROL text, id, class, style, x, y, cx, cy [, exstyle]
    if (!need(8)) return false;
    if (!args[0].isString || !args[2].isString) return p.Fail("CONTROL text and class must be strings");
    c.text = args[0].text;
    c.id = ToInt(args[1]);
    c.className = args[2].text;
    c.style = Style(args[3], WS_CHILD | WS_VISIBLE);
    c.x = ToInt(args[4]);
    c.y = ToInt(args[5]);
    c.cx = ToInt(args[6]);
    c.cy = ToInt(args[7]);
    if (args.size() > 8) c.exStyle = static_cast<DWORD>(args[8].set);
  } else {
    auto it = Statements().find(keyword);
    if (it == Statements().end()) return p.Fail("unknown control statement " + keyword);
    const StatementShape& shape = it->second;
    // Stepping an index lets both forms share the reads below: the id is argument 1 after a text
    // and argument 0 without one.
    std::size_t at = 0;
    if (shape.hasText) {
      if (!need(6)) return false;
      if (!args[0].isString) return p.Fail(keyword + " text must be a string");
      c.text = args[at++].text;
    } else if (!need(5)) {
      return false;
    }
    c.className = shape.className;
    c.id = ToInt(args[at++]);
    c.x = ToInt(args[at++]);
    c.y = ToInt(args[at++]);
    c.cx = ToInt(args[at++]);
    c.cy = ToInt(args[at++]);
    c.style = WS_CHILD | WS_VISIBLE |
              (at < args.size() ? Style(args[at], shape.baseStyle) : shape.defaultStyle);
    // The extended style is found by position, so a script can give it only after a style.
    if (at + 1 < args.size()) c.exStyle = static_cast<DWORD>(args[at + 1].set);
  }
  out->controls.push_back(std::move(c));
  return true;
}

bool Tokenize(std::string_view script, std::vector<Token>* tokens, std::string* error) {
  Lexer lexer(script);
  return lexer.Run(tokens, error);
}

}  // namespace

bool ParseDialogTemplate(std::string_view script, unsigned id, DialogTemplate* out,
                         std::string* error) {
  std::vector<Token> tokens;
  if (!Tokenize(script, &tokens, error)) return false;
  Parser p(tokens, error);
  std::string type;
  if (!p.FindResource(id, {"DIALOG", "DIALOGEX"}, &type)) {
    // A message already present describes malformed text and must not be replaced by this one.
    if (error && error->empty()) *error = "no dialog " + std::to_string(id);
    return false;
  }
  // Built in a local, so that the caller's template changes only when the whole dialog was read.
  DialogTemplate t;
  t.extended = type == "DIALOGEX";
  t.style = WS_POPUP | WS_BORDER | WS_SYSMENU;  // the compiler's default
  // Optional load and memory options before the rectangle.
  while (p.Peek().kind == Tok::Ident &&
         (p.IsIdent("DISCARDABLE") || p.IsIdent("MOVEABLE") || p.IsIdent("PURE") ||
          p.IsIdent("PRELOAD") || p.IsIdent("LOADONCALL") || p.IsIdent("FIXED") || p.IsIdent("IMPURE")))
    p.Next();
  // A memory option left in front of the rectangle would fail here as an unknown symbol, which is
  // why they are skipped first.
  std::vector<Value> rect;
  if (!p.Arguments(&rect)) return false;
  // Values after the fourth are accepted and ignored.
  if (rect.size() < 4) return p.Fail("dialog needs x, y, width and height");
  t.x = ToInt(rect[0]);
  t.y = ToInt(rect[1]);
  t.cx = ToInt(rect[2]);
  t.cy = ToInt(rect[3]);
  while (!p.AtEnd() && !p.IsBegin()) {
    if (p.Peek().kind != Tok::Ident) return p.Fail("dialog option expected");
    const std::string option = p.Next().text;
    std::vector<Value> args;
    if (!p.Arguments(&args)) return false;
    // Arguments succeeded, so args[0] exists for each option below.
    if (option == "STYLE") {
      // The base is 0, so a STYLE line replaces the default style as a whole instead of adding to
      // it.
      t.style = Style(args[0], 0);
    } else if (option == "EXSTYLE") {
      t.exStyle = static_cast<DWORD>(args[0].set);
    } else if (option == "CAPTION") {
      if (!args[0].isString) return p.Fail("CAPTION needs a string");
      t.caption = args[0].text;
    } else if (option == "FONT") {
      // Further values after the face, such as weight and italic, are accepted but not stored.
      if (args.size() < 2 || !args[1].isString) return p.Fail("FONT needs a size and a face");
      t.fontPoints = ToInt(args[0]);
      t.fontFace = args[1].text;
    } else if (option == "LANGUAGE" || option == "MENU" || option == "CLASS" ||
               option == "CHARACTERISTICS" || option == "VERSION") {
      // Nothing of these changes how the dialog looks here.
    } else {
      return p.Fail("unknown dialog option " + option);
    }
  }
  if (!p.IsBegin()) return p.Fail("BEGIN expected");
  p.Next();
  while (!p.IsEnd()) {
    // Tested first so that a cut-off script is reported as a missing END, not as a missing control
    // statement.
    if (p.AtEnd()) return p.Fail("END expected");
    if (p.Peek().kind != Tok::Ident) return p.Fail("control statement expected");
    if (!ParseControl(p, &t)) return false;
  }
  *out = std::move(t);
  return true;
}

bool ParseDialogInit(std::string_view script, unsigned id, std::vector<DialogInitRecord>* out,
                     std::string* error) {
  // The list is emptied at once and filled record by record, so after a failure it may hold the
  // records read before the fault.
  out->clear();
  std::vector<Token> tokens;
  if (!Tokenize(script, &tokens, error)) return false;
  Parser p(tokens, error);
  std::string type;
  // A dialog without a list is no error: the result is true with no records. A message left by the
  // search makes it false; with a null error the two cases count alike as true.
  if (!p.FindResource(id, {"DLGINIT"}, &type)) return error == nullptr || error->empty();
  while (!p.AtEnd() && !p.IsBegin()) p.Next();
  if (!p.IsBegin()) return p.Fail("BEGIN expected");
  p.Next();
  // The block is raw data: numbers are 16-bit words (32-bit with L),
  // strings their bytes without a terminator.
  std::string bytes;
  while (!p.IsEnd()) {
    if (p.AtEnd()) return p.Fail("END expected");
    // Commas only separate values, so a missing or doubled one changes nothing in the data.
    if (p.IsPunct(",")) {
      p.Next();
      continue;
    }
    if (p.Peek().kind == Tok::String) {
      bytes += p.Next().text;
      continue;
    }
    // The width comes from the first token of the expression and has to be noted before Expr
    // consumes it.
    const bool wide = p.Peek().wide;
    Value v;
    if (!p.Expr(&v)) return false;
    const int n = wide ? 4 : 2;
    // The low byte goes first: 0x403 is stored as 03 04.
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>((v.set >> (8 * i)) & 0xFF));
  }
  // Records: WORD control id, WORD message, DWORD length, data; a zero id ends.
  std::size_t at = 0;
  auto word = [&](std::size_t i) {
    // Without the unsigned casts a byte of 0x80 or more could turn negative and spoil the upper
    // bits.
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  // Records follow each other without padding. The list 100, 0x403, 3, 0, "ab\000", 0 makes 13
  // bytes: an eight-byte header, three bytes of data at 8, and the end mark at 11.
  while (true) {
    if (at + 2 > bytes.size()) {
      if (error) *error = "dialog-init list " + std::to_string(id) + " has no end mark";
      return false;
    }
    const unsigned control = word(at);
    // The end mark is a lone word, so it is tested before a full header of eight bytes is
    // required.
    if (control == 0) break;
    if (at + 8 > bytes.size()) {
      if (error) *error = "dialog-init record cut short";
      return false;
    }
    DialogInitRecord r;
    // The stored word is read as signed, so 0xFFFF becomes -1.
    r.controlId = static_cast<int>(static_cast<std::int16_t>(control));
    r.message = word(at + 2);
    // The low word comes first: the words 5 and 1 make 5 + 65536 = 65541.
    const std::size_t length = word(at + 4) | (static_cast<std::size_t>(word(at + 6)) << 16);
    at += 8;
    // The header check keeps at within the data, so this subtraction cannot wrap, while at +
    // length could overflow for a huge length.
    if (length > bytes.size() - at) {
      if (error) *error = "dialog-init record longer than its data";
      return false;
    }
    r.data = bytes.substr(at, length);
    at += length;
    out->push_back(std::move(r));
  }
  return true;
}

DialogBaseUnits BaseUnitsForFont(std::string_view face, int points) {
  // MS Sans Serif 8 pt at 96 dpi averages 6 x 13 pixels, the classic dialog
  // base units; other sizes scale from it.
  if (points <= 0) points = 8;
  (void)face;
  // At 12 points this gives 9 and 20: 72 / 8 is exact, and 156 / 8 = 19.5 rounds up.
  return {MulDiv(6, points, 8), MulDiv(13, points, 8)};
}

// Multiplies in 64 bits and rounds to the nearest integer, halves away from zero. A result of -1
// is also a possible quotient, so it does not by itself prove a failure.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  long long q;
  // Widened before the sign change, because the smallest int has no positive counterpart in 32
  // bits.
  const long long half = (c < 0 ? -static_cast<long long>(c) : c) / 2;
  // Division drops the fraction toward zero, so half the divisor is first applied in the direction
  // away from zero: -156 / 8 becomes (-156 - 4) / 8 = -20.
  if ((p < 0) != (c < 0))
    q = (p - (c < 0 ? -half : half)) / c;
  else
    q = (p + (c < 0 ? -half : half)) / c;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

}  // namespace dravik::platform
