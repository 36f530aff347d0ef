// The version the library was built as, compiled in from the generated
// header, so that a program can tell which build it has loaded.
#include "QELPDMTOSVersion.h"

extern "C" QELPDMTOS_API const char* QELPDMTOSGetVersion(int* oMajor, int* oMinor, int* oPatch) {
  if (oMajor) *oMajor = QELPDMTOS_VERSION_MAJOR;
  if (oMinor) *oMinor = QELPDMTOS_VERSION_MINOR;
  if (oPatch) *oPatch = QELPDMTOS_VERSION_PATCH;
  return QELPDMTOS_VERSION_STRING;
}
