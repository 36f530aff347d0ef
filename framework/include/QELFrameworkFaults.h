// Fault injection for tests: makes a chosen copy inside the framework throw.
//
// While armed with N, every copy or assignment of contents into a
// _SEQUENCE_octet, and every one into a QELString or QELUnicodeString of a text
// longer than 15 octets (shorter ones cannot allocate), counts one; the Nth
// throws std::bad_alloc before it changes its target, and the fault disarms
// itself.
// Process-wide, for tests: arm it from one thread; copies on any thread count
// (the counters are atomic).
#ifndef QELFrameworkFaults_h
#define QELFrameworkFaults_h

#include "QELFrameworkExport.h"

class QELFW_API QELFrameworkFaults {
 public:
  // Arms the fault for the iCountdown-th copy from now (1 = the next one);
  // 0 disarms.
  static void ArmCopyFault(int iCountdown);
  // Copies counted since the last ArmCopyFault (armed or not, after 0 too).
  static long CopiesSeen();
  // Called by the framework at each copy point; throws when the fault fires.
  static void CopyPoint();
};

#endif
