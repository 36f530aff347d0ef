// Status words and counts shared by the framework and every component on it.
//
// A status is a signed 32-bit value in the HRESULT convention: negative is a
// failure, S_FALSE ("nothing found / nothing to return") is not. On Windows the
// platform's own HRESULT, ULONG and constants are used; elsewhere they are
// defined here with the same values and widths.
#ifndef QELStatus_h
#define QELStatus_h

#include <cstdint>

#if defined(_WIN32)
#include <windef.h>
#include <winerror.h>
#else
typedef std::int32_t HRESULT;
typedef std::uint32_t ULONG;

#define S_OK ((HRESULT)0x00000000L)
#define S_FALSE ((HRESULT)0x00000001L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

// Both platforms: the table's statuses and counts are exactly 32 bits wide
// (LLP64 on Windows keeps `long` at 32 bits, so ULONG stays 32 there too).
static_assert(sizeof(HRESULT) == 4, "HRESULT must be 32 bits");
static_assert(static_cast<HRESULT>(-1) < 0, "HRESULT must be signed");
static_assert(sizeof(ULONG) == 4, "ULONG must be 32 bits");
static_assert(static_cast<ULONG>(-1) > 0, "ULONG must be unsigned");

#endif
