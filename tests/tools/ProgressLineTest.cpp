// The progress line: silent at first, then at most every interval, each
// text written over the last, blanked at the end; nothing at all when it is
// not shown.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ProgressLine.h"

namespace {

using std::chrono::milliseconds;

TEST(ProgressLineTest, ShowsAfterTheDelayAtMostEveryIntervalAndBlanksItself) {
  ProgressLine::Clock::time_point now{};
  std::ostringstream err;
  {
    ProgressLine line(err, true, [&now] { return now; });
    const struct {
      int after_;  // ms since the last reading
      bool due_;
    } kReadings[] = {{0, false}, {499, false}, {1, true}, {199, false}, {1, true}, {1000, true}};
    int t = 0;
    for (const auto& r : kReadings) {
      now += milliseconds(r.after_);
      t += r.after_;
      SCOPED_TRACE(t);
      EXPECT_EQ(line.Due(), r.due_);
    }
    line.Show("line 12345");
    line.Show("line 9");  // shorter: blanks cover the rest
    line.Clear();
    line.Clear();  // nothing more on screen
    line.Show("line 10");
  }
  EXPECT_EQ(err.str(), "\rline 12345\rline 9    \r      \r\rline 10\r       \r");
}

TEST(ProgressLineTest, ALineNotShownWritesNothing) {
  std::ostringstream err;
  {
    ProgressLine line(err, false);
    EXPECT_FALSE(line.Due());
    line.Show("line 1");
    line.Clear();
  }
  EXPECT_EQ(err.str(), "");
}

}  // namespace
