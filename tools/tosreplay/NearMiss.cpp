/*
 * Finds the name closest to a mistyped word by computing an edit distance to the candidates that
 * pass cheap length tests. DidYouMean wraps the result as the tail of an error message, empty when
 * nothing is near, so callers can append it without a test.
 */
#include "NearMiss.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edit distance with swaps of neighbours (optimal string alignment).
std::size_t Distance(const std::string& iA, const std::string& iB) {
  const std::size_t n = iA.size(), m = iB.size();
  // d[i][j] is the distance between the first i characters of iA and the first j of iB.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = Lower(iA[i - 1]) == Lower(iB[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two crossed neighbours count as one edit, not two changes: for loacte and locate, d[4][4]
      // becomes d[2][2] + 1 = 1.
      if (i > 1 && j > 1 && Lower(iA[i - 1]) == Lower(iB[j - 2]) &&
          Lower(iA[i - 2]) == Lower(iB[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

}  // namespace

std::string NearestName(const std::string& iWord, const std::vector<std::string>& iNames) {
  // Long words are no typing slips of short names; this also bounds the work.
  if (iWord.empty() || iWord.size() > 64) return "";
  std::string best;
  std::size_t bestDistance = SIZE_MAX;
  for (const std::string& name : iNames) {
    const std::size_t longest = std::max(name.size(), iWord.size());
    // The distance is at least the difference in length, so a gap above 2 exceeds the largest
    // limit and the table need not be built.
    if (longest - std::min(name.size(), iWord.size()) > 2) continue;
    const std::size_t shorter = std::min(name.size(), iWord.size());
    if (shorter <= 2) continue;  // any two short names are near
    const std::size_t limit = shorter <= 4 ? 1 : 2;
    const std::size_t d = Distance(iWord, name);
    if (d <= limit && d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  return best;
}

std::string DidYouMean(const std::string& iWord, const std::vector<std::string>& iNames,
                       const std::string& iPrefix) {
  const std::string name = NearestName(iWord, iNames);
  return name.empty() ? std::string() : "; did you mean " + iPrefix + name + "?";
}
