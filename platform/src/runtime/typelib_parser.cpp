// The IDL text parser: the subset of the interface definition language
// that component modules' type libraries use, read into the model.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/platform/guid_text.h"
#include "dravik/platform/runtime.h"
#include "dravik/platform/typelib.h"
#include "typelib_model.h"

namespace dravik::platform::typelib {

namespace {

struct Attribute {
  std::string name;
  std::string arg;  // raw text between the parentheses, strings unquoted
};

class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  bool Parse(LibModel* lib) {
    bool sawLibrary = false;
    while (SkipSpace(), m_pos < m_text.size()) {
      if (Accept(';')) continue;
      std::vector<Attribute> attrs;
      if (Peek() == '[' && !ParseAttributes(&attrs)) return false;
      std::string word;
      if (!Ident(&word)) return Fail();
      if (word == "import") {
        if (!SkipTo(';')) return Fail();
      } else if (word == "cpp_quote" || word == "midl_pragma") {
        if (!SkipParens() ) return Fail();
      } else if (word == "interface") {
        if (!ParseInterface(attrs, &m_outside)) return false;
      } else if (word == "struct" || word == "typedef") {
        if (!ParseStruct(attrs, &m_outside)) return false;
      } else if (word == "library") {
        if (sawLibrary) return Fail();
        sawLibrary = true;
        if (!ParseLibrary(attrs, lib)) return false;
      } else {
        return Fail();
      }
    }
    if (!sawLibrary || m_broken) return Fail();
    // Interfaces declared outside the library block belong to it too.
    for (auto& t : m_outside) {
      if (!AddType(lib, std::move(t))) return false;
    }
    return true;
  }

 private:
  bool Fail() { return false; }

  char Peek() {
    SkipSpace();
    return m_pos < m_text.size() ? m_text[m_pos] : '\0';
  }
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
  bool AtLineStart() const {
    for (std::size_t i = m_pos; i > 0; --i) {
      const char c = m_text[i - 1];
      if (c == '\n') return true;
      if (c != ' ' && c != '\t') return false;
    }
    return true;
  }
  bool Ident(std::string* out) {
    SkipSpace();
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() &&
           (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_')) {
      ++m_pos;
    }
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
      if (c == '\n') return false;
      if (c == '\\') {
        if (m_pos >= m_text.size()) return false;
        c = m_text[m_pos++];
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
        int depth = 1;
        while (m_pos < m_text.size()) {
          const char c = m_text[m_pos];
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

  static const Attribute* Find(const std::vector<Attribute>& attrs, std::string_view name) {
    for (const auto& a : attrs) {
      if (a.name == name) return &a;
    }
    return nullptr;
  }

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
      if (v > 0xFFFFFFFFll) return false;
    }
    *out = negative ? -v : v;
    return true;
  }

  // A member id is a signed 32-bit number; hexadecimal also spells its bit
  // pattern (0xFFFFFFFC is -4), as in C. Anything else would wrap.
  static bool MemberIdInRange(const std::string& text, long long id) {
    const bool hex = text.find_first_of("xX") != std::string::npos;
    return (id >= INT32_MIN && id <= INT32_MAX) || (hex && id >= 0 && id <= 0xFFFFFFFFll);
  }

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
    if (const auto* a = Find(attrs, "uuid")) {
      if (!GuidFromString(a->arg, guid)) return Fail();
    }
    if (const auto* a = Find(attrs, "helpstring")) *help = Utf8ToWide(a->arg);
    if (const auto* a = Find(attrs, "version")) {
      if (!ParseVersion(a->arg, major, minor)) return Fail();
    }
    return true;
  }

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
      --type->pointers;
    }
    return true;
  }

  bool ParseParam(ParamModel* p) {
    std::vector<Attribute> attrs;
    if (Peek() == '[' && !ParseAttributes(&attrs)) return false;
    if (Find(attrs, "in")) p->flags |= PARAMFLAG_FIN;
    if (Find(attrs, "out")) p->flags |= PARAMFLAG_FOUT;
    if (Find(attrs, "retval")) p->flags |= PARAMFLAG_FRETVAL;
    if (Find(attrs, "optional")) p->flags |= PARAMFLAG_FOPT;
    if (Find(attrs, "lcid")) p->flags |= PARAMFLAG_FLCID;
    if (!ParseType(&p->type)) return false;
    std::string name;
    if (!Ident(&name)) return Fail();
    if (Peek() == '[' && !SkipBalanced('[', ']')) return Fail();  // size_is arrays
    p->name = Utf8ToWide(name);
    return true;
  }

  bool ParseMethod(FuncModel* f) {
    std::vector<Attribute> attrs;
    if (Peek() == '[' && !ParseAttributes(&attrs)) return false;
    if (const auto* a = Find(attrs, "id")) {
      long long id;
      if (!ParseNumber(a->arg, &id) || !MemberIdInRange(a->arg, id)) return Fail();
      f->hasId = true;
      f->id = static_cast<MEMBERID>(static_cast<std::uint32_t>(id));
    }
    if (const auto* a = Find(attrs, "helpstring")) f->help = Utf8ToWide(a->arg);
    if (Find(attrs, "restricted")) f->flags |= FUNCFLAG_FRESTRICTED;
    if (Find(attrs, "hidden")) f->flags |= FUNCFLAG_FHIDDEN;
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
    // A dual interface is stored as an interface; the loader makes its
    // dispatch view.
    if (Find(attrs, "dual")) t.flags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
    if (Find(attrs, "oleautomation")) t.flags |= TYPEFLAG_FOLEAUTOMATION;
    if (Find(attrs, "hidden")) t.flags |= TYPEFLAG_FHIDDEN;
    if (Find(attrs, "restricted")) t.flags |= TYPEFLAG_FRESTRICTED;
    if (Find(attrs, "nonextensible")) t.flags |= TYPEFLAG_FNONEXTENSIBLE;
    if (Accept(':') && !Ident(&t.base)) return Fail();
    if (!Accept('{')) return Fail();
    while (!Accept('}')) {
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
    std::vector<Attribute> attrs = outerAttrs;
    if (Peek() == '[' && !ParseAttributes(&attrs)) return false;
    std::string w;
    const std::size_t save = m_pos;
    if (Ident(&w) && w != "struct") m_pos = save;  // "typedef struct"
    TypeModel t;
    t.kind = TKIND_RECORD;
    std::string tag;
    Ident(&tag);
    if (Peek() == '{' && !SkipBalanced('{', '}')) return Fail();
    std::string alias;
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
      t.listed = true;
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
        const bool listed = existing.listed || t.listed;
        existing = std::move(t);
        existing.listed = listed;
      }
      return true;
    }
    if (lib->types.size() >= kMaxTypes) return Fail();
    lib->types.push_back(std::move(t));
    return true;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  bool m_broken = false;  // an unterminated comment
  std::vector<TypeModel> m_outside;
};

}  // namespace

bool ParseIdl(std::string_view text, LibModel* lib) {
  Parser parser(text);
  return parser.Parse(lib);
}

}  // namespace dravik::platform::typelib
