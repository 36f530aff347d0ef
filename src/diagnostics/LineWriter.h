// LineWriter: text written in pieces, handed to a line sink line by line.
//
// The diagnostics write their text the way they write on a trace, one
// printf-style piece at a time; the writer gathers the pieces and hands each
// completed line to the sink without its newline, as a null-terminated text
// that lives until the sink returns. A line is held in room of the writer's
// own: a small inline array, grown with nothrow allocations for long lines.
// When more room cannot be had, the piece being written is cut to the room
// there is; if its format ends with a newline the line ends there all the
// same, so that a cut line never runs into the next one.
//
// Ownership: the writer owns its room and frees it; it keeps neither the sink
// nor the context beyond its life.
//
// Thread rules: one thread; the sink is called on the writer's.
#ifndef LineWriter_h
#define LineWriter_h

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "QELPDMTOSDiagnostics.h"

// Formats are checked as the vsnprintf the writer calls reads them: mingw's
// C99 one (gnu_printf, %lld included) where its headers say so.
#if defined(__MINGW_PRINTF_FORMAT)
#define QELPDMTOS_PRINTF_FORMAT(iFormat, iFirst) \
  __attribute__((format(__MINGW_PRINTF_FORMAT, iFormat, iFirst)))
#elif defined(__GNUC__)
#define QELPDMTOS_PRINTF_FORMAT(iFormat, iFirst) __attribute__((format(printf, iFormat, iFirst)))
#else
#define QELPDMTOS_PRINTF_FORMAT(iFormat, iFirst)
#endif

namespace qelpdmtos {

class LineWriter {
 public:
  // Requires: iSink not null.
  LineWriter(QELPDMTOSLineSink iSink, void* iContext) noexcept;
  // Effects: the room is freed; text after the last newline is dropped
  // (Finish hands it over).
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Effects: appends the formatted piece; every newline in it hands the line
  // it ends to the sink. Throws: what the sink throws.
  void Print(const char* iFormat, ...) QELPDMTOS_PRINTF_FORMAT(2, 3);
  // The same, the arguments given as a list (iArgs is used up).
  void PrintList(const char* iFormat, va_list iArgs);
  // Effects: the text after the last newline, if any, handed over as a line.
  void Finish();

 private:
  // Room for iSize characters; false when it cannot be had.
  bool Reserve(std::size_t iSize) noexcept;
  // Hands over text_[0, iEnd) and moves the rest, up to used_, to the front.
  void Deliver(std::size_t iEnd);

  static constexpr std::size_t kInlineRoom = 256;

  QELPDMTOSLineSink sink_;
  void* context_;
  char* text_;
  std::size_t used_;  // characters held, not counting the terminator
  std::size_t room_;  // characters text_ can hold, terminator included
  char inline_[kInlineRoom];
};

}  // namespace qelpdmtos

#endif
