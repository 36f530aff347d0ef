// How a replay's failure is told: the same failure in two runs has the same
// signature, whatever its numbers; another failure, or none, has another.
#include <gtest/gtest.h>

#include <csignal>

#include "FailureSignature.h"

namespace {

// A run that ended by itself with status 1 and printed these texts. No signal, time-out or
// interruption is set here, so a failure can be told only from the words; status 1 alone gives no
// signature, as the case "none" shows.
RunOutcome Printed(const std::string& iOut, const std::string& iErr = "") {
  RunOutcome r;
  r.exitStatus_ = 1;
  r.out_ = iOut;
  r.err_ = iErr;
  return r;
}

// A run of digits becomes one #, so 9392 and 0 read alike, while digits that follow a letter
// belong to a name and stay: o3, $k16. The point splits 0.12 into #.#, and 0x80004005 loses only
// its leading 0, so different status codes still differ. Runs of blanks shrink to one and those at
// the ends go.
TEST(FailureSignatureTest, MasksNumbersButNotNames) {
  const struct {
    const char* text_;
    const char* masked_;
  } kCases[] = {
      {"bucket 0 record 12 is live", "bucket # record # is live"},
      {"o3: reference count 2, started at 1", "o3: reference count #, started at #"},
      {"  0     2 | 9392   0 ", "# # | # #"},
      {"locate $k16 -> S_OK object=o16", "locate $k16 -> S_OK object=o16"},
      {"cursor=held (@0.12) 0x80004005", "cursor=held (@#.#) #x80004005"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text_);
    EXPECT_EQ(MaskNumbers(c.text_), c.masked_);
  }
}

TEST(FailureSignatureTest, TellsEachKindFromWhatTheReplayPrinted) {
  // The path holds a colon of its own, so the line number 53 can't be found by cutting at the
  // first one. The counts 12 and 7 mask to the same #, which leaves both halves of the signature
  // alike, yet it is not empty and still tells a failure.
  const std::string verify =
      "verify -> /tmp/x:y.tos:53: locate $k16: the replay differs from the recorded outcome; "
      "the session stops here\n"
      "--- recorded\n"
      "+++ replayed\n"
      "@@ -1,3 +1,3 @@\n"
      " locate $k16 -> S_OK object=o3\n"
      "-    [trace ARVEXDMTraces] Added in TOS : 12\n"
      "+    [trace ARVEXDMTraces] Added in TOS : 7\n"
      "     [syslog] x\n";
  // A line only one side has: the next line of the other is what differs.
  const std::string missing =
      "verify -> s.tos:38: purge o6: the replay differs from the recorded outcome; the session "
      "stops here\n"
      "--- recorded\n"
      "+++ replayed\n"
      "@@ -1,3 +1,2 @@\n"
      " purge o6 -> S_OK\n"
      "-    [trace ARVEXDMTraces] Removing from TOS : Note\n"
      "     [trace ARVEXDMTraces] Removing from TOS : Sheet\n"
      "purge o6 -> S_OK\n";
  // Only the first fault goes into the signature; the second line is left out.
  const std::string check =
      "corrupt $b -> record unlinked\n"
      "check -> table unsound after line 5: 2 fault(s); the session stops here\n"
      "    [fault] bucket 0 record 3 is live but in no UUID chain\n"
      "    [fault] live records 1, chained by UUID 0, by history 1\n"
      "end -> table destroyed; every reference count back where it started\n";
  // Here every unbalanced line counts, joined by "; " in the order printed, with the object names
  // kept and the counts masked.
  const std::string unbalanced =
      "addref hub -> refcount=2\n"
      "end -> table destroyed; 2 reference count(s) not back where they started\n"
      "    [unbalanced] hub: reference count 2, started at 1\n"
      "    [unbalanced] o7: reference count 0, started at 1\n";
  // Nothing is printed, so the signal number is all there is to tell the crash by. It is left
  // unmasked, and two different signals give two signatures.
  RunOutcome signalled;
  signalled.signal_ = SIGABRT;
  // No signal is set: the report in err_ alone makes this a crash. The signature ends before "on
  // address", since addresses and the process number change from run to run.
  const RunOutcome sanitized = Printed(
      "", "==77==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020 at pc 0x55\n");
  // kind_ is the kind asked for, not one found: an empty signature_ means that the run doesn't
  // show that kind, whatever else it shows.
  const struct {
    const char* name_;
    RunOutcome run_;
    FailureKind kind_;
    std::string signature_;
  } kCases[] = {
      {"verify", Printed("", verify), FailureKind::kVerify,
       "verify: locate $k16: recorded [trace ARVEXDMTraces] Added in TOS : #, replayed [trace "
       "ARVEXDMTraces] Added in TOS : #"},
      {"verify, a line missing", Printed("", missing), FailureKind::kVerify,
       "verify: purge o6: recorded [trace ARVEXDMTraces] Removing from TOS : Note, replayed "
       "[trace ARVEXDMTraces] Removing from TOS : Sheet"},
      {"check", Printed(check), FailureKind::kCheck,
       "check: bucket # record # is live but in no UUID chain"},
      {"unbalanced", Printed(unbalanced), FailureKind::kUnbalanced,
       "unbalanced: hub: reference count #, started at #; o7: reference count #, started at #"},
      {"signal", signalled, FailureKind::kCrash, "crash: signal " + std::to_string(SIGABRT)},
      {"sanitizer", sanitized, FailureKind::kCrash, "crash: AddressSanitizer: heap-use-after-free"},
      {"undefined behaviour",
       Printed("", "src/X.cpp:12:5: runtime error: signed integer overflow: 2147483647 + 1\n"),
       FailureKind::kCrash, "crash: src/X.cpp:#:#: runtime error: signed integer overflow: # + #"},
      // A checktable call's faults are the script's own output, no --check stop.
      {"checktable", Printed("checktable -> 1 fault(s)\n    [fault] bucket 0 record 0 x\n"),
       FailureKind::kCheck, ""},
      {"none", Printed(check), FailureKind::kUnbalanced, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name_);
    EXPECT_EQ(FailureOf(c.kind_, c.run_), c.signature_);
  }
  EXPECT_EQ(VerifyStopLine(Printed("", verify)), 53);
  EXPECT_EQ(VerifyStopLine(Printed(check)), 0);
}

TEST(FailureSignatureTest, TheFirstFailureIsTheOneThatStoppedTheRun) {
  RunOutcome timedOut =
      Printed("end -> x\n    [unbalanced] hub: reference count 2, started at 1\n");
  EXPECT_EQ(FirstFailure(timedOut), FailureKind::kUnbalanced);
  // The time-out outranks both the unbalanced line still in out_ and the signal set next: the
  // answer is neither kUnbalanced nor kCrash.
  timedOut.timedOut_ = true;
  timedOut.signal_ = SIGABRT;  // however it was ended
  EXPECT_EQ(FirstFailure(timedOut), FailureKind::kAny);
  // Unlike the SIGABRT above, a signal that comes with an interruption is no crash of the script,
  // so the signature is empty.
  RunOutcome interrupted;
  interrupted.signal_ = SIGINT;
  interrupted.interrupted_ = true;
  EXPECT_EQ(FailureOf(FailureKind::kCrash, interrupted), "");
  // The text shows both kinds, and the check stop, printed before the end line, wins.
  EXPECT_EQ(FirstFailure(Printed("check -> table unsound after line 2: 1 fault(s)\n"
                                 "    [fault] f\nend -> x\n    [unbalanced] hub: r\n")),
            FailureKind::kCheck);
}

TEST(FailureSignatureTest, KindsByName) {
  for (const char* name : {"verify", "check", "unbalanced", "crash", "any"}) {
    FailureKind kind;
    // Must stop the test on failure, as kind has no value until a name is parsed.
    ASSERT_TRUE(ParseFailureKind(name, kind)) << name;
    EXPECT_STREQ(FailureKindName(kind), name);
  }
  FailureKind kind;
  // Names match by exact case.
  EXPECT_FALSE(ParseFailureKind("Verify", kind));
}

}  // namespace
