// Where a printf format is passed on rather than written out.
//
// The trace writes and the dump take their format as a literal at every call
// site, but a function that passes it on holds it in a variable, which the
// compilers' format checks cannot follow and would report. The two markers
// below bracket such a forwarding function and silence those two checks for
// it alone; the call sites keep theirs.
#ifndef ForwardedFormat_h
#define ForwardedFormat_h

#if defined(__GNUC__)
#define QELPDMTOS_FORWARDED_FORMAT_BEGIN                                                 \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wformat-security\"") \
      _Pragma("GCC diagnostic ignored \"-Wformat-nonliteral\"")
#define QELPDMTOS_FORWARDED_FORMAT_END _Pragma("GCC diagnostic pop")
#else
#define QELPDMTOS_FORWARDED_FORMAT_BEGIN
#define QELPDMTOS_FORWARDED_FORMAT_END
#endif

#endif
