// The reducer's view of a script: which declarations a candidate keeps, the
// use lines it writes, and which recorded outcomes it carries.
#include <gtest/gtest.h>

#include <sstream>

#include "ReduceScript.h"

namespace {

ReduceScript ScriptOf(const std::string& iText) {
  std::istringstream in(iText);
  return ReduceScript(in);
}

// The candidate that keeps only the calls and switches whose line starts
// with one of iKept (every declaration is offered; Render keeps the used).
ReduceCandidate Keeping(const ReduceScript& iScript, const std::vector<std::string>& iKept) {
  ReduceCandidate c = ReduceCandidate::All(iScript);
  for (std::size_t i = 0; i < iScript.Entries().size(); ++i) {
    std::string line;
    for (const std::string& w : iScript.Entries()[i].words_) line += (line.empty() ? "" : " ") + w;
    bool kept = false;
    for (const std::string& k : iKept) kept = kept || line.compare(0, k.size(), k) == 0;
    c.keep_[i] = kept;
  }
  return c;
}

// What a candidate keeping some lines writes.
struct KeptCase {
  std::vector<std::string> kept_;
  const char* text_;
};

void ExpectRendered(const ReduceScript& iScript, const std::vector<KeptCase>& iCases) {
  for (const KeptCase& c : iCases) {
    SCOPED_TRACE(c.text_);
    EXPECT_EQ(Render(iScript, Keeping(iScript, c.kept_), ReduceOutcomes()).text_, c.text_);
  }
}

TEST(ReduceScriptTest, KeepsTheDeclarationsKeptLinesUseAndNoOther) {
  const ReduceScript script = ScriptOf(
      "buckets 3\n"
      "key a 0101010101010101010101010101010a  # a comment goes\n"
      "key b name($a, \"rev\")\n"
      "key h 0202020202020202020202020202020b\n"
      "key unused 03\n"
      "object top product\n"
      "object wheel product parent=top matches=wheel\n"
      "object spare\n"
      "object box container members=spare,null\n"
      "trace customer on\n"
      "append $b $h wheel Inst\n"
      "append $a $h spare Inst\n"
      "purge box\n"
      "locate $b\n");
  EXPECT_EQ(script.CallCount(), 4u);
  const std::vector<KeptCase> kCases = {
      // A key written with another key, an object's parent: taken in too.
      {{"locate"},
       "buckets 3\nkey a 0101010101010101010101010101010a\nkey b name($a, \"rev\")\n"
       "locate $b\n"},
      {{"append $b"},
       "buckets 3\nkey a 0101010101010101010101010101010a\nkey b name($a, \"rev\")\n"
       "key h 0202020202020202020202020202020b\nobject top product\n"
       "object wheel product parent=top matches=wheel\nappend $b $h wheel Inst\n"},
      // A container's members; switches are kept when asked.
      {{"purge", "trace"},
       "buckets 3\nobject spare\nobject box container members=spare,null\n"
       "trace customer on\npurge box\n"},
      {{}, "buckets 3\n"},
  };
  ExpectRendered(script, kCases);
}

TEST(ReduceScriptTest, WritesUseWhereTheNextCallRanOnAnotherTable) {
  const ReduceScript script = ScriptOf(
      "table t1\n"
      "locate 01\n"
      "table t2\n"
      "locate 02\n"
      "use t1 -> t1 is current\n"
      "stats\n"
      "use t2\n"
      "drop t1\n"
      "locate 03\n"
      "use t1\n");
  const std::vector<KeptCase> kCases = {
      // The drop of the current table: the next call on t2 says use.
      {{"locate", "stats", "drop"},
       "table t1\nlocate 01\ntable t2\nlocate 02\nuse t1\nstats\ndrop t1\nuse t2\nlocate 03\n"},
      // Without t2's calls the table is not made, and t1 stays current.
      {{"locate 01", "stats"}, "table t1\nlocate 01\nstats\n"},
      {{"stats"}, "table t1\nstats\n"},
      {{"drop", "locate 03"}, "table t1\ntable t2\ndrop t1\nlocate 03\n"},
      {{"stats", "locate 03"}, "table t1\ntable t2\nuse t1\nstats\nuse t2\nlocate 03\n"},
  };
  ExpectRendered(script, kCases);
}

TEST(ReduceScriptTest, CarriesTheRecordedOutcomesAskedFor) {
  const char kRecorded[] =
      "object o1 -> declared\n"
      "trace customer on -> ARVEXDMTraces on\n"
      "append 01 02 o1 T -> S_OK\n"
      "    [trace ARVEXDMTraces] Added in TOS : o1\n"
      "stats -> 1 bucket(s), 1 live record(s), 9999 free\n"
      "    [stats] records: 10000\n"
      "locate 01 -> S_OK object=o1\n";
  const ReduceScript script = ScriptOf(kRecorded);
  const ReduceCandidate all = ReduceCandidate::All(script);
  ReduceOutcomes one;
  one.which_ = ReduceOutcomes::kOne;
  one.entry_ = 4;
  ReduceOutcomes every;
  every.which_ = ReduceOutcomes::kAll;
  EXPECT_EQ(Render(script, all, ReduceOutcomes()).text_,
            "object o1\ntrace customer on\nappend 01 02 o1 T\nstats\nlocate 01\n");
  EXPECT_EQ(
      Render(script, all, one).text_,
      "object o1\ntrace customer on\nappend 01 02 o1 T\nstats\nlocate 01 -> S_OK object=o1\n");
  const RenderedScript withAll = Render(script, all, every);
  EXPECT_EQ(withAll.text_, kRecorded);
  // Each line of the text names the entry it came from.
  EXPECT_EQ(withAll.lineEntries_, (std::vector<std::size_t>{0, 1, 2, 2, 3, 3, 4}));
  EXPECT_TRUE(Reads(withAll.text_));
}

TEST(ReduceScriptTest, RewrittenWordsAreWrittenAndTheirNamesFollowed) {
  const ReduceScript script = ScriptOf(
      "object top product\n"
      "object wheel product parent=top\n"
      "refcount wheel\n");
  ReduceCandidate c = ReduceCandidate::All(script);
  c.words_[1] = {"object", "wheel", "product"};
  EXPECT_EQ(Render(script, c, ReduceOutcomes()).text_, "object wheel product\nrefcount wheel\n");
  EXPECT_EQ(KeptCalls(script, c), 1u);
}

TEST(ReduceScriptTest, ReadsOnlyWhatTheToolReads) {
  EXPECT_TRUE(Reads("key a 01\nlocate $a\n"));
  EXPECT_FALSE(Reads("locate $a\n"));
  EXPECT_FALSE(Reads("first 01 c\nnext d\n"));
}

}  // namespace
