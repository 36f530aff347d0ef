// Where two texts of lines differ, told as a unified diff: hunks of the
// differing lines with three of context, numbered from 1 in each text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineDiff.h"

namespace {

typedef std::vector<std::string> Lines;

// "a b c" as the lines a, b, c.
Lines L(const std::string& iWords) {
  Lines lines;
  std::string word;
  for (char c : iWords + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      lines.push_back(word);
      word.clear();
    }
  }
  return lines;
}

// The text of n numbered lines, with some of them replaced.
Lines Numbered(int iCount, int iChanged = -1, const std::string& iAs = "") {
  Lines lines;
  for (int i = 1; i <= iCount; ++i) lines.push_back(i == iChanged ? iAs : std::to_string(i));
  return lines;
}

std::string Joined(const Lines& iLines) {
  std::string text;
  for (const std::string& line : iLines) text += line + "\n";
  return text;
}

TEST(LineDiffTest, HunksHoldTheDifferingLinesAndThreeOfContext) {
  const struct {
    const char* name_;
    Lines from_, to_;
    const char* hunks_;  // after the --- and +++ lines
  } kCases[] = {
      {"one line changed", L("a"), L("b"), "@@ -1 +1 @@\n-a\n+b\n"},
      {"one added at the end", L("a b"), L("a b c"), "@@ -1,2 +1,3 @@\n a\n b\n+c\n"},
      {"all gone", L("a b"), L(""), "@@ -1,2 +0,0 @@\n-a\n-b\n"},
      {"from nothing", L(""), L("a"), "@@ -0,0 +1 @@\n+a\n"},
      {"one dropped in the middle", L("1 2 3 4 5 6 7 8 9"), L("1 2 3 4 6 7 8 9"),
       "@@ -2,7 +2,6 @@\n 2\n 3\n 4\n-5\n 6\n 7\n 8\n"},
      {"a shortest script, not a replacement", L("a b c d"), L("b c d e"),
       "@@ -1,4 +1,4 @@\n-a\n b\n c\n d\n+e\n"},
      {"changes six apart share a hunk", Numbered(8, 1, "x"),
       [] {
         Lines l = Numbered(8, 1, "y");
         l[7] = "z";
         return l;
       }(),
       "@@ -1,8 +1,8 @@\n-x\n+y\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+z\n"},
      {"changes seven apart do not", Numbered(9, 1, "x"),
       [] {
         Lines l = Numbered(9, 1, "y");
         l[8] = "z";
         return l;
       }(),
       "@@ -1,4 +1,4 @@\n-x\n+y\n 2\n 3\n 4\n@@ -6,4 +6,4 @@\n 6\n 7\n 8\n-9\n+z\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    const Lines diff = UnifiedDiff(c.from_, c.to_, "recorded", "replayed");
    ASSERT_GE(diff.size(), 2u);
    EXPECT_EQ(diff[0], "--- recorded");
    EXPECT_EQ(diff[1], "+++ replayed");
    EXPECT_EQ(Joined(Lines(diff.begin() + 2, diff.end())), c.hunks_);
  }
  EXPECT_TRUE(UnifiedDiff(L("a b"), L("a b"), "x", "y").empty());
}

// Long texts: one changed line shows as one small hunk; texts that differ
// everywhere are cut after the lines allowed, the rest counted.
TEST(LineDiffTest, LongTextsShowOnlyWhatDiffersWithinABound) {
  const Lines one = UnifiedDiff(Numbered(21350), Numbered(21350, 12000, "x"), "a", "b");
  EXPECT_EQ(Joined(one),
            "--- a\n+++ b\n@@ -11997,7 +11997,7 @@\n 11997\n 11998\n 11999\n-12000\n+x\n"
            " 12001\n 12002\n 12003\n");

  // 300 lines changed, ten lines apart: a shortest script still (600 edits),
  // each change a hunk of its own, every differing line shown.
  Lines scattered = Numbered(21350);
  for (int i = 0; i < 300; ++i) scattered[static_cast<std::size_t>(100 + 10 * i)] += "x";
  const Lines many = UnifiedDiff(Numbered(21350), scattered, "a", "b", 3, 100000);
  int hunks = 0, dropped = 0, added = 0;
  for (const std::string& line : many) {
    hunks += line.compare(0, 3, "@@ ") == 0;
    dropped += line[0] == '-' && line != "--- a";
    added += line[0] == '+' && line != "+++ b";
  }
  EXPECT_EQ(hunks, 300);
  EXPECT_EQ(dropped, 300);
  EXPECT_EQ(added, 300);
  EXPECT_EQ(many[2], "@@ -98,7 +98,7 @@");

  Lines other;
  for (int i = 0; i < 5000; ++i) other.push_back("r" + std::to_string(i));
  const Lines all = UnifiedDiff(Numbered(5000), other, "a", "b", 3, 100);
  ASSERT_EQ(all.size(), 2u + 1 + 100 + 1);
  EXPECT_EQ(all[2], "@@ -1,5000 +1,5000 @@");
  EXPECT_EQ(all[3], "-1");
  EXPECT_EQ(all.back(), "(and 9900 more differing line(s))");
}

}  // namespace
