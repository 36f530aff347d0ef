// The table's diagnostics for applications (QELPDMTOSDiagnostics.h): its
// statistics, the whole-table check with its findings as lines, and the dump,
// into a line sink of the caller's or onto a trace. Exits 0 when every answer
// is the expected one.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Expect.h"
#include "QELPDMTOSDiagnostics.h"
#include "QELPDMTOSManager.h"
#include "QELTrace.h"
#include "SessionObject.h"

namespace {

class Part final : public SessionObject<QELBaseUnknown> {
  void* Answer(const IID& iIID) override {
    return iIID == IID_QELBaseUnknown ? static_cast<QELBaseUnknown*>(this) : nullptr;
  }
};

_SEQUENCE_octet Uuid(unsigned char iLast) {
  const unsigned char octets[16] = {0xd1, 0xa9, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,
                                    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, iLast};
  return _SEQUENCE_octet(octets, 16);
}

// A line sink: the library calls it once per line, without the line end;
// the context is whatever the caller passed along, here a vector to fill.
void Collect(void* iContext, const char* iLine) {
  static_cast<std::vector<std::string>*>(iContext)->push_back(iLine);
}

// Receives the text written on every trace while installed (a facility of
// the stand-in framework); keeps what the dump's trace gets.
class DumpCapture final : public QELTraceSink {
 public:
  void Write(const QELTrace& iTrace, const char* iText, std::size_t iLength) override {
    if (std::strcmp(iTrace.GetName(), "GuideDump") == 0) text_.append(iText, iLength);
  }
  std::string text_;
};

}  // namespace

int main() {
  Part* part = new Part;
  {
    QELPDMTOSManager table;
    const int registered = 3;
    for (unsigned char i = 1; i <= registered; ++i)
      Expect(table.Append(Uuid(i), Uuid(0), part, "ArvexInstance") == S_OK, "Append");

    // Statistics: the numbers tosreplay's stats command prints.
    QELPDMTOSTableStatistics statistics{};
    Expect(QELPDMTOSGetTableStatistics(table, statistics) == S_OK, "statistics");
    Expect(statistics.buckets_ == 1 && statistics.live_ == registered, "one bucket, three live");
    Expect(statistics.live_ + statistics.free_ == statistics.capacity_, "every record counted");
    Expect(statistics.groups_ == 1 && statistics.largestGroup_ == registered,
           "one history group of three");

    // The whole-table check: no finding on a sound table.
    std::vector<std::string> findings;
    Expect(QELPDMTOSCheckTable(table, Collect, &findings) == 0 && findings.empty(), "sound");

    // The dump into a sink, the portable way (it needs nothing of the
    // framework's traces): three header lines, then two per live record
    // (mode 1: every number shown, whatever the test harness says).
    std::vector<std::string> lines;
    QELPDMTOSDumpTableLines(table, 0, 1, Collect, &lines);
    Expect(lines.size() == 3 + 2 * registered, "three header lines, two per record");
    Expect(!lines.empty() && lines[0] == " Table of Object In Session", "the header");
    Expect(lines.size() > 3 && lines[3].find("ArvexInstance") != std::string::npos,
           "a record line");

    // The dump onto a trace prints only while the trace is active; the
    // framework switches traces (here the stand-in's QELTraceControl, and its
    // sink to read what was printed: a program for the host has the host's
    // trace settings instead, and reads the trace's output where they send it).
    DumpCapture capture;
    QELTraceSink* previous = QELTrace::SetSink(&capture);
    QELPDMTrace trace("GuideDump");
    QELPDMTOSDumpTable(table, &trace, 0, 1);
    Expect(capture.text_.empty(), "an inactive trace prints nothing");
    QELTraceControl::SetActive("GuideDump", 1);
    QELPDMTOSDumpTable(table, &trace, 0, 1);
    QELTraceControl::SetActive("GuideDump", 0);
    QELTrace::SetSink(previous);
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    Expect(capture.text_ == joined, "the same lines on the trace");
  }
  part->Release();

  if (Failures()) return 1;
  std::printf("Diagnostics: ok\n");
  return 0;
}
