// The session replay tool's script reader: what a malformed line is told,
// how keys are written, and how a call's trace and log lines are attached.
#include <gtest/gtest.h>

#include <sstream>

#include "KeySyntax.h"
#include "Keys.h"
#include "QELSysLog.h"
#include "QELTrace.h"
#include "Script.h"
#include "ScriptError.h"
#include "Transcript.h"

namespace {

// Feeds short scripts held in strings to ReadScript and compares what comes back, text for text.
// The tests of malformed lines go through this helper, which turns the thrown ScriptError into its
// message and gives a fixed phrase when nothing is thrown, so a script accepted by mistake shows
// up as a plain mismatch. The tests of well-formed scripts look at the returned Step list instead:
// line number, normalised call and recorded outcome. Keys are checked on ParseKey and KeyText
// directly, and the Transcript is driven by hand without a script. No step read here is ever run
// against a table.
std::string ReadError(const std::string& iScript) {
  std::istringstream in(iScript);
  try {
    ReadScript(in, "s.tos");
  } catch (const ScriptError& e) {
    return e.what();
  }
  return "(read without error)";
}

// The whole message is compared, hints and usage included, so a change of wording in the reader
// needs the same change here. Blank and comment lines count towards the line number: in the first
// case the bad word stands on the third line and is told as s.tos:3.
TEST(ScriptReadingTest, MalformedLinesAreToldByFileAndLine) {
  const struct {
    const char* script_;
    const char* error_;
  } kCases[] = {
      {"# c\n\nfrobnicate 00\n", "s.tos:3: unknown command 'frobnicate'"},
      {"append 00 00 null\n",
       "s.tos:1: append takes 4 argument(s), got 3 (usage: append UUID HISTO OBJECT|null TYPE)"},
      {"clean now\n", "s.tos:1: clean takes 0 argument(s), got 1 (usage: clean)"},
      {"dump trace=T detail=1 mode=1 x\n",
       "s.tos:1: dump takes 0 to 3 argument(s), got 4 (usage: dump "
       "[trace=NAME|null] [detail=N] [mode=N])"},
      {"locate 0a1\n", "s.tos:1: bad hexadecimal key '0a1': odd number of digits"},
      {"locate 0a-g1\n", "s.tos:1: bad hexadecimal key '0a-g1': 'g' is no hexadecimal digit"},
      {"locate 0-a1\n", "s.tos:1: bad hexadecimal key '0-a1': '-' only between octets"},
      {"locate $nokey\n", "s.tos:1: unknown key name '$nokey'"},
      {"locate name(00,01,02,03,04)\n",
       "s.tos:1: composite name 'name(00,01,02,03,04)' has 5 components, at most 4"},
      {"locate name(00\n", "s.tos:1: unclosed '('"},
      {"append 00 00 null \"Arvex\n", "s.tos:1: unclosed quote"},
      {"key k 00\nkey k 01\n", "s.tos:2: key 'k' is declared already"},
      {"object a\nobject a\n", "s.tos:2: object 'a' is declared already"},
      {"object null\n", "s.tos:1: 'null' is reserved and names no object"},
      {"object 2nd\n", "s.tos:1: bad object name '2nd'"},
      {"append 00 00 ghost T\n", "s.tos:1: unknown object 'ghost'"},
      {"kill null\n", "s.tos:1: null is not accepted here: name an object"},
      {"object a product parent=b\n", "s.tos:1: unknown object 'b'"},
      {"object a colour=red\n",
       "s.tos:1: unknown option 'colour' (options: psname, parent, alternate, matches, "
       "querystate, lookup, id, tos, members, product, unset)"},
      {"object a unset=psname\n",
       "s.tos:1: unset=psname: only product, publication, spec, container, id, tos, members "
       "and matches can be unset"},
      {"object a product=b\n", "s.tos:1: unknown object 'b'"},
      // Tables, cursors and the bucket counter of captured sessions.
      {"table t\ntable t\n", "s.tos:2: table 't' is declared already"},
      {"table t\ndrop t\nuse t\n", "s.tos:3: table 't' was dropped by an earlier line"},
      {"use t\n", "s.tos:1: unknown table 't' (a table starts with table NAME)"},
      {"cursor c @0\n", "s.tos:1: bad cursor place '@0' (null, invalid or @BUCKET.RECORD)"},
      {"locate 00\nbuckets 3\n", "s.tos:2: buckets must come before the first call on a table"},
      // Recorded outcomes.
      {"-> S_OK\n", "s.tos:1: a recorded outcome ('->') with no call before it"},
      {"locate 00\n    [syslog] x\n",
       "s.tos:2: an outcome line ('[...]') below a line with no recorded outcome ('->')"},
      {"object a wheel\n",
       "s.tos:1: unknown kind 'wheel' (kinds: product, publication, spec, container; or "
       "option=value)"},
      {"object a querystate=E_WHAT\n", "s.tos:1: bad status 'E_WHAT'"},
      {"object a product\nobject b product parent=a\nset a parent=b\n",
       "s.tos:3: parent=b makes a product its own ancestor"},
      {"next walk\n", "s.tos:1: unknown cursor 'walk' (a walk starts with first)"},
      {"trace customer maybe\n", "s.tos:1: expected on or off, got 'maybe'"},
      {"pick 00 null fast\n", "s.tos:1: bad mode 'fast'"},
      {"dump detail=256\n", "s.tos:1: detail 256 out of range 0..255"},
      // Hints for the common slips.
      {"key bolt.id 00\nlocate bolt.id\n",
       "s.tos:2: bad hexadecimal key 'bolt.id': 'o' is no hexadecimal digit; did you mean "
       "$bolt.id?"},
      {"key bolt.id 00\nlocate $bolt.di\n",
       "s.tos:2: unknown key name '$bolt.di'; did you mean $bolt.id?"},
      {"key bolt.id 00\nlocate bolt.di\n",
       "s.tos:2: bad hexadecimal key 'bolt.di': 'o' is no hexadecimal digit; did you mean "
       "$bolt.id?"},
      {"loacte 00\n", "s.tos:1: unknown command 'loacte'; did you mean locate?"},
      {"Locate 00\n", "s.tos:1: unknown command 'Locate'; did you mean locate?"},
      {"object nut\nkill nutt\n", "s.tos:2: unknown object 'nutt'; did you mean nut?"},
      {"object a\nkill b\n", "s.tos:2: unknown object 'b'"},
      {"first 00 walk\nnext wlak\n",
       "s.tos:2: unknown cursor 'wlak' (a walk starts with first); did you mean walk?"},
  };
  // The script is put in the trace because one loop runs the whole table: without it a failure
  // would not say which row it belongs to.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.script_);
    EXPECT_EQ(ReadError(c.script_), c.error_);
  }
}

