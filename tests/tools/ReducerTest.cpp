// The reducer's passes against a test double of the failure: a predicate on
// the rendered text, so that what is kept, what is tried and in which order
// can be checked without running anything.
#include <gtest/gtest.h>

#include <sstream>

#include "Reducer.h"

namespace {

// Forty registrations and lookups over two tables, with switches and
// objects that answer more than the failure needs.
std::string LongScript() {
  std::string s = "table t1\ntable t2\ntrace customer on\nharness on\n";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i), key = "$k" + n;
    s += "key k" + n + " 0101010101010101010101010101" + (i < 10 ? "0" : "") + n + "00\n";
    s += "object o" + n + " product psname=\"part " + n + "\" matches=o" + n + "\n";
    s += std::string(i % 2 ? "use t1\n" : "use t2\n");
    s += "append " + key + " " + key + " o" + n + " T\n";
    s += "locate " + key + "\n";
    if (i % 5 == 0) s += "stats\n";
  }
  return s;
}

std::string LongScriptRendered() {
  std::istringstream in(LongScript());
  const ReduceScript script(in);
  return Render(script, ReduceCandidate::All(script), ReduceOutcomes()).text_;
}

bool Has(const std::string& iText, const std::string& iLine) {
  return ("\n" + iText).find("\n" + iLine + "\n") != std::string::npos;
}

struct Reduction {
  std::string result_;
  std::vector<std::string> tried_;
  std::size_t calls_;
};

Reduction Reduce(const std::string& iScript, std::function<bool(const std::string&)> iFails,
                 std::size_t iStopAfter = SIZE_MAX) {
  std::istringstream in(iScript);
  const ReduceScript script(in);
  Reduction run;
  Reducer::Hooks hooks;
  hooks.fails_ = [&](const RenderedScript& iText) {
    EXPECT_TRUE(Reads(iText.text_)) << iText.text_;
    run.tried_.push_back(iText.text_);
    return iFails(iText.text_);
  };
  hooks.stop_ = [&] { return run.tried_.size() >= iStopAfter; };
  Reducer reducer(script, ReduceCandidate::All(script), ReduceOutcomes(), hooks);
  reducer.Run();
  EXPECT_EQ(reducer.Tried(), run.tried_.size());
  run.result_ = reducer.BestText().text_;
  run.calls_ = reducer.BestCalls();
  return run;
}

TEST(ReducerTest, KeepsExactlyTheCallsTheFailureNeeds) {
  // The failure needs the registration of o7 (on t1, where it ran), a
  // lookup of k23, and o7 a product.
  const auto fails = [](const std::string& iText) {
    return Has(iText, "append $k7 $k7 o7 T") && Has(iText, "locate $k23") &&
           iText.find("object o7 product") != std::string::npos;
  };
  const Reduction run = Reduce(LongScript(), fails);
  EXPECT_EQ(run.result_,
            "table t1\n"
            "key k7 01010101010101010101010101010700\n"
            "object o7 product\n"
            "append $k7 $k7 o7 T\n"
            "key k23 01010101010101010101010101012300\n"
            "locate $k23\n");
  EXPECT_EQ(run.calls_, 2u);
}

TEST(ReducerTest, TheResultIsOneMinimal) {
  // A failure that needs any three lookups of keys below ten, in order: many
  // answers, of which the reducer must reach one no call can leave.
  const auto fails = [](const std::string& iText) {
    std::size_t n = 0;
    for (int i = 0; i < 10; ++i) n += Has(iText, "locate $k" + std::to_string(i));
    return n >= 3 && Has(iText, "trace customer on");
  };
  const Reduction run = Reduce(LongScript(), fails);
  std::istringstream in(run.result_);
  const ReduceScript result(in);
  ReduceCandidate all = ReduceCandidate::All(result);
  EXPECT_EQ(run.calls_, 3u);
  for (std::size_t i = 0; i < result.Entries().size(); ++i) {
    if (result.Entries()[i].sort_ == ReduceEntry::kDeclaration) continue;
    ReduceCandidate without = all;
    without.keep_[i] = 0;
    SCOPED_TRACE(i);
    EXPECT_FALSE(fails(Render(result, without, ReduceOutcomes()).text_));
  }
  EXPECT_FALSE(Has(run.result_, "harness on"));
}

TEST(ReducerTest, SameAnswersSameCandidates) {
  const auto fails = [](const std::string& iText) { return Has(iText, "locate $k31"); };
  const Reduction first = Reduce(LongScript(), fails), second = Reduce(LongScript(), fails);
  EXPECT_EQ(first.tried_, second.tried_);
  EXPECT_EQ(first.result_, second.result_);
}

TEST(ReducerTest, StoppedItKeepsTheSmallestFailingCandidateSoFar) {
  const auto fails = [](const std::string& iText) { return Has(iText, "locate $k31"); };
  const Reduction whole = Reduce(LongScript(), fails);
  for (std::size_t stop : {std::size_t{1}, std::size_t{5}, std::size_t{12}}) {
    SCOPED_TRACE(stop);
    const Reduction run = Reduce(LongScript(), fails, stop);
    ASSERT_EQ(run.tried_.size(), stop);
    EXPECT_TRUE(fails(run.result_));
    // The last candidate that failed, among those tried before the stop (the
    // run under way when it came says nothing).
    std::string last = LongScriptRendered();
    for (std::size_t t = 0; t + 1 < run.tried_.size(); ++t)
      if (fails(run.tried_[t])) last = run.tried_[t];
    EXPECT_EQ(run.result_, last);
    EXPECT_GE(run.calls_, whole.calls_);
  }
}

TEST(ReducerTest, AStartThatNeverFailsAgainIsKept) {
  const Reduction run =
      Reduce("key a 01\nlocate $a\nlocate $a\n", [](const std::string&) { return false; });
  EXPECT_EQ(run.result_, "key a 01\nlocate $a\nlocate $a\n");
}

}  // namespace
