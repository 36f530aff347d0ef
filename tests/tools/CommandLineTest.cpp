// The option table: one table gives the parse, the usage and the option
// help. An option with an argument, which tosreplay's own table lacks, is
// tested on a table of this test's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

const CommandLine& Table() {
  static const CommandLine kLine("tool",
                                 {{"--fast", nullptr, nullptr, "goes fast", false},
                                  {"--out", "-o", "FILE", "writes FILE", false},
                                  {"--help", "-h", nullptr, "helps", true}},
                                 "INPUT");
  return kLine;
}

TEST(CommandLineTest, OptionsTakeTheirArgumentsAnywhereAmongTheOperands) {
  const ParsedCommandLine p = Table().Parse({"in", "-o", "out.txt", "--fast", "more"});
  EXPECT_EQ(p.operands_, (std::vector<std::string>{"in", "more"}));
  EXPECT_TRUE(p.Has("--fast"));
  EXPECT_EQ(p.given_.at("--out"), "out.txt");  // by its name, though given by its alias
  EXPECT_FALSE(p.Has("--help"));
}

TEST(CommandLineTest, MistakesNameTheWord) {
  const struct {
    std::vector<std::string> words_;
    const char* what_;
  } kCases[] = {
      {{"--fats"}, "unknown option '--fats'; did you mean --fast?"},
      {{"--out"}, "option --out needs its FILE"},
      {{"-o", "a", "--out", "b"}, "option --out given twice"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what_);
    try {
      Table().Parse(c.words_);
      ADD_FAILURE() << "parsed";
    } catch (const UsageError& e) {
      EXPECT_STREQ(e.what(), c.what_);
    }
  }
}

TEST(CommandLineTest, UsageAndHelpComeFromTheTable) {
  EXPECT_EQ(Table().Usage(),
            "usage: tool [--fast] [--out FILE] INPUT\n"
            "       tool -h | --help\n");
  EXPECT_EQ(Table().OptionHelp(),
            "  --fast          goes fast\n"
            "  -o, --out FILE  writes FILE\n"
            "  -h, --help      helps\n");
}

}  // namespace