TEST(ScriptReadingTest, EveryMalformedLineIsToldOnceUpToTwenty) {
  // A bad key declaration or walk start still declares its name: the lines
  // that use it are not reported as well.
  EXPECT_EQ(ReadError("key k 0g\n"
                      "locate $k\n"
                      "first $nokey walk\n"
                      "next walk\n"
                      "frobnicate\n"
                      "locate 00\n"),
            "s.tos:1: bad hexadecimal key '0g': 'g' is no hexadecimal digit\n"
            "s.tos:3: unknown key name '$nokey'\n"
            "s.tos:5: unknown command 'frobnicate'");

  std::string script, told;
  for (int line = 1; line <= 25; ++line) {
    script += "clean " + std::to_string(line) + "\n";
    if (line <= 20)
      told +=
          "s.tos:" + std::to_string(line) + ": clean takes 0 argument(s), got 1 (usage: clean)\n";
  }
  // The closing line names the script but no line number, since it stands for several lines.
  EXPECT_EQ(ReadError(script), told + "s.tos: and 5 more malformed line(s)");
}

// Declarations are steps as well as calls, so the object line is step 0. Blanks between words
// shrink to one, while those inside quotes or inside the parentheses of name(...) stay as written.
TEST(ScriptReadingTest, StepsKeepTheirLineAndWordsAndSkipComments) {
  std::istringstream in(
      "# a session\n"
      "object  wheel   product   psname=\"Front wheel\"  # the part\n"
      "\n"
      "   append name(00112233445566778899aabbccddeeff, \"v 2\") empty wheel \"Arvex Root\"\n");
  const std::vector<Step> steps = ReadScript(in, "s.tos");
  // Four source lines give two steps: the comment line and the blank line make none, yet both
  // count in line_, which is why the steps carry 2 and 4.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].line_, 2);
  EXPECT_EQ(steps[0].call_, "object wheel product psname=\"Front wheel\"");
  EXPECT_EQ(steps[1].line_, 4);
  EXPECT_EQ(steps[1].call_,
            "append name(00112233445566778899aabbccddeeff, \"v 2\") empty wheel \"Arvex Root\"");
}

// Different spellings of one key must give the same octets. Hyphens may stand between any two
// octets and capitals are accepted; components left out at the end, as in name($u,,,), equal
// components never written; a comma inside quotes does not split, so "a,b" is one component; and a
// composite name may itself be a component.
TEST(ScriptReadingTest, KeysInEveryWrittenForm) {
  // Sixteen octets counting up from 0x10 to 0x1f. As all of them differ, a swapped or dropped
  // octet changes the result.
  const _SEQUENCE_octet uuid = ::Run(16, 0x10);
  const KeyNames names = {{"u", uuid}};
  const struct {
    const char* word_;
    _SEQUENCE_octet key_;
  } kCases[] = {
      {"101112131415161718191a1b1c1d1e1f", uuid},
      {"10111213-1415-1617-1819-1A1B1C1D1E1F", uuid},
      {"$u", uuid},
      {"empty", _SEQUENCE_octet()},
      {"name($u)", Composite(uuid)},
      {"name($u,,,)", Composite(uuid)},
      {"name(101112131415161718191a1b1c1d1e1f, \"v2\", 0a0b, )",
       Composite(uuid, Text("v2"), Octets({0x0a, 0x0b}))},
      {"name($u, \"a,b\")", Composite(uuid, Text("a,b"))},
      {"name(name($u, \"v\"), empty, $u)", Composite(Composite(uuid, Text("v")), {}, uuid)},
  };
  // Both sides are compared as hexadecimal text, so that a failure prints digits that can be read
  // against the written form.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word_);
    EXPECT_EQ(Hex(ParseKey(c.word_, names)), Hex(c.key_));
  }
  // KeyText writes one fixed form whatever was read: lower case, no hyphens. An empty key becomes
  // the word "empty", which ParseKey reads back as an empty key.
  EXPECT_EQ(KeyText(uuid), "101112131415161718191a1b1c1d1e1f");
  EXPECT_EQ(KeyText(_SEQUENCE_octet()), "empty");
}

