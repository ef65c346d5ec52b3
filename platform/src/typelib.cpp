// Type libraries described by IDL text: a parser for the subset that
// component modules use, and ITypeLib / ITypeInfo objects over the result.
// On this platform the text itself is the library's stored form (a module's
// "TYPELIB" resource or a type-library file), so the source the Windows
// build compiles and the description loaded here cannot drift apart.
#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/platform/typelib.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/object.h"

namespace dravik::platform {

namespace internal {
// Turns IDL text into reference-counted type library objects. Build drives every load: Parser
// fills a LibModel, TypeLibObject makes one TypeInfoObject for each type in it, and Link then
// resolves names to those objects and lays out vtable slots and member ids. A library is handed
// out only after Link succeeds, and from then on the query methods just read the tables it built.
// The descriptions keep raw pointers into the model and into imported libraries, so the library
// owns the one and holds references on the other. The public loaders differ only in where the text
// comes from: the caller, a module's resource or a file path.
HMODULE LoadedModuleByPath(const std::string& path);
}  // namespace internal

namespace {

// Bounds on what one library may declare, so that a damaged file cannot
// make the loader allocate without limit.
constexpr std::size_t kMaxTextBytes = 4u << 20;
// AddType compares a new type with the ones already stored, so this also bounds that linear
// search.
constexpr std::size_t kMaxTypes = 4096;
// Limits the methods written in one interface and, in Link, the total with all bases. At 8 bytes a
// slot, 1024 slots end at offset 8192, which still fits the signed 16-bit oVft. It also caps the
// interface lines of a coclass.
constexpr std::size_t kMaxFuncs = 1024;
constexpr std::size_t kMaxParams = 64;
constexpr int kMaxPointerDepth = 8;
// Counts the bases above an interface. Link relies on it to stop when interfaces name each other
// as base in a circle.
constexpr int kMaxInheritance = 32;

// ---- Model --------------------------------------------------------------

struct TypeSpec {
  // Some examples: "BSTR*" is VT_BSTR with one pointer, "IFoo*" is VT_USERDEFINED with user "IFoo"
  // and one pointer, and "IUnknown*" is VT_UNKNOWN with none, because that type already means an
  // object pointer.
  VARTYPE vt = VT_EMPTY;   // base type; VT_USERDEFINED names `user`
  std::string user;
  int pointers = 0;
};

struct ParamModel {
  std::u16string name;
  TypeSpec type;
  USHORT flags = PARAMFLAG_NONE;
};

struct FuncModel {
  std::u16string name;
  std::u16string help;
  // Kept apart from id because 0 is a valid member id. Without this flag, a method marked id(0)
  // would look like one with no id and be given a generated one.
  bool hasId = false;
  MEMBERID id = 0;
  INVOKEKIND invkind = INVOKE_FUNC;
  WORD flags = 0;
  TypeSpec ret;
  std::vector<ParamModel> params;
};

struct ImplModel {
  // The interface's name as written; TypeInfoObject::Link turns it into a reference and rejects
  // the library if it names no interface.
  std::string name;
  INT flags = 0;
};

struct TypeModel {
  TYPEKIND kind = TKIND_INTERFACE;
  std::string name;
  std::u16string help;
  GUID guid = GUID_NULL;
  WORD flags = 0;
  WORD major = 0, minor = 0;
  // Names the direct base only and is empty for a root interface. Link follows it from model to
  // model to build the whole chain.
  std::string base;                // interfaces
  std::vector<FuncModel> funcs;    // interfaces
  std::vector<ImplModel> impls;    // classes
  // A type that still has false here after parsing makes TypeLibObject::Link reject the library.
  bool defined = false;            // false for a forward declaration
};

struct LibModel {
  std::string name;
  std::u16string help;
  GUID guid = GUID_NULL;
  WORD major = 0, minor = 0;
  LCID lcid = LOCALE_NEUTRAL;
  WORD flags = 0;
  bool importsStdole = false;
  // A type's position here is its index in ITypeLib. The vector must not change once a
  // TypeLibObject is built on it, since each description keeps a pointer to its element.
  std::vector<TypeModel> types;
};

// ---- Parser -------------------------------------------------------------

struct Attribute {
  // Matched exactly, case included, by Find.
  std::string name;
  std::string arg;  // raw text between the parentheses, strings unquoted
};

// Recursive descent over the raw text, with no separate token stage. Each method reads from m_pos
// and returns false on the first error, which ends the whole parse. Where a word must be looked at
// before deciding, the method saves m_pos and puts it back.
class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  bool Parse(LibModel* lib, bool builtin) {
    m_builtin = builtin;
    bool sawLibrary = false;
    // Space is skipped before the end test, so that trailing blanks, comments or preprocessor
    // lines finish the loop instead of being taken for a declaration without a name.
    while (SkipSpace(), m_pos < m_text.size()) {
      if (Accept(';')) continue;
      std::vector<Attribute> attrs;
      if (Peek() == '[' && !ParseAttributes(&attrs)) return false;
      std::string word;
      if (!Ident(&word)) return Fail();
      if (word == "import") {
        if (!SkipTo(';')) return Fail();
      } else if (word == "cpp_quote" || word == "midl_pragma") {
        // No semicolon is demanded after the parentheses; if one follows, the loop's own
        // Accept(';') takes it as an empty declaration.
        if (!SkipParens() ) return Fail();
      } else if (word == "interface") {
        if (!ParseInterface(attrs, &m_outside)) return false;
      } else if (word == "struct" || word == "typedef") {
        if (!ParseStruct(attrs, &m_outside)) return false;
      } else if (word == "library") {
        // One text describes one library, and lib holds the results of just one block, so a second
        // block is an error.
        if (sawLibrary) return Fail();
        sawLibrary = true;
        if (!ParseLibrary(attrs, lib)) return false;
      } else {
        return Fail();
      }
    }
    // An unterminated comment moves the position to the end of the text, which at this level looks
    // like a normal finish. Only m_broken tells the two apart.
    if (!sawLibrary || m_broken) return Fail();
    // Interfaces declared outside the library block belong to it too.
    for (auto& t : m_outside) {
      // These come after the types of the library block, so they get the higher indexes. The
      // exception is a type the block mentioned as "interface IFoo;": its definition from outside
      // fills the place that reference already took.
      if (!AddType(lib, std::move(t))) return false;
    }
    return true;
  }

 private:
  bool Fail() { return false; }

