// The component binary standard: the types, status codes and base interfaces
// that a host written against the same standard in any language can call.
// On Windows the system headers define all of this with the same layout.
#pragma once

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ocidl.h>
#include <olectl.h>
#include <commdlg.h>

#include <string>
#include <string_view>

// windows.h maps these names to others by macro; this system uses them for
// its own functions and variables, and calls the system's by their W names.
#undef near
#undef far
#undef FreeModule
#undef FindResource
#undef GetWindowText
#undef SetWindowText
#undef LoadBitmap
#undef GetObject
#undef DrawText

// The module's entry points leave the DLL through its .def file.
#define DRAVIK_EXPORT_C extern "C"

// A status code from its unsigned spelling.
constexpr HRESULT MakeHr(unsigned long v) { return static_cast<HRESULT>(v); }
#else

#include <cstddef>
#include <cstdint>
#include <cstring>

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
// Default visibility keeps an entry point in the dynamic symbol table even in a build that hides
// symbols, and extern "C" keeps its name unmangled, so a host can look it up by name.
#define DRAVIK_EXPORT_C extern "C" __attribute__((visibility("default")))

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using LCID = DWORD;
using DISPID = LONG;
using MEMBERID = DISPID;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;
using OLECHAR = char16_t;  // UTF-16 code unit, as wchar_t is on Windows
// Pasting joins the prefix to the token as written, so the argument must be a string literal and
// not a variable or another macro.
#define OLESTR(text) u##text
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;  // length-prefixed system string
using OLE_HANDLE = UINT;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;
using COLORREF = DWORD;  // 0x00BBGGRR

#ifndef TRUE
// For BOOL only. Test a BOOL against zero and not for equality with TRUE, since any nonzero value
// counts as true.
#define TRUE 1
#define FALSE 0
#endif

