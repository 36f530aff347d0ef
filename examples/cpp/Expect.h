// Expect: how the examples check their answers. A wrong one is printed and
// counted; main exits non-zero when any was wrong (Failures()).
#ifndef Expect_h
#define Expect_h

#include <cstdio>

inline int& Failures() {
  static int failures = 0;
  return failures;
}

inline void Expect(bool iOk, const char* iWhat) {
  if (iOk) return;
  std::printf("FAILED: %s\n", iWhat);
  ++Failures();
}

#endif
