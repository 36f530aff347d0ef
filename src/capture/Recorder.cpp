/*
 * Turns one finished call into script text and appends it to the capture file in a single write.
 * Write asks TableOf whether the call can be replayed, builds the call line, learns the call's
 * facts, builds the result and lets Text join the parts. These steps share keys_, objects_,
 * switches_ and cursors_, which can change whenever a name or word is asked for, so Text has to
 * run last. Tables and cursors are recognised by their address.
 */
#include "capture/Recorder.h"

#include "capture/ScriptLines.h"
#include "record/Buckets.h"
#include "script/ScriptText.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

namespace word = qelpdmtos::script::word;

bool Recorder::Write(Record& ioCall, HRESULT iStatus, bool iThrown) {
  keys_.ClearNewLines();
  std::string table;
  // A call that is left out counts as success, since false is kept for a file that would not take
  // the text. Its facts are not learned either.
  if (!TableOf(ioCall, iThrown, table)) return true;
  std::vector<std::string> before;
  const std::string call = CallText(ioCall, table, before);
  for (const Observation& o : ioCall.facts_) Learn(o);
  // A call that threw has no outputs to read, and what it wrote before is
  // left out: the replay's test objects do not throw.
  const std::string result = iThrown ? word::kException : Result(ioCall, iStatus);
  if (iThrown) {
    ioCall.openLines_.clear();
    ioCall.outcome_.clear();
  }
  // The table first: a cursor line names a record of it.
  if (ioCall.op_ != Op::kConstruct && ioCall.op_ != Op::kExtract && ioCall.op_ != Op::kDestroy &&
      currentTable_ != ioCall.manager_) {
    // Inserted at the front because NextText may already have put a cursor line in the list.
    // Construction makes its table current in TableOf, extraction has no table, and destruction
    // names its own, so those three need no use line.
    before.insert(before.begin(), Line(word::kUse, {table}));
    currentTable_ = ioCall.manager_;
  }
  if (ioCall.op_ == Op::kDestroy) {
    // The address may be given to another manager later, so neither the map nor currentTable_ may
    // go on holding it.
    tables_.erase(ioCall.manager_);
    if (currentTable_ == ioCall.manager_) currentTable_ = nullptr;
  }
  const std::string text = Text(ioCall, before, call, result);
  // Flushing after the write hands the lines to the system at once, so they do not wait in the
  // stream's buffer if the process ends abruptly.
  return std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
}

bool Recorder::TableOf(const Record& iCall, bool iThrown, std::string& oTable) {
  // A constructor that threw made no table: nothing to replay.
  if (iCall.op_ == Op::kConstruct && iThrown) return false;
  if (iCall.op_ == Op::kConstruct) {
    // The count rises only for a constructor that succeeded and never falls, so a dropped table's
    // name is not used again. Assigning through the map also replaces a name left under the same
    // address.
    oTable = Name(script::NameKind::kTable, ++tableCount_);
    tables_[iCall.manager_] = oTable;
    currentTable_ = iCall.manager_;
  } else if (iCall.op_ != Op::kExtract) {
    // Extraction skips this lookup and leaves oTable empty, so it is written even when no table is
    // known.
    auto it = tables_.find(iCall.manager_);
    if (it == tables_.end()) return false;  // a manager from before capture
    oTable = it->second;
  }
  return true;
}

// Sorts a fact by what it concerns. The test-harness answer is asked of no object, so it goes to
// the switches along with the trace states; the rest describes objects.
void Recorder::Learn(const Observation& iFact) {
  if (iFact.fact_ == Fact::kActive) {
    switches_.Trace(iFact.text_, iFact.number_ != 0);
  } else if (iFact.fact_ == Fact::kNumber && iFact.what_ == Learned::kTestHarness) {
    switches_.TestHarness(iFact.number_ != 0);
  } else {
    objects_.Learn(iFact);
  }
}