// The sizes 4 + 2 + 2 + 8 add up to 16 with no padding, which is what lets the comparison below
// work on raw bytes.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Comparing memory is valid only while GUID has no padding; the size assertion above guards that.
inline bool operator==(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// The handle structs are declared but not defined here. Their distinct pointer types stop an
// HBITMAP from being passed as an HDC, while HMODULE and HINSTANCE are one type.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
struct HDC__;
using HDC = HDC__*;
struct HWND__;
using HWND = HWND__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
using HGDIOBJ = void*;

// By the system's convention right and bottom lie just outside the area: {0, 0, 640, 480} is 640
// wide and 480 high.
struct RECT {
  LONG left, top, right, bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};

// S_FALSE also counts as success, so where it means "no", as from DllCanUnloadNow, compare with
// S_OK instead.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
// The top bit marks failure and is the sign bit of the signed HRESULT, hence the test for a
// negative value.
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// Keeps the bit pattern and changes the sign: 0x80004005 becomes -2147467259.
constexpr HRESULT MakeHr(std::uint32_t v) { return static_cast<HRESULT>(v); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHr(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHr(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHr(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHr(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHr(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHr(0x8000FFFFu);
// The codes from 0x80070000 wrap Win32 errors; this one equals
// HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), with 5 in the low half.
inline constexpr HRESULT E_ACCESSDENIED = MakeHr(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHr(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHr(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHr(0x80070057u);
// The class factory's answer when an outer object is given but the interface asked for is not
// IUnknown.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHr(0x80040110u);
// DllGetClassObject returns this for a class identifier that has no row in the class table.
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHr(0x80040111u);
// This code and the next are the two failures that DllUnregisterServer passes on; it turns other
// results into S_OK.
inline constexpr HRESULT REGDB_E_READREGDB = MakeHr(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHr(0x80040151u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHr(0x80040154u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHr(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHr(0x800401F9u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHr(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHr(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHr(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHr(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHr(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHr(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHr(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHr(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHr(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHr(0x8002000Bu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHr(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHr(0x8002000Fu);
// The type library codes share facility 2 with the dispatch codes above, so the facility alone
// does not tell them apart.
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHr(0x8002801Du);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHr(0x8002802Bu);
inline constexpr HRESULT TYPE_E_INVALIDSTATE = MakeHr(0x80028029u);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHr(0x80029C4Au);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHr(0x8002801Cu);

inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
// RunScript reports this when a class's registration script is empty; converted by
// HRESULT_FROM_WIN32 it is 0x80070714.
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
// Joins the failure bit, facility 7 and the low 16 bits of the error: 2 becomes 0x80070002. Zero
// is singled out because it means success and must not gain the failure bit.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD e) {
  return e == 0 ? S_OK
                : static_cast<HRESULT>((e & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

// Class contexts for component creation.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
// The three contexts above make up 0x7; the remaining bit 0x10 is the remote server, which has no
// constant of its own here.
inline constexpr DWORD CLSCTX_ALL = 0x17;

// Dispatch flags.
inline constexpr WORD DISPATCH_METHOD = 0x1;
// The flags are separate bits, since a caller may combine them, for example a method call with a
// property read; test them with a mask and not by equality.
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
// GetIDsOfNames stores this for a name it does not know.
inline constexpr DISPID DISPID_UNKNOWN = -1;
// In a property assignment this identifier marks the new value as the named argument.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

// The underlying type is VARTYPE, so each value fits VARIANT::vt exactly. The numbers are part of
// the binary standard and must not change.
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  // VT_ARRAY and VT_BYREF are flags added to a base type: a pointer to a LONG is VT_BYREF | VT_I4
  // = 0x4003.
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  // Masking strips the flags: 0x4003 & 0xFFF = 3, which is VT_I4.
  VT_TYPEMASK = 0xFFF
};

struct IUnknown;
struct IDispatch;
struct ITypeInfo;
struct ITypeLib;
struct IStream;

// vt tells which union member is valid, and setting one without the other makes readers misread
// the bits. The four 16-bit fields in front fill 8 bytes, which puts the union at offset 8.
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    // Automation writes true as -1, all bits set, so test this for nonzero and do not compare it
    // with TRUE.
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    // Untyped view of the pointer in a VT_BYREF value, whatever it points to.
    void* byref;
    INT intVal;
    UINT uintVal;
    // A record's address and description, unnamed as in the system's layout.
    struct {
      // These two pointers are the widest member and so set the size of the union.
      void* pvRecord;
      void* pRecInfo;
    };
  };
};
using VARIANTARG = VARIANT;
// This gives 24 bytes with 64-bit pointers and 16 with 32-bit ones. Arrays of arguments cross the
// interface, so a wrong size would shift each element after the first.
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*));

// Arguments stand in reverse order: for f(a, b, c), rgvarg[0] is c and rgvarg[2] is a, so
// positional parameter i is at cArgs - 1 - i. Named arguments come first, matched by index with
// rgdispidNamedArgs.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// Filled by Invoke when it returns DISP_E_EXCEPTION; the caller then frees the three strings. If
// pfnDeferredFillIn is set, it must be called before the strings are read.
struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00020401-0000-0000-C000-000000000046}
inline constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00020402-0000-0000-C000-000000000046}
inline constexpr IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {0000000C-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
inline constexpr IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
// {7BF80980-BF32-101A-8BBB-00AA00300CAB}
inline constexpr IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
// {00020430-0000-0000-C000-000000000046}: the standard automation library.
inline constexpr GUID LIBID_stdole = {0x00020430, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The all-zero identifier, used where no particular GUID is meant.
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Interfaces: abstract classes of pure virtual methods in slot order,
// without virtual destructors, so the vtable is exactly the method table.
struct IUnknown {
  // A successful call hands over a counted reference, which the caller must release.
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  // The returned count is for diagnosis only, as other threads may change it at once; after its
  // own last Release a caller must not use the pointer.
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

// Takes slots 3 and 4, after the three of IUnknown. New methods cannot be inserted here or in the
// other interfaces without breaking hosts built against the same table.
struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  // Keeps the server loaded without holding an object; each call with TRUE needs a matching one
  // with FALSE.
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // The first name is the member and the others are its parameter names, so rgDispId needs room
  // for cNames results.
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                  LCID lcid, DISPID* rgDispId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid,
                                           WORD wFlags, DISPPARAMS* pDispParams,
                                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                           UINT* puArgErr) = 0;
};

struct STATSTG;  // layout not needed by this system; passed by pointer only

// Origins for IStream::Seek: the start, the current position and the end. Relative to the last
// two, a negative move goes backwards.
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// Only the 64-bit view is declared, so code for both platforms must use QuadPart and not the
// halves that Windows adds.
union LARGE_INTEGER {
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  ULONGLONG QuadPart;
};

// Kept apart from IStream because it has an identifier of its own; its Read and Write take slots 3
// and 4, and IStream continues from slot 5.
struct ISequentialStream : IUnknown {
  // Fewer bytes than asked for may arrive near the end, so rely on *pcbRead and not on the status
  // alone.
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
  // A move of 0 from STREAM_SEEK_CUR changes nothing and reports the current position.
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                         ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                           ULARGE_INTEGER* written) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb,
                                               DWORD lockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb,
                                                 DWORD lockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD statFlag) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) = 0;
};

// Picture types.
inline constexpr UINT PICTYPE_UNINITIALIZED = static_cast<UINT>(-1);
inline constexpr UINT PICTYPE_NONE = 0;
inline constexpr UINT PICTYPE_BITMAP = 1;

// cbSizeofstruct holds the structure's size in bytes, and picType selects the union member: bmp
// goes with PICTYPE_BITMAP.
struct PICTDESC {
  UINT cbSizeofstruct;
  UINT picType;
  union {
    struct {
      HBITMAP hbitmap;
      HPALETTE hpal;
    } bmp;
    struct {
      void* hmeta;
      int xExt;
      int yExt;
    } wmf;
  };
};

// The standard picture interface, slot order as the system defines it.
struct IPicture : IUnknown {
  // OLE_HANDLE has 32 bits even where pointers have 64, so it is not interchangeable with the
  // pointer handle types above.
  virtual HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* pHandle) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* phPal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Type(SHORT* pType) = 0;
  // Sizes are in hundredths of a millimetre, not pixels: 96 pixels at 96 dpi, one inch, are 2540.
  virtual HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* pWidth) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* pHeight) = 0;
  // The destination is in device units and the source in HIMETRIC measured from the bottom up, so
  // an upright drawing passes the picture's height as ySrc and its negative as cySrc.
  virtual HRESULT STDMETHODCALLTYPE Render(HDC hDC, LONG x, LONG y, LONG cx, LONG cy,
                                           OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                                           OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                                           LPCRECT pRcWBounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE hPal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurDC(HDC* phDC) = 0;
  virtual HRESULT STDMETHODCALLTYPE SelectPicture(HDC hDCIn, HDC* phDCOut,
                                                  OLE_HANDLE* phBmpOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* pKeep) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) = 0;
  virtual HRESULT STDMETHODCALLTYPE PictureChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveAsFile(IStream* pStream, BOOL fSaveMemCopy,
                                               LONG* pCbSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* pDwAttr) = 0;
};

#endif  // !_WIN32

#include <string>
#include <string_view>

namespace dravik {
// Wide text in the system's code unit: OLECHAR is wchar_t on Windows and
// char16_t elsewhere, both UTF-16; OLESTR("...") spells a literal of it.
using OleString = std::basic_string<OLECHAR>;
using OleStringView = std::basic_string_view<OLECHAR>;
}  // namespace dravik
