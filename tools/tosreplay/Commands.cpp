// The script's commands: what each line may say, and what it does.
#include <cstdint>
#include <cstdlib>

#include "NearMiss.h"
#include "ObjectSyntax.h"
#include "PurgeReport.h"
#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSInspector.h"
#include "Script.h"
#include "ScriptError.h"
#include "ScriptForms.h"
#include "ScriptWords.h"
#include "Session.h"
#include "StatusNames.h"
#include "TableStats.h"
#include "Words.h"

namespace {

namespace script = qelpdmtos::script;
namespace word = qelpdmtos::script::word;

// What a line does once the script is run; the string it returns is the result text. Each Make
// function checks its words against the names declared so far, raising ScriptError for a fault in
// the script, and returns one of these. Only the returned function touches a Session, and it
// raises RefusedCall when the state it finds there rules the call out.
typedef std::function<std::string(Session&)> Run;
typedef std::vector<std::string> Args;

const char kCustomerTrace[] = "ARVEXDMTraces";

std::string Object(const std::string& iName) { return word::kObjectOut + iName; }

std::string CursorText(void* iCursor) { return iCursor ? word::kCursorHeld : word::kCursorNull; }

// A negative index stands for the script's null, as the callers get it from ObjectIndexOrNull; the
// test must come before the cast, which would turn -1 into a huge index.
QELBaseUnknown* UnknownOrNull(Session& ioSession, long iIndex) {
  return iIndex < 0 ? nullptr : ioSession.Object(static_cast<std::size_t>(iIndex)).Unknown();
}

int OnOff(const std::string& iWord) {
  if (iWord == word::kOn) return 1;
  if (iWord == word::kOff) return 0;
  throw ScriptError("expected on or off, got '" + iWord + "'");
}

// ---- Declarations and test objects ------------------------------------------

Run MakeKey(const Args& iArgs, ScriptNames& ioNames) {
  const std::string& name = iArgs[0];
  if (!script::IsKeyName(name)) throw ScriptError("bad key name '" + name + "'");
  // Tested before the value is parsed, so a second declaration cannot overwrite the first. The
  // same text therefore keeps one meaning for the rest of the script, which MakeAppend relies on
  // when it reuses a parsed key.
  if (ioNames.keys_.count(name)) throw ScriptError("key '" + name + "' is declared already");
  _SEQUENCE_octet key;
  try {
    // The new name is not in keys_ yet at this point, so a key cannot be defined by itself.
    key = ParseKey(iArgs[1], ioNames.keys_);
  } catch (const ScriptError&) {
    // Declared all the same, so that the lines using it are not reported too.
    ioNames.keys_[name] = key;
    throw;
  }
  ioNames.keys_[name] = key;
  // Name and value are captured by copy: the step runs later, when iArgs may be gone.
  return [name, key](Session&) {
    std::string text;
    script::AppendKeyReference(text, name);
    return text + " = " + KeyText(key);
  };
}

Run MakeObject(const Args& iArgs, ScriptNames& ioNames) {
  const std::string& name = iArgs[0];
  CheckNewObjectName(name, ioNames);
  // Declared before its settings are read, so that they may name it.
  const std::size_t index = ioNames.objects_.size();
  // The index is the number of objects declared before this one: 0 for the first, 1 for the
  // second. Later steps reach the object by that number alone, so no name may be taken out of
  // objects_ and the declarations must run in script order. The size is read in a statement of its
  // own because operator[] grows the map.
  ioNames.objects_[name] = index;
  const std::vector<ObjectSetting> settings = ParseObjectSettings(iArgs, 1, index, ioNames);
  return [name, settings](Session& s) {
    FakeObject& o = s.Declare(name);
    // The settings were parsed into functions when the step was made; they are applied here in the
    // order ParseObjectSettings gave them.
    for (const ObjectSetting& set : settings) set(s, o);
    return std::string("declared");
  };
}

Run MakeSet(const Args& iArgs, ScriptNames& ioNames) {
  const std::size_t index = ObjectIndex(iArgs[0], ioNames);
  // Works as in MakeObject, but the object must be known already and its index is looked up, so
  // nothing is added to objects_.
  const std::vector<ObjectSetting> settings = ParseObjectSettings(iArgs, 1, index, ioNames);
  return [index, settings](Session& s) {
    FakeObject& o = s.Object(index);
    for (const ObjectSetting& set : settings) set(s, o);
    return std::string("set");
  };
}

Run MakeKill(const Args& iArgs, ScriptNames& ioNames) {
  const std::size_t index = ObjectIndex(iArgs[0], ioNames);
  return [index](Session& s) {
    s.Object(index).Kill();
    return std::string("dead");
  };
}

Run MakeRevive(const Args& iArgs, ScriptNames& ioNames) {
  const std::size_t index = ObjectIndex(iArgs[0], ioNames);
  return [index](Session& s) {
    s.Object(index).Revive();
    return std::string("alive");
  };
}

// Shared by refcount, addref and release, so that the three print a count in the same form.
std::string RefCountText(const FakeObject& iObject) {
  return "refcount=" + std::to_string(iObject.RefCount());
}

Run MakeRefCount(const Args& iArgs, ScriptNames& ioNames) {
  const std::size_t index = ObjectIndex(iArgs[0], ioNames);
  return [index](Session& s) { return RefCountText(s.Object(index)); };
}

Run MakeAddRef(const Args& iArgs, ScriptNames& ioNames) {
  const std::size_t index = ObjectIndex(iArgs[0], ioNames);
  return [index](Session& s) {
    s.Object(index).AddRef();
    return RefCountText(s.Object(index));
  };
}

Run MakeRelease(const Args& iArgs, ScriptNames& ioNames) {
  const std::size_t index = ObjectIndex(iArgs[0], ioNames);
  return [index](Session& s) {
    // With an expected end count of 1, a release at count 2 goes through and leaves 1, and the
    // next one is refused. Counts differ from object to object, so the limit is asked of the
    // object itself.
    FakeObject& o = s.Object(index);
    // Below its starting count, an object would have lost a reference that
    // is the session's own: no later count could be trusted.
    if (o.RefCount() <= o.ExpectedRefCountAtEnd())
      throw RefusedCall(o.Name() + "'s reference count is " + std::to_string(o.RefCount()) +
                        " and it started at " + std::to_string(o.ExpectedRefCountAtEnd()) +
                        ": release gives back only a reference taken since (addref)");
    o.Release();
    return RefCountText(s.Object(index));
  };
}

// ---- Switches -----------------------------------------------------------------

Run MakeTrace(const Args& iArgs, ScriptNames&) {
  // A name that needs quotes is written quoted (a captured session's trace).
  const std::string name = iArgs[0] == "customer" ? kCustomerTrace
                           : iArgs[0] == "dump"   ? Session::kDumpTraceName
                                                  : Unquote(iArgs[0]);
  // Read when the step is made, so that a wrong switch word is a script error and not a failure in
  // the middle of a run.
  const int on = OnOff(iArgs[1]);
  return [name, on](Session&) {
    // The switch is set through a static call and not on the session, so it belongs to no
    // particular table.
    QELTraceControl::SetActive(name.c_str(), on);
    return name + (on ? " on" : " off");
  };
}

Run MakeHarness(const Args& iArgs, ScriptNames&) {
  const int on = OnOff(iArgs[0]);
  return [on](Session&) {
    QELPDMTrace::SetRunningXTH(on);
    return std::string(on ? "test harness on" : "test harness off");
  };
}

// ---- Tables ----------------------------------------------------------------------

void CheckTableName(const std::string& iName) {
  if (!script::IsTableName(iName)) throw ScriptError("bad table name '" + iName + "'");
}

// Returns iName itself, not the entry in the set, so the reference lasts only as long as the
// caller's word; MakeUse and MakeDrop copy it at once. Dropped names are looked up before the
// general error so that the message can say why the table is gone.
const std::string& DeclaredTable(const std::string& iName, const ScriptNames& iNames) {
  if (iNames.tables_.count(iName)) return iName;
  if (iNames.droppedTables_.count(iName))
    throw ScriptError("table '" + iName + "' was dropped by an earlier line");
  const std::vector<std::string> tables(iNames.tables_.begin(), iNames.tables_.end());
  throw ScriptError("unknown table '" + iName + "' (a table starts with table NAME)" +
                    DidYouMean(iName, tables));
}

Run MakeTable(const Args& iArgs, ScriptNames& ioNames) {
  const std::string name = iArgs[0];
  CheckTableName(name);
  // A dropped name stays taken: within one script a table name means a single table, and a line
  // that uses it after the drop can be told apart from a misspelling.
  if (ioNames.tables_.count(name) || ioNames.droppedTables_.count(name))
    throw ScriptError("table '" + name + "' is declared already");
  ioNames.tables_.insert(name);
  return [name](Session& s) {
    s.NewTable(name);
    return std::string(word::kCreated);
  };
}

Run MakeUse(const Args& iArgs, ScriptNames& ioNames) {
  const std::string name = DeclaredTable(iArgs[0], ioNames);
  return [name](Session& s) {
    s.UseTable(name);
    return name + " is current";
  };
}

Run MakeDrop(const Args& iArgs, ScriptNames& ioNames) {
  const std::string name = DeclaredTable(iArgs[0], ioNames);
  // The names change while the script is read, the table itself only when the step runs. Later
  // lines are thus checked as if the drop had already happened.
  ioNames.tables_.erase(name);
  ioNames.droppedTables_.insert(name);
  return [name](Session& s) {
    s.DropTable(name);
    return std::string(word::kDestroyed);
  };
}

// The module-wide bucket counter a captured session started from: as many
// buckets are built, each by a table of its own that is destroyed at once,
// before the session's first call.
Run MakeBuckets(const Args& iArgs, ScriptNames& ioNames) {
  // called_ is set by MakeStep for each command in its list of table calls. Buckets built after
  // such a call would come too late to shift the numbers of those the session has already built.
  if (ioNames.called_) throw ScriptError("buckets must come before the first call on a table");
  const long count = ParseInteger(iArgs[0], 0, 65535, "bucket count");
  return [count](Session&) {
    FakeObject filler("filler");
    const _SEQUENCE_octet key(std::vector<unsigned char>(16, 0xb0).data(), 16);
    // Each pass makes a table, gives it one record and destroys it at the closing brace; the
    // module's counter keeps its advance. A count of 3 thus moves the counter on by 3 and leaves
    // no table behind, and 0 does nothing.
    for (long i = 0; i < count; ++i) {
      QELPDMTOSManager table;
      table.Append(key, key, filler.Unknown(), QELUnicodeString("filler"));
    }
    return std::to_string(count) + " bucket(s) built before the session";
  };
}

// ---- Registration and lookup by UUID ------------------------------------------

Run MakeAppend(const Args& iArgs, ScriptNames& ioNames) {
  const _SEQUENCE_octet uuid = ParseKey(iArgs[0], ioNames.keys_);
  // Consecutive appends that write the same history key share one parsed value, so a long run of
  // them holds a single copy. The comparison is on the text as written, which is enough because a
  // key name cannot be declared twice. Two spellings of one key are merely parsed again.
  if (!ioNames.lastHisto_ || iArgs[1] != ioNames.lastHistoText_) {
    ioNames.lastHisto_ = std::make_shared<const _SEQUENCE_octet>(ParseKey(iArgs[1], ioNames.keys_));
    // Stored only after ParseKey has succeeded: if it throws, the previous value and its text
    // still belong together.
    ioNames.lastHistoText_ = iArgs[1];
  }
  const long object = ObjectIndexOrNull(iArgs[2], ioNames);
  if (!ioNames.lastType_ || iArgs[3] != ioNames.lastTypeText_) {
    ioNames.lastType_ = std::make_shared<const QELUnicodeString>(Unquote(iArgs[3]).c_str());
    ioNames.lastTypeText_ = iArgs[3];
  }
  // The step holds its own shared pointers, so a later line that replaces lastHisto_ or lastType_
  // does not change what this one appends.
  return [uuid, histo = ioNames.lastHisto_, object, type = ioNames.lastType_](Session& s) {
    return StatusName(s.Tos().Append(uuid, *histo, UnknownOrNull(s, object), *type));
  };
}

Run MakeRemove(const Args& iArgs, ScriptNames& ioNames) {
  const _SEQUENCE_octet uuid = ParseKey(iArgs[0], ioNames.keys_);
  return [uuid](Session& s) { return StatusName(s.Tos().Remove(uuid)); };
}

Run MakeLocate(const Args& iArgs, ScriptNames& ioNames) {
  const _SEQUENCE_octet uuid = ParseKey(iArgs[0], ioNames.keys_);
  return [uuid](Session& s) {
    // Starts as null so that TakeReturned gets a defined pointer even when the call fails without
    // setting it. Status and object are both printed, whatever the status is.
    QELBaseUnknown* found = nullptr;
    // A statement of its own, because the operands of + have no fixed order: within one expression
    // TakeReturned could run before found was set. The other calls with output arguments follow
    // the same pattern.
    const HRESULT hr = s.Tos().Locate(uuid, found);
    return StatusName(hr) + " " + Object(s.TakeReturned(found));
  };
}

Run MakeGetType(const Args& iArgs, ScriptNames& ioNames) {
  const _SEQUENCE_octet uuid = ParseKey(iArgs[0], ioNames.keys_);
  return [uuid](Session& s) {
    QELUnicodeString type;
    const HRESULT hr = s.Tos().GetType(uuid, type);
    return StatusName(hr) + " " + word::kTypeOut + Quote(type.ConvertToChar());
  };
}

Run MakeGetHisto(const Args& iArgs, ScriptNames& ioNames) {
  const _SEQUENCE_octet uuid = ParseKey(iArgs[0], ioNames.keys_);
  return [uuid](Session& s) {
    _SEQUENCE_octet histo;
    const HRESULT hr = s.Tos().GetHistoUuid(uuid, histo);
    return StatusName(hr) + " " + word::kHistoOut + KeyText(histo);
  };
}

Run MakeUpdateHisto(const Args& iArgs, ScriptNames& ioNames) {
  const _SEQUENCE_octet uuid = ParseKey(iArgs[0], ioNames.keys_);
  const _SEQUENCE_octet histo = ParseKey(iArgs[1], ioNames.keys_);
  return [uuid, histo](Session& s) { return StatusName(s.Tos().UpdateHisto(uuid, histo)); };
}

Run MakeExtract(const Args& iArgs, ScriptNames& ioNames) {
  const _SEQUENCE_octet key = ParseKey(iArgs[0], ioNames.keys_);
  // The reduction is a static function and needs no table, so this command is not among the table
  // calls and may come before buckets.
  return [key](Session&) {
    _SEQUENCE_octet reduced;
    const HRESULT hr = QELPDMTOSManager::ExtractUuidInLS(key, reduced);
    return StatusName(hr) + " " + word::kKeyOut + KeyText(reduced);
  };
}

// ---- History walks -------------------------------------------------------------

// Sets a cursor to what a caller may hand back: null, an address that is no
// record of the table, or record R of the bucket at place B of the current
// table's bucket list (0: the newest).
Run MakeCursor(const Args& iArgs, ScriptNames& ioNames) {
  const std::string cursor = iArgs[0];
  // Recorded before the place is checked, so that a bad place does not also make each later next
  // on this cursor an error.
  ioNames.cursors_.insert(cursor);
  const std::string place = iArgs[1];
  if (place == word::kNull || place == word::kInvalid) {
    const bool null = place == word::kNull;
    return [cursor, null](Session& s) {
      // A static object has an address that is not null, stays the same for the whole run and lies
      // in no table's bucket. The const_cast only fits the cursor's type; the byte itself must not
      // be written.
      static const char kNoRecord = 0;
      s.Cursor(cursor) = null ? nullptr : const_cast<char*>(&kNoRecord);
      return null ? std::string(word::kCursorNull)
                  : std::string(word::kCursorHeld) + " (no record of the table)";
    };
  }
  const std::size_t dot = place.find(word::kPlaceSeparator);
  // The shortest place is "@0.0", four characters. For "@12.3" the separator is at 3, so the
  // bucket is the two characters from 1, "12", and the record is what follows the separator, "3".
  if (place.size() < 4 || place[0] != word::kPlacePrefix || dot == std::string::npos)
    throw ScriptError("bad cursor place '" + place + "' (null, invalid or @BUCKET.RECORD)");
  const long bucket = ParseInteger(place.substr(1, dot - 1), 0, 65535, "bucket place");
  const long record = ParseInteger(place.substr(dot + 1), 0, 32766, "record index");
  return [cursor, bucket, record, place](Session& s) {
    // The place can be checked only now, against the table as it stands when the step runs. "@2.5"
    // follows _Next twice from the newest bucket; when the list ends early, b is null and the call
    // is refused. A bucket whose _Size is 10 accepts records 0 to 9.
    QELPDMTOSBucket* b = QELPDMTOSInspector::FirstBucket(s.Tos());
    for (long i = 0; b && i < bucket; ++i) b = b->_Next;
    if (!b || record >= b->_Size) throw RefusedCall("the table has no record at " + place);
    // The cursor is a plain pointer into the bucket, and nothing here adjusts it if the table
    // changes afterwards.
    s.Cursor(cursor) = &b->_Records[record];
    return std::string(word::kCursorHeld) + " (" + place + ")";
  };
}

Run MakeFirst(const Args& iArgs, ScriptNames& ioNames) {
  const std::string cursor = iArgs[1];
  ioNames.cursors_.insert(cursor);  // first, so that a bad key is the only fault told
  const _SEQUENCE_octet histo = ParseKey(iArgs[0], ioNames.keys_);
  return [histo, cursor](Session& s) {
    // A reference to the session's own cursor, so the position the call stores there is where the
    // following next goes on from. It must be printed after the call, as CursorText reads the new
    // value.
    void*& c = s.Cursor(cursor);
    QELBaseUnknown* found = nullptr;
    const HRESULT hr = s.Tos().LocateFirstForHisto(histo, c, found);
    return StatusName(hr) + " " + Object(s.TakeReturned(found)) + " " + CursorText(c);
  };
}

Run MakeNext(const Args& iArgs, ScriptNames& ioNames) {
  const std::string cursor = iArgs[0];
  // The name may come from first or from cursor, as both record it. Only the name is checked here;
  // what the cursor holds is known when the step runs.
  if (!ioNames.cursors_.count(cursor)) {
    const std::vector<std::string> cursors(ioNames.cursors_.begin(), ioNames.cursors_.end());
    throw ScriptError("unknown cursor '" + cursor + "' (a walk starts with first)" +
                      DidYouMean(cursor, cursors));
  }
  return [cursor](Session& s) {
    void*& c = s.Cursor(cursor);
    // Unlike in first, no history key is passed: the walk goes on from the cursor alone.
    QELBaseUnknown* found = nullptr;
    const HRESULT hr = s.Tos().LocateNextForHisto(c, found);
    return StatusName(hr) + " " + Object(s.TakeReturned(found)) + " " + CursorText(c);
  };
}

Run MakePick(const Args& iArgs, ScriptNames& ioNames) {
  const _SEQUENCE_octet histo = ParseKey(iArgs[0], ioNames.keys_);
  const long product = ObjectIndexOrNull(iArgs[1], ioNames);
  // The limits are those of a 32-bit int, so negative modes are allowed and the cast loses
  // nothing.
  const int mode = static_cast<int>(ParseInteger(iArgs[2], INT32_MIN, INT32_MAX, "mode"));
  return [histo, product, mode](Session& s) {
    // null in the script becomes a null product pointer, and the call is still made.
    QELIProduct* p =
        product < 0 ? nullptr : s.Object(static_cast<std::size_t>(product)).AsProduct();
    QELBaseUnknown* found = nullptr;
    const HRESULT hr = s.Tos().GetObjectFromHistoUUid(histo, p, found, mode);
    return StatusName(hr) + " " + Object(s.TakeReturned(found));
  };
}

// ---- Bulk purges ---------------------------------------------------------------

Run MakeClean(const Args&, ScriptNames&) {
  return [](Session& s) { return RunClean(s); };
}

Run MakePurge(const Args& iArgs, ScriptNames& ioNames) {
  const long container = ObjectIndexOrNull(iArgs[0], ioNames);
  return [container](Session& s) {
    // As in pick, a negative index means null was written, and RunPurge is then called without a
    // container.
    return RunPurge(s, container < 0 ? nullptr : &s.Object(static_cast<std::size_t>(container)));
  };
}

// ---- Diagnostics ---------------------------------------------------------------

// True when iWord starts with iName (an option and its '='); the rest in oValue.
bool Option(const std::string& iWord, const char* iName, std::string& oValue) {
  const std::size_t length = std::char_traits<char>::length(iName);
  // compare stops at the end of iWord, so a word shorter than the option name is simply unequal.
  // "mode=3" against "mode=" leaves "3", and "mode=" alone matches with an empty value, which the
  // caller has to deal with.
  if (iWord.compare(0, length, iName) != 0) return false;
  oValue = iWord.substr(length);
  return true;
}

Run MakeDump(const Args& iArgs, ScriptNames&) {
  long detail = 0, mode = 0;
  // The same trace that the line "trace dump on" switches, so that a dump without options writes
  // to it.
  std::string trace = Session::kDumpTraceName;
  // Options may come in any order, and one given twice keeps its last value: "detail=1 detail=2"
  // dumps with detail 2.
  for (const std::string& option : iArgs) {
    std::string value;
    if (Option(option, word::kTraceOption, value)) {
      trace = Unquote(value);
      if (trace.empty()) throw ScriptError("dump option trace= has no value");
    } else if (Option(option, word::kDetailOption, value)) {
      detail = ParseInteger(value, 0, 255, "detail");
    } else if (Option(option, word::kModeOption, value)) {
      mode = ParseInteger(value, INT32_MIN, INT32_MAX, "mode");
    } else {
      throw ScriptError("unknown dump option '" + option + "' (trace=NAME|null, detail=N, mode=N)");
    }
  }
  return [detail, mode, trace](Session& s) {
    // trace=null passes no trace object at all, which differs from naming a trace that is switched
    // off.
    QELPDMTrace* on = trace == word::kNull ? nullptr : &s.DumpTrace(trace);
    QELPDMTOSDumpTable(s.Tos(), on, static_cast<unsigned char>(detail), static_cast<int>(mode));
    return std::string(word::kDone);
  };
}

Run MakeIntegrity(const Args& iArgs, ScriptNames& ioNames) {
  if (iArgs.empty()) {
    return [](Session& s) {
      const long long n = QELPDMTOSInspector::CheckAllRecords(s.Tos());
      return "checked " + std::to_string(n) + " live record(s)";
    };
  }
  const _SEQUENCE_octet uuid = ParseKey(iArgs[0], ioNames.keys_);
  return [uuid](Session& s) {
    _SEQUENCE_octet reduced;
    // The lookup takes a key in its reduced form, so the key is reduced first, as the extract
    // command does. A key that cannot be reduced is reported as a result and does not stop the
    // script.
    const HRESULT hr = QELPDMTOSManager::ExtractUuidInLS(uuid, reduced);
    if (hr < 0) return "key rejected (" + StatusName(hr) + "), nothing checked";
    const QELPDMTOSRecord* r = QELPDMTOSInspector::RetrieveRecordByUuid(s.Tos(), reduced);
    // The std::string is spelled out because the returns of a lambda without a declared type must
    // all have the same type.
    if (!r) return std::string("no record for that key, nothing checked");
    QELPDMTOSInspector::CheckRecordIntegrity(s.Tos(), r);
    return std::string("checked");
  };
}

Run MakeCheckTable(const Args&, ScriptNames&) {
  return [](Session& s) {
    // Printed after the check, so that what the check writes to the system
    // log comes before its findings.
    const std::vector<std::string> faults = TableFaults(s.Tos());
    // The faults go out as detail lines of their own; the returned text gives only their number,
    // or "sound" when there are none.
    for (const std::string& f : faults) s.Out().Detail("fault", f);
    return faults.empty() ? std::string("sound") : std::to_string(faults.size()) + " fault(s)";
  };
}

Run MakeStats(const Args&, ScriptNames&) {
  return [](Session& s) {
    QELPDMTOSTableStatistics stats;
    const HRESULT hr = QELPDMTOSGetTableStatistics(s.Tos(), stats);
    // A failing HRESULT is negative. The statistics are then not read, and the status name is the
    // whole result.
    if (hr < 0) return StatusName(hr);
    for (const std::string& line : StatsLines(stats)) s.Out().Detail("stats", line);
    // The indexes beside the chains: whether they are on, and how long their
    // probes run. Lines of their own, which only the indexes change.
    for (const std::string& line : QELPDMTOSInspector::IndexStatistics(s.Tos()))
      s.Out().Detail("indexes", line);
    return StatsSummary(stats);
  };
}

#if defined(QELREPLAY_TEST_COMMANDS)
// Test only: breaks the table on purpose, to show what --check and the
// checker say. Compiled into the test build of the tool alone
// (QELTestOnly_tosreplay): the installed tool does not know the command. The record of the key is
// taken out of its UUID chain and its UUID links cleared, but it stays live: the key is no longer
// found, and the checker reports the record as in no UUID chain. Every pointer stays one to a
// record of the table, so later calls and the table's destruction stay safe, though they may spread
// the damage.
Run MakeCorrupt(const Args& iArgs, ScriptNames& ioNames) {
  const _SEQUENCE_octet uuid = ParseKey(iArgs[0], ioNames.keys_);
  return [uuid](Session& s) {
    _SEQUENCE_octet reduced;
    if (QELPDMTOSManager::ExtractUuidInLS(uuid, reduced) < 0)
      throw RefusedCall("the key does not reduce: nothing to corrupt");
    QELPDMTOSRecord* r = QELPDMTOSInspector::RetrieveRecordByUuid(s.Tos(), reduced);
    if (!r) throw RefusedCall("no record for that key: nothing to corrupt");
    // Both neighbours are read before anything is changed, as the record's own links are cleared
    // at the end. A chain A, r, B becomes A, B.
    QELPDMTOSRecord* prev = r->GetPrevInUuidCell();
    QELPDMTOSRecord* next = r->GetNextInUuidCell();
    // Without a previous record r is the head of its cell, so the cell's first pointer has to move
    // on to next. That cell is found by hashing the reduced key.
    if (prev)
      QELPDMTOSInspector::SetNextInUuidCell(*prev, next);
    else
      QELPDMTOSInspector::SetFirstInUuidCell(
          s.Tos(), QELPDMTOSInspector::HashFunction(s.Tos(), reduced), next);
    if (next) QELPDMTOSInspector::SetPrevInUuidCell(*next, prev);
    QELPDMTOSInspector::SetPrevInUuidCell(*r, nullptr);
    QELPDMTOSInspector::SetNextInUuidCell(*r, nullptr);
    return std::string("record unlinked from its UUID chain (test only: the table is unsound)");
  };
}

// Test only: ends the process at once by abort(), as a crash of the tool
// would, so that a reduction for a crash can be tried. What the calls before
// it printed may be lost with the process.
Run MakeAbort(const Args&, ScriptNames&) {
  // The return type is declared because the body returns nothing to deduce it from, and a step
  // must yield a string.
  return [](Session&) -> std::string { std::abort(); };
}
#endif

// One row per command, from which MakeStep takes the argument check and CommandUsages its texts.
// min_ and max_ count the words after the name, with SIZE_MAX for no upper limit. The Make
// functions index iArgs without checking its size, so min_ must cover each argument they read
// unconditionally.
const struct Command {
  const char* name_;
  const char* arguments_;  // as the usage shows them
  std::size_t min_, max_;
  Run (*make_)(const Args&, ScriptNames&);
} kCommands[] = {
    {word::kKey, "NAME KEY", 2, 2, MakeKey},
    {word::kObject, "NAME [KIND...] [OPTION=VALUE...]", 1, SIZE_MAX, MakeObject},
    {word::kSet, "OBJECT [KIND...] [OPTION=VALUE...]", 1, SIZE_MAX, MakeSet},
    {word::kKill, "OBJECT", 1, 1, MakeKill},
    {word::kRevive, "OBJECT", 1, 1, MakeRevive},
    {word::kRefCount, "OBJECT", 1, 1, MakeRefCount},
    {word::kAddRef, "OBJECT", 1, 1, MakeAddRef},
    {word::kRelease, "OBJECT", 1, 1, MakeRelease},
    {word::kTrace, "customer|dump|TRACENAME on|off", 2, 2, MakeTrace},
    {word::kHarness, "on|off", 1, 1, MakeHarness},
    {word::kTable, "NAME", 1, 1, MakeTable},
    {word::kUse, "TABLE", 1, 1, MakeUse},
    {word::kDrop, "TABLE", 1, 1, MakeDrop},
    {word::kBuckets, "COUNT", 1, 1, MakeBuckets},
    {word::kAppend, "UUID HISTO OBJECT|null TYPE", 4, 4, MakeAppend},
    {word::kRemove, "UUID", 1, 1, MakeRemove},
    {word::kLocate, "UUID", 1, 1, MakeLocate},
    {word::kGetType, "UUID", 1, 1, MakeGetType},
    {word::kGetHisto, "UUID", 1, 1, MakeGetHisto},
    {word::kUpdateHisto, "UUID HISTO", 2, 2, MakeUpdateHisto},
    {word::kExtract, "KEY", 1, 1, MakeExtract},
    {word::kCursor, "CURSOR null|invalid|@BUCKET.RECORD", 2, 2, MakeCursor},
    {word::kFirst, "HISTO CURSOR", 2, 2, MakeFirst},
    {word::kNext, "CURSOR", 1, 1, MakeNext},
    {word::kPick, "HISTO PRODUCT|null MODE", 3, 3, MakePick},
    {word::kClean, "", 0, 0, MakeClean},
    {word::kPurge, "CONTAINER|null", 1, 1, MakePurge},
    {word::kDump, "[trace=NAME|null] [detail=N] [mode=N]", 0, 3, MakeDump},
    {word::kIntegrity, "[UUID]", 0, 1, MakeIntegrity},
    {word::kCheckTable, "", 0, 0, MakeCheckTable},
    {word::kStats, "", 0, 0, MakeStats},
#if defined(QELREPLAY_TEST_COMMANDS)
    {"corrupt", "UUID", 1, 1, MakeCorrupt},
    {"abort", "", 0, 0, MakeAbort},
#endif
};

// "append UUID HISTO OBJECT|null TYPE": the command and its arguments.
std::string Usage(const Command& iCommand) {
  // The space is added only when there are arguments, so a command without them is shown as its
  // bare name.
  return std::string(iCommand.name_) + (*iCommand.arguments_ ? " " : "") + iCommand.arguments_;
}

}  // namespace