std::string Recorder::Text(Record& ioCall, const std::vector<std::string>& iBefore,
                           const std::string& iCall, const std::string& iResult) {
  std::string text;
  if (!started_) {
    // The bucket counter as the first captured call found it: the dump
    // prints bucket numbers, and the replay starts its count there.
    text =
        "# A session captured by the QELPDMTOS capture build, to replay with\n"
        "# tosreplay --verify.\n" +
        Line(word::kBuckets, {Number(BucketCounter)}) + "\n";
    started_ = true;
  }
  // Definitions come before their uses: keys, then objects, then switches, then the lines the call
  // itself needs. The lists are read here, after the call and its result have been built, because
  // building them may add to the lists.
  for (const std::string& k : keys_.NewLines()) text += k + '\n';
  for (const std::string& line : objects_.Lines()) text += line + '\n';
  for (const std::string& line : switches_.NewLines()) text += line + '\n';
  // Emptied once taken, so that the same switch lines are not repeated before the next call.
  switches_.ClearNewLines();
  for (const std::string& line : iBefore) text += line + '\n';
  text += iCall + word::kArrow + iResult + '\n';
  // Trace text still without a line end when the call returned becomes a line of its own, placed
  // after the completed ones.
  for (auto& open : ioCall.openLines_) {
    if (open.second.empty()) continue;
    ioCall.outcome_.push_back(TraceLine(open.first, open.second));
  }
  // Trace and log text as the replay compares it: what is not printable
  // escaped, so that every outcome stays one line.
  for (const std::string& line : ioCall.outcome_) {
    text += word::kOutcomeIndent;
    script::AppendPrintable(text, line);
    text += '\n';
  }
  return text;
}

// ---- The call ------------------------------------------------------------------

std::string Recorder::CallText(const Record& iCall, const std::string& iTable,
                               std::vector<std::string>& ioBefore) {
  switch (iCall.op_) {
    case Op::kConstruct:
      return Line(word::kTable, {iTable});
    case Op::kDestroy:
      return Line(word::kDrop, {iTable});
    case Op::kAppend: {
      const std::string uuid = keys_.Word(iCall.key1_);
      const std::string histo = keys_.Word(iCall.key2_);
      return Line(word::kAppend, {uuid, histo, objects_.NameOf(objects_.Object(iCall.pointer_)),
                                  Word(iCall.text_)});
    }
    case Op::kRemove:
      return Line(word::kRemove, {keys_.Word(iCall.key1_)});
    case Op::kLocate:
      return Line(word::kLocate, {keys_.Word(iCall.key1_)});
    case Op::kUpdateHisto: {
      const std::string uuid = keys_.Word(iCall.key1_);
      return Line(word::kUpdateHisto, {uuid, keys_.Word(iCall.key2_)});
    }
    case Op::kGetType:
      return Line(word::kGetType, {keys_.Word(iCall.key1_)});
    case Op::kGetHisto:
      return Line(word::kGetHisto, {keys_.Word(iCall.key1_)});
    case Op::kExtract:
      return Line(word::kExtract, {keys_.Word(iCall.key1_)});
    case Op::kFirst: {
      const std::string histo = keys_.Word(iCall.key1_);
      return Line(word::kFirst, {histo, CursorName(iCall.cursor_)});
    }
    case Op::kNext:
      return NextText(iCall, ioBefore);
    case Op::kPick: {
      const std::string histo = keys_.Word(iCall.key1_);
      // The argument is a product pointer, so it is looked up with Product, where append uses
      // Object and purge uses Container.
      return Line(word::kPick, {histo, objects_.NameOf(objects_.Product(iCall.pointer_)),
                                Number(iCall.number1_)});
    }
    case Op::kClean:
      return word::kClean;
    case Op::kPurge:
      return Line(word::kPurge, {objects_.NameOf(objects_.Container(iCall.pointer_))});
    case Op::kDump:
      return DumpText(iCall);
  }
  return "";
}

