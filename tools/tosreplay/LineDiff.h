// LineDiff: where two texts of lines differ, told as a unified diff tells it.
//
// Only the lines that differ are shown, each with a few lines of context, in
// hunks ("@@ -5,7 +5,6 @@", line numbers from 1 in each text); so a change
// of one line inside two long dumps shows as a hunk of a few lines, however
// long the dumps. The edit script is a shortest one (Myers' algorithm) when
// the texts differ by at most kMaxEdits lines once their common first and
// last lines are set aside; texts that differ more are shown as all of one
// middle replaced by all of the other. Past iMaxShown lines of hunks, one
// last line counts the differing lines left out.
#ifndef LineDiff_h
#define LineDiff_h

#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t kMaxEdits = 1000;

// The diff of iFrom to iTo: a "--- iFromName" and a "+++ iToName" line, then
// the hunks; nothing when the two are equal.
std::vector<std::string> UnifiedDiff(const std::vector<std::string>& iFrom,
                                     const std::vector<std::string>& iTo,
                                     const std::string& iFromName, const std::string& iToName,
                                     std::size_t iContext = 3, std::size_t iMaxShown = 100);

#endif
