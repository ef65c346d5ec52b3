// The description of one type library as the IDL text gives it: what the
// parser produces and the ITypeLib / ITypeInfo objects are built over.
// Private to the platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/platform/com.h"

namespace dravik::platform::typelib {

// Bounds on what one library may declare, so that a damaged file cannot
// make the loader allocate without limit.
inline constexpr std::size_t kMaxTextBytes = 4u << 20;
inline constexpr std::size_t kMaxTypes = 4096;
inline constexpr std::size_t kMaxFuncs = 1024;
inline constexpr std::size_t kMaxParams = 64;
inline constexpr int kMaxPointerDepth = 8;
inline constexpr int kMaxInheritance = 32;

struct TypeSpec {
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
  bool hasId = false;
  MEMBERID id = 0;
  INVOKEKIND invkind = INVOKE_FUNC;
  WORD flags = 0;
  TypeSpec ret;
  std::vector<ParamModel> params;
};

struct ImplModel {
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
  std::string base;                // interfaces
  std::vector<FuncModel> funcs;    // interfaces
  std::vector<ImplModel> impls;    // classes
  bool defined = false;            // false for a forward declaration
  bool listed = false;             // named in the library block
};

struct LibModel {
  std::string name;
  std::u16string help;
  GUID guid = GUID_NULL;
  WORD major = 0, minor = 0;
  LCID lcid = LOCALE_NEUTRAL;
  WORD flags = 0;
  bool importsStdole = false;
  std::vector<TypeModel> types;
};

// Parses the IDL text of one library into `lib`: false when the text is
// not such a library or goes beyond the bounds above. Throws
// std::bad_alloc when memory runs out.
bool ParseIdl(std::string_view text, LibModel* lib);

}  // namespace dravik::platform::typelib
