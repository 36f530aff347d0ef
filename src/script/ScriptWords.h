// The words of a tosreplay script, spelled once for the capture build, which
// writes scripts, and for tosreplay, which reads them and prints its results
// in the same words.
//
// A script is lines of words (ScriptText.h says how a text becomes a word,
// ScriptForms.h how statuses, numbers, keys and names are written). A line
// starts with a command; a line that records an outcome goes on with
// kArrow and the outcome, and the trace and log lines the call wrote follow
// it, each indented by kOutcomeIndent and marked:
//
//   append $k1 $k2 o1 ArvexInstance -> S_OK
//       [trace ARVEXDMTraces] Added in TOS : wheel
//       [syslog] Empty record count discrepency
//
// Invariant: the commands, the arguments' words, the kinds and the option
// names are bare words (ScriptText.h): written as they are, read as written.
#ifndef ScriptWords_h
#define ScriptWords_h

namespace qelpdmtos {
namespace script {
namespace word {

// ---- Commands -----------------------------------------------------------------
// Declarations and test objects.
constexpr char kKey[] = "key";
constexpr char kObject[] = "object";
constexpr char kSet[] = "set";
constexpr char kKill[] = "kill";
constexpr char kRevive[] = "revive";
constexpr char kRefCount[] = "refcount";
constexpr char kAddRef[] = "addref";
constexpr char kRelease[] = "release";
// Switches of the session, each followed by kOn or kOff.
constexpr char kTrace[] = "trace";
constexpr char kHarness[] = "harness";
// Tables.
constexpr char kTable[] = "table";
constexpr char kUse[] = "use";
constexpr char kDrop[] = "drop";
constexpr char kBuckets[] = "buckets";
// The table's calls.
constexpr char kAppend[] = "append";
constexpr char kRemove[] = "remove";
constexpr char kLocate[] = "locate";
constexpr char kGetType[] = "gettype";
constexpr char kGetHisto[] = "gethisto";
constexpr char kUpdateHisto[] = "updatehisto";
constexpr char kExtract[] = "extract";
constexpr char kCursor[] = "cursor";
constexpr char kFirst[] = "first";
constexpr char kNext[] = "next";
constexpr char kPick[] = "pick";
constexpr char kClean[] = "clean";
constexpr char kPurge[] = "purge";
constexpr char kDump[] = "dump";
// The tool's own checks.
constexpr char kIntegrity[] = "integrity";
constexpr char kCheckTable[] = "checktable";
constexpr char kStats[] = "stats";

// ---- Arguments ------------------------------------------------------------------
constexpr char kOn[] = "on";
constexpr char kOff[] = "off";
constexpr char kNull[] = "null";  // the null pointer, where a call takes one
// A cursor's place: kNull, kInvalid (an address that is no record of the
// table) or @BUCKET.RECORD.
constexpr char kInvalid[] = "invalid";
constexpr char kPlacePrefix = '@';
constexpr char kPlaceSeparator = '.';
// The dump's options.
constexpr char kTraceOption[] = "trace=";
constexpr char kDetailOption[] = "detail=";
constexpr char kModeOption[] = "mode=";

// ---- A test object's kinds and options (object and set lines) ---------------------
constexpr char kProduct[] = "product";  // a kind, and the option product=OBJ
constexpr char kPublication[] = "publication";
constexpr char kSpec[] = "spec";
constexpr char kContainer[] = "container";
constexpr char kPSName[] = "psname";
constexpr char kParent[] = "parent";
constexpr char kAlternate[] = "alternate";
constexpr char kMatches[] = "matches";
constexpr char kQueryState[] = "querystate";
constexpr char kLookUp[] = "lookup";
constexpr char kId[] = "id";
constexpr char kTOS[] = "tos";
constexpr char kMembers[] = "members";
constexpr char kUnset[] = "unset";
constexpr char kOptionValue = '=';
constexpr char kListSeparator = ',';

// ---- Outcomes -------------------------------------------------------------------
constexpr char kArrow[] = " -> ";
constexpr char kCreated[] = "created";      // table
constexpr char kDestroyed[] = "destroyed";  // drop
constexpr char kDone[] = "done";            // clean, dump
constexpr char kException[] = "exception";  // a call that threw
// The outputs after the status.
constexpr char kObjectOut[] = "object=";
constexpr char kTypeOut[] = "type=";
constexpr char kHistoOut[] = "histo=";
constexpr char kKeyOut[] = "key=";
constexpr char kCursorHeld[] = "cursor=held";
constexpr char kCursorNull[] = "cursor=null";
// The lines below a call.
constexpr char kOutcomeIndent[] = "    ";
constexpr char kTraceMarker[] = "[trace ";  // then the trace's name, "] " and the text
constexpr char kTraceMarkerEnd[] = "] ";
constexpr char kSysLogMarker[] = "[syslog] ";

}  // namespace word
}  // namespace script
}  // namespace qelpdmtos

#endif