  // Returns a null character at the end, so callers can compare without a bounds check. A null
  // character in the text gives the same answer, which is why the loops that must detect the end
  // test m_pos instead.
  char Peek() {
    SkipSpace();
    return m_pos < m_text.size() ? m_text[m_pos] : '\0';
  }
  // Consumes the character only on a match, though the space before it is skipped either way. A
  // failed Accept can thus be followed by a try at something else.
  bool Accept(char c) {
    if (Peek() != c) return false;
    ++m_pos;
    return true;
  }
  void SkipSpace() {
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++m_pos;
      } else if (m_text.compare(m_pos, 2, "//") == 0) {
        while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
      } else if (m_text.compare(m_pos, 2, "/*") == 0) {
        const auto end = m_text.find("*/", m_pos + 2);
        // The position alone cannot report this, because running to the end of the text is also
        // how a valid parse finishes.
        if (end == std::string_view::npos) m_broken = true;
        m_pos = end == std::string_view::npos ? m_text.size() : end + 2;
      } else if (c == '#' && AtLineStart()) {
        // Preprocessor lines (include guards and the like) mean nothing here.
        while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
      } else {
        break;
      }
    }
  }
  // Walks back over blanks only, so an indented "#ifdef" counts as a preprocessor line, while a
  // '#' that follows other text on its line is left for the parser to reject.
  bool AtLineStart() const {
    for (std::size_t i = m_pos; i > 0; --i) {
      const char c = m_text[i - 1];
      if (c == '\n') return true;
      if (c != ' ' && c != '\t') return false;
    }
    return true;
  }
  // Reads a letter or underscore followed by letters, digits and underscores. On failure out is
  // untouched and the position stays at the offending character, which optional names, such as a
  // struct tag, depend on.
  bool Ident(std::string* out) {
    SkipSpace();
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() &&
           (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_')) {
      ++m_pos;
    }
    // The first test must come first: at the end of the text start equals the size, and reading
    // m_text[start] would be out of range.
    if (m_pos == start || std::isdigit(static_cast<unsigned char>(m_text[start]))) {
      m_pos = start;
      return false;
    }
    out->assign(m_text.substr(start, m_pos - start));
    return true;
  }
  bool Expect(std::string_view word) {
    std::string w;
    return Ident(&w) && w == word;
  }
  // A quoted string with C escapes.
  bool String(std::string* out) {
    if (!Accept('"')) return false;
    out->clear();
    while (m_pos < m_text.size()) {
      char c = m_text[m_pos++];
      if (c == '"') return true;
      // A string may not run over a line end, so a missing closing quote fails on its own line
      // instead of swallowing the declarations after it.
      if (c == '\n') return false;
      if (c == '\\') {
        if (m_pos >= m_text.size()) return false;
        c = m_text[m_pos++];
        // Other escaped characters stand for themselves, which is how an escaped quote or
        // backslash gets into the string without ending it.
        if (c == 'n') c = '\n';
        else if (c == 't') c = '\t';
        else if (c == '0') c = '\0';
      }
      out->push_back(c);
    }
    return false;
  }
  bool SkipTo(char end) {
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      // Strings are read whole, so an end character inside quotes, such as the semicolon in import
      // "a;b.idl";, does not stop the skip early.
      if (c == '"') {
        std::string ignored;
        if (!String(&ignored)) return false;
        continue;
      }
      ++m_pos;
      if (c == end) return true;
    }
    return false;
  }
  // Skips a balanced group opened by `open`, strings included.
  bool SkipBalanced(char open, char close) {
    if (!Accept(open)) return false;
    int depth = 1;
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      if (c == '"') {
        std::string ignored;
        if (!String(&ignored)) return false;
        continue;
      }
      ++m_pos;
      if (c == open) ++depth;
      if (c == close && --depth == 0) return true;
    }
    return false;
  }
  bool SkipParens() { return SkipBalanced('(', ')'); }

  // Appends to attrs and does not clear it; ParseStruct uses this to add to a list it already has.
  // An attribute without parentheses gets an empty arg, and an empty list "[]" is accepted.
  bool ParseAttributes(std::vector<Attribute>* attrs) {
    if (!Accept('[')) return Fail();
    if (Accept(']')) return true;
    do {
      Attribute a;
      if (!Ident(&a.name)) return Fail();
      if (Peek() == '(') {
        ++m_pos;
        // uuid(...) and version(...) are bare text; others hold strings,
        // numbers or names.
        std::string arg;
        // Inner parentheses are kept in the argument and only the one that closes the attribute
        // ends it: for "(a(b))" the depth goes 1, 2, 1, 0 and arg becomes "a(b)".
        int depth = 1;
        while (m_pos < m_text.size()) {
          const char c = m_text[m_pos];
          // String consumes the quoted part in one step, so a parenthesis or comma in a help text
          // neither changes the depth nor ends the argument.
          if (c == '"') {
            std::string s;
            if (!String(&s)) return Fail();
            arg += s;
            continue;
          }
          ++m_pos;
          if (c == '(') ++depth;
          if (c == ')' && --depth == 0) break;
          arg.push_back(c);
        }
        // A depth above zero means the text ran out before the closing parenthesis.
        if (depth != 0) return Fail();
        a.arg = Trim(arg);
      }
      attrs->push_back(std::move(a));
    } while (Accept(','));
    return Accept(']');
  }

  static std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
  }

  // Returns the first match, so the earlier of two attributes with one name wins. The pointer
  // refers into attrs and is good only while that vector is unchanged.
  static const Attribute* Find(const std::vector<Attribute>& attrs, std::string_view name) {
    for (const auto& a : attrs) {
      if (a.name == name) return &a;
    }
    return nullptr;
  }

  // Accepts an optional minus sign, then decimal or 0x digits, and nothing after them. "-4" gives
  // -4 and "0x1F" gives 31, while an empty text, "-", "0x" and "12a" fail. out is written only on
  // success.
  static bool ParseNumber(const std::string& text, long long* out) {
    if (text.empty()) return false;
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
      negative = true;
      i = 1;
    }
    int base = 10;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
      base = 16;
      i += 2;
    }
    if (i >= text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      v = v * base + d;
      // Tested after each digit, so v is at most 32 bits wide before the next multiplication and
      // the 64-bit value cannot overflow however long the text is.
      if (v > 0xFFFFFFFFll) return false;
    }
    *out = negative ? -v : v;
    return true;
  }

  // The parts around the dot are separate integers, not a decimal fraction: "2.10" is major 2,
  // minor 10. "3" alone gives minor 0, and "3." fails because the part after the dot is empty.
  // Each part must fit 16 bits.
  static bool ParseVersion(const std::string& text, WORD* major, WORD* minor) {
    const auto dot = text.find('.');
    long long a = 0, b = 0;
    if (!ParseNumber(text.substr(0, dot), &a)) return false;
    if (dot != std::string::npos && !ParseNumber(text.substr(dot + 1), &b)) return false;
    if (a < 0 || a > 0xFFFF || b < 0 || b > 0xFFFF) return false;
    *major = static_cast<WORD>(a);
    *minor = static_cast<WORD>(b);
    return true;
  }

  // Common attributes of a type or library: uuid, helpstring, version.
  bool ApplyCommon(const std::vector<Attribute>& attrs, GUID* guid, std::u16string* help,
                   WORD* major, WORD* minor) {
    // A missing attribute leaves its output as it was, so the model's defaults stand: GUID_NULL,
    // empty help and version 0.0. An attribute that is present but malformed fails the parse.
    if (const auto* a = Find(attrs, "uuid")) {
      if (!GuidFromString(a->arg, guid)) return Fail();
    }
    if (const auto* a = Find(attrs, "helpstring")) *help = Utf8ToWide(a->arg);
    if (const auto* a = Find(attrs, "version")) {
      if (!ParseVersion(a->arg, major, minor)) return Fail();
    }
    return true;
  }

  // Reads an optional leading const, the sign words, a base name and then the stars. An unknown
  // base name is not an error here; it is stored as VT_USERDEFINED and looked up by Link, so a
  // type may be used before it is declared.
  bool ParseType(TypeSpec* type) {
    std::string w;
    if (!Ident(&w)) return Fail();
    if (w == "const") {
      if (!Ident(&w)) return Fail();
    }
    bool isUnsigned = false, isSigned = false;
    if (w == "unsigned" || w == "signed") {
      isUnsigned = w == "unsigned";
      isSigned = !isUnsigned;
      // "unsigned" on its own means unsigned int, so the word after it may already be the
      // parameter or method name. In that case the position goes back and that word is read again
      // as the name.
      const std::size_t save = m_pos;
      if (!Ident(&w) || !(w == "long" || w == "int" || w == "short" || w == "char" ||
                          w == "hyper" || w == "__int64")) {
        m_pos = save;
        w = "int";
      }
    }
    if (w == "long" || w == "int" || w == "short" || w == "char" || w == "hyper") {
      // "long long", "long int", "short int"
      const std::size_t save = m_pos;
      std::string more;
      // "long long" becomes hyper, while "long int" and "short int" keep their first word. Any
      // other word is the name that follows the type and is given back.
      if (Ident(&more) && (more == "int" || (more == "long" && w == "long"))) {
        if (more == "long") w = "hyper";
      } else {
        m_pos = save;
      }
    }
    static const struct {
      const char* name;
      VARTYPE vt, uvt;
    } kBasic[] = {
        {"long", VT_I4, VT_UI4},       {"int", VT_INT, VT_UINT},
        {"short", VT_I2, VT_UI2},      {"char", VT_I1, VT_UI1},
        {"hyper", VT_I8, VT_UI8},      {"__int64", VT_I8, VT_UI8},
        {"float", VT_R4, VT_R4},       {"double", VT_R8, VT_R8},
        {"BSTR", VT_BSTR, VT_BSTR},    {"HRESULT", VT_HRESULT, VT_HRESULT},
        {"SCODE", VT_ERROR, VT_ERROR}, {"void", VT_VOID, VT_VOID},
        {"VARIANT", VT_VARIANT, VT_VARIANT},
        {"VARIANT_BOOL", VT_BOOL, VT_BOOL},
        {"DATE", VT_DATE, VT_DATE},    {"CURRENCY", VT_CY, VT_CY},
        {"CY", VT_CY, VT_CY},          {"BYTE", VT_UI1, VT_UI1},
        {"LPSTR", VT_LPSTR, VT_LPSTR}, {"LPWSTR", VT_LPWSTR, VT_LPWSTR},
        {"IUnknown", VT_UNKNOWN, VT_UNKNOWN},
        {"IDispatch", VT_DISPATCH, VT_DISPATCH},
    };
    // User-defined is the assumption until the table says otherwise. A table match clears the
    // name, so user is non-empty only for types that Link has to resolve.
    type->vt = VT_USERDEFINED;
    type->user = w;
    for (const auto& b : kBasic) {
      if (w == b.name) {
        type->vt = isUnsigned ? b.uvt : b.vt;
        type->user.clear();
        break;
      }
    }
    if ((isUnsigned || isSigned) && type->vt == VT_USERDEFINED) return Fail();
    while (Accept('*')) {
      if (++type->pointers > kMaxPointerDepth) return Fail();
    }
    // An interface is always reached through a pointer; the pointer itself
    // is what the object type stands for.
    if (type->vt == VT_UNKNOWN || type->vt == VT_DISPATCH) {
      if (type->pointers == 0) return Fail();
      // One star is taken off here: "IUnknown*" ends as VT_UNKNOWN with no pointer and
      // "IUnknown**" as VT_UNKNOWN with one. Interfaces declared in IDL keep all their stars,
      // since they are VT_USERDEFINED.
      --type->pointers;
    }
    return true;
  }

  bool ParseParam(ParamModel* p) {
    std::vector<Attribute> attrs;
    if (Peek() == '[' && !ParseAttributes(&attrs)) return false;
    // The flags add up, so [out, retval] sets both bits. Attributes not tested here are parsed and
    // ignored.
    if (Find(attrs, "in")) p->flags |= PARAMFLAG_FIN;
    if (Find(attrs, "out")) p->flags |= PARAMFLAG_FOUT;
    if (Find(attrs, "retval")) p->flags |= PARAMFLAG_FRETVAL;
    if (Find(attrs, "optional")) p->flags |= PARAMFLAG_FOPT;
    if (Find(attrs, "lcid")) p->flags |= PARAMFLAG_FLCID;
    if (!ParseType(&p->type)) return false;
    std::string name;
    if (!Ident(&name)) return Fail();
    // The brackets after the name are consumed only to reach the comma or closing parenthesis; the
    // recorded type is the one before the name.
    if (Peek() == '[' && !SkipBalanced('[', ']')) return Fail();  // size_is arrays
    p->name = Utf8ToWide(name);
    return true;
  }

  bool ParseMethod(FuncModel* f) {
    std::vector<Attribute> attrs;
    if (Peek() == '[' && !ParseAttributes(&attrs)) return false;
    if (const auto* a = Find(attrs, "id")) {
      long long id;
      if (!ParseNumber(a->arg, &id)) return Fail();
      f->hasId = true;
      // Passing through 32 unsigned bits maps both spellings of an id to the same value: id(-4)
      // and id(0xFFFFFFFC) each become member id -4.
      f->id = static_cast<MEMBERID>(static_cast<std::uint32_t>(id));
    }
    if (const auto* a = Find(attrs, "helpstring")) f->help = Utf8ToWide(a->arg);
    if (Find(attrs, "restricted")) f->flags |= FUNCFLAG_FRESTRICTED;
    if (Find(attrs, "hidden")) f->flags |= FUNCFLAG_FHIDDEN;
    // These are tested in turn and each overwrites the last; with none of them present the method
    // remains INVOKE_FUNC.
    if (Find(attrs, "propget")) f->invkind = INVOKE_PROPERTYGET;
    if (Find(attrs, "propput")) f->invkind = INVOKE_PROPERTYPUT;
    if (Find(attrs, "propputref")) f->invkind = INVOKE_PROPERTYPUTREF;
    if (!ParseType(&f->ret)) return false;
    std::string name;
    if (!Ident(&name)) return Fail();
    f->name = Utf8ToWide(name);
    if (!Accept('(')) return Fail();
    if (!Accept(')')) {
      const std::size_t save = m_pos;
      std::string w;
      // "(void)" is an empty parameter list, but "(void* p)" begins with the same word. Only a
      // closing parenthesis right after it settles the matter; otherwise the position goes back
      // and the word is read as a parameter type.
      if (Ident(&w) && w == "void" && Accept(')')) return Accept(';');
      m_pos = save;
      do {
        if (f->params.size() >= kMaxParams) return Fail();
        ParamModel p;
        if (!ParseParam(&p)) return false;
        f->params.push_back(std::move(p));
      } while (Accept(','));
      if (!Accept(')')) return Fail();
    }
    return Accept(';');
  }

  // Handles both "interface IFoo;" and a full definition, and appends the result to into. Its
  // callers pass the list for inside or outside the library block, and AddType joins the two
  // later.
  bool ParseInterface(const std::vector<Attribute>& attrs, std::vector<TypeModel>* into) {
    TypeModel t;
    t.kind = TKIND_INTERFACE;
    if (!Ident(&t.name)) return Fail();
    if (Accept(';')) {  // forward declaration or a reference inside the library
      t.defined = false;
      into->push_back(std::move(t));
      return true;
    }
    if (!ApplyCommon(attrs, &t.guid, &t.help, &t.major, &t.minor)) return false;
    // A dual interface is recorded as a dispatch type carrying the dual flag. Code that accepts
    // interfaces therefore tests for both kinds, and GetRefTypeOfImplType uses the flag to answer
    // for the vtable half.
    if (Find(attrs, "dual")) {
      t.kind = TKIND_DISPATCH;
      t.flags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    }
    if (Find(attrs, "oleautomation")) t.flags |= TYPEFLAG_FOLEAUTOMATION;
    if (Find(attrs, "hidden")) t.flags |= TYPEFLAG_FHIDDEN;
    if (Find(attrs, "restricted")) t.flags |= TYPEFLAG_FRESTRICTED;
    if (Find(attrs, "nonextensible")) t.flags |= TYPEFLAG_FNONEXTENSIBLE;
    if (Accept(':') && !Ident(&t.base)) return Fail();
    if (!Accept('{')) return Fail();
    while (!Accept('}')) {
      // Accept has already skipped the space before it looked for the brace, so a position at the
      // end means the text was cut off. Without this test a method would be expected where nothing
      // is left.
      if (m_pos >= m_text.size() || t.funcs.size() >= kMaxFuncs) return Fail();
      FuncModel f;
      if (!ParseMethod(&f)) return false;
      t.funcs.push_back(std::move(f));
    }
    Accept(';');
    t.defined = true;
    into->push_back(std::move(t));
    return true;
  }

  // Records are known by name and identifier only; their fields are not
  // needed for late binding.
  bool ParseStruct(const std::vector<Attribute>& outerAttrs, std::vector<TypeModel>* into) {
    // Attributes may stand before typedef or after it. Both lists go into one vector with the
    // outer ones first, so an outer attribute wins if both give the same name.
    std::vector<Attribute> attrs = outerAttrs;
    if (Peek() == '[' && !ParseAttributes(&attrs)) return false;
    std::string w;
    const std::size_t save = m_pos;
    // For "struct X" the caller has consumed the keyword and this word is already the tag, so it
    // is given back. For "typedef struct X" it is the keyword itself and stays consumed.
    if (Ident(&w) && w != "struct") m_pos = save;  // "typedef struct"
    TypeModel t;
    t.kind = TKIND_RECORD;
    std::string tag;
    // The tag is optional, so a failure is ignored; the test further down demands that a tag or an
    // alias was found.
    Ident(&tag);
    if (Peek() == '{' && !SkipBalanced('{', '}')) return Fail();
    std::string alias;
    // The name after the body replaces the tag: "typedef struct tagX {...} X;" is known as X only,
    // and a reference to tagX will not resolve.
    if (Ident(&alias)) tag = alias;
    if (tag.empty() || !Accept(';')) return Fail();
    if (!ApplyCommon(attrs, &t.guid, &t.help, &t.major, &t.minor)) return false;
    t.name = tag;
    t.defined = true;
    into->push_back(std::move(t));
    return true;
  }

  bool ParseClass(const std::vector<Attribute>& attrs, std::vector<TypeModel>* into) {
    TypeModel t;
    t.kind = TKIND_COCLASS;
    if (!Ident(&t.name)) return Fail();
    if (!ApplyCommon(attrs, &t.guid, &t.help, &t.major, &t.minor)) return false;
    // Classes are creatable unless the text says otherwise, the reverse of the other flags, which
    // are set only when their attribute is present.
    if (!Find(attrs, "noncreatable")) t.flags |= TYPEFLAG_FCANCREATE;
    if (Find(attrs, "appobject")) t.flags |= TYPEFLAG_FAPPOBJECT;
    if (Find(attrs, "hidden")) t.flags |= TYPEFLAG_FHIDDEN;
    if (!Accept('{')) return Fail();
    while (!Accept('}')) {
      if (m_pos >= m_text.size() || t.impls.size() >= kMaxFuncs) return Fail();
      std::vector<Attribute> ia;
      if (Peek() == '[' && !ParseAttributes(&ia)) return false;
      ImplModel impl;
      std::string w;
      if (!Ident(&w) || (w != "interface" && w != "dispinterface")) return Fail();
      if (!Ident(&impl.name) || !Accept(';')) return Fail();
      if (Find(ia, "default")) impl.flags |= IMPLTYPEFLAG_FDEFAULT;
      if (Find(ia, "source")) impl.flags |= IMPLTYPEFLAG_FSOURCE;
      t.impls.push_back(std::move(impl));
    }
    Accept(';');
    t.defined = true;
    into->push_back(std::move(t));
    return true;
  }

  // Fills in the library's own attributes, then gathers the declared types in a local list that is
  // added to the model only after the closing brace.
  bool ParseLibrary(const std::vector<Attribute>& attrs, LibModel* lib) {
    if (!Ident(&lib->name)) return Fail();
    if (!ApplyCommon(attrs, &lib->guid, &lib->help, &lib->major, &lib->minor)) return false;
    if (const auto* a = Find(attrs, "lcid")) {
      long long v;
      if (!ParseNumber(a->arg, &v)) return Fail();
      lib->lcid = static_cast<LCID>(v);
    }
    if (Find(attrs, "restricted")) lib->flags |= LIBFLAG_FRESTRICTED;
    if (Find(attrs, "control")) lib->flags |= LIBFLAG_FCONTROL;
    if (Find(attrs, "hidden")) lib->flags |= LIBFLAG_FHIDDEN;
    if (!Accept('{')) return Fail();
    std::vector<TypeModel> inside;
    while (!Accept('}')) {
      if (m_pos >= m_text.size()) return Fail();
      if (Accept(';')) continue;
      std::vector<Attribute> ta;
      if (Peek() == '[' && !ParseAttributes(&ta)) return false;
      std::string w;
      if (!Ident(&w)) return Fail();
      if (w == "importlib") {
        std::string file;
        if (!Accept('(') || !String(&file) || !Accept(')') || !Accept(';')) return Fail();
        // Only the standard automation library is known to every process.
        std::string lower;
        for (char c : file) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        // Any other importlib fails the whole load. Types from an unavailable library could not be
        // resolved later anyway, since Link searches just this library and the standard one.
        if (lower != "stdole2.tlb" && lower != "stdole32.tlb") return Fail();
        lib->importsStdole = true;
      } else if (w == "interface") {
        if (!ParseInterface(ta, &inside)) return false;
      } else if (w == "coclass") {
        if (!ParseClass(ta, &inside)) return false;
      } else if (w == "struct" || w == "typedef") {
        if (!ParseStruct(ta, &inside)) return false;
      } else {
        return Fail();
      }
    }
    Accept(';');
    for (auto& t : inside) {
      if (!AddType(lib, std::move(t))) return false;
    }
    return true;
  }

  // Adds a type, merging a definition with a forward reference of the same
  // name; two definitions of one name are an error.
  bool AddType(LibModel* lib, TypeModel t) {
    for (auto& existing : lib->types) {
      if (existing.name != t.name) continue;
      if (existing.kind != t.kind && t.defined && existing.defined) return Fail();
      if (t.defined) {
        if (existing.defined) return Fail();
        existing = std::move(t);
      }
      return true;
    }
    if (lib->types.size() >= kMaxTypes) return Fail();
    lib->types.push_back(std::move(t));
    return true;
  }

  // A view of the caller's text, which must stay valid during Parse. The model receives copies, so
  // the text may go away once parsing is done.
  std::string_view m_text;
  std::size_t m_pos = 0;
  bool m_builtin = false;
  bool m_broken = false;  // an unterminated comment
  std::vector<TypeModel> m_outside;
};

