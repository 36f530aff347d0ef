// Detection of calls from two threads at once (checked build).
//
// Each thread counts how deep it is in the library's public calls; a call
// made at depth one or more is a re-entry (a framework call that called back,
// or a public operation built on another) and is not looked at. The
// outermost call of a thread claims one shared word, which names the thread
// inside the library (0: none), with a compare-and-swap, and gives it back on
// the way out. A call that finds another thread named there is reported and
// then runs as it would have; it claims nothing, so the thread inside still
// gives the word back when it leaves. The detector is itself race-free: the
// shared words are atomics, the rest is per thread.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "QELSysLog.h"
#include "checked/CheckedBuild.h"
#include "host/PublicCall.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qelpdmtos {

namespace {

std::atomic<std::uint64_t> gInside{0};
// The outermost operation of the thread inside; a string literal.
std::atomic<const char*> gInsideOperation{nullptr};

// What a thread knows of itself: its depth in public calls, its outermost
// operation, and its number once asked. One block, so that a call reaches it
// with one thread-local access; on ELF platforms in the initial-exec model
// (one load through the thread pointer instead of a resolver call), which
// the few octets it takes of the loader's spare static room afford.
struct ThreadState {
  unsigned depth_;
  const char* operation_;
  std::uint64_t number_;
};
#if defined(__ELF__)
__attribute__((tls_model("initial-exec")))
#endif
thread_local ThreadState tThread;

std::uint64_t AskSystemForThreadNumber() {
#if defined(_WIN32)
  return GetCurrentThreadId();
#elif defined(__linux__)
  return static_cast<std::uint64_t>(syscall(SYS_gettid));
#else
  return std::hash<std::thread::id>()(std::this_thread::get_id()) | 1;
#endif
}

// Kept out of ThreadInside, whose common path then needs no room for the text.
[[gnu::noinline, gnu::cold]] void ReportTwoThreads(const char* iOperation, std::uint64_t iSelf,
                                                   std::uint64_t iInside) {
  // The other thread may have claimed the word a moment ago and not yet
  // named its operation.
  const char* other = gInsideOperation.load(std::memory_order_relaxed);
  char message[256];
  std::snprintf(message, sizeof message,
                "%scalled from two threads at once: thread %llu entered %s while thread %llu "
                "was in %s",
                kCheckPrefix, static_cast<unsigned long long>(iSelf), iOperation,
                static_cast<unsigned long long>(iInside), other ? other : "an operation");
  QELSysLogAbend(message);
}

}  // namespace

std::uint64_t ThisThreadNumber() {
  // Asked once per thread: the system call costs more than the whole check.
  ThreadState& state = tThread;
  if (state.number_ == 0) state.number_ = AskSystemForThreadNumber();
  return state.number_;
}

const char* CurrentOperation() {
  const ThreadState& state = tThread;
  return state.depth_ > 0 ? state.operation_ : nullptr;
}

// Cost: a thread-local count up and down and, for the outermost call of a
// thread, one compare-and-swap in and one store out.
host::ThreadInside::ThreadInside(const char* iOperation) : claimed_(false) {
  ThreadState& state = tThread;
  if (state.depth_++ > 0) return;
  state.operation_ = iOperation;
  const std::uint64_t self = ThisThreadNumber();
  std::uint64_t inside = 0;
  if (gInside.compare_exchange_strong(inside, self, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
    gInsideOperation.store(iOperation, std::memory_order_relaxed);
    claimed_ = true;
    return;
  }
  ReportTwoThreads(iOperation, self, inside);
}

host::ThreadInside::~ThreadInside() {
  ThreadState& state = tThread;
  if (--state.depth_ == 0) state.operation_ = nullptr;
  if (!claimed_) return;
  gInsideOperation.store(nullptr, std::memory_order_relaxed);
  gInside.store(0, std::memory_order_release);
}

}  // namespace qelpdmtos
