// The capture build's recorder (see capture/Capture.h for what it promises).
//
// The script it writes is read back by tosreplay, whose test objects answer
// from what the script sets on them. So the recorder keeps, for every object
// it has met, the state the replay's object holds once the lines written so
// far have run, and after each call compares it with what the call's answers
// showed: an object met for the first time gets an object line, an answer
// that no longer matches a set line (or kill, or revive), each written
// before the call. Objects are told apart by address, each kind of pointer
// the library holds in a map of its own: session objects (registered,
// listed, named), product interfaces, containers, the PDM data interfaces
// the library obtained, and what product look-ups found.
//
// A product interface met on its own (the caller's product, a parent, an
// alternate) is an object with its own product face. An object whose
// product interface is met later through QueryInterface takes that interface
// as its own, unless it was met on its own before; then the object lends it
// (product=OBJ), which is what the replay's object does too.
#include "capture/Capture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "QELPDMTOSBucket.h"
#include "QELSysLog.h"
#include "record/BucketCounter.h"
#include "record/RecordSlot.h"
#include "script/ScriptForms.h"
#include "script/ScriptText.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

std::atomic<bool> gOn{false};

namespace {

namespace script = qelpdmtos::script;
namespace word = qelpdmtos::script::word;

enum class Op {
  kConstruct,
  kDestroy,
  kAppend,
  kRemove,
  kLocate,
  kUpdateHisto,
  kGetType,
  kGetHisto,
  kExtract,
  kFirst,
  kNext,
  kPick,
  kClean,
  kPurge,
  kDump,
};

enum class Fact { kLearned, kNumber, kMatch, kIdentifier, kMembers, kPSName, kActive };

struct Observation {
  Fact fact_;
  Learned what_;
  const void* who_;
  const void* answer_;
  long long number_;
  std::string text_;
  std::vector<const void*> list_;
};

// One thread's outermost call while it runs.
struct Record {
  unsigned depth_ = 0;
  bool open_ = false;
  Op op_ = Op::kExtract;
  const void* manager_ = nullptr;
  std::string key1_, key2_;
  const void* pointer_ = nullptr;  // object, product, container or trace given
  std::string text_;               // the type name; the dump trace's name
  bool active_ = false;            // the dump trace's activity
  long long number1_ = 0, number2_ = 0;
  QELBaseUnknown** objectOut_ = nullptr;
  void** cursor_ = nullptr;
  void* cursorIn_ = nullptr;
  std::string cursorPlace_;
  QELUnicodeString* typeOut_ = nullptr;
  _SEQUENCE_octet* keyOut_ = nullptr;
  int exceptionsAtEntry_ = 0;
  std::vector<Observation> facts_;
  std::map<std::string, std::string> openLines_;  // by trace name
  std::vector<std::string> outcome_;
  std::string longText_;
};

// A thread's record is made on its first captured call and never destroyed:
// static destructors still call the table after the thread-local objects of
// the main thread are gone. A thread that ends leaves its record behind (a
// few hundred octets, and the room its largest call needed).
thread_local Record* tRecord = nullptr;

Record* ThisThreadsRecord() noexcept {
  if (!tRecord) tRecord = new (std::nothrow) Record();
  return tRecord;
}

std::string Octets(const _SEQUENCE_octet& iKey) {
  return std::string(reinterpret_cast<const char*>(iKey.data()), iKey.length());
}

// The script's forms of values and texts (script/): spelled as tosreplay
// reads them.
std::string Hex(const std::string& iOctets) {
  std::string text;
  script::AppendKey(text, reinterpret_cast<const unsigned char*>(iOctets.data()), iOctets.size());
  return text;
}

std::string StatusText(HRESULT iStatus) {
  std::string text;
  script::AppendStatus(text, iStatus);
  return text;
}

std::string Number(long long iValue) {
  std::string text;
  script::AppendNumber(text, iValue);
  return text;
}

std::string Name(script::NameKind iKind, std::size_t iSerial) {
  std::string text;
  script::AppendName(text, iKind, iSerial);
  return text;
}

std::string Quoted(const std::string& iText) {
  std::string word;
  script::AppendQuoted(word, iText);
  return word;
}

std::string Word(const std::string& iText) {
  std::string word;
  script::AppendWord(word, iText);
  return word;
}

// A command and its arguments, one blank apart.
std::string Line(const char* iCommand, std::initializer_list<std::string> iArguments) {
  std::string line = iCommand;
  for (const std::string& argument : iArguments) {
    line += ' ';
    line += argument;
  }
  return line;
}

// OPTION=VALUE.
std::string Option(const char* iOption, const std::string& iValue) {
  std::string text = iOption;
  text += word::kOptionValue;
  return text + iValue;
}

// A trace's line as the replay's transcript marks it.
std::string TraceLine(const std::string& iTrace, const std::string& iText) {
  return word::kTraceMarker + iTrace + word::kTraceMarkerEnd + iText;
}

// What the replay's object answers, once the lines so far have run; a new
// object answers like this default.
struct State {
  bool dead_ = false;
  bool product_ = false, publication_ = false, spec_ = false, container_ = false;
  bool pDMData_ = false, tOS_ = false;
  int face_ = -1;  // the object that lends its product interface
  std::string identifier_;
  long long tOSAnswer_ = 1;
  bool named_ = false;
  std::string pSName_;
  HRESULT queryState_ = S_OK;
  int parent_ = -1, alternate_ = -1, lookUp_ = -1;
  std::set<int> matches_;
  bool matchesNull_ = false;
  std::vector<int> members_;
};

struct Entity {
  std::string name_;
  bool declared_ = false;
  State written_, now_;
};

// One setting of an object or set line, and the objects it names.
struct Setting {
  std::string text_;
  std::vector<int> names_;
};

// A caller's cursor variable, by its address. exact_: the replay's cursor
// designates what the caller's value does (the table wrote both, or a
// cursor line set the same record); false after a cursor line that could
// only give the replay some address that is no record.
struct CursorState {
  std::string name_;
  void* value_;
  bool exact_;
};

class Recorder {
 public:
  explicit Recorder(std::FILE* iFile) : file_(iFile) {}