// Lines are told in the order they are completed, not begun. The customer trace starts its line
// first and ends it with "wheel", after the dump trace has written; the two halves come out
// joined, because each trace gathers its own unfinished line. The dump trace never ends its line,
// so that one is told last, when the call is reported.
TEST(ScriptReadingTest, TraceAndLogLinesFollowTheirCallInOrder) {
  std::ostringstream out;
  {
    // Declared before the traces and closed by the end of the block, so the text is compared only
    // once the Transcript is gone.
    Transcript transcript(out);
    QELTrace customer("TranscriptTestCustomer");
    QELTrace dump("TranscriptTestDump");
    customer.TraPut("Added in TOS : ");
    dump.TraPrint("%3d |", 7);
    customer.TraPutLN("wheel");
    QELSysLogAbend("Empty record count discrepency");
    // A detail line takes its place among the trace and log lines by the moment it is given, here
    // after the system log line.
    transcript.Detail("fault", "bucket 0 record 1 is free but not on the free list");
    {
      // The tool's own probing of the table is not the call's doing.
      Transcript::Quiet quiet(transcript);
      customer.TraPutLN("probe");
      QELSysLogAbend("probe");
    }
    // The call is reported after the lines it caused, yet is printed above them: they are held
    // until then. The next call has none of its own, which shows that the held lines are used up
    // by the first.
    transcript.Call("append 00 00 wheel T", "S_OK");
    transcript.Call("clean", "done");
  }
  EXPECT_EQ(out.str(),
            "append 00 00 wheel T -> S_OK\n"
            "    [trace TranscriptTestCustomer] Added in TOS : wheel\n"
            "    [syslog] Empty record count discrepency\n"
            "    [fault] bucket 0 record 1 is free but not on the free list\n"
            "    [trace TranscriptTestDump]   7 |\n"
            "clean -> done\n");
}

}  // namespace

// The eight lines of the script cover an arrow inside quotes, an arrow inside a comment, a line of
// the tool's own among the outcome lines, and carriage returns at the line ends.
TEST(ScriptReadingTest, RecordedOutcomesAreKeptAsWrittenWithTheirTraceAndLogLines) {
  // The arrow is a word of its own outside quotes; the result is kept as it
  // stands (a '#' in it is no comment), and the table's lines below it are
  // kept with their trailing blanks, the tool's own lines passed over.
  std::istringstream in(
      "object o1\n"
      "append 00112233445566778899aabbccddeeff empty o1 \"a -> b\" -> S_OK\n"
      "    [trace ARVEXDMTraces] Added in TOS : o1 # not a comment\n"
      "    [purge] member 1 o1: kept\n"
      "    [syslog] Empty record count discrepency\n"
      "locate 00 # a comment -> S_OK\n"
      "locate 00 -> E_INVALIDARG object=null # kept\r\n"
      "    [trace PDMBaseTrace] QELPDMTOSManager::ExtractUuidInLS : iLS  Bad Length \r\n");
  const std::vector<Step> steps = ReadScript(in, "s.tos");
  // The object line and the three calls are steps. The bracketed lines make no step of their own
  // but belong to the call above them.
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_FALSE(steps[0].recorded_);
  EXPECT_TRUE(steps[1].recorded_);
  // The first arrow is inside the quoted type and so stays part of the call; the split is made at
  // the second one.
  EXPECT_EQ(steps[1].call_, "append 00112233445566778899aabbccddeeff empty o1 \"a -> b\"");
  EXPECT_EQ(steps[1].result_, "S_OK");
  EXPECT_EQ(steps[1].outcome_,
            (std::vector<std::string>{"[trace ARVEXDMTraces] Added in TOS : o1 # not a comment",
                                      "[syslog] Empty record count discrepency"}));
  // The comment begins before the arrow and takes it along, so this call has no recorded outcome.
  EXPECT_FALSE(steps[2].recorded_);
  // The carriage return is dropped from the end of the result, and in the outcome line below as
  // well, where the blank before it is kept.
  EXPECT_EQ(steps[3].result_, "E_INVALIDARG object=null # kept");
  EXPECT_EQ(steps[3].outcome_,
            (std::vector<std::string>{
                "[trace PDMBaseTrace] QELPDMTOSManager::ExtractUuidInLS : iLS  Bad Length "}));
}