Run MakeStep(const std::vector<std::string>& iWords, ScriptNames& ioNames) {
  // iWords must hold at least the command's name; blank lines have to be dropped before this call.
  const std::string& name = iWords[0];
  for (const Command& c : kCommands) {
    if (name != c.name_) continue;
    const Args args(iWords.begin() + 1, iWords.end());
    if (args.size() < c.min_ || args.size() > c.max_) {
      // The wording follows the limits: equal ones give "2", 0 and 3 give "0 to 3", and an open
      // end gives "1 or more".
      std::string counts = std::to_string(c.min_);
      if (c.max_ != c.min_)
        counts += c.max_ == SIZE_MAX ? " or more" : " to " + std::to_string(c.max_);
      throw ScriptError(name + " takes " + counts + " argument(s), got " +
                        std::to_string(args.size()) + " (usage: " + Usage(c) + ")");
    }
    // Kept by hand beside kCommands: a new command that calls the table must be added here too, or
    // a buckets line after it would be accepted. "corrupt" may stay in a build without that
    // command, where no row matches it.
    static const std::set<std::string> kTableCalls = {
        word::kAppend,    word::kRemove,      word::kLocate, word::kGetType,
        word::kGetHisto,  word::kUpdateHisto, word::kFirst,  word::kNext,
        word::kPick,      word::kClean,       word::kPurge,  word::kDump,
        word::kIntegrity, word::kCheckTable,  word::kStats,  "corrupt"};
    // Set before the arguments are parsed, so a table call with a bad key still counts as the
    // first call. One with the wrong number of arguments has thrown already and does not.
    if (kTableCalls.count(name)) ioNames.called_ = true;
    return c.make_(args, ioNames);
  }
  // Reached only when no row matched; the names of the table are the candidates for the
  // suggestion.
  std::vector<std::string> names;
  for (const Command& c : kCommands) names.push_back(c.name_);
  throw ScriptError("unknown command '" + name + "'" + DidYouMean(name, names));
}

// The usages come in the order of kCommands, including the test commands where they are compiled
// in.
std::vector<std::string> CommandUsages() {
  std::vector<std::string> usages;
  for (const Command& c : kCommands) usages.push_back(Usage(c));
  return usages;
}
