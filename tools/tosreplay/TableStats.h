// TableStats: what the tool prints of the library's diagnostics
// (QELPDMTOSDiagnostics.h): the stats command's lines, from the table's
// statistics, and the checker's findings, for checktable and --check.
//
// The statistics are the library's; this adds the predictions the tool
// prints from them, which assume the layout stays as it is:
//   - a UUID lookup of a key in the table visits, on average over the live
//     records, its position in its chain (sum of L(L+1)/2 over chains, over
//     the live records);
//   - a UUID lookup of a key not in the table, hashing to any chain alike,
//     visits the whole of one chain (the mean chain length);
//   - a history walk run to its end visits every record of its group's
//     chain, the group's and the others'; averaged over the groups.
// The largest group's key prints as the statistics hold it: whole in any
// table the library keeps sound; in a corrupt table, a key longer than they
// hold prints its first octets followed by "...".
#ifndef TableStats_h
#define TableStats_h

#include <string>
#include <vector>

#include "QELPDMTOSDiagnostics.h"

// The result line's text and the detail lines of the stats command.
std::string StatsSummary(const QELPDMTOSTableStatistics& iStats);
std::vector<std::string> StatsLines(const QELPDMTOSTableStatistics& iStats);

// The library's whole-table check: one string per finding, none when sound.
std::vector<std::string> TableFaults(const QELPDMTOSManager& iTable);

#endif
