// ProgressLine: one line on standard error that tells how far a long run
// has come, rewritten in place.
//
// The caller asks Due() as often as it likes (each script line) and, when it
// answers true, gives the text with Show(). Nothing is shown during the first
// half second, so that a short run prints nothing, and then at most five
// times a second. Clear() blanks the line, so that a message that follows
// starts at the first column; the destructor clears it too. A line that is
// not shown (standard error is no terminal) does nothing at all.
//
// The clock is a parameter so that tests can step it.
//
// Thread rules: one thread.
#ifndef ProgressLine_h
#define ProgressLine_h

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

class ProgressLine {
 public:
  typedef std::chrono::steady_clock Clock;
  static constexpr Clock::duration kDelay = std::chrono::milliseconds(500);
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(200);

  ProgressLine(std::ostream& ioErr, bool iShown,
               std::function<Clock::time_point()> iNow = &Clock::now);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool Due();
  void Show(const std::string& iText);
  void Clear();

 private:
  std::ostream& err_;
  bool shown_;
  std::function<Clock::time_point()> now_;
  Clock::time_point next_;
  std::size_t width_ = 0;  // of the text on screen, 0 for none
};

#endif
