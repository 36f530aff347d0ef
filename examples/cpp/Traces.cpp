// What the table writes besides its answers: the customer trace
// "ARVEXDMTraces" while it is active (a line per registration and removal,
// with the object's product-structure name), a line on QELPDMBaseTrace for a
// key that fails to split, and system-log messages. The switches, the sink
// and the journal used here are the stand-in framework's. Exits 0 when every
// line is the expected one.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Expect.h"
#include "QELIPSNamed.h"
#include "QELPDMTOSManager.h"
#include "QELSysLog.h"
#include "QELTrace.h"
#include "SessionObject.h"

namespace {

// A session object with a product-structure name: the stand-in framework's
// QELPDMTrace::GetPSTreeName asks for it through QELIPSNamed, an interface
// of the stand-in only (the host's framework names objects its own way).
class Part final : public SessionObject<QELIPSNamed> {
 public:
  explicit Part(const char* iName) : name_(iName) {}

  QELUnicodeString GetPSName() override { return QELUnicodeString(name_.c_str()); }

 private:
  void* Answer(const IID& iIID) override {
    if (iIID == IID_QELBaseUnknown || iIID == IID_QELIPSNamed)
      return static_cast<QELIPSNamed*>(this);
    return nullptr;
  }

  std::string name_;
};

// Every trace's text, by trace name, while installed (QELTraceSink and
// QELTrace::SetSink are the stand-in's: the host's traces print where its
// settings say).
class Capture final : public QELTraceSink {
 public:
  void Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) override {
    text_[iTrace.GetName()].append(iText, iLength);
  }
  std::string Of(const char* iName) { return text_[iName]; }

 private:
  std::map<std::string, std::string> text_;
};

_SEQUENCE_octet Uuid(unsigned char iLast) {
  const unsigned char octets[16] = {0x7a, 0xce, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,
                                    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, iLast};
  return _SEQUENCE_octet(octets, 16);
}

}  // namespace

int main() {
  Part* wheel = new Part("Wheel.1");
  Capture capture;
  QELTraceSink* previous = QELTrace::SetSink(&capture);
  QELSysLog::SetMuted(true);
  QELSysLog::ClearJournal();
  {
    QELPDMTOSManager table;

    // Inactive (as it starts), the customer trace costs nothing and says nothing.
    Expect(table.Append(Uuid(1), Uuid(0), wheel, "ArvexInstance") == S_OK, "Append");
    Expect(table.Remove(Uuid(1)) == S_OK, "Remove");
    Expect(capture.Of("ARVEXDMTraces").empty(), "an inactive customer trace");

    QELTraceControl::SetActive("ARVEXDMTraces", 1);
    Expect(table.Append(Uuid(1), Uuid(0), wheel, "ArvexInstance") == S_OK, "Append");
    Expect(table.Remove(Uuid(1)) == S_OK, "Remove");
    QELTraceControl::SetActive("ARVEXDMTraces", 0);
    Expect(capture.Of("ARVEXDMTraces") == "Added in TOS : Wheel.1\nRemoving from TOS : Wheel.1\n",
           "one line per registration and removal");

    // A key of 17 octets or more that does not begin with 16: rejected, with
    // a line on QELPDMBaseTrace (written whether that trace is on or not).
    const unsigned char octets[17] = {0x0f};
    Held found;
    Expect(table.Locate(_SEQUENCE_octet(octets, 17), found.Out()) == E_INVALIDARG, "Locate");
    Expect(capture.Of("PDMBaseTrace") == "QELPDMTOSManager::ExtractUuidInLS : iLS  Bad Length \n",
           "the rejection line");

    // A history walk of a key that does not reduce: S_FALSE, and the hash
    // function's messages in the system log.
    void* cursor = nullptr;
    Expect(table.LocateFirstForHisto(_SEQUENCE_octet(octets, 8), cursor, found.Out()) == S_FALSE,
           "a walk of an 8-octet history key");
    const std::vector<std::string> logged = {
        "ExtractUuidInLS FAILED for input SEQUENCE(octet) of QELPDMTOSManager::FullHashFunction",
        "Invalid input UUid in HashFunction"};
    Expect(QELSysLog::Journal() == logged, "the system-log messages");
  }
  QELSysLog::SetMuted(false);
  QELTrace::SetSink(previous);
  wheel->Release();

  if (Failures()) return 1;
  std::printf("Traces: ok\n");
  return 0;
}
