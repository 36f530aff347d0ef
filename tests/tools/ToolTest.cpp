// tosreplay as a whole, in process: its command line, the script file, and
// what it tells on standard error around the transcript (the verdict of
// --verify, notes and warnings). Each case is a script file and a command
// line, and what the tool must print and answer.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgressLine.h"
#include "Replay.h"
#include "Script.h"
#include "Tool.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: tosreplay [--check] [--verify] [--chains] [--reduce KIND] [-o OUT] SCRIPT\n"
    "       tosreplay -h | --help | --version\n";
const char kEnd[] = "end -> table destroyed; every reference count back where it started\n";

// A session of two calls, each with its recorded outcome, as a capture
// writes it.
const char kRecorded[] =
    "key k 7e570000-b017-4000-8000-000000000101\n"
    "object wheel psname=\"Wheel\"\n"
    "trace customer on\n"
    "append $k $k wheel Part -> S_OK\n"
    "    [trace ARVEXDMTraces] Added in TOS : Wheel\n"
    "locate $k -> S_OK object=wheel\n";

struct Outcome {
  int status_;
  std::string out_, err_;
};

// Each test in a folder of its own, the current one while it runs, so that
// the scripts' names in messages are the short names given.
class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // The clock's count keeps runs of the suite from other build trees at
    // the same time out of each other's folders.
    folder_ = fs::temp_directory_path() /
              ("tosreplay-tool-" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  static void Write(const std::string& iName, const std::string& iText) {
    std::ofstream out(iName, std::ios::binary);
    out << iText;
  }

  static Outcome Tosreplay(const std::vector<std::string>& iArgs) {
    std::ostringstream out, err;
    const int status = RunTosreplay(iArgs, out, err, false);
    return Outcome{status, out.str(), err.str()};
  }

 private:
  fs::path previous_, folder_;
};

TEST_F(ToolTest, CommandLineMistakesAreNamedBeforeTheUsage) {
  Write("s.tos", "clean\n");
  const struct {
    std::vector<std::string> args_;
    const char* told_;  // the line before the usage
  } kCases[] = {
      {{"--verfy", "s.tos"}, "tosreplay: unknown option '--verfy'; did you mean --verify?"},
      {{"s.tos", "-x"}, "tosreplay: unknown option '-x'"},
      {{"-", "s.tos"}, "tosreplay: unknown option '-'"},
      {{"--check", "--check", "s.tos"}, "tosreplay: option --check given twice"},
      {{}, "tosreplay: no script named"},
      {{"--verify"}, "tosreplay: no script named"},
      {{"s.tos", "s.tos"}, "tosreplay: one script at a time, got 2"},
      // --reduce and its file go together, and with no replay option.
      {{"s.tos", "--reduce"}, "tosreplay: option --reduce needs its KIND"},
      {{"--reduce", "verify", "s.tos"}, "tosreplay: --reduce needs -o OUT, the file it writes"},
      {{"-o", "x.tos", "s.tos"}, "tosreplay: -o is only for --reduce"},
      {{"--reduce", "check", "-o", "x.tos", "--check", "s.tos"},
       "tosreplay: --reduce takes no --check: each kind runs with the options it needs"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.told_);
    const Outcome run = Tosreplay(c.args_);
    EXPECT_EQ(run.status_, 2);
    EXPECT_EQ(run.out_, "");
    EXPECT_EQ(run.err_, std::string(c.told_) + "\n" + kUsage);
  }
}

TEST_F(ToolTest, HelpAndVersionStandAlone) {
  const struct {
    std::vector<std::string> args_;
    const char* starts_;
  } kCases[] = {
      {{"-h"}, kUsage},
      {{"--help"}, kUsage},
      {{"--verify", "-h", "s.tos"}, kUsage},
      {{"--version"}, "tosreplay "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args_[0]);
    const Outcome run = Tosreplay(c.args_);
    EXPECT_EQ(run.status_, 0);
    EXPECT_EQ(run.out_.compare(0, std::strlen(c.starts_), c.starts_), 0) << run.out_;
    EXPECT_EQ(run.err_, "");
  }
  const Outcome help = Tosreplay({"-h"});
  EXPECT_NE(help.out_.find("\noptions:\n  --check "), std::string::npos) << help.out_;
  EXPECT_NE(help.out_.find("\ncommands:\n  key NAME KEY\n"), std::string::npos) << help.out_;
}

