// DumpOutput: where the table dump's text goes: the trace's TraPrint, call
// for call, when trace_ is set; else the lines of a caller's sink.
//
// One body writes the dump (TableAccess::Dump, diagnostics/TableDump.cpp) for
// QELPDMTOSManager::Dump, QELPDMTOSDumpTable and QELPDMTOSDumpTableLines, so
// the texts are one. Neither pointer is owned.
#ifndef DumpOutput_h
#define DumpOutput_h

#include "QELTrace.h"

namespace qelpdmtos {

class LineWriter;

struct DumpOutput {
  QELPDMTrace* trace_;
  LineWriter* lines_;
};

}  // namespace qelpdmtos

#endif
