// Traces: activity by name, capture of their text, the customer-trace
// registry, product-structure names and the test-harness switch.
#include <gtest/gtest.h>

#include <string>

#include "Captures.h"
#include "FakeObject.h"
#include "PlainObject.h"
#include "QELTrace.h"
#include "RefCountFixture.h"

namespace {

// One trace is made before the name is switched on and one after. Both must see the change, so the
// flag belongs to the name and not to the trace.
TEST(TraceTest, ActivityIsPerNameAndSharedByEveryTraceOfTheName) {
  QELTrace early("TraceTest.A");
  QELTrace other("TraceTest.B");
  EXPECT_FALSE(early.IsActive());
  {
    TraceOn on("TraceTest.A");
    QELTrace late("TraceTest.A");
    EXPECT_TRUE(early.IsActive());
    EXPECT_TRUE(late.IsActive());
    // The same address, not just the same value: later switches reach traces that already exist.
    EXPECT_EQ(early.ActivityFlag(), late.ActivityFlag());
    EXPECT_FALSE(other.IsActive());
    EXPECT_EQ(QELTraceControl::IsActive("TraceTest.A"), 1);
  }
  // The guard has gone out of scope and switched the name off again.
  EXPECT_FALSE(early.IsActive());

  QELTrace unnamed(nullptr);
  EXPECT_EQ(unnamed.ActivityFlag(), nullptr);
  // With no name there is no flag to set, so the call has no effect on the unnamed trace.
  QELTraceControl::SetActive(nullptr, 1);
  EXPECT_FALSE(unnamed.IsActive());
  EXPECT_EQ(QELTraceControl::IsActive(nullptr), 0);
}

TEST(TraceTest, SinkCapturesAllTextWhetherActiveOrNot) {
  QELTrace t("TraceTest.Capture");
  QELTrace u("TraceTest.Other", "STDOUT");
  const std::string longLine(2000, 'z');  // past the formatter's first buffer
  {
    TraceCapture capture;
    t.TraPrint("%d-%s|", 42, "x");
    t.TraPut("put|");
    // Null adds no text but still reaches the sink as an empty piece, which the count of six below
    // includes.
    t.TraPut(nullptr);
    t.TraPutLN("line");
    u.TraPutLN("");
    t.TraPrint("%s", longLine.c_str());
    EXPECT_EQ(capture.Text("TraceTest.Capture"), "42-x|put|line\n" + longLine);
    EXPECT_EQ(capture.Text("TraceTest.Other"), "\n");
    // Six calls give six pieces in call order, so index 4 is the one written by u. A wrong count
    // stops the test before that index is used.
    ASSERT_EQ(capture.Pieces().size(), 6u);
    EXPECT_EQ(capture.Pieces()[4].first, "TraceTest.Other");
  }
  // SetSink returns the sink it replaces, and null stands for the default one.
  EXPECT_EQ(QELTrace::SetSink(nullptr), nullptr);  // the capture restored the default

  ::testing::internal::CaptureStderr();
  // The trace was never switched on, yet its text is written: the caller has to check the activity
  // before tracing.
  t.TraPut("to stderr");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr");
}

TEST(TraceTest, CustomerTracesAreRegisteredWhileTheyLive) {
  const char* const kName = "TraceTest.Customer";
  EXPECT_EQ(QELPDMCustTrace::CountAlive(kName), 0);
  EXPECT_EQ(QELPDMCustTrace::Find(kName), nullptr);
  char description[] = "what it traces";
  {
    QELPDMCustTrace first(kName, description, 3, "STDERR", 7);
    QELPDMCustTrace second(kName, description, 4, "STDOUT", 8);
    QELPDMCustTrace unrelated("TraceTest.Unrelated", description, 0, "STDERR", 0);
    // Both traces of the name count, and the one with another name does not.
    EXPECT_EQ(QELPDMCustTrace::CountAlive(kName), 2);
    // Of several traces with the same name, the one created last is found.
    EXPECT_EQ(QELPDMCustTrace::Find(kName), &second);
    EXPECT_STREQ(first.GetDescription(), "what it traces");
    EXPECT_EQ(first.GetMode(), 3);
    EXPECT_STREQ(first.GetOutput(), "STDERR");
    EXPECT_EQ(first.GetSetting(), 7);

    TraceOn on(kName);
    EXPECT_TRUE(QELPDMCustTrace::Find(kName)->IsActive());
  }
  // A trace has to leave the registry when it is destroyed, or Find would return a pointer to an
  // object that is gone.
  EXPECT_EQ(QELPDMCustTrace::CountAlive(kName), 0);
  EXPECT_EQ(QELPDMCustTrace::Find(kName), nullptr);
  EXPECT_EQ(QELPDMCustTrace::CountAlive(nullptr), 0);
  EXPECT_STREQ(QELPDMBaseTrace.GetName(), "PDMBaseTrace");
}

using PSTreeNameTest = RefCountFixture;

// The fallback name covers three failures: a dead object, one without the interface, and null.
TEST_F(PSTreeNameTest, AsksTheNamingInterfaceOrFallsBack) {
  FakeObject& named = Object("named");
  named.WithPSName("Product1.1/Part\xC3\xA9");
  FakeObject& dead = Object("dead");
  dead.Kill();
  PlainObject nameless;  // no naming interface
  const struct {
    const char* name;
    QELBaseUnknown* object;
    const char* expected;
  } kCases[] = {
      {"named", named.Unknown(), "Product1.1/Part\xC3\xA9"},
      {"dead", dead.Unknown(), QELPDMTrace::kNoPSName},
      {"no naming interface", &nameless, QELPDMTrace::kNoPSName},
      {"null", nullptr, QELPDMTrace::kNoPSName},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(QELPDMTrace::GetPSTreeName(c.object).ConvertToChar(), c.expected);
    // Filled beforehand, so a call that left its output untouched in a fallback case would be
    // noticed.
    QELUnicodeString filled("stale");
    QELPDMTrace::GetPSTreeName(c.object, filled);
    EXPECT_STREQ(filled.ConvertToChar(), c.expected);
  }
  // The one object that has a name was asked once by each of the two forms.
  EXPECT_EQ(named.CallCount("GetPSName"), 2);
  // The failed query for the naming interface left no reference behind.
  EXPECT_EQ(nameless.Refs(), 1u);
}

TEST(TraceTest, RunningXTHIsASwitchAndCountsQueries) {
  // The counter runs for the whole process, so only the difference is checked. The three reads
  // below add 3, and setting the switch adds nothing.
  const long before = QELPDMTrace::RunningXTHQueries();
  EXPECT_EQ(QELPDMTrace::IsRunningXTH(), 0);
  QELPDMTrace::SetRunningXTH(1);
  EXPECT_NE(QELPDMTrace::IsRunningXTH(), 0);
  QELPDMTrace::SetRunningXTH(0);
  EXPECT_EQ(QELPDMTrace::IsRunningXTH(), 0);
  EXPECT_EQ(QELPDMTrace::RunningXTHQueries(), before + 3);
}

}  // namespace
