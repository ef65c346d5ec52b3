// Dispatch through type information. The module's type library is not
// embedded yet, so every interface reports that it has no description.
#include "dravik/framework/dispatch.h"

namespace dravik {

HRESULT LoadInterfaceTypeInfo(TypeInfoSource, REFIID, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT DispatchGetIDsOfNames(TypeInfoSource, REFIID, LPOLESTR*, UINT, DISPID*) {
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT DispatchInvoke(TypeInfoSource, REFIID, void*, DISPID, WORD, DISPPARAMS*, VARIANT*,
                       EXCEPINFO*, UINT*) {
  return TYPE_E_ELEMENTNOTFOUND;
}

}  // namespace dravik