std::string Recorder::NextText(const Record& iCall, std::vector<std::string>& ioBefore) {
  // Must be read before CursorName, which enters an unknown variable in the map and would make it
  // look known.
  const bool known = cursors_.count(iCall.cursor_) != 0;
  const std::string name = CursorName(iCall.cursor_);
  // The caller's cursor is not what the table last left in it: the replay's
  // cursor is set to the same place first.
  CursorState& cursor = cursors_[iCall.cursor_];
  // A new variable starts out as null and exact, so the other two tests alone would miss one that
  // holds null; known catches it.
  if (!known || !cursor.exact_ || cursor.value_ != iCall.cursorIn_) {
    ioBefore.push_back(Line(word::kCursor, {name, iCall.cursorPlace_}));
    cursor.value_ = iCall.cursorIn_;
    // After an invalid place the replay's cursor holds a different value from the caller's. Unless
    // CursorOut marks it exact again, the next call on this variable writes a cursor line even if
    // the value has not changed.
    cursor.exact_ = iCall.cursorPlace_ != word::kInvalid;
  }
  return Line(word::kNext, {name});
}

std::string Recorder::DumpText(const Record& iCall) {
  const std::string trace = iCall.pointer_ ? Word(iCall.text_) : word::kNull;
  // Noted while the call line is built, so that whatever line it leads to is written ahead of the
  // dump. A null trace has no switch to note.
  if (iCall.pointer_) switches_.Trace(iCall.text_, iCall.active_);
  return Line(word::kDump,
              {word::kTraceOption + trace, word::kDetailOption + Number(iCall.number1_),
               word::kModeOption + Number(iCall.number2_)});
}

// Gives a variable the same name for the whole session. Entries are never erased, so the size plus
// one is a free number: with two cursors known, the next is numbered 3.
std::string Recorder::CursorName(void** iVariable) {
  auto it = cursors_.find(iVariable);
  if (it == cursors_.end())
    it = cursors_
             .emplace(iVariable, CursorState{Name(script::NameKind::kCursor, cursors_.size() + 1),
                                             nullptr, true})
             .first;
  return it->second.name_;
}

// ---- Its outcome ---------------------------------------------------------------

std::string Recorder::Result(const Record& iCall, HRESULT iStatus) {
  const std::string status = StatusText(iStatus);
  // Construction, destruction, clean and dump show a fixed word in place of a status. The default
  // covers calls whose status is their whole outcome, such as append and remove.
  switch (iCall.op_) {
    case Op::kConstruct:
      return word::kCreated;
    case Op::kDestroy:
      return word::kDestroyed;
    case Op::kLocate:
    case Op::kPick:
      return status + " " + ObjectOut(iCall);
    case Op::kGetType:
      return status + " " + word::kTypeOut + Quoted(iCall.typeOut_->ConvertToChar());
    case Op::kGetHisto:
      // Left untouched on failure: the replay's output is then as it
      // passed it, empty.
      return status + " " + word::kHistoOut +
             (iStatus < 0 ? std::string(script::kEmptyKey) : Hex(Octets(*iCall.keyOut_)));
    case Op::kExtract:
      // Unlike the histo above, the key is read whatever the status is.
      return status + " " + word::kKeyOut + Hex(Octets(*iCall.keyOut_));
    case Op::kFirst:
    case Op::kNext:
      return status + " " + ObjectOut(iCall) + CursorOut(iCall, iStatus);
    case Op::kClean:
    case Op::kDump:
      return word::kDone;
    default:
      return status;
  }
}

// Looking up the returned object may bring in one the script has not named yet, which is another
// reason for Text to collect the object lines after the result.
std::string Recorder::ObjectOut(const Record& iCall) {
  return word::kObjectOut + objects_.NameOf(objects_.Object(*iCall.objectOut_));
}

// A cursor the table refused it leaves as it was, in the replay too.
std::string Recorder::CursorOut(const Record& iCall, HRESULT iStatus) {
  // Reads the caller's variable as the call left it. Only held or null is written, since an
  // address would differ from run to run.
  void* value = *iCall.cursor_;
  CursorState& cursor = cursors_[iCall.cursor_];
  // With E_INVALIDARG the flag keeps its earlier value: a cursor that was not exact stays so, and
  // the next call on it is preceded by a cursor line again.
  if (iStatus != E_INVALIDARG) cursor.exact_ = true;
  cursor.value_ = value;
  return std::string(" ") + (value ? word::kCursorHeld : word::kCursorNull);
}

}  // namespace capture
}  // namespace qelpdmtos
