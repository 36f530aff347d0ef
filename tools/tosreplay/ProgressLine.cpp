/*
 * Redraws one status line in place: a carriage return goes back to the first column and the new
 * text overwrites the old. width_ carries the length on screen from Show() to Clear(), and next_
 * holds Due() back.
 */
#include "ProgressLine.h"

#include <utility>

constexpr ProgressLine::Clock::duration ProgressLine::kDelay;
constexpr ProgressLine::Clock::duration ProgressLine::kInterval;

ProgressLine::ProgressLine(std::ostream& ioErr, bool iShown,
                           std::function<Clock::time_point()> iNow)
    : err_(ioErr), shown_(iShown), now_(std::move(iNow)) {
  if (shown_) next_ = now_() + kDelay;
}

ProgressLine::~ProgressLine() { Clear(); }

bool ProgressLine::Due() {
  if (!shown_) return false;
  const Clock::time_point now = now_();
  if (now < next_) return false;
  // Counted from now, so a long gap between calls brings no burst of updates.
  next_ = now + kInterval;
  return true;
}

void ProgressLine::Show(const std::string& iText) {
  if (!shown_) return;
  // Blanks cover what is left of a longer text before it.
  const std::size_t pad = width_ > iText.size() ? width_ - iText.size() : 0;
  err_ << '\r' << iText << std::string(pad, ' ');
  err_.flush();
  width_ = iText.size();
}

void ProgressLine::Clear() {
  if (!width_) return;
  err_ << '\r' << std::string(width_, ' ') << '\r';
  err_.flush();
  width_ = 0;
}
