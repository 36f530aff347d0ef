// tosreplay --reduce, run as a user runs it (the test build of the tool, for
// its corrupt and abort commands): planted failures of every kind reduce to
// a script that shows the same failure and from which no call can be left
// out; the script reduced is never written to; nothing is written when there
// is no failure to keep, and an interrupted reduction writes what it found.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildRun.h"
#include "FailureSignature.h"
#include "ReduceScript.h"

namespace {

class ReduceToolTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/reduce-tool-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    for (const char* f : {"/in.tos", "/out.tos", "/left.tos", "/o", "/e", "/transcript"})
      std::remove((dir_ + f).c_str());
    rmdir(dir_.c_str());
  }

  std::string Path(const char* iName) const { return dir_ + "/" + iName; }
  static std::string Text(const std::string& iPath) {
    std::ifstream in(iPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const std::string& iPath, const std::string& iText) {
    std::ofstream(iPath, std::ios::binary | std::ios::trunc) << iText;
  }
  RunOutcome Tool(const std::vector<std::string>& iArgs) {
    return ChildRun::Run(QELREPLAY_TEST_TOOL, iArgs, Path("o"), Path("e"), 300, nullptr);
  }
  std::string FailureIn(FailureKind iKind, const std::string& iScript) {
    std::vector<std::string> args = ReplayOptions(iKind, true);
    args.push_back(iScript);
    return FailureOf(iKind, Tool(args));
  }

  // Reduces in.tos for iKind; expects out.tos to show the same failure, and
  // to lose it without any one of its calls.
  std::string Reduced(const std::string& iScript, const char* iKind, FailureKind iShown) {
    Write(Path("in.tos"), iScript);
    const RunOutcome run = Tool({"--reduce", iKind, "-o", Path("out.tos"), Path("in.tos")});
    EXPECT_EQ(run.exitStatus_, 0) << run.err_;
    EXPECT_NE(run.err_.find(" call(s) before, "), std::string::npos) << run.err_;
    EXPECT_EQ(Text(Path("in.tos")), iScript);
    const std::string failure = FailureIn(iShown, Path("in.tos"));
    EXPECT_NE(failure, "");
    EXPECT_EQ(FailureIn(iShown, Path("out.tos")), failure);
    const std::string out = Text(Path("out.tos"));
    std::istringstream in(out);
    const ReduceScript reduced(in);
    ReduceOutcomes all;
    all.which_ = ReduceOutcomes::kAll;
    for (std::size_t i = 0; i < reduced.Entries().size(); ++i) {
      if (reduced.Entries()[i].sort_ == ReduceEntry::kDeclaration) continue;
      ReduceCandidate without = ReduceCandidate::All(reduced);
      without.keep_[i] = 0;
      const std::string text = Render(reduced, without, all).text_;
      if (!Reads(text)) continue;
      Write(Path("left.tos"), text);
      EXPECT_NE(FailureIn(iShown, Path("left.tos")), failure) << "without line " << i << ":\n"
                                                              << text;
    }
    return out;
  }

  std::string dir_;
};

const char kSession[] =
    "table t1\n"
    "key k1 51c0ffee00014a00800000000000a001\n"
    "key k2 51c0ffee00014a008000000000000000\n"
    "key k3 51c0ffee00014a00800000000000a003\n"
    "object o1 psname=\"Hub rev A\"\n"
    "object o2 product matches=o2\n"
    "trace customer on\n"
    "append $k1 $k2 o1 ArvexReference\n"
    "append $k3 $k2 o2 ArvexReference\n"
    "locate $k1\n"
    "first $k2 c1\n"
    "next c1\n"
    "table t2\n"
    "append $k3 $k2 o1 ArvexInstance\n"
    "use t1\n"
    "remove $k1\n"
    "gettype $k3\n"
    "use t2\n"
    "locate $k3\n"
    "stats\n";

TEST_F(ReduceToolTest, AnEditedOutcomeReducesToItsCallWithTheRecordingsKept) {
  // The session as captured: its transcript, every outcome recorded, then
  // one status changed.
  Write(Path("in.tos"), kSession);
  const RunOutcome replay = Tool({Path("in.tos")});
  ASSERT_EQ(replay.exitStatus_, 0) << replay.err_;
  std::string captured = replay.out_.substr(0, replay.out_.find("end -> "));
  const std::string recorded = "gettype $k3 -> S_OK type=";
  ASSERT_NE(captured.find(recorded), std::string::npos) << captured;
  captured.replace(captured.find(recorded), recorded.size(), "gettype $k3 -> E_FAIL type=");

  EXPECT_EQ(Reduced(captured, "verify", FailureKind::kVerify),
            "table t1 -> created\n"
            "key k2 51c0ffee00014a008000000000000000 -> $k2 = 51c0ffee00014a008000000000000000\n"
            "key k3 51c0ffee00014a00800000000000a003 -> $k3 = 51c0ffee00014a00800000000000a003\n"
            "object o2 -> declared\n"
            "trace customer on -> ARVEXDMTraces on\n"
            "append $k3 $k2 o2 ArvexReference -> S_OK\n"
            "    [trace ARVEXDMTraces] Added in TOS : o2\n"
            "gettype $k3 -> E_FAIL type=\"ArvexReference\"\n");
  // The switch stays for the trace line recorded under the append. And
  // --verify shows the divergence at once.
  const RunOutcome verify = Tool({"--verify", Path("out.tos")});
  EXPECT_EQ(verify.exitStatus_, 4);
  EXPECT_NE(verify.err_.find("out.tos:8: gettype $k3: the replay differs"), std::string::npos)
      << verify.err_;
}