  std::mutex mutex_;

  // Writes the call's lines and flushes them; false when the file would not
  // take them. Throws std::bad_alloc when memory runs out.
  bool Write(Record& ioCall, HRESULT iStatus, bool iThrown) {
    newKeys_.clear();
    touched_.clear();
    std::vector<std::string> before;
    std::string table;
    // A constructor that threw made no table: nothing to replay.
    if (ioCall.op_ == Op::kConstruct && iThrown) return true;
    if (ioCall.op_ == Op::kConstruct) {
      table = Name(script::NameKind::kTable, ++tableCount_);
      tables_[ioCall.manager_] = table;
      currentTable_ = ioCall.manager_;
    } else if (ioCall.op_ != Op::kExtract) {
      auto it = tables_.find(ioCall.manager_);
      if (it == tables_.end()) return true;  // a manager from before capture
      table = it->second;
    }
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
      before.insert(before.begin(), Line(word::kUse, {table}));
      currentTable_ = ioCall.manager_;
    }
    if (ioCall.op_ == Op::kDestroy) {
      tables_.erase(ioCall.manager_);
      if (currentTable_ == ioCall.manager_) currentTable_ = nullptr;
    }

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
    for (const std::string& k : newKeys_) text += k + '\n';
    for (const std::string& line : EntityLines()) text += line + '\n';
    for (const std::string& line : switches_) text += line + '\n';
    switches_.clear();
    for (const std::string& line : before) text += line + '\n';
    text += call + word::kArrow + result + '\n';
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
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
           std::fflush(file_) == 0;
  }

 private:
  // ---- Names ---------------------------------------------------------------

  std::string KeyWord(const std::string& iOctets) {
    if (iOctets.empty()) return script::kEmptyKey;
    auto it = keys_.find(iOctets);
    if (it == keys_.end()) {
      it = keys_.emplace(iOctets, Name(script::NameKind::kKey, keys_.size() + 1)).first;
      newKeys_.push_back(Line(word::kKey, {it->second, Hex(iOctets)}));
    }
    std::string reference;
    script::AppendKeyReference(reference, it->second);
    return reference;
  }

  int NewEntity() {
    Entity e;
    e.name_ = Name(script::NameKind::kObject, entities_.size() + 1);
    entities_.push_back(e);
    return static_cast<int>(entities_.size() - 1);
  }

  int In(std::unordered_map<const void*, int>& ioMap, const void* iPointer) {
    auto it = ioMap.find(iPointer);
    if (it != ioMap.end()) {
      touched_.insert(it->second);
      return it->second;
    }
    const int id = NewEntity();
    ioMap[iPointer] = id;
    touched_.insert(id);
    return id;
  }
  int Object(const void* iPointer) { return iPointer ? In(objects_, iPointer) : -1; }
  int Product(const void* iPointer) {
    if (!iPointer) return -1;
    const bool known = products_.count(iPointer) != 0;
    const int id = In(products_, iPointer);
    if (!known) entities_[id].now_.product_ = true;
    return id;
  }
  int Container(const void* iPointer) {
    if (!iPointer) return -1;
    const bool known = containers_.count(iPointer) != 0;
    const int id = In(containers_, iPointer);
    if (!known) entities_[id].now_.container_ = true;
    return id;
  }
  int Found(const void* iPointer) { return iPointer ? In(found_, iPointer) : -1; }
  // The object behind a PDM data interface the library obtained.
  int Data(const void* iPointer) {
    auto it = data_.find(iPointer);
    return it != data_.end() ? (touched_.insert(it->second), it->second) : Object(iPointer);
  }
  std::string NameOf(int iId) { return iId < 0 ? word::kNull : entities_[iId].name_; }

