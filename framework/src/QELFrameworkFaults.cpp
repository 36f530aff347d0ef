#include "QELFrameworkFaults.h"

#include <atomic>
#include <new>

namespace {
// Copies happen on any thread (sequences are copied wherever they are used):
// the counters are atomic, so that counting is no data race, and updated with
// plain loads and stores, as cheap as before. Tests that count run one thread.
std::atomic<int> gCountdown{0};
std::atomic<long> gSeen{0};
}  // namespace

void QELFrameworkFaults::ArmCopyFault(int iCountdown) {
  gCountdown = iCountdown > 0 ? iCountdown : 0;
  gSeen = 0;
}

long QELFrameworkFaults::CopiesSeen() { return gSeen; }

void QELFrameworkFaults::CopyPoint() {
  gSeen.store(gSeen.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  const int countdown = gCountdown.load(std::memory_order_relaxed);
  if (countdown <= 0) return;
  gCountdown.store(countdown - 1, std::memory_order_relaxed);
  if (countdown == 1) throw std::bad_alloc();
}
