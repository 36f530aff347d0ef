// The record of one thread's outermost captured call, while it runs: its
// arguments as the entry hook noted them, what the objects answered and what
// the call traced and logged, until the recorder turns it into script lines
// when the call returns.
//
// Ownership: each thread owns its record (capture/Capture.cpp makes it on
// the thread's first captured call); the recorder reads it under its lock.
// The outputs (objectOut_, cursor_, typeOut_, keyOut_) point into the
// caller's arguments and are read only before the call returns.
#ifndef CallRecord_h
#define CallRecord_h

#include <map>
#include <string>
#include <vector>

#include "QELBaseUnknown.h"
#include "QELSequenceOctet.h"
#include "QELString.h"
#include "capture/Capture.h"

namespace qelpdmtos {
namespace capture {

// The public operation a record is of.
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

// What an observation holds.
enum class Fact { kLearned, kNumber, kMatch, kIdentifier, kMembers, kPSName, kActive };

// One answer an object gave, or one switch read, during the call.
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

}  // namespace capture
}  // namespace qelpdmtos

#endif