  std::string CursorName(void** iVariable) {
    auto it = cursors_.find(iVariable);
    if (it == cursors_.end())
      it = cursors_
               .emplace(iVariable, CursorState{Name(script::NameKind::kCursor, cursors_.size() + 1),
                                               nullptr, true})
               .first;
    return it->second.name_;
  }

  // ---- The call and its result ---------------------------------------------

  std::string CallText(const Record& iCall, const std::string& iTable,
                       std::vector<std::string>& ioBefore) {
    switch (iCall.op_) {
      case Op::kConstruct:
        return Line(word::kTable, {iTable});
      case Op::kDestroy:
        return Line(word::kDrop, {iTable});
      case Op::kAppend: {
        const std::string uuid = KeyWord(iCall.key1_);
        const std::string histo = KeyWord(iCall.key2_);
        return Line(word::kAppend,
                    {uuid, histo, NameOf(Object(iCall.pointer_)), Word(iCall.text_)});
      }
      case Op::kRemove:
        return Line(word::kRemove, {KeyWord(iCall.key1_)});
      case Op::kLocate:
        return Line(word::kLocate, {KeyWord(iCall.key1_)});
      case Op::kUpdateHisto: {
        const std::string uuid = KeyWord(iCall.key1_);
        return Line(word::kUpdateHisto, {uuid, KeyWord(iCall.key2_)});
      }
      case Op::kGetType:
        return Line(word::kGetType, {KeyWord(iCall.key1_)});
      case Op::kGetHisto:
        return Line(word::kGetHisto, {KeyWord(iCall.key1_)});
      case Op::kExtract:
        return Line(word::kExtract, {KeyWord(iCall.key1_)});
      case Op::kFirst: {
        const std::string histo = KeyWord(iCall.key1_);
        return Line(word::kFirst, {histo, CursorName(iCall.cursor_)});
      }
      case Op::kNext: {
        const bool known = cursors_.count(iCall.cursor_) != 0;
        const std::string name = CursorName(iCall.cursor_);
        // The caller's cursor is not what the table last left in it: the
        // replay's cursor is set to the same place first.
        CursorState& cursor = cursors_[iCall.cursor_];
        if (!known || !cursor.exact_ || cursor.value_ != iCall.cursorIn_) {
          ioBefore.push_back(Line(word::kCursor, {name, iCall.cursorPlace_}));
          cursor.value_ = iCall.cursorIn_;
          cursor.exact_ = iCall.cursorPlace_ != word::kInvalid;
        }
        return Line(word::kNext, {name});
      }
      case Op::kPick: {
        const std::string histo = KeyWord(iCall.key1_);
        return Line(word::kPick, {histo, NameOf(Product(iCall.pointer_)), Number(iCall.number1_)});
      }
      case Op::kClean:
        return word::kClean;
      case Op::kPurge:
        return Line(word::kPurge, {NameOf(Container(iCall.pointer_))});
      case Op::kDump: {
        const std::string trace = iCall.pointer_ ? Word(iCall.text_) : word::kNull;
        if (iCall.pointer_)
          Switch(Line(word::kTrace, {trace}), traces_[iCall.text_], iCall.active_);
        return Line(word::kDump,
                    {word::kTraceOption + trace, word::kDetailOption + Number(iCall.number1_),
                     word::kModeOption + Number(iCall.number2_)});
      }
    }
    return "";
  }

  std::string ObjectOut(const Record& iCall) {
    return word::kObjectOut + NameOf(Object(*iCall.objectOut_));
  }

  // A cursor the table refused it leaves as it was, in the replay too.
  std::string CursorOut(const Record& iCall, HRESULT iStatus) {
    void* value = *iCall.cursor_;
    CursorState& cursor = cursors_[iCall.cursor_];
    if (iStatus != E_INVALIDARG) cursor.exact_ = true;
    cursor.value_ = value;
    return std::string(" ") + (value ? word::kCursorHeld : word::kCursorNull);
  }

