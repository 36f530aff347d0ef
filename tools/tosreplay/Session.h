// Session: the running state of a replayed session.
//
// One table, the test objects the script declared (in declaration order, so
// that an index fixed when the script was read names the same object when it
// runs), the named history cursors, and the trace the dump prints on
// ("TOSReplayDump", switched on when the session starts).
//
// Ownership: the session owns the objects and the table; the table is
// destroyed first (Finish, or the destructor), so that it gives its references
// back while every object still exists. An object starts with one reference,
// the session's; Finish reports each whose count is not back at that.
//
// Thread rules: one thread, like the table.
#ifndef Session_h
#define Session_h

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "FakeObject.h"
#include "QELPDMTOSManager.h"
#include "Transcript.h"

class Session {
 public:
  static constexpr const char* kDumpTraceName = "TOSReplayDump";

  explicit Session(Transcript& ioTranscript);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  QELPDMTOSManager& Tos() { return *_Table; }
  QELPDMTrace& DumpTrace() { return _DumpTrace; }
  Transcript& Out() { return _Transcript; }

  // Creates the next declared object.
  FakeObject& Declare(const std::string& iName);
  FakeObject& Object(std::size_t iIndex) { return *_Objects[iIndex]; }
  // The declared name of the object behind iObject; "null" for none.
  std::string NameOf(QELBaseUnknown* iObject) const;
  // Names an object the table handed out, then gives its reference back, as
  // a caller does when done with it.
  std::string TakeReturned(QELBaseUnknown*& ioObject);

  void*& Cursor(const std::string& iName) { return _Cursors[iName]; }

  // Destroys the table, then prints the closing line with one detail per
  // object whose reference count is off. Returns how many are.
  int Finish();

 private:
  Transcript& _Transcript;
  std::deque<std::unique_ptr<FakeObject>> _Objects;
  std::unique_ptr<QELPDMTOSManager> _Table;
  std::map<std::string, void*> _Cursors;
  QELPDMTrace _DumpTrace;
};

#endif