TEST_F(ReduceToolTest, PlantedFailuresReduceToTheirFewCalls) {
  const std::string session = kSession;
  const struct {
    const char* name_;
    std::string script_;
    const char* kind_;
    FailureKind shown_;
    const char* reduced_;
  } kCases[] = {
      {"addref", session + "use t1\naddref o2\nlocate $k1\n", "unbalanced",
       FailureKind::kUnbalanced, "object o2\naddref o2\n"},
      // The record damaged on t1 must be registered there.
      {"corrupt", session + "use t1\ncorrupt $k3\nlocate $k3\n", "check", FailureKind::kCheck,
       "table t1\nkey k2 51c0ffee00014a008000000000000000\n"
       "key k3 51c0ffee00014a00800000000000a003\nobject o2\n"
       "append $k3 $k2 o2 ArvexReference\ncorrupt $k3\n"},
      {"abort", "key a 01\nlocate $a\n" + session + "abort\nlocate $k3\n", "crash",
       FailureKind::kCrash, "abort\n"},
      // any: --check stops at the damage before the end line tells the addref.
      {"first of two", session + "addref o1\ncorrupt $k3\n", "any", FailureKind::kCheck,
       "key k2 51c0ffee00014a008000000000000000\nkey k3 51c0ffee00014a00800000000000a003\n"
       "object o1\ntable t2\nappend $k3 $k2 o1 ArvexInstance\ncorrupt $k3\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    EXPECT_EQ(Reduced(c.script_, c.kind_, c.shown_), c.reduced_);
  }
}

TEST_F(ReduceToolTest, NothingIsWrittenWithoutTheFailure) {
  const struct {
    const char* name_;
    const char* kind_;
    std::string out_;
    int status_;
    const char* said_;
  } kCases[] = {
      {"no such failure", "unbalanced", Path("out.tos"), 1, "shows no unbalanced failure"},
      {"none at all", "any", Path("out.tos"), 1, "shows no failure"},
      {"onto the script", "crash", Path("in.tos"), 2, "is the script itself"},
      {"unknown kind", "leak", Path("out.tos"), 2, "--reduce takes verify, check"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    Write(Path("in.tos"), kSession);
    const RunOutcome run = Tool({"--reduce", c.kind_, "-o", c.out_, Path("in.tos")});
    EXPECT_EQ(run.exitStatus_, c.status_);
    EXPECT_NE(run.err_.find(c.said_), std::string::npos) << run.err_;
    EXPECT_FALSE(std::ifstream(Path("out.tos")).good());
    EXPECT_EQ(Text(Path("in.tos")), kSession);
  }
}

TEST_F(ReduceToolTest, InterruptedItWritesTheSmallestScriptFoundSoFar) {
  // Each replay builds many buckets first, so that the reduction takes a
  // while and is interrupted midway.
  std::string script = "buckets 1000\nobject o\n";
  for (int i = 0; i < 64; ++i)
    script += "key k" + std::to_string(i) + " 5eed" + std::string(26, '0') + (i < 16 ? "0" : "") +
              [i] {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%x", i);
                return std::string(hex);
              }() +
              "\nappend $k" + std::to_string(i) + " $k0 o T\n";
  script += "addref o\nlocate $k0\n";
  Write(Path("in.tos"), script);
  const std::string args[] = {"--reduce", "unbalanced", "-o", Path("out.tos"), Path("in.tos")};
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    freopen(Path("e").c_str(), "w", stderr);
    execl(QELREPLAY_TEST_TOOL, QELREPLAY_TEST_TOOL, args[0].c_str(), args[1].c_str(),
          args[2].c_str(), args[3].c_str(), args[4].c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Interrupted once it has left calls out (its first progress line).
  for (int i = 0; i < 6000 && Text(Path("e")).find("call(s) left") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130) << Text(Path("e"));
  EXPECT_NE(Text(Path("e")).find("interrupted, the smallest script so far"), std::string::npos);
  const std::string failure = FailureIn(FailureKind::kUnbalanced, Path("in.tos"));
  EXPECT_EQ(FailureIn(FailureKind::kUnbalanced, Path("out.tos")), failure);
  EXPECT_LT(Text(Path("out.tos")).size(), script.size());
}

}  // namespace