// ---- Objects ------------------------------------------------------------

BSTR AllocBstr(const std::u16string& s) {
  return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

class TypeLibObject;

// A type description lives exactly as long as its library: it is made as
// PartObject<TypeInfoObject>, whose references are the library's.
class TypeInfoObject : public Implements<TypeInfoObject, ITypeInfo> {
 public:
  // Stores its position only. The object is not usable until Describe has set the model and Link
  // has filled the tables, in that order.
  TypeInfoObject(TypeLibObject* lib, UINT index) : m_lib(lib), m_index(index) {}

  // Hands out a pointer to the object's own member instead of a copy, which is why ReleaseTypeAttr
  // does nothing. The caller must hold a reference while using it. GetFuncDesc follows the same
  // scheme.
  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) override {
    if (!attr) return E_INVALIDARG;
    *attr = &m_attr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override {
    if (comp) *comp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) override {
    if (!desc) return E_INVALIDARG;
    *desc = nullptr;
    // Functions are indexed in vtable order with inherited ones first. For an interface derived
    // from IDispatch, indexes 0 to 6 are the base methods and its own start at 7.
    if (index >= m_funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    *desc = &m_funcs[index].desc;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC** desc) override {
    if (!desc) return E_INVALIDARG;
    *desc = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;  // no type here declares variables
  }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* names, UINT maxNames,
                                     UINT* count) override {
    if (!names || !count) return E_INVALIDARG;
    *count = 0;
    // The accessors of a property share one member id, and the lookup returns the first of them,
    // so the parameter names are those of the accessor declared first.
    const Func* f = FindFunc(memid);
    if (!f) return TYPE_E_ELEMENTNOTFOUND;
    if (maxNames == 0) return S_OK;
    // Fills the method name first and then the parameters in order, up to maxNames. The caller
    // must free each of the count strings.
    names[(*count)++] = AllocBstr(f->model->name);
    for (const auto& p : f->model->params) {
      if (*count >= maxNames) break;
      names[(*count)++] = AllocBstr(p.name);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
    if (!ref) return E_INVALIDARG;
    // -1 asks a dual interface for its vtable half, which is this same
    // description here.
    if (index == static_cast<UINT>(-1) && (m_attr.wTypeFlags & TYPEFLAG_FDUAL)) {
      *ref = kSelfRef;
      return S_OK;
    }
    if (index >= m_impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *ref = m_impls[index].ref;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override {
    if (!flags) return E_INVALIDARG;
    if (index >= m_impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = m_impls[index].flags;
    return S_OK;
  }
  // The first name is a method and the others are its parameters, whose ids are their positions.
  // For Add(a, b), asking for "Add", "b", "x" gives the method's id, 1 and DISPID_UNKNOWN, with
  // DISP_E_UNKNOWNNAME as the result; the ids that were found remain filled in.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (count == 0) return S_OK;
    if (!names || !ids) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    const Func* func = nullptr;
    for (const auto& f : m_funcs) {
      if (NamesEqual(f.model->name, names[0])) {
        func = &f;
        break;
      }
    }
    if (!func) return DISP_E_UNKNOWNNAME;
    ids[0] = func->desc.memid;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
      const auto& params = func->model->params;
      for (std::size_t k = 0; names[i] && k < params.size(); ++k) {
        if (NamesEqual(params[k].name, names[i])) ids[i] = static_cast<MEMBERID>(k);
      }
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  // Calling a vtable slot from a description is the caller's business here
  // (the dispatch layer binds typed calls); this service is not offered.
  HRESULT STDMETHODCALLTYPE Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc,
                                             DWORD* helpContext, BSTR* helpFile) override {
    const std::u16string* n = nullptr;
    const std::u16string* d = nullptr;
    // MEMBERID_NIL asks about the type itself and any other value about one of its methods. Each
    // output is optional, and an empty help text is returned as a null string.
    if (memid == MEMBERID_NIL) {
      n = &m_name;
      d = &m_model->help;
    } else {
      const Func* f = FindFunc(memid);
      if (!f) return TYPE_E_ELEMENTNOTFOUND;
      n = &f->model->name;
      d = &f->model->help;
    }
    if (name) *name = AllocBstr(*n);
    if (doc) *doc = d->empty() ? nullptr : AllocBstr(*d);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return TYPE_E_ELEMENTNOTFOUND;  // only module types have entries
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    ITypeInfo* target = nullptr;
    // The special value is tested before the table because it is not an index. The target may
    // belong to an imported library, and the reference is then taken on that library.
    if (ref == kSelfRef) target = this;
    else if (ref < m_refs.size()) target = m_refs[ref];
    if (!target) return TYPE_E_ELEMENTNOTFOUND;
    target->AddRef();
    *info = target;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, void** address) override {
    if (address) *address = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (m_attr.typekind != TKIND_COCLASS) return TYPE_E_ELEMENTNOTFOUND;
    return CoCreateInstance(m_attr.guid, outer, CLSCTX_ALL, iid, out);
  }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR* mops) override {
    if (mops) *mops = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR*) override {}
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

  const TypeModel& Model() const { return *m_model; }
  const std::u16string& Name() const { return m_name; }
  // Compares without regard to case and reports the first method of that name, inherited ones
  // included. id is written only when there is a match.
  bool HasMember(std::u16string_view name, MEMBERID* id) const {
    for (const auto& f : m_funcs) {
      if (NamesEqual(f.model->name, name)) {
        if (id) *id = f.desc.memid;
        return true;
      }
    }
    return false;
  }

  // Set up in two steps, since descriptions refer to each other.
  void Describe(const TypeModel* model, LCID lcid) {
    // Keeps a pointer to the model, not a copy, so the element must stay where it is for the life
    // of this object. Each description of a library must pass through here before the first Link,
    // which reads the models of others.
    m_model = model;
    m_name = Utf8ToWide(model->name);
    std::memset(&m_attr, 0, sizeof m_attr);
    m_attr.guid = model->guid;
    m_attr.lcid = lcid;
    m_attr.memidConstructor = MEMBERID_NIL;
    m_attr.memidDestructor = MEMBERID_NIL;
    m_attr.typekind = model->kind;
    m_attr.wTypeFlags = model->flags;
    m_attr.wMajorVerNum = model->major;
    m_attr.wMinorVerNum = model->minor;
    m_attr.cbAlignment = sizeof(void*);
    // A GUID takes 4 + 2 + 2 + 8 = 16 bytes.
    m_attr.cbSizeInstance = model->kind == TKIND_RECORD && model->name == "GUID" ? 16 : sizeof(void*);
    m_attr.tdescAlias.vt = VT_EMPTY;
  }
  // Resolves a name to a description, in this library first, then in the
  // libraries it imports.
  using Resolver = std::function<TypeInfoObject*(const std::string&)>;
  bool Link(const Resolver& resolve);

  // Lies far above any index m_refs can reach, so it cannot be mistaken for an ordinary reference.
  static constexpr HREFTYPE kSelfRef = 0xFFFFFFFEu;

 private:
  // Ties a method's model to its descriptor. desc.lprgelemdescParam points into params, so params
  // must not be changed once that pointer is set.
  struct Func {
    const FuncModel* model;
    FUNCDESC desc;
    std::vector<ELEMDESC> params;
  };

  const Func* FindFunc(MEMBERID memid) const {
    for (const auto& f : m_funcs) {
      if (f.desc.memid == memid) return &f;
    }
    return nullptr;
  }
  // References are indexes into this object's own m_refs, so a value means something only to the
  // description that issued it. Asking again for the same target returns the same value.
  HREFTYPE RefTo(TypeInfoObject* target) {
    for (std::size_t i = 0; i < m_refs.size(); ++i) {
      if (m_refs[i] == target) return static_cast<HREFTYPE>(i);
    }
    m_refs.push_back(target);
    return static_cast<HREFTYPE>(m_refs.size() - 1);
  }
  // Builds the descriptor from the inside out. For "long**" it stores VT_I4, then a VT_PTR to
  // that, and returns an outer VT_PTR pointing to the stored one. It fails only if a user-defined
  // name cannot be resolved.
  bool MakeTypeDesc(const TypeSpec& spec, const Resolver& resolve, TYPEDESC* out) {
    TYPEDESC base{};
    base.vt = spec.vt;
    if (spec.vt == VT_USERDEFINED) {
      TypeInfoObject* target = resolve(spec.user);
      if (!target) return false;
      base.hreftype = RefTo(target);
    }
    TYPEDESC current = base;
    for (int i = 0; i < spec.pointers; ++i) {
      // Each level is stored before the next one takes its address. The container must not move
      // its elements as it grows, or the earlier pointers would dangle.
      m_typeDescs.push_back(current);
      TYPEDESC ptr{};
      ptr.vt = VT_PTR;
      ptr.lptdesc = &m_typeDescs.back();
      current = ptr;
    }
    *out = current;
    return true;
  }

  TypeLibObject* m_lib;
  UINT m_index;
  const TypeModel* m_model = nullptr;
  std::u16string m_name;
  TYPEATTR m_attr{};
  std::deque<Func> m_funcs;
  std::deque<TYPEDESC> m_typeDescs;  // stable addresses for VT_PTR chains
  // Raw pointers without references of their own. Targets in this library live as long as it does,
  // and those in imported libraries are kept alive by m_imports.
  std::vector<TypeInfoObject*> m_refs;
  struct Impl {
    HREFTYPE ref;
    INT flags;
  };
  std::vector<Impl> m_impls;
};

// Made as ComObject<TypeLibObject>.
class TypeLibObject : public Implements<TypeLibObject, ITypeLib> {
 public:
  // `imports` are libraries whose types this one refers to; they are held
  // for its lifetime.
  TypeLibObject(std::unique_ptr<LibModel> model, std::vector<TypeLibObject*> imports)
      : m_model(std::move(model)), m_imports(std::move(imports)) {
    for (std::size_t i = 0; i < m_model->types.size(); ++i) {
      // The library passes itself as the owner whose count the part uses. The unique_ptr controls
      // only the part's memory, which goes away with the library.
      m_infos.push_back(std::make_unique<PartObject<TypeInfoObject>>(
          static_cast<ITypeLib*>(this), this, static_cast<UINT>(i)));
    }
    for (std::size_t i = 0; i < m_model->types.size(); ++i) {
      m_infos[i]->Describe(&m_model->types[i], m_model->lcid);
    }
    std::memset(&m_attr, 0, sizeof m_attr);
    m_attr.guid = m_model->guid;
    m_attr.lcid = m_model->lcid;
    m_attr.syskind = NativeSysKind();
    m_attr.wMajorVerNum = m_model->major;
    m_attr.wMinorVerNum = m_model->minor;
    m_attr.wLibFlags = m_model->flags;
    m_name = Utf8ToWide(m_model->name);
    // Last, so that a constructor that runs out of memory holds nothing.
    for (auto* i : m_imports) i->AddRef();
  }
  ~TypeLibObject() override {
    for (auto* i : m_imports) i->Release();
  }

  // Must succeed before the library is used. It needs all descriptions to exist and be described,
  // which the constructor has done. On false the tables may be half filled, and Build discards the
  // object.
  bool Link() {
    for (const auto& t : m_model->types) {
      if (!t.defined) return false;  // referenced but never declared
    }
    auto resolve = [this](const std::string& name) -> TypeInfoObject* {
      // Local types come first, so a type declared here hides one of the same name in an imported
      // library.
      if (auto* t = FindLocal(name)) return t;
      for (auto* lib : m_imports) {
        if (auto* t = lib->FindLocal(name)) return t;
      }
      return nullptr;
    };
    for (auto& info : m_infos) {
      if (!info->Link(resolve)) return false;
    }
    return true;
  }

  // An exact match, unlike the lookups made for callers, which ignore case through NamesEqual.
  TypeInfoObject* FindLocal(const std::string& name) {
    for (auto& info : m_infos) {
      if (info->Model().name == name) return info.get();
    }
    return nullptr;
  }

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(m_infos.size()); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (index >= m_infos.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = m_infos[index].get();
    // The new reference is taken on the library, since a description shares its count. The
    // caller's Release on the ITypeInfo gives the same reference back.
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= m_infos.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = m_model->types[index].kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    // Types without a uuid attribute keep GUID_NULL, so a search for it would otherwise return the
    // first of those.
    if (guid == GUID_NULL) return TYPE_E_ELEMENTNOTFOUND;
    for (std::size_t i = 0; i < m_infos.size(); ++i) {
      if (m_model->types[i].guid == guid) {
        *info = m_infos[i].get();
        AddRef();
        return S_OK;
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attr) override {
    if (!attr) return E_INVALIDARG;
    *attr = &m_attr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override {
    if (comp) *comp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* doc,
                                             DWORD* helpContext, BSTR* helpFile) override {
    const std::u16string* n;
    const std::u16string* d;
    // An index of -1 means the library itself; the sign is checked before the cast so that other
    // negative values are refused.
    if (index == -1) {
      n = &m_name;
      d = &m_model->help;
    } else if (index >= 0 && static_cast<std::size_t>(index) < m_infos.size()) {
      n = &m_infos[index]->Name();
      d = &m_model->types[index].help;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (name) *name = AllocBstr(*n);
    if (doc) *doc = d->empty() ? nullptr : AllocBstr(*d);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (!name || !found) return E_INVALIDARG;
    *found = FALSE;
    for (auto& info : m_infos) {
      if (NamesEqual(info->Name(), name) || info->HasMember(name, nullptr)) {
        *found = TRUE;
        break;
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids,
                                     USHORT* found) override {
    if (!name || !infos || !ids || !found) return E_INVALIDARG;
    // found carries the room in the arrays on the way in and the number of matches on the way out.
    // A type appears at most once, even if both its name and a member match.
    const USHORT capacity = *found;
    USHORT n = 0;
    for (auto& info : m_infos) {
      if (n >= capacity) break;
      // Stays MEMBERID_NIL when the type's own name matched, which tells the caller the hit is not
      // a member.
      MEMBERID id = MEMBERID_NIL;
      if (NamesEqual(info->Name(), name) || info->HasMember(name, &id)) {
        infos[n] = info.get();
        AddRef();
        ids[n] = id;
        ++n;
      }
    }
    *found = n;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR*) override {}

 private:
  std::unique_ptr<LibModel> m_model;
  std::vector<TypeLibObject*> m_imports;
  std::vector<std::unique_ptr<PartObject<TypeInfoObject>>> m_infos;
  TLIBATTR m_attr{};
  std::u16string m_name;
};

// Defined down here because it needs the complete TypeLibObject, which is only declared when
// TypeInfoObject is written.
HRESULT TypeInfoObject::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (!lib) return E_INVALIDARG;
  m_lib->AddRef();
  *lib = m_lib;
  if (index) *index = m_index;
  return S_OK;
}

// Turns the names in the model into references and descriptors. A coclass gets its list of
// interfaces, an interface gets its base and its full function table, and a record needs nothing.
// It must run once only, since it appends to the tables.
bool TypeInfoObject::Link(const Resolver& resolve) {
  const TypeModel& t = *m_model;
  if (t.kind == TKIND_COCLASS) {
    for (const auto& impl : t.impls) {
      TypeInfoObject* target = resolve(impl.name);
      if (!target || (target->Model().kind != TKIND_INTERFACE &&
                      target->Model().kind != TKIND_DISPATCH)) {
        return false;
      }
      m_impls.push_back({RefTo(target), impl.flags});
    }
    m_attr.cImplTypes = static_cast<WORD>(m_impls.size());
    return true;
  }
  if (t.kind != TKIND_INTERFACE && t.kind != TKIND_DISPATCH) return true;

  // The chain of bases, root first: every method of a base takes the slots
  // before those of the derived interface.
  std::vector<const TypeModel*> chain{&t};
  TypeInfoObject* baseInfo = nullptr;
  for (const TypeModel* m = &t; !m->base.empty();) {
    // Bases are looked up with the resolver of this library even when the interface that names
    // them was imported.
    TypeInfoObject* b = resolve(m->base);
    if (!b || (b->Model().kind != TKIND_INTERFACE && b->Model().kind != TKIND_DISPATCH)) {
      return false;
    }
    // Only the first step up is the direct base, the one reported as an implemented type; further
    // ones are reached through that base's own description.
    if (!baseInfo) baseInfo = b;
    m = &b->Model();
    // The chain starts with the interface itself, so 32 bases are allowed and the next one fails.
    // Two interfaces deriving from each other would otherwise extend the chain forever.
    if (chain.size() > static_cast<std::size_t>(kMaxInheritance)) return false;  // a cycle
    chain.insert(chain.begin(), m);
  }
  if (baseInfo) {
    m_impls.push_back({RefTo(baseInfo), 0});
    m_attr.cImplTypes = 1;
  }
  std::size_t total = 0;
  for (const TypeModel* m : chain) total += m->funcs.size();
  if (total > kMaxFuncs) return false;  // slot offsets must fit their 16-bit field
  SHORT slot = 0;
  for (std::size_t level = 0; level < chain.size(); ++level) {
    const auto& funcs = chain[level]->funcs;
    for (std::size_t i = 0; i < funcs.size(); ++i) {
      const FuncModel& fm = funcs[i];
      Func f{};
      f.model = &fm;
      for (const auto& p : fm.params) {
        ELEMDESC e{};
        if (!MakeTypeDesc(p.type, resolve, &e.tdesc)) return false;
        e.paramdesc.wParamFlags = p.flags;
        f.params.push_back(e);
      }
      FUNCDESC& d = f.desc;
      // A method without an id gets 0x60000000 plus its level in the chain in the upper half and
      // its position in the lower. For IFoo derived from IDispatch, IUnknown is level 0, IDispatch
      // 1 and IFoo 2, so IFoo's first method is 0x60020000. Positions stay below 1024 and cannot
      // spill into the level.
      d.memid = fm.hasId ? fm.id
                         : static_cast<MEMBERID>(0x60000000u + (static_cast<unsigned>(level) << 16) +
                                                 static_cast<unsigned>(i));
      d.funckind = t.kind == TKIND_DISPATCH ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
      d.invkind = fm.invkind;
      d.callconv = CC_STDCALL;
      d.cParams = static_cast<SHORT>(fm.params.size());
      d.cParamsOpt = 0;
      // The offset in bytes from the start of the vtable. With 8-byte pointers the first method
      // after IDispatch's is slot 7, at offset 56.
      d.oVft = static_cast<SHORT>(slot * static_cast<SHORT>(sizeof(void*)));
      d.cScodes = 0;
      if (!MakeTypeDesc(fm.ret, resolve, &d.elemdescFunc.tdesc)) return false;
      d.wFuncFlags = fm.flags;
      m_funcs.push_back(std::move(f));
      Func& stored = m_funcs.back();
      // Set from the element as stored in m_funcs, so that the pointer refers to the parameter
      // array that stays with the description.
      stored.desc.lprgelemdescParam = stored.params.empty() ? nullptr : stored.params.data();
      ++slot;
    }
  }
  // Late binding finds a method by its member id, so two methods of one
  // interface, its bases included, share an id only as the accessors of one
  // property, as the system's library builder allows.
  for (std::size_t a = 0; a < m_funcs.size(); ++a) {
    for (std::size_t b = a + 1; b < m_funcs.size(); ++b) {
      const Func& x = m_funcs[a];
      const Func& y = m_funcs[b];
      // The get and put accessors of Value may both carry id(0), because their names match and
      // their kinds differ. Two propget methods with one id, or Open and Close both with id(1),
      // reject the library. Generated ids are compared too, so an explicit id cannot collide with
      // one.
      if (x.desc.memid != y.desc.memid) continue;
      if (x.desc.invkind == y.desc.invkind || !NamesEqual(x.model->name, y.model->name)) return false;
    }
  }
  m_attr.cFuncs = static_cast<WORD>(m_funcs.size());
  m_attr.cbSizeVft = static_cast<WORD>(slot * sizeof(void*));
  return true;
}

// The standard automation library: the base interfaces and the records
// their methods take.
constexpr std::string_view kStdoleText = R"IDL(
[uuid(00020430-0000-0000-C000-000000000046), version(2.0), helpstring("OLE Automation")]
library stdole
{
  struct GUID { long Data1; };
  struct DISPPARAMS { long reserved; };
  struct EXCEPINFO { long reserved; };

  [odl, uuid(00000000-0000-0000-C000-000000000046), hidden]
  interface IUnknown
  {
    [restricted] HRESULT QueryInterface([in] GUID* riid, [out] void** ppvObj);
    [restricted] unsigned long AddRef();
    [restricted] unsigned long Release();
  };

  [odl, uuid(00020400-0000-0000-C000-000000000046), restricted]
  interface IDispatch : IUnknown
  {
    [restricted] HRESULT GetTypeInfoCount([out] unsigned int* pctinfo);
    [restricted] HRESULT GetTypeInfo([in] unsigned int itinfo, [in] unsigned long lcid,
                                     [out] void** pptinfo);
    [restricted] HRESULT GetIDsOfNames([in] GUID* riid, [in] char** rgszNames,
                                       [in] unsigned int cNames, [in] unsigned long lcid,
                                       [out] long* rgdispid);
    [restricted] HRESULT Invoke([in] long dispidMember, [in] GUID* riid,
                                [in] unsigned long lcid, [in] unsigned short wFlags,
                                [in] DISPPARAMS* pdispparams, [out] VARIANT* pvarResult,
                                [out] EXCEPINFO* pexcepinfo, [out] unsigned int* puArgErr);
  };
};
)IDL";

// Declared ahead because Stdole and Build call each other.
HRESULT Build(std::string_view text, bool builtin, TypeLibObject** out);

// The language makes the initialisation run once even with several threads. The built-in text must
// not import the standard library itself, or Build would come back here while the static is still
// being set up. If the build fails, the null result is kept and each library that imports this one
// fails to load.
TypeLibObject* Stdole() {
  // Made once and kept for the life of the process, as the system keeps
  // its own automation library loaded.
  static TypeLibObject* lib = [] {
    TypeLibObject* l = nullptr;
    Build(kStdoleText, true, &l);
    return l;
  }();
  return lib;
}

// On success out holds one reference that belongs to the caller; on failure it is null. Malformed
// text and unresolved names both give TYPE_E_CANTLOADLIBRARY, with no detail about the place.
HRESULT Build(std::string_view text, bool builtin, TypeLibObject** out) {
  *out = nullptr;
  if (text.size() > kMaxTextBytes) return TYPE_E_CANTLOADLIBRARY;
  auto model = std::make_unique<LibModel>();
  try {
    Parser parser(text);
    if (!parser.Parse(model.get(), builtin)) return TYPE_E_CANTLOADLIBRARY;
    std::vector<TypeLibObject*> imports;
    // Without the importlib line nothing is imported, so a library that derives from IUnknown or
    // IDispatch must either have that line or declare those interfaces itself, as the built-in
    // text does.
    if (model->importsStdole) {
      TypeLibObject* automation = Stdole();
      if (!automation) return TYPE_E_CANTLOADLIBRARY;
      imports.push_back(automation);
    }
    TypeLibObject* lib = new ComObject<TypeLibObject>(std::move(model), std::move(imports));
    // This reference is the one the caller receives. If linking fails it is given back, which
    // disposes of the library and its descriptions.
    lib->AddRef();
    if (!lib->Link()) {
      lib->Release();
      return TYPE_E_CANTLOADLIBRARY;
    }
    *out = lib;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Maps one code unit to one code unit, so folding never changes a name's length. In the accented
// range 0xE9 becomes 0xC9. The division sign 0xF7 is left out because 32 below it is the
// multiplication sign, and 0xFF because 32 below it is the sharp s, not its capital.
char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Latin-1 letters, which the system's comparison also folds.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}


}  // namespace

const char* AutomationLibraryName() { return "libdravik-platform.so"; }

SYSKIND NativeSysKind() { return sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32; }

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  // Lengths can be compared first because folding keeps them, and the loop may then index both
  // names with one counter.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::string GuidToString(REFGUID g) {
  // The text takes 36 characters plus two braces and the terminator, 39 in all.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// Accepts the 36-character form with or without braces, in either case. A brace on one side only
// fails the length test. guid is written only when the whole text is valid.
bool GuidFromString(std::string_view text, GUID* guid) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return false;
  unsigned char bytes[16];
  int n = 0;
  // Reads two digits at a time. The groups of 8, 4, 4, 4 and 12 digits are all even, so a pair
  // never straddles a dash, and i + 1 never passes the last character.
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = hex(text[i]), lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<unsigned char>(hi * 16 + lo);
    i += 2;
  }
  // The first three fields are numbers written with the highest digits first, so they are put
  // together by shifting, which works on any byte order: "00020430" gives 0x00020430. The last
  // eight bytes are copied in the order of the text.
  guid->Data1 = (static_cast<std::uint32_t>(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
  guid->Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  guid->Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return true;
}

// The text is needed only during the call, since the model holds copies of the names. The
// reference made by Build passes to the caller.
HRESULT LoadTypeLibFromText(std::string_view text, ITypeLib** lib) {
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  TypeLibObject* object = nullptr;
  const HRESULT hr = Build(text, false, &object);
  if (FAILED(hr)) return hr;
  *lib = object;
  return S_OK;
}

HRESULT LoadTypeLibFromModule(HMODULE module, ITypeLib** lib) {
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  const auto data = FindResource(module, "TYPELIB", 1);
  if (data.empty()) return TYPE_E_CANTLOADLIBRARY;
  // The resource bytes are used in place with their length, so they need no terminator.
  return LoadTypeLibFromText(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), lib);
}

}  // namespace dravik::platform

extern "C" {

HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib) {
  using namespace dravik::platform;
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  if (!path || !*path) return E_INVALIDARG;
  const std::string file = WideToUtf8(path);
  // A module that is already loaded is asked first, as its library is in its resources and its
  // file is not library text.
  if (HMODULE module = internal::LoadedModuleByPath(file)) return LoadTypeLibFromModule(module, lib);
  std::ifstream in(file, std::ios::binary);
  if (!in) return TYPE_E_CANTLOADLIBRARY;
  std::string text;
  char buf[65536];
  // The last read usually comes up short and sets the stream's failure state, yet still delivers
  // bytes, so the count is tested as well. A file of 70000 bytes arrives as 65536 and then 4464,
  // and the next read returns none and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    // Checked while reading, not just in Build, so an oversized file is dropped within one buffer
    // of the limit instead of being read whole.
    if (text.size() > kMaxTextBytes) return TYPE_E_CANTLOADLIBRARY;
  }
  // A module that is not loaded holds its library in its resources, which
  // are reachable only once it runs; its bytes are no library text.
  if (text.compare(0, 4, "\x7f" "ELF") == 0) return TYPE_E_CANTLOADLIBRARY;
  return LoadTypeLibFromText(text, lib);
}

}  // extern "C"