  std::string Result(const Record& iCall, HRESULT iStatus) {
    const std::string status = StatusText(iStatus);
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

  // A switch of the session (a trace, the harness) noted when it differs
  // from what the script last set; iWritten -1 is not set yet.
  void Switch(const std::string& iLine, int& ioWritten, bool iNow) {
    if (ioWritten == (iNow ? 1 : 0)) return;
    ioWritten = iNow ? 1 : 0;
    switches_.push_back(iLine + ' ' + (iNow ? word::kOn : word::kOff));
  }

  // ---- What the answers tell ---------------------------------------------------

  static void Alive(State& ioState) { ioState.dead_ = false; }

  void Learn(const Observation& iFact) {
    switch (iFact.fact_) {
      case Fact::kLearned:
        LearnPointer(iFact.what_, iFact.who_, iFact.answer_);
        return;
      case Fact::kNumber:
        LearnNumber(iFact.what_, iFact.who_, iFact.number_);
        return;
      case Fact::kMatch: {
        const int id = Product(iFact.who_);
        const int product = Product(iFact.answer_);
        State& s = entities_[id].now_;
        if (product < 0) {
          s.matchesNull_ = iFact.number_ != 0;
        } else if (iFact.number_ != 0) {
          s.matches_.insert(product);
        } else {
          s.matches_.erase(product);
        }
        return;
      }
      case Fact::kIdentifier: {
        State& s = entities_[Data(iFact.who_)].now_;
        Alive(s);
        s.pDMData_ = true;
        s.identifier_ = iFact.text_;
        KeyWord(iFact.text_);
        return;
      }
      case Fact::kMembers: {
        // Members first, so that a new container's line can name them.
        std::vector<int> members;
        for (const void* m : iFact.list_) members.push_back(Object(m));
        const int container = Container(iFact.who_);
        State& s = entities_[container].now_;
        s.container_ = true;
        s.members_ = members;
        return;
      }
      case Fact::kPSName: {
        if (!iFact.who_) return;
        State& s = entities_[Object(iFact.who_)].now_;
        const bool none = iFact.text_ == QELPDMTrace::kNoPSName;
        // A dead object has no name in the replay either.
        if (none && s.dead_) return;
        if (!none) Alive(s);
        s.named_ = true;
        s.pSName_ = iFact.text_;
        return;
      }
      case Fact::kActive:
        Switch(Line(word::kTrace, {Word(iFact.text_)}), traces_[iFact.text_], iFact.number_ != 0);
        return;
    }
  }

  void LearnPointer(Learned iWhat, const void* iWho, const void* iAnswer) {
    switch (iWhat) {
      case Learned::kAlive:
        if (iWho) entities_[Object(iWho)].now_.dead_ = !iAnswer;
        return;
      case Learned::kPublication:
      case Learned::kSpecObject:
      case Learned::kPDMDataObject:
      case Learned::kProduct: {
        const int id = Object(iWho);
        if (id < 0) return;  // a null container member: asked nothing
        State& s = entities_[id].now_;
        if (!iAnswer) {
          // A dead object answers no interface in the replay either.
          if (s.dead_) return;
          if (iWhat == Learned::kPublication) s.publication_ = false;
          if (iWhat == Learned::kSpecObject) s.spec_ = false;
          if (iWhat == Learned::kPDMDataObject) s.pDMData_ = s.tOS_ = false;
          if (iWhat == Learned::kProduct) s.product_ = false, s.face_ = -1;
          return;
        }
        Alive(s);
        if (iWhat == Learned::kPublication) s.publication_ = true;
        if (iWhat == Learned::kSpecObject) s.spec_ = true;
        if (iWhat == Learned::kPDMDataObject) {
          s.pDMData_ = true;
          data_[iAnswer] = id;
        }
        if (iWhat == Learned::kProduct) {
          auto it = products_.find(iAnswer);
          if (it == products_.end()) {
            products_[iAnswer] = id;
            s.product_ = true;
            s.face_ = -1;
          } else if (it->second == id) {
            s.product_ = true;
            s.face_ = -1;
          } else {
            s.face_ = it->second;
            touched_.insert(it->second);
          }
        }
        return;
      }
      case Learned::kTOSManagement: {
        State& s = entities_[Data(iWho)].now_;
        if (iAnswer && !s.tOS_) s.tOSAnswer_ = 1;
        s.tOS_ = iAnswer != nullptr;
        return;
      }
      case Learned::kAlternate:
      case Learned::kParent: {
        const int id = Product(iWho);
        const int answer = Product(iAnswer);
        // A product handed back is usable: the replay's must be alive.
        if (answer >= 0) Alive(entities_[answer].now_);
        State& s = entities_[id].now_;
        (iWhat == Learned::kParent ? s.parent_ : s.alternate_) = answer;
        return;
      }
      case Learned::kLookUp:
        entities_[Product(iWho)].now_.lookUp_ = Found(iAnswer);
        return;
      default:
        return;
    }
  }

  void LearnNumber(Learned iWhat, const void* iWho, long long iAnswer) {
    switch (iWhat) {
      case Learned::kTOSManaged: {
        State& s = entities_[Data(iWho)].now_;
        s.tOS_ = true;
        s.tOSAnswer_ = iAnswer;
        return;
      }
      case Learned::kQueryState:
        entities_[Product(iWho)].now_.queryState_ = static_cast<HRESULT>(iAnswer);
        return;
      case Learned::kHarness:
        Switch(word::kHarness, harness_, iAnswer != 0);
        return;
      default:
        return;
    }
  }

  // ---- Lines for the objects ---------------------------------------------------

  std::string ListText(const std::vector<int>& iIds, std::vector<int>& ioNames) {
    std::string text;
    for (int id : iIds) {
      if (!text.empty()) text += word::kListSeparator;
      text += NameOf(id);
      if (id >= 0) ioNames.push_back(id);
    }
    return text;
  }

  // The settings that take an object from iFrom to iTo.
  std::vector<Setting> Settings(const State& iFrom, const State& iTo) {
    std::vector<Setting> out;
    auto add = [&out](const std::string& iText, std::vector<int> iNames = {}) {
      out.push_back(Setting{iText, std::move(iNames)});
    };
    const bool unsetProduct =
        (iFrom.product_ && !iTo.product_) || (iFrom.face_ >= 0 && iTo.face_ < 0);
    if (unsetProduct) add(Option(word::kUnset, word::kProduct));
    if (iFrom.publication_ && !iTo.publication_) add(Option(word::kUnset, word::kPublication));
    if (iFrom.spec_ && !iTo.spec_) add(Option(word::kUnset, word::kSpec));
    if (iFrom.container_ && !iTo.container_) add(Option(word::kUnset, word::kContainer));
    if (iFrom.pDMData_ && !iTo.pDMData_) add(Option(word::kUnset, word::kId));
    if (iFrom.tOS_ && !iTo.tOS_) add(Option(word::kUnset, word::kTOS));
    const bool wasProduct = iFrom.product_ && !unsetProduct;
    if (iTo.product_ && !wasProduct) add(word::kProduct);
    if (iTo.publication_ && !iFrom.publication_) add(word::kPublication);
    if (iTo.spec_ && !iFrom.spec_) add(word::kSpec);
    if (iTo.container_ && !iFrom.container_) add(word::kContainer);
    if (iTo.face_ >= 0 && (iTo.face_ != iFrom.face_ || unsetProduct))
      add(Option(word::kProduct, NameOf(iTo.face_)), {iTo.face_});
    if (iTo.pDMData_ && (!iFrom.pDMData_ || iFrom.identifier_ != iTo.identifier_))
      add(Option(word::kId, KeyWord(iTo.identifier_)));
    if (iTo.tOS_ && (!iFrom.tOS_ || iFrom.tOSAnswer_ != iTo.tOSAnswer_))
      add(Option(word::kTOS, Number(iTo.tOSAnswer_)));
    if (iTo.named_ && (!iFrom.named_ || iFrom.pSName_ != iTo.pSName_))
      add(Option(word::kPSName, Quoted(iTo.pSName_)));
    if (iTo.queryState_ != iFrom.queryState_)
      add(Option(word::kQueryState, StatusText(iTo.queryState_)));
    if (iTo.parent_ != iFrom.parent_)
      add(Option(word::kParent, NameOf(iTo.parent_)),
          iTo.parent_ >= 0 ? std::vector<int>{iTo.parent_} : std::vector<int>{});
    if (iTo.alternate_ != iFrom.alternate_)
      add(Option(word::kAlternate, NameOf(iTo.alternate_)),
          iTo.alternate_ >= 0 ? std::vector<int>{iTo.alternate_} : std::vector<int>{});
    if (iTo.lookUp_ != iFrom.lookUp_)
      add(Option(word::kLookUp, NameOf(iTo.lookUp_)),
          iTo.lookUp_ >= 0 ? std::vector<int>{iTo.lookUp_} : std::vector<int>{});
    if (iTo.matches_ != iFrom.matches_ || iTo.matchesNull_ != iFrom.matchesNull_) {
      // matches= adds: what is to go needs the list emptied first.
      bool grows = !iFrom.matchesNull_ || iTo.matchesNull_;
      for (int m : iFrom.matches_) grows = grows && iTo.matches_.count(m);
      std::vector<int> added;
      if (!grows) add(Option(word::kUnset, word::kMatches));
      for (int m : iTo.matches_)
        if (!grows || !iFrom.matches_.count(m)) added.push_back(m);
      if (iTo.matchesNull_ && (!grows || !iFrom.matchesNull_)) added.push_back(-1);
      if (!added.empty()) {
        std::vector<int> names;
        const std::string list = ListText(added, names);
        add(Option(word::kMatches, list), names);
      }
    }
    if (iTo.members_ != iFrom.members_) {
      const bool grows =
          iFrom.members_.size() <= iTo.members_.size() &&
          std::equal(iFrom.members_.begin(), iFrom.members_.end(), iTo.members_.begin());
      if (!grows) add(Option(word::kUnset, word::kMembers));
      const std::vector<int> added(iTo.members_.begin() + (grows ? iFrom.members_.size() : 0),
                                   iTo.members_.end());
      if (!added.empty()) {
        std::vector<int> names;
        const std::string list = ListText(added, names);
        add(Option(word::kMembers, list), names);
      }
    }
    return out;
  }

  std::vector<std::string> EntityLines() {
    std::vector<std::string> declarations, sets, lives;
    for (int id : touched_) {
      Entity& e = entities_[id];
      const std::vector<Setting> settings = Settings(e.written_, e.now_);
      std::string declared, deferred;
      for (const Setting& s : settings) {
        bool named = true;
        // An object line may name only objects declared before it (itself
        // included); the rest waits for a set line after all declarations.
        for (int n : s.names_) named = named && (entities_[n].declared_ || n <= id);
        ((e.declared_ || !named) ? deferred : declared) += " " + s.text_;
      }
      if (!e.declared_) declarations.push_back(Line(word::kObject, {e.name_}) + declared);
      if (!deferred.empty()) sets.push_back(Line(word::kSet, {e.name_}) + deferred);
      if (e.now_.dead_ != e.written_.dead_)
        lives.push_back(Line(e.now_.dead_ ? word::kKill : word::kRevive, {e.name_}));
    }
    for (int id : touched_) {
      entities_[id].declared_ = true;
      entities_[id].written_ = entities_[id].now_;
    }
    declarations.insert(declarations.end(), sets.begin(), sets.end());
    declarations.insert(declarations.end(), lives.begin(), lives.end());
    return declarations;
  }

  std::FILE* file_;
  bool started_ = false;
  std::vector<Entity> entities_;
  std::unordered_map<const void*, int> objects_, products_, containers_, data_, found_;
  std::unordered_map<std::string, std::string> keys_;
  std::vector<std::string> newKeys_;
  std::set<int> touched_;  // in order of creation, so declarations come in that order
  std::unordered_map<const void*, std::string> tables_;
  const void* currentTable_ = nullptr;
  unsigned tableCount_ = 0;
  std::unordered_map<void**, CursorState> cursors_;
  std::map<std::string, int> traces_;
  int harness_ = -1;
  std::vector<std::string> switches_;
};

Recorder* gRecorder = nullptr;
std::atomic<bool> gStopped{false};

// Capture ends for good; the session goes on.
void Stop(const char* iWhy) noexcept {
  gOn.store(false, std::memory_order_relaxed);
  if (gStopped.exchange(true)) return;
  char message[160];
  std::snprintf(message, sizeof message, "QELPDMTOS capture stopped: %s", iWhy);
  QELSysLogAbend(message);
}

// Reads the switch once, when the library is loaded.
struct Start {
  Start() noexcept {
    const char* file = std::getenv("QELPDMTOS_CAPTURE");
    if (!file || !*file) return;
    std::FILE* out = std::fopen(file, "wb");
    if (!out) {
      gStopped.store(true);
      char message[160];
      std::snprintf(message, sizeof message,
                    "QELPDMTOS capture stopped: the file named by QELPDMTOS_CAPTURE cannot be "
                    "opened");
      QELSysLogAbend(message);
      return;
    }
    try {
      gRecorder = new Recorder(out);
      gOn.store(true);
    } catch (...) {
      Stop("out of memory at load");
    }
  }
};
const Start gStart;

Record* Open() noexcept {
  Record* r = tRecord;
  return r && r->open_ ? r : nullptr;
}

// Counts the call; the outermost of a thread starts a fresh record. False
// when the thread has no record and cannot have one (capture stopped).
bool Enter(Op iOp, const void* iManager, Record*& oOpened) noexcept {
  oOpened = nullptr;
  Record* record = ThisThreadsRecord();
  if (!record) {
    Stop("out of memory for a thread's record");
    return false;
  }
  Record& r = *record;
  if (r.depth_++ > 0) return true;
  r.open_ = true;
  r.op_ = iOp;
  r.manager_ = iManager;
  r.key1_.clear();
  r.key2_.clear();
  r.pointer_ = nullptr;
  r.text_.clear();
  r.active_ = false;
  r.number1_ = r.number2_ = 0;
  r.objectOut_ = nullptr;
  r.cursor_ = nullptr;
  r.cursorIn_ = nullptr;
  r.cursorPlace_.clear();
  r.typeOut_ = nullptr;
  r.keyOut_ = nullptr;
  r.exceptionsAtEntry_ = std::uncaught_exceptions();
  r.facts_.clear();
  r.openLines_.clear();
  r.outcome_.clear();
  oOpened = &r;
  return true;
}

template <class Fill>
bool Guarded(Op iOp, const void* iManager, const Fill& iFill) noexcept {
  Record* r = nullptr;
  if (!Enter(iOp, iManager, r)) return false;
  if (!r) return true;
  try {
    iFill(*r);
  } catch (...) {
    r->open_ = false;
    Stop("out of memory while noting a call");
  }
  return true;
}

template <class Fill>
void Noted(const Fill& iFill) noexcept {
  Record* r = Open();
  if (!r) return;
  try {
    Observation o{};
    iFill(o);
    r->facts_.push_back(std::move(o));
  } catch (...) {
    r->open_ = false;
    Stop("out of memory while noting an answer");
  }
}

// Trace text as the replay's transcript assembles it: lines per trace, a
// line end closing one.
void Text(Record& ioCall, const std::string& iTrace, const char* iText, std::size_t iLength) {
  std::string& open = ioCall.openLines_[iTrace];
  for (std::size_t i = 0; i < iLength; ++i) {
    if (iText[i] != '\n') {
      open += iText[i];
      continue;
    }
    ioCall.outcome_.push_back(TraceLine(iTrace, open));
    open.clear();
  }
}

}  // namespace

