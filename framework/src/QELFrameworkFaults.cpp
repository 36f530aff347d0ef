#include "QELFrameworkFaults.h"

#include <new>

namespace {
int gCountdown = 0;
long gSeen = 0;
}  // namespace

void QELFrameworkFaults::ArmCopyFault(int iCountdown) {
  gCountdown = iCountdown > 0 ? iCountdown : 0;
  gSeen = 0;
}

long QELFrameworkFaults::CopiesSeen() { return gSeen; }

void QELFrameworkFaults::CopyPoint() {
  ++gSeen;
  if (gCountdown > 0 && --gCountdown == 0) throw std::bad_alloc();
}