TEST_F(ToolTest, AScriptThatCannotBeReadGetsOneMessage) {
  fs::create_directory("folder.tos");
  Write("binary.tos", std::string("clean\nfrob\0nicate\x01\nloacte 00\n", 27));
  const struct {
    const char* file_;
    std::string told_;
  } kCases[] = {
      {"missing.tos", std::string("missing.tos: cannot open: ") + std::strerror(ENOENT)},
      {"folder.tos", std::string("folder.tos: cannot open: ") + std::strerror(EISDIR)},
      // Nothing of the lines' contents, nor of the malformed line after it.
      {"binary.tos", "binary.tos: not a script: line 2 holds a NUL octet (a binary file?)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file_);
    const Outcome run = Tosreplay({"--verify", c.file_});
    EXPECT_EQ(run.status_, 2);
    EXPECT_EQ(run.out_, "");
    EXPECT_EQ(run.err_, c.told_ + "\n");
  }
}

// Names, words and file names may hold any octets; messages show each that
// is not printable text as a script writes it (\xHH), so that none reaches
// the terminal raw, and what they show can be pasted back into a script.
TEST_F(ToolTest, NoMessageEchoesARawControlOctet) {
  const struct {
    std::vector<std::string> args_;
    const char* script_;
    int status_;
    std::string starts_;  // what standard error starts with
  } kCases[] = {
      {{"--\x1b[2J", "s.tos"}, "clean\n", 2, "tosreplay: unknown option '--\\x1b[2J'\n"},
      {{"s.tos"}, "frob\x01nicate 00\n", 2, "s.tos:1: unknown command 'frob\\x01nicate'\n"},
      {{"s.tos"},
       "locate 0\x1b\n",
       2,
       "s.tos:1: bad hexadecimal key '0\\x1b': '\\x1b' is no hexadecimal digit\n"},
      {{"bell\x07.tos"}, nullptr, 2, "bell\\x07.tos: cannot open: "},
      {{"--verify", "s.tos"},
       "key k 7e570000b01740008000000000000101\nobject o\nappend $k $k o \"T\x01\" -> S_FALSE\n",
       4,
       "verify -> s.tos:3: append $k $k o \"T\\x01\": the replay differs from the recorded "
       "outcome; the session stops here\n--- recorded\n+++ replayed\n@@ -1 +1 @@\n"
       "-append $k $k o \"T\\x01\" -> S_FALSE\n+append $k $k o \"T\\x01\" -> S_OK\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.starts_);
    if (c.script_) Write("s.tos", c.script_);
    const Outcome run = Tosreplay(c.args_);
    EXPECT_EQ(run.status_, c.status_);
    EXPECT_EQ(run.err_.compare(0, c.starts_.size(), c.starts_), 0) << run.err_;
    for (const char octet : run.err_)
      EXPECT_TRUE(octet == '\n' || static_cast<unsigned char>(octet) >= 0x20) << run.err_;
  }
}

// What the tool tells after the end line, by script and options; the
// transcript is the one without any of it.
TEST_F(ToolTest, TheRunEndsWithWhatTheScriptsOutcomesShowed) {
  const std::string kWarning =
      "s.tos: warning: no call to run (the script is empty, or holds only blank lines and "
      "comments)\n";
  const struct {
    const char* name_;
    std::string script_;
    std::vector<std::string> options_;
    int status_;
    std::string err_;
  } kCases[] = {
      {"empty file", "", {}, 0, kWarning},
      {"comments only", "# nothing yet\n\n   \n", {"--verify"}, 0, kWarning},
      {"recorded, not verified",
       kRecorded,
       {},
       0,
       "s.tos: note: 2 call(s) carry a recorded outcome ('->'), which only --verify compares\n"},
      {"recorded, verified",
       kRecorded,
       {"--verify"},
       0,
       "verify -> s.tos: 2 recorded call(s) compared, all matched\n"},
      {"nothing recorded, verified",
       "clean\n",
       {"--verify"},
       0,
       "verify -> s.tos: no recorded outcome ('->') to compare\n"},
      {"nothing recorded, not verified", "clean\n", {"--check"}, 0, ""},
      {"verified until --check stopped",
       std::string(kRecorded) + "corrupt $k\nlocate $k -> S_OK object=wheel\n",
       {"--verify", "--check"},
       1,
       "verify -> s.tos: 2 of 3 recorded call(s) compared, all matched; --check stopped the "
       "session\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    Write("s.tos", c.script_);
    std::vector<std::string> args = c.options_;
    args.push_back("s.tos");
    const Outcome run = Tosreplay(args);
    EXPECT_EQ(run.status_, c.status_);
    EXPECT_EQ(run.err_, c.err_);
    EXPECT_EQ(run.out_.substr(run.out_.size() - std::strlen(kEnd)), kEnd);
  }
}

// The transcript of a script, read back as a script, is the recorded session:
// a change of one line deep in the long output of a purge of 10^4 records is
// told as that line and a few around it.
TEST_F(ToolTest, ADivergenceShowsOnlyTheLinesThatDiffer) {
  std::string script = "trace customer on\n", members;
  for (int i = 0; i < 10000; ++i) {
    char key[40];
    std::snprintf(key, sizeof key, "7e570000b0174000800000000000%04x", i);
    const std::string name = "p" + std::to_string(i);
    script += "object " + name + " spec id=" + key + "\nappend " + key +
              " 7e570000b01740008000000000000000 " + name + " Part\n";
    members += (i ? "," : "") + name;
  }
  script += "object box container members=" + members + "\npurge box\nclean\n";
  Write("plain.tos", script);
  const Outcome plain = Tosreplay({"plain.tos"});
  ASSERT_EQ(plain.status_, 0) << plain.err_;
  std::string recorded = plain.out_;
  const std::size_t purge = recorded.find("\npurge box -> ");
  const std::size_t changed = recorded.find("Removing from TOS : p1234\n", purge);
  ASSERT_NE(changed, std::string::npos);
  recorded.replace(changed, 21, "Removing from TOS : q");
  recorded.erase(recorded.rfind("end -> "));
  Write("recorded.tos", recorded);

  const Outcome verified = Tosreplay({"--verify", "recorded.tos"});
  EXPECT_EQ(verified.status_, 4);
  std::istringstream told(verified.err_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(told, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 6u) << verified.err_;
  EXPECT_EQ(lines[0].find("verify -> recorded.tos:30003: purge box: the replay differs"), 0u)
      << lines[0];
  EXPECT_EQ(lines[1], "--- recorded");
  EXPECT_EQ(lines[2], "+++ replayed");
  EXPECT_EQ(lines[3].compare(0, 4, "@@ -"), 0) << lines[3];
  EXPECT_LE(lines.size(), 4u + 3 + 2 + 3) << verified.err_;
  int dropped = 0, added = 0;
  for (const std::string& line : lines) {
    dropped += line[0] == '-' && line.find(": q1234") != std::string::npos;
    added += line[0] == '+' && line.find(": p1234") != std::string::npos;
  }
  EXPECT_EQ(dropped, 1) << verified.err_;
  EXPECT_EQ(added, 1) << verified.err_;
  // The transcript stops at the call, as the plain replay printed it.
  EXPECT_EQ(verified.out_.compare(0, purge, plain.out_, 0, purge), 0);
}

// With the progress line shown, every line on its turn (a clock that jumps a
// second a reading): the transcript is unchanged, and the line is blanked
// before the end.
TEST(ToolProgressTest, TheProgressLineTellsTheLineUnderWayAndIsBlankedAfter) {
  std::istringstream in("trace customer on\n\ntrace customer off\ntrace customer on\n");
  const std::vector<Step> steps = ReadScript(in, "s.tos");
  ProgressLine::Clock::time_point now{};
  std::ostringstream out, err;
  {
    ProgressLine progress(err, true, [&now] { return now += std::chrono::seconds(1); });
    const ReplayEnd end = Replay(steps, ReplaySettings(), "s.tos", out, err, progress);
    EXPECT_EQ(end.status_, 0);
  }
  EXPECT_EQ(out.str(),
            "trace customer on -> ARVEXDMTraces on\ntrace customer off -> ARVEXDMTraces off\n"
            "trace customer on -> ARVEXDMTraces on\n" +
                std::string(kEnd));
  const std::string last = "s.tos: line 4, call 3 of 3 (66%)";
  EXPECT_EQ(err.str(), "\rs.tos: line 1, call 1 of 3 (0%)\rs.tos: line 3, call 2 of 3 (33%)\r" +
                           last + "\r" + std::string(last.size(), ' ') + "\r");
}

}  // namespace
