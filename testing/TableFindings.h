// The library's diagnostics as tests read them: lines gathered into a list.
//
// CollectLines is a QELPDMTOSLineSink whose context is a
// std::vector<std::string>, one element per line. TableFindings runs the
// whole-table checker (QELPDMTOSCheckTable) and gives its findings, empty for
// a sound table; it also checks that the answered count is the number of
// lines. Header-only, so that it fits whichever variant of the table a test
// links.
//
// Thread rules: as the table's.
#ifndef TableFindings_h
#define TableFindings_h

#include <string>
#include <vector>

#include "QELPDMTOSDiagnostics.h"

inline void CollectLines(void* iContext, const char* iLine) {
  static_cast<std::vector<std::string>*>(iContext)->push_back(iLine);
}

inline std::vector<std::string> TableFindings(const QELPDMTOSManager& iTable) {
  std::vector<std::string> findings;
  const int count = QELPDMTOSCheckTable(iTable, CollectLines, &findings);
  if (count != static_cast<int>(findings.size()))
    findings.push_back("QELPDMTOSCheckTable answered " + std::to_string(count) + " for " +
                       std::to_string(findings.size()) + " line(s)");
  return findings;
}

#endif
