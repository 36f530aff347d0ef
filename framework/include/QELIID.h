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
// An interface identifier, laid out as the platform's GUID.
struct IID {
  std::uint32_t Data1;    // the first 4 octets, as one number
  std::uint16_t Data2;    // the next 2
  std::uint16_t Data3;    // the next 2
  std::uint8_t Data4[8];  // the last 8, in order
};

// Equal when all 16 octets are.
inline bool operator==(const IID& iA, const IID& iB) {
  return iA.Data1 == iB.Data1 && iA.Data2 == iB.Data2 && iA.Data3 == iB.Data3 &&
         std::memcmp(iA.Data4, iB.Data4, sizeof iA.Data4) == 0;
}
// Different when any octet is.
inline bool operator!=(const IID& iA, const IID& iB) { return !(iA == iB); }
#endif

static_assert(sizeof(IID) == 16, "an interface identifier is 16 octets");

// What every counted object answers while it is usable: an object that
// refuses it is dead.
extern QELFW_API const IID IID_QELBaseUnknown;
// A product of the product structure (QELIProduct.h).
extern QELFW_API const IID IID_QELIProduct;
// A publication (QELIPrdPublication.h).
extern QELFW_API const IID IID_QELIPrdPublication;
// A spec object (QELISpecObject.h).
extern QELFW_API const IID IID_QELISpecObject;
// A PDM data object (QELIPDMDataObject.h).
extern QELFW_API const IID IID_QELIPDMDataObject;
// A document container (QELIContainer.h).
extern QELFW_API const IID IID_QELIContainer;
// Whether a PDM data object's record belongs in the table (QELIPDMEntitiesTOSMngt.h).
extern QELFW_API const IID IID_QELIPDMEntitiesTOSMngt;
// The framework's naming interface, through which an object tells its
// product-structure name (see QELIPSNamed.h).
extern QELFW_API const IID IID_QELIPSNamed;

#endif
