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
typedef std::int32_t HRESULT;  // a status: negative is a failure
typedef std::uint32_t ULONG;   // a reference count

#define S_OK ((HRESULT)0x00000000L)           // success
#define S_FALSE ((HRESULT)0x00000001L)        // nothing found or nothing to return; no failure
#define E_FAIL ((HRESULT)0x80004005L)         // failed (the table: a key not registered)
#define E_INVALIDARG ((HRESULT)0x80070057L)   // an argument is refused
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)  // no memory
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)   // unexpected (a name's UUID not of 16 octets)
#define E_NOINTERFACE ((HRESULT)0x80004002L)  // QueryInterface: the interface is not offered
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)  // non-zero for S_OK, S_FALSE and every success
#define FAILED(hr) (((HRESULT)(hr)) < 0)      // non-zero for every failure
#endif

// Both platforms: the table's statuses and counts are exactly 32 bits wide
// (LLP64 on Windows keeps `long` at 32 bits, so ULONG stays 32 there too).
static_assert(sizeof(HRESULT) == 4, "HRESULT must be 32 bits");
static_assert(static_cast<HRESULT>(-1) < 0, "HRESULT must be signed");
static_assert(sizeof(ULONG) == 4, "ULONG must be 32 bits");
static_assert(static_cast<ULONG>(-1) > 0, "ULONG must be unsigned");

#endif
