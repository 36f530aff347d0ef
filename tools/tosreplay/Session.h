// Session: the running state of a replayed session.
//
// The tables (one from the start, unnamed, and those the script creates by
// name), the current one that calls go to, the test objects the script
// declared (in declaration order, so that an index fixed when the script was
// read names the same object when it runs), the named history cursors, and
// the traces the dump prints on ("TOSReplayDump", switched on when the
// session starts, unless a dump names another).
//
// Ownership: the session owns the objects and the tables; the tables are
// destroyed first (Finish, or the destructor), so that they give their
// references back while every object still exists. An object starts with one
// reference, the session's; Finish reports each whose count is not back at
// that.
//
// Thread rules: one thread, like the table.
#ifndef Session_h
#define Session_h

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

  // The current table; refuses the call (RefusedCall) when it was dropped.
  QELPDMTOSManager& Tos();
  // The current table; null when it was dropped.
  QELPDMTOSManager* Current() const { return current_; }
  // Creates a table by name and makes it current; selects one; destroys one
  // (then no table is current if it was).
  void NewTable(const std::string& iName);
  void UseTable(const std::string& iName);
  void DropTable(const std::string& iName);
  // Test only: the current table and every table made after it answer from
  // their chains alone, the slot tables beside them never built. Called
  // before the current table has a bucket.
  void ChainsAlone();
  QELPDMTrace& DumpTrace() { return dumpTrace_; }
  // The trace of that name the dump prints on (made on first use).
  QELPDMTrace& DumpTrace(const std::string& iName);
  Transcript& Out() { return transcript_; }

  // Creates the next declared object.
  FakeObject& Declare(const std::string& iName);
  FakeObject& Object(std::size_t iIndex) { return *objects_[iIndex]; }
  // The declared object behind iObject (its Unknown()); null for none.
  FakeObject* Find(QELBaseUnknown* iObject) const;
  // The declared name of the object behind iObject; "null" for none.
  std::string NameOf(QELBaseUnknown* iObject) const;
  // What a container lists, in order (null: a null element), as the script
  // gave it with members=: the tool's own account, to explain a purge.
  void NoteMember(const FakeObject& iContainer, FakeObject* iMember) {
    members_[&iContainer].push_back(iMember);
  }
  void ForgetMembers(const FakeObject& iContainer) { members_.erase(&iContainer); }
  const std::vector<FakeObject*>& MembersOf(const FakeObject& iContainer) {
    return members_[&iContainer];
  }
  // Names an object the table handed out, then gives its reference back, as
  // a caller does when done with it.
  std::string TakeReturned(QELBaseUnknown*& ioObject);

  void*& Cursor(const std::string& iName) { return cursors_[iName]; }

  // Destroys the table, then prints the closing line with one detail per
  // object whose reference count is off, and the count of iRefused calls
  // refused on the way. Returns how many counts are off.
  int Finish(int iRefused = 0);

 private:
  Transcript& transcript_;
  std::deque<std::unique_ptr<FakeObject>> objects_;
  std::unordered_map<QELBaseUnknown*, FakeObject*> byUnknown_;
  std::unordered_map<const FakeObject*, std::vector<FakeObject*>> members_;
  std::unique_ptr<QELPDMTOSManager> table_;
  std::map<std::string, std::unique_ptr<QELPDMTOSManager>> tables_;
  QELPDMTOSManager* current_;
  bool chainsAlone_ = false;
  std::map<std::string, void*> cursors_;
  QELPDMTrace dumpTrace_;
  std::map<std::string, std::unique_ptr<QELPDMTrace>> dumpTraces_;
};

#endif
