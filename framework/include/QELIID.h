// Interface identifiers: 16 octets that name an interface in QueryInterface.
//
// On Windows the platform's IID (a GUID) is used, with its own equality; the
// layout defined here elsewhere is the same (Data1..Data4). One constant per
// interface the table and its stand-in framework know.
#ifndef QELIID_h
#define QELIID_h

#include <cstdint>
#include <cstring>

#include "QELFrameworkExport.h"

#if defined(_WIN32)
#include <guiddef.h>
#else
struct IID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

inline bool operator==(const IID& iA, const IID& iB) {
  return iA.Data1 == iB.Data1 && iA.Data2 == iB.Data2 && iA.Data3 == iB.Data3 &&
         std::memcmp(iA.Data4, iB.Data4, sizeof iA.Data4) == 0;
}
inline bool operator!=(const IID& iA, const IID& iB) { return !(iA == iB); }
#endif

static_assert(sizeof(IID) == 16, "an interface identifier is 16 octets");

extern QELFW_API const IID IID_QELBaseUnknown;
extern QELFW_API const IID IID_QELIProduct;
extern QELFW_API const IID IID_QELIPrdPublication;
extern QELFW_API const IID IID_QELISpecObject;
extern QELFW_API const IID IID_QELIPDMDataObject;
extern QELFW_API const IID IID_QELIContainer;
extern QELFW_API const IID IID_QELIPDMEntitiesTOSMngt;
// The framework's naming interface, through which an object tells its
// product-structure name (see QELIPSNamed.h).
extern QELFW_API const IID IID_QELIPSNamed;

#endif
