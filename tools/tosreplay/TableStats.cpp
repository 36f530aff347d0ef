/*
 * Turns the library's table statistics into printable text and gathers its checker's findings as
 * strings. StatsLines builds the long form: record totals, a block per kind of chain from
 * AddShape, the history groups, then predicted visit counts; StatsSummary gives the short form.
 * Averages are divided out here from sums the statistics carry, with a zero divisor giving 0, so
 * an empty table still prints. Nothing is kept between calls.
 */
#include "TableStats.h"

#include <algorithm>
#include <cstdio>

#include "KeySyntax.h"

namespace {

// Bins 0 to 2 each stand for one length; from 3 on, a bin ends at a power of two. Bin 3 has high 4
// and low 3, giving "3-4"; bin 4 gives "5-8". The labels hold only while the library fills its
// histogram by the same ranges.
std::string BinLabel(std::size_t iBin) {
  if (iBin <= 2) return std::to_string(iBin);
  const long long high = 1LL << (iBin - 1), low = (high >> 1) + 1;
  return std::to_string(low) + "-" + std::to_string(high);
}

// Two decimals, four below 1, none from 100: small tables' predictions stay
// visible, large ones' stay short. Fixed notation prints alike everywhere.
std::string Fixed(double iValue) {
  // An exact zero prints bare, which tells it from a tiny value rounded to 0.0000.
  if (iValue == 0) return "0";
  char text[64];
  std::snprintf(text, sizeof text, iValue >= 100 ? "%.0f" : iValue >= 1 ? "%.2f" : "%.4f", iValue);
  return text;
}

// A text wider than the column comes back whole: the line shifts, but no digit is lost.
std::string PadLeft(const std::string& iText, std::size_t iWidth) {
  return iText.size() >= iWidth ? iText : std::string(iWidth - iText.size(), ' ') + iText;
}

void AddShape(const char* iName, const QELPDMTOSChainStatistics& iShape,
              std::vector<std::string>& ioLines) {
  ioLines.push_back(std::string(iName) + " chains: " + std::to_string(iShape.used_) + " of " +
                    std::to_string(iShape.chains_) + " used, " + std::to_string(iShape.records_) +
                    " record(s); length min " + std::to_string(iShape.minLength_) + ", median " +
                    std::to_string(iShape.medianLength_) + ", max " +
                    std::to_string(iShape.maxLength_));
  const std::size_t bins = static_cast<std::size_t>(iShape.lengthBins_);
  // Starting at 1 keeps the division below defined when every bin is empty.
  long long most = 1;
  for (std::size_t bin = 0; bin < bins; ++bin) most = std::max(most, iShape.lengthHistogram_[bin]);
  for (std::size_t bin = 0; bin < bins; ++bin) {
    const long long n = iShape.lengthHistogram_[bin];
    // Scaled so that the fullest bin gets 40 marks, rounding up so that a bin with any chain shows
    // at least one. With most 1000, n 30 gives 2199 / 1000 = 2 marks.
    const long long bar = n ? std::max(1LL, (n * 40 + most - 1) / most) : 0;
    std::string line =
        "  length " + PadLeft(BinLabel(bin), 9) + " | " + PadLeft(std::to_string(n), 7);
    if (bar) line += ' ' + std::string(static_cast<std::size_t>(bar), '#');
    ioLines.push_back(line);
  }
  if (iShape.cutShort_)
    ioLines.push_back(std::string(iName) + " chains: " + std::to_string(iShape.cutShort_) +
                      " cut short (a link to no record of the table, or a cycle)");
}

// The largest group's key as a script would write it.
std::string LargestKeyText(const QELPDMTOSTableStatistics& iStats) {
  // The recorded length can exceed what the key array holds; the smaller of the two keeps the read
  // inside the array.
  const unsigned held =
      std::min(iStats.largestGroupKeyLength_, QELPDMTOSTableStatistics::kKeyCapacity);
  const std::string text = KeyText(_SEQUENCE_octet(iStats.largestGroupKey_, held));
  return held < iStats.largestGroupKeyLength_ ? text + "..." : text;
}

// The cast must name the very type whose address TableFaults passes. Each line is copied into a
// string, so iLine need not outlive the call.
void CollectFault(void* iFaults, const char* iLine) {
  static_cast<std::vector<std::string>*>(iFaults)->push_back(iLine);
}

}  // namespace

std::string StatsSummary(const QELPDMTOSTableStatistics& iStats) {
  return std::to_string(iStats.buckets_) + " bucket(s), " + std::to_string(iStats.live_) +
         " live record(s), " + std::to_string(iStats.free_) + " free";
}

std::vector<std::string> StatsLines(const QELPDMTOSTableStatistics& iStats) {
  std::vector<std::string> lines;
  lines.push_back("records: " + std::to_string(iStats.capacity_) + " in " +
                  std::to_string(iStats.buckets_) + " bucket(s); live " +
                  std::to_string(iStats.live_) + ", free " + std::to_string(iStats.free_) +
                  ", on the free list " + std::to_string(iStats.freeListed_) +
                  (iStats.freeListCutShort_ ? " (cut short: a bad link or a cycle)" : ""));
  AddShape("UUID", iStats.uuid_, lines);
  AddShape("history", iStats.history_, lines);
  std::string groups = "history groups: " + std::to_string(iStats.groups_);
  if (iStats.groups_)
    groups += ", the largest of " + std::to_string(iStats.largestGroup_) + " record(s) (key " +
              LargestKeyText(iStats) + ")";
  lines.push_back(groups);
  const QELPDMTOSChainStatistics& uuid = iStats.uuid_;
  // For example, chains of 3 and 1 records sum to 6 + 1 = 7 positions over 4 records, so 1.75.
  const double hit =
      uuid.records_ ? static_cast<double>(uuid.sumOfPositions_) / static_cast<double>(uuid.records_)
                    : 0.0;
  // Empty chains count in the divisor too: 4 records over 8 chains give 0.50.
  const double miss =
      uuid.chains_ ? static_cast<double>(uuid.records_) / static_cast<double>(uuid.chains_) : 0.0;
  const double walk =
      iStats.groups_ ? static_cast<double>(iStats.walkVisits_) / static_cast<double>(iStats.groups_)
                     : 0.0;
  lines.push_back("records visited, predicted: UUID lookup of a key in the table " + Fixed(hit) +
                  ", of a key not in it " + Fixed(miss) + "; history walk to its end " +
                  Fixed(walk));
  return lines;
}

std::vector<std::string> TableFaults(const QELPDMTOSManager& iTable) {
  std::vector<std::string> faults;
  QELPDMTOSCheckTable(iTable, CollectFault, &faults);
  return faults;
}
