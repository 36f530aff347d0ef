// The capture build's recorder (see capture/Capture.h for what it promises):
// the entry points the hooks call. Each thread notes its outermost call in a
// record of its own (capture/CallRecord.h); when the call returns, the one
// recorder (capture/Recorder.h) writes it, under its lock.
#include "capture/Capture.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "QELPDMTOSBucket.h"
#include "QELSysLog.h"
#include "capture/CallRecord.h"
#include "capture/Recorder.h"
#include "capture/ScriptLines.h"
#include "record/Buckets.h"
#include "script/ScriptWords.h"

namespace qelpdmtos {
namespace capture {

std::atomic<bool> gOn{false};

namespace {

namespace word = qelpdmtos::script::word;

// A thread's record is made on its first captured call and never destroyed:
// static destructors still call the table after the thread-local objects of
// the main thread are gone. A thread that ends leaves its record behind (a
// few hundred octets, and the room its largest call needed).
thread_local Record* tRecord = nullptr;

Record* ThisThreadsRecord() noexcept {
  if (!tRecord) tRecord = new (std::nothrow) Record();
  return tRecord;
}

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

bool BeginQuiet() noexcept {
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
