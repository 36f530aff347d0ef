// The listener behind CheckSilence.h: it reads the system log's journal, which
// keeps every message whoever listens, from the start of each test to its end.
#include "CheckSilence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "QELSysLog.h"
#include "checked/CheckedBuild.h"

namespace {

bool gExpected = false;

class CheckSilenceListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    gExpected = false;
    start_ = QELSysLog::Journal().size();
  }
  // Runs while the test is still the current one (end events go to the
  // listeners last appended first), so a failure added here is the test's.
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (gExpected) return;
    const std::vector<std::string>& journal = QELSysLog::Journal();
    for (std::size_t k = std::min(start_, journal.size()); k < journal.size(); ++k) {
      if (journal[k].rfind(qelpdmtos::kCheckPrefix, 0) == 0)
        ADD_FAILURE() << "the checked build reported misuse on correct use: " << journal[k];
    }
  }

 private:
  std::size_t start_ = 0;
};

// Installed before main, so before any test runs.
const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CheckSilenceListener);
  return true;
}();

}  // namespace

void ExpectCheckReports() { gExpected = true; }