bool Begin(const ConstructCall& iCall) noexcept {
  return Guarded(Op::kConstruct, iCall.manager_, [](Record&) {});
}
bool Begin(const DestroyCall& iCall) noexcept {
  return Guarded(Op::kDestroy, iCall.manager_, [](Record&) {});
}
bool Begin(const AppendCall& iCall) noexcept {
  return Guarded(Op::kAppend, iCall.manager_, [&](Record& r) {
    r.key1_ = Octets(iCall.uuid_);
    r.key2_ = Octets(iCall.histo_);
    r.pointer_ = iCall.object_;
    r.text_ = iCall.type_.ConvertToChar();
  });
}
bool Begin(const RemoveCall& iCall) noexcept {
  return Guarded(Op::kRemove, iCall.manager_, [&](Record& r) { r.key1_ = Octets(iCall.uuid_); });
}
bool Begin(const LocateCall& iCall) noexcept {
  return Guarded(Op::kLocate, iCall.manager_, [&](Record& r) {
    r.key1_ = Octets(iCall.uuid_);
    r.objectOut_ = &iCall.object_;
  });
}
bool Begin(const UpdateHistoCall& iCall) noexcept {
  return Guarded(Op::kUpdateHisto, iCall.manager_, [&](Record& r) {
    r.key1_ = Octets(iCall.uuid_);
    r.key2_ = Octets(iCall.histo_);
  });
}
bool Begin(const GetTypeCall& iCall) noexcept {
  return Guarded(Op::kGetType, iCall.manager_, [&](Record& r) {
    r.key1_ = Octets(iCall.uuid_);
    r.typeOut_ = &iCall.type_;
  });
}
bool Begin(const GetHistoCall& iCall) noexcept {
  return Guarded(Op::kGetHisto, iCall.manager_, [&](Record& r) {
    r.key1_ = Octets(iCall.uuid_);
    r.keyOut_ = &iCall.histo_;
  });
}
bool Begin(const ExtractCall& iCall) noexcept {
  return Guarded(Op::kExtract, nullptr, [&](Record& r) {
    r.key1_ = Octets(iCall.key_);
    r.keyOut_ = &iCall.reduced_;
  });
}
bool Begin(const FirstCall& iCall) noexcept {
  return Guarded(Op::kFirst, iCall.manager_, [&](Record& r) {
    r.key1_ = Octets(iCall.histo_);
    r.cursor_ = &iCall.cursor_;
    r.objectOut_ = &iCall.object_;
  });
}
bool Begin(const NextCall& iCall) noexcept {
  return Guarded(Op::kNext, iCall.manager_, [&](Record& r) {
    r.cursor_ = &iCall.cursor_;
    r.cursorIn_ = iCall.cursor_;
    r.objectOut_ = &iCall.object_;
    // Where the cursor points, as the replay can name it: a record by its
    // bucket's place in the list and its index, or no record of this table.
    r.cursorPlace_ = iCall.cursor_ ? word::kInvalid : word::kNull;
    int bucket = 0;
    for (const QELPDMTOSBucket* b = iCall.buckets_; b && iCall.cursor_; b = b->_Next, ++bucket) {
      long long index = 0;
      const Slot slot = SlotInBucket(*b, iCall.cursor_, index);
      if (slot == Slot::kOutside) continue;
      if (slot == Slot::kRecord)
        r.cursorPlace_ =
            word::kPlacePrefix + Number(bucket) + word::kPlaceSeparator + Number(index);
      break;
    }
  });
}
bool Begin(const PickCall& iCall) noexcept {
  return Guarded(Op::kPick, iCall.manager_, [&](Record& r) {
    r.key1_ = Octets(iCall.histo_);
    r.pointer_ = iCall.product_;
    r.objectOut_ = &iCall.object_;
    r.number1_ = iCall.mode_;
  });
}
bool Begin(const CleanCall& iCall) noexcept {
  return Guarded(Op::kClean, iCall.manager_, [](Record&) {});
}
bool Begin(const PurgeCall& iCall) noexcept {
  return Guarded(Op::kPurge, iCall.manager_,
                 [&](Record& r) { r.pointer_ = iCall.container_.Ptr(); });
}
bool Begin(const DumpCall& iCall) noexcept {
  return Guarded(Op::kDump, iCall.manager_, [&](Record& r) {
    r.pointer_ = iCall.trace_;
    if (iCall.trace_) {
      r.text_ = iCall.trace_->GetName();
      r.active_ = iCall.trace_->IsActive();
    }
    r.number1_ = iCall.detail_;
    r.number2_ = iCall.mode_;
  });
}

