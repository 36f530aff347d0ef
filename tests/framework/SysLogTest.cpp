// The abend journal: every message recorded as given, never read as a format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Captures.h"
#include "QELSysLog.h"

namespace {

class SysLogTest : public ::testing::Test {
 protected:
  SysLogTest() { QELSysLog::ClearJournal(); }
  ~SysLogTest() override { QELSysLog::ClearJournal(); }
};

TEST_F(SysLogTest, JournalAndListenerGetTheTextVerbatim) {
  SysLogCapture capture;
  const std::vector<std::string> kMessages = {"Null Length  Alloc in Bucket", "%s%n", "%d %x %%",
                                              ""};
  for (const std::string& m : kMessages) QELSysLogAbend(m.c_str());
  QELSysLogAbend(nullptr);

  std::vector<std::string> expected = kMessages;
  expected.push_back("");  // a null message is recorded as empty
  EXPECT_EQ(QELSysLog::Journal(), expected);
  EXPECT_EQ(capture.Entries(), expected);

  QELSysLog::ClearJournal();
  EXPECT_TRUE(QELSysLog::Journal().empty());
}

TEST_F(SysLogTest, WritesStandardErrorUnlessMuted) {
  QELSysLog::SetMuted(false);
  ::testing::internal::CaptureStderr();
  QELSysLogAbend("%s%n heard");
  QELSysLog::SetMuted(true);
  QELSysLogAbend("not heard");
  QELSysLog::SetMuted(false);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("%s%n heard"), std::string::npos) << err;
  EXPECT_EQ(err.find("not heard"), std::string::npos) << err;
  EXPECT_EQ(QELSysLog::Journal().size(), 2u);  // muted entries are still journalled
}

// Captures nest: the inner one hands listening and muting back to the outer.
TEST_F(SysLogTest, NestedCapturesRestoreListenerAndMuting) {
  QELSysLog::SetMuted(false);
  {
    SysLogCapture outer;
    {
      SysLogCapture inner;
      QELSysLogAbend("inner");
      EXPECT_EQ(inner.Entries(), std::vector<std::string>{"inner"});
    }
    ::testing::internal::CaptureStderr();
    QELSysLogAbend("outer");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(outer.Entries(), std::vector<std::string>{"outer"});
  }
  EXPECT_FALSE(QELSysLog::IsMuted());
}

}  // namespace
