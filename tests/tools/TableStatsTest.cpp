// The replay tool's printing of the table's statistics: the largest group's
// key prints whole up to the room the statistics hold it in, and a longer
// one (only a corrupt table has one) prints what is held, marked cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QELPDMTOSDiagnostics.h"
#include "TableStats.h"

namespace {

TEST(TableStatsTest, LargestGroupKeyPrintsAsHeld) {
  const unsigned capacity = QELPDMTOSTableStatistics::kKeyCapacity;
  const struct {
    unsigned length_;
    std::string tail_;  // how the groups line ends
  } kCases[] = {
      {16, std::string(32, 'a') + ")"},
      {capacity, std::string(2 * capacity, 'a') + ")"},
      {capacity + 75, std::string(2 * capacity, 'a') + "...)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length_);
    QELPDMTOSTableStatistics stats = QELPDMTOSTableStatistics();
    stats.groups_ = 1;
    stats.largestGroup_ = 2;
    stats.largestGroupKeyLength_ = c.length_;
    for (unsigned char& octet : stats.largestGroupKey_) octet = 0xaa;
    const std::vector<std::string> lines = StatsLines(stats);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "history groups: 1, the largest of 2 record(s) (key " + c.tail_);
  }
}

}  // namespace