bool Hush() noexcept {
  Record* record = ThisThreadsRecord();
  if (!record) {
    Stop("out of memory for a thread's record");
    return false;
  }
  // Outermost, it opens no record: End then writes nothing.
  if (record->depth_++ == 0) record->open_ = false;
  return true;
}

void End(HRESULT iStatus) noexcept {
  Record* record = tRecord;
  if (!record) return;
  Record& r = *record;
  if (r.depth_ == 0 || --r.depth_ > 0) return;
  if (!r.open_) return;
  r.open_ = false;
  // An exception leaving the call: its outcome is that, whatever it was.
  const bool thrown = std::uncaught_exceptions() > r.exceptionsAtEntry_;
  try {
    std::lock_guard<std::mutex> lock(gRecorder->mutex_);
    if (!On()) return;
    if (!gRecorder->Write(r, iStatus, thrown)) {
      Stop("the script could not be written");
      return;
    }
    // A dump of a large table leaves much room behind: given back.
    if (r.outcome_.capacity() > 4096) std::vector<std::string>().swap(r.outcome_);
    if (r.facts_.capacity() > 4096) std::vector<Observation>().swap(r.facts_);
  } catch (...) {
    Stop("the script could not be written");
  }
}

void Note(Learned iWhat, const void* iWho, const void* iAnswer) noexcept {
  Noted([&](Observation& o) {
    o.fact_ = Fact::kLearned;
    o.what_ = iWhat;
    o.who_ = iWho;
    o.answer_ = iAnswer;
  });
}

