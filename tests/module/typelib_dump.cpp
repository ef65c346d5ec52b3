/*
 * Turns a loaded type library into lines of text, and picks from a table of expected lines those
 * that fit the pointer width. DumpTypeLib writes the library's own answers and then walks the
 * types by index, handing each to a Dumper that appends to the same vector. For each type the
 * Dumper writes attributes, documentation, implemented types and functions, and it follows a dual
 * interface to its other view. Failed calls generally become status text, so the walk goes on.
 * Lines are compared by position, so changing their order or wording breaks the expected table.
 */
#include "typelib_dump.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

#include "dravik/platform/runtime.h"

namespace dravik::testing {
namespace {

// 32 bits on every platform, so that a negative code reads the same where
// long is 64 bits wide.
std::string Hex(std::uint32_t v) {
  char text[16];
  // %lx takes an unsigned long, hence the cast. The longest result, "0xffffffff", needs 11 of the
  // 16 bytes with its terminator.
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(v));
  return text;
}

// Going through the unsigned type first keeps a failure code from being sign-extended: E_FAIL
// reads "hr=0x80004005".
std::string Status(HRESULT hr) { return "hr=" + Hex(static_cast<std::uint32_t>(hr)); }

std::string Guid(const GUID& g) {
  // The text is 38 characters with its braces, 39 bytes with the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// Takes the string: quoted, "null" for none. The library's texts are ASCII;
// anything else shows as its code unit, so no platform conversion is needed.
std::string Take(BSTR s) {
  // Automation usually treats a null string as an empty one, but here they stay apart as null and
  // "", so a loader that gives one for the other is noticed.
  if (!s) return "null";
  std::string out = "\"";
  for (UINT i = 0, n = SysStringLen(s); i < n; ++i) {
    const unsigned c = static_cast<unsigned>(s[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    }
  }
  // The string is gone after this, so each BSTR may be passed here only once.
  SysFreeString(s);
  return out + "\"";
}

// The name of a referenced type, as the referring type resolves it.
std::string RefName(ITypeInfo* from, HREFTYPE ref) {
  ITypeInfo* to = nullptr;
  const HRESULT hr = from->GetRefTypeInfo(ref, &to);
  if (FAILED(hr)) return Status(hr);
  BSTR name = nullptr;
  const HRESULT doc = to->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
  // The name is the caller's own string and outlives the type it came from, so the type can be
  // released first.
  to->Release();
  return FAILED(doc) ? Status(doc) : Take(name);
}

// A referenced type's name, identifier and kind.
std::string RefSummary(ITypeInfo* from, HREFTYPE ref) {
  // RefName resolves the reference on its own and this function resolves it again for the
  // attributes. If that fails, the result is the status text alone.
  std::string out = RefName(from, ref);
  ITypeInfo* to = nullptr;
  if (SUCCEEDED(from->GetRefTypeInfo(ref, &to))) {
    TYPEATTR* a = nullptr;
    if (SUCCEEDED(to->GetTypeAttr(&a))) {
      out += " guid=" + Guid(a->guid) + " kind=" + std::to_string(a->typekind);
      to->ReleaseTypeAttr(a);
    }
    to->Release();
  }
  return out;
}

// Pointers and safe arrays recurse into their element type: a pointer to a BSTR gives ptr(vt8),
// and a pointer to a type named X gives ptr(user("X")). `lptdesc` and `hreftype` share storage, so
// `vt` has to decide which of them is read.
std::string Type(ITypeInfo* from, const TYPEDESC& t) {
  switch (t.vt) {
    case VT_PTR:
      return "ptr(" + (t.lptdesc ? Type(from, *t.lptdesc) : std::string("null")) + ")";
    case VT_SAFEARRAY:
      return "safearray(" + (t.lptdesc ? Type(from, *t.lptdesc) : std::string("null")) + ")";
    case VT_USERDEFINED:
      return "user(" + RefName(from, t.hreftype) + ")";
    default:
      return "vt" + std::to_string(t.vt);
  }
}

// MEMBERID_NIL asks about the type itself, any other identifier about that member. On failure
// nothing is taken and the status replaces the whole answer.
std::string Documentation(ITypeInfo* info, MEMBERID memid) {
  BSTR name = nullptr, doc = nullptr, file = nullptr;
  DWORD context = 0;
  const HRESULT hr = info->GetDocumentation(memid, &name, &doc, &context, &file);
  if (FAILED(hr)) return Status(hr);
  std::string out = "name=" + Take(name);
  out += " doc=" + Take(doc);
  out += " context=" + std::to_string(context);
  return out + " file=" + Take(file);
}

// Keeps a reference to the caller's vector, which must outlive it.
class Dumper {
 public:
  explicit Dumper(std::vector<std::string>& out) : out_(out) {}

  void Line(const std::string& text) { out_.push_back(text); }

  // `paired` is set for the other view of a dual interface, whose own
  // paired view is the one already dumped.
  void Info(const std::string& at, ITypeInfo* info, bool paired = false) {
    TYPEATTR* a = nullptr;
    HRESULT hr = info->GetTypeAttr(&a);
    if (FAILED(hr)) return Line(at + " attr " + Status(hr));
    std::ostringstream s;
    s << at << " attr guid=" << Guid(a->guid) << " lcid=" << a->lcid << " kind=" << a->typekind
      << " flags=" << Hex(a->wTypeFlags) << " funcs=" << a->cFuncs << " vars=" << a->cVars
      << " impls=" << a->cImplTypes << " vft=" << a->cbSizeVft << " instance=" << a->cbSizeInstance
      << " align=" << a->cbAlignment << " version=" << a->wMajorVerNum << "." << a->wMinorVerNum
      << " ctor=" << a->memidConstructor << " dtor=" << a->memidDestructor;
    // The aliased type means something only for an alias, so it is left out for other kinds.
    if (a->typekind == TKIND_ALIAS) s << " alias=" << Type(info, a->tdescAlias);
    // Copied out because the attributes are not valid after ReleaseTypeAttr, while the counts and
    // flags are needed below.
    const TYPEKIND kind = a->typekind;
    const WORD funcs = a->cFuncs, impls = a->cImplTypes, flags = a->wTypeFlags;
    info->ReleaseTypeAttr(a);
    Line(s.str());
    Line(at + " doc " + Documentation(info, MEMBERID_NIL));

    ITypeLib* lib = nullptr;
    UINT index = 0;
    hr = info->GetContainingTypeLib(&lib, &index);
    if (SUCCEEDED(hr)) {
      // Only the index is wanted, so the reference to the library is given back at once.
      lib->Release();
      Line(at + " index " + std::to_string(index));
    } else {
      Line(at + " index " + Status(hr));
    }

    for (WORD i = 0; i < impls; ++i) Impl(at + " impl " + std::to_string(i), info, i);
    for (WORD i = 0; i < funcs; ++i) Func(at + " func " + std::to_string(i), info, i);

    // A dual interface's other view; what any other type answers here.
    if (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) return;
    // Index -1 asks a dual interface for its other view, and that view can lead back to this one.
    // `paired` ends the recursion after one step: the second view takes the branch below and names
    // its partner in a single line.
    if ((flags & TYPEFLAG_FDUAL) && !paired) {
      HREFTYPE ref = 0;
      hr = info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
      ITypeInfo* other = nullptr;
      if (SUCCEEDED(hr)) hr = info->GetRefTypeInfo(ref, &other);
      // `other` is still null on this path, so there is nothing to release.
      if (FAILED(hr)) return Line(at + " paired " + Status(hr));
      Info(at + " paired", other, true);
      other->Release();
    } else {
      HREFTYPE ref = 0;
      hr = info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref);
      Line(at + " paired " + (FAILED(hr) ? Status(hr) : RefSummary(info, ref)));
    }
  }

 private:
  // The type and its flags are asked for separately, so one failing does not hide the other's
  // answer.
  void Impl(const std::string& at, ITypeInfo* info, UINT i) {
    HREFTYPE ref = 0;
    HRESULT hr = info->GetRefTypeOfImplType(i, &ref);
    std::string line = at + " type=" + (FAILED(hr) ? Status(hr) : RefSummary(info, ref));
    INT flags = 0;
    hr = info->GetImplTypeFlags(i, &flags);
    line += " flags=" + (FAILED(hr) ? Status(hr) : Hex(static_cast<std::uint32_t>(flags)));
    Line(line);
  }

  void Func(const std::string& at, ITypeInfo* info, UINT i) {
    FUNCDESC* f = nullptr;
    HRESULT hr = info->GetFuncDesc(i, &f);
    if (FAILED(hr)) return Line(at + " " + Status(hr));
    std::ostringstream s;
    s << at << " memid=" << Hex(static_cast<std::uint32_t>(f->memid)) << " invoke=" << f->invkind
      << " kind=" << f->funckind << " callconv=" << f->callconv << " params=" << f->cParams
      << " optional=" << f->cParamsOpt << " vft=" << f->oVft << " scodes=" << f->cScodes
      << " flags=" << Hex(f->wFuncFlags) << " returns=" << Type(info, f->elemdescFunc.tdesc)
      << " returnflags=" << Hex(f->elemdescFunc.paramdesc.wParamFlags);
    Line(s.str());
    for (SHORT p = 0; p < f->cParams; ++p) {
      const ELEMDESC& e = f->lprgelemdescParam[p];
      Line(at + " param " + std::to_string(p) + " type=" + Type(info, e.tdesc) +
           " flags=" + Hex(e.paramdesc.wParamFlags));
    }
    // Saved before the description is released; the queries that follow need only these two
    // values.
    const MEMBERID memid = f->memid;
    const UINT wanted = static_cast<UINT>(f->cParams) + 1;
    info->ReleaseFuncDesc(f);

    // One name for the member, one for each parameter, and a spare slot that shows a loader
    // returning too many. Two parameters make `wanted` 3 and the array 4 long.
    std::vector<BSTR> names(wanted + 1, nullptr);
    UINT count = 0;
    hr = info->GetNames(memid, names.data(), static_cast<UINT>(names.size()), &count);
    std::string line = at + " names";
    if (FAILED(hr)) {
      line.append(" ").append(Status(hr));
    } else {
      // A loader may return fewer names than there is room for, and the second test keeps a count
      // that is too large from reading past the array.
      for (UINT n = 0; n < count && n < names.size(); ++n) line.append(" ").append(Take(names[n]));
    }
    Line(line);
    Line(at + " doc " + Documentation(info, memid));

    // Late binding finds the member by its name.
    BSTR name = nullptr;
    if (SUCCEEDED(info->GetDocumentation(memid, &name, nullptr, nullptr, nullptr)) && name) {
      LPOLESTR names1[] = {name};
      MEMBERID found = 0;
      hr = info->GetIDsOfNames(names1, 1, &found);
      // Printed in the same form as the memid of the function line, so the two can be compared by
      // eye. The name is freed only afterwards, since names1 borrows it.
      Line(at + " lookup " +
           (FAILED(hr) ? Status(hr) : Hex(static_cast<std::uint32_t>(found))));
      SysFreeString(name);
    }
  }

  std::vector<std::string>& out_;
};

}  // namespace

std::vector<std::string> DumpTypeLib(ITypeLib* lib) {
  std::vector<std::string> out;
  Dumper d(out);
  TLIBATTR* a = nullptr;
  HRESULT hr = lib->GetLibAttr(&a);
  if (FAILED(hr)) {
    d.Line("lib attr " + Status(hr));
  } else {
    std::ostringstream s;
    s << "lib attr guid=" << Guid(a->guid) << " lcid=" << a->lcid << " syskind=" << a->syskind
      << " version=" << a->wMajorVerNum << "." << a->wMinorVerNum
      << " flags=" << Hex(a->wLibFlags);
    lib->ReleaseTLibAttr(a);
    d.Line(s.str());
  }
  {
    BSTR name = nullptr, doc = nullptr, file = nullptr;
    DWORD context = 0;
    // Index -1 asks about the library itself, not one of its types.
    hr = lib->GetDocumentation(-1, &name, &doc, &context, &file);
    if (FAILED(hr)) {
      d.Line("lib doc " + Status(hr));
    } else {
      std::string line = "lib doc name=" + Take(name);
      line += " doc=" + Take(doc);
      line += " context=" + std::to_string(context);
      // Records only whether there is a help file, not its name. The string does not pass through
      // Take, so it is freed here.
      d.Line(line + " file=" + (file ? "set" : "null"));
      if (file) SysFreeString(file);
    }
  }
  const UINT count = lib->GetTypeInfoCount();
  d.Line("lib types " + std::to_string(count));
  for (UINT i = 0; i < count; ++i) {
    const std::string at = "type " + std::to_string(i);
    TYPEKIND kind = TKIND_ENUM;
    hr = lib->GetTypeInfoType(i, &kind);
    BSTR name = nullptr, doc = nullptr;
    const HRESULT named = lib->GetDocumentation(static_cast<INT>(i), &name, &doc, nullptr, nullptr);
    std::string line = at + " kind=" + (FAILED(hr) ? Status(hr) : std::to_string(kind));
    if (FAILED(named)) {
      line.append(" ").append(Status(named));
    } else {
      line += " name=" + Take(name);
      line += " doc=" + Take(doc);
    }
    d.Line(line);

    ITypeInfo* info = nullptr;
    hr = lib->GetTypeInfo(i, &info);
    if (FAILED(hr)) {
      d.Line(at + " " + Status(hr));
      continue;
    }
    d.Info(at, info);

    // The same type found by its identifier.
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attr))) {
      const GUID guid = attr->guid;
      info->ReleaseTypeAttr(attr);
      ITypeInfo* byGuid = nullptr;
      // For a dual interface the identifier alone does not say which view comes back. The kind
      // does: 3 is the interface view and 4 the dispatch view.
      hr = lib->GetTypeInfoOfGuid(guid, &byGuid);
      std::string found = at + " byguid ";
      if (FAILED(hr)) {
        found += Status(hr);
      } else {
        TYPEATTR* b = nullptr;
        if (SUCCEEDED(byGuid->GetTypeAttr(&b))) {
          found += "kind=" + std::to_string(b->typekind);
          byGuid->ReleaseTypeAttr(b);
        }
        byGuid->Release();
      }
      d.Line(found);
    }
    info->Release();
  }
  return out;
}

std::vector<std::string> ExpectedLines(const std::string& table, int pointerBits) {
  std::vector<std::string> out;
  std::istringstream in(table);
  const std::string mine = std::to_string(pointerBits) + "| ";
  for (std::string line; std::getline(in, line);) {
    // getline leaves the carriage return of a CRLF table in place, and it would make every
    // comparison fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // A width mark is recognised by the bar and blank after two characters, so the width must have
    // two digits. At 64 bits "64| x" becomes "x" and "32| x" is dropped. Lines of the dump itself
    // begin with "lib " or "type " and are not mistaken for marked ones.
    if (line.size() > 3 && line[2] == '|' && line[3] == ' ') {
      if (line.compare(0, 4, mine) != 0) continue;
      line.erase(0, 4);
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace dravik::testing