void NoteNumber(Learned iWhat, const void* iWho, long long iAnswer) noexcept {
  Noted([&](Observation& o) {
    o.fact_ = Fact::kNumber;
    o.what_ = iWhat;
    o.who_ = iWho;
    o.number_ = iAnswer;
  });
}

void NoteMatch(const void* iWho, const void* iProduct, int iAnswer) noexcept {
  Noted([&](Observation& o) {
    o.fact_ = Fact::kMatch;
    o.who_ = iWho;
    o.answer_ = iProduct;
    o.number_ = iAnswer;
  });
}

void NoteIdentifier(const void* iData, const _SEQUENCE_octet& iIdentifier) noexcept {
  Noted([&](Observation& o) {
    o.fact_ = Fact::kIdentifier;
    o.who_ = iData;
    o.text_ = Octets(iIdentifier);
  });
}

void NoteMembers(const void* iContainer, const _SEQUENCE_QELBaseUnknown_ptr& iList) noexcept {
  Noted([&](Observation& o) {
    o.fact_ = Fact::kMembers;
    o.who_ = iContainer;
    for (std::uint32_t i = 0; i < iList.length(); ++i) o.list_.push_back(iList[i]);
  });
}

void NotePSName(const void* iObject, const QELUnicodeString& iName) noexcept {
  Noted([&](Observation& o) {
    o.fact_ = Fact::kPSName;
    o.who_ = iObject;
    o.text_ = iName.ConvertToChar();
  });
}

void NoteActive(const QELTrace& iTrace, bool iActive) noexcept {
  Noted([&](Observation& o) {
    o.fact_ = Fact::kActive;
    o.text_ = iTrace.GetName();
    o.number_ = iActive ? 1 : 0;
  });
}

void NotePrinted(const QELTrace& iTrace, const char* iText, std::size_t iLength) noexcept {
  Record* r = Open();
  if (!r) return;
  try {
    Text(*r, iTrace.GetName(), iText, iLength);
  } catch (...) {
    r->open_ = false;
    Stop("out of memory while noting a trace line");
  }
}

char* LongTextRoom(std::size_t iSize) noexcept {
  Record* r = Open();
  if (!r) return nullptr;
  try {
    r->longText_.resize(iSize);
    return &r->longText_[0];
  } catch (...) {
    r->open_ = false;
    Stop("out of memory while noting a trace line");
    return nullptr;
  }
}

int Put(QELTrace& ioTrace, const char* iText, bool iLineEnd) {
  const int n = iLineEnd ? ioTrace.TraPutLN(iText) : ioTrace.TraPut(iText);
  if (!On()) return n;
  const char* text = iText ? iText : "";
  NotePrinted(ioTrace, text, std::strlen(text));
  if (iLineEnd) NotePrinted(ioTrace, "\n", 1);
  return n;
}

void SysLog(const char* iMessage) {
  QELSysLogAbend(iMessage);
  if (!On()) return;
  Record* r = Open();
  if (!r) return;
  try {
    r->outcome_.push_back(std::string(word::kSysLogMarker) + (iMessage ? iMessage : ""));
  } catch (...) {
    r->open_ = false;
    Stop("out of memory while noting a log line");
  }
}

}  // namespace capture
}  // namespace qelpdmtos
