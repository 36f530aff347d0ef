#include "LineDiff.h"

#include <algorithm>

namespace {

enum class Edit { kKeep, kDrop, kAdd };

// The edits that turn iFrom[iFromBegin, iFromEnd) into iTo[iToBegin,
// iToEnd), in order, appended to ioEdits: a shortest script when one of at
// most kMaxEdits edits exists. Greedy forward search on the diagonals (k =
// x - y), keeping of each round the reaches it started from, on the
// diagonals it can read (about d^2 entries in all), to walk the path back.
void MiddleEdits(const std::vector<std::string>& iFrom, std::size_t iFromBegin,
                 std::size_t iFromEnd, const std::vector<std::string>& iTo, std::size_t iToBegin,
                 std::size_t iToEnd, std::vector<Edit>& ioEdits) {
  const long n = static_cast<long>(iFromEnd - iFromBegin);
  const long m = static_cast<long>(iToEnd - iToBegin);
  const long limit = std::min<long>(n + m, static_cast<long>(kMaxEdits));
  auto same = [&](long x, long y) {
    return iFrom[iFromBegin + static_cast<std::size_t>(x)] ==
           iTo[iToBegin + static_cast<std::size_t>(y)];
  };
  // reach[k + offset]: the furthest x on diagonal k so far.
  const long offset = limit + 1;
  std::vector<long> reach(static_cast<std::size_t>(2 * offset + 1), 0);
  // rounds[d][k + d + 1], for k from -d-1 to d+1: reach before round d.
  std::vector<std::vector<long>> rounds;
  bool found = false;
  for (long d = 0; d <= limit && !found; ++d) {
    rounds.emplace_back(reach.begin() + (offset - d - 1), reach.begin() + (offset + d + 2));
    for (long k = -d; k <= d; k += 2) {
      const std::size_t at = static_cast<std::size_t>(k + offset);
      long x = (k == -d || (k != d && reach[at - 1] < reach[at + 1])) ? reach[at + 1]
                                                                      : reach[at - 1] + 1;
      long y = x - k;
      while (x < n && y < m && same(x, y)) ++x, ++y;
      reach[at] = x;
      if (x >= n && y >= m) {
        found = true;
        break;
      }
    }
  }
  if (!found) {
    ioEdits.insert(ioEdits.end(), static_cast<std::size_t>(n), Edit::kDrop);
    ioEdits.insert(ioEdits.end(), static_cast<std::size_t>(m), Edit::kAdd);
    return;
  }
  std::vector<Edit> path;
  long x = n, y = m;
  for (long d = static_cast<long>(rounds.size()) - 1; d >= 0; --d) {
    const std::vector<long>& round = rounds[static_cast<std::size_t>(d)];
    auto before = [&](long k) { return round[static_cast<std::size_t>(k + d + 1)]; };
    const long k = x - y;
    const long previousK = (k == -d || (k != d && before(k - 1) < before(k + 1))) ? k + 1 : k - 1;
    const long previousX = before(previousK);
    const long previousY = previousX - previousK;
    while (x > previousX && y > previousY) {
      path.push_back(Edit::kKeep);
      --x, --y;
    }
    if (d > 0) path.push_back(x == previousX ? Edit::kAdd : Edit::kDrop);
    x = previousX;
    y = previousY;
  }
  ioEdits.insert(ioEdits.end(), path.rbegin(), path.rend());
}

std::string Range(std::size_t iStart, std::size_t iCount) {
  // An empty range names the line before it.
  if (iCount == 1) return std::to_string(iStart + 1);
  return std::to_string(iCount ? iStart + 1 : iStart) + "," + std::to_string(iCount);
}

}  // namespace

std::vector<std::string> UnifiedDiff(const std::vector<std::string>& iFrom,
                                     const std::vector<std::string>& iTo,
                                     const std::string& iFromName, const std::string& iToName,
                                     std::size_t iContext, std::size_t iMaxShown) {
  std::size_t head = 0;
  while (head < iFrom.size() && head < iTo.size() && iFrom[head] == iTo[head]) ++head;
  if (head == iFrom.size() && head == iTo.size()) return {};
  std::size_t tail = 0;
  while (tail < iFrom.size() - head && tail < iTo.size() - head &&
         iFrom[iFrom.size() - 1 - tail] == iTo[iTo.size() - 1 - tail])
    ++tail;
  std::vector<Edit> edits(head, Edit::kKeep);
  MiddleEdits(iFrom, head, iFrom.size() - tail, iTo, head, iTo.size() - tail, edits);
  edits.insert(edits.end(), tail, Edit::kKeep);

  std::vector<std::string> lines{"--- " + iFromName, "+++ " + iToName};
  // The hunks: changes less than twice the context apart share one. Each
  // hunk's edits [begin, end), and the line of each text it starts at.
  std::size_t shown = 0, untold = 0;
  std::size_t from = 0, to = 0, e = 0;  // the lines edit e is at
  while (e < edits.size()) {
    if (edits[e] == Edit::kKeep) {
      ++e, ++from, ++to;
      continue;
    }
    const std::size_t back = std::min(iContext, e);
    std::size_t last = e;
    for (std::size_t k = e + 1; k < edits.size() && k <= last + 2 * iContext + 1; ++k)
      if (edits[k] != Edit::kKeep) last = k;
    const std::size_t end = std::min(edits.size(), last + 1 + iContext);
    std::vector<std::string> hunk;
    std::size_t f = from - back, t = to - back;
    const std::size_t fromStart = f, toStart = t;
    for (std::size_t k = e - back; k < end; ++k) {
      if (edits[k] == Edit::kKeep) {
        hunk.push_back(" " + iFrom[f++]);
        ++t;
      } else if (edits[k] == Edit::kDrop) {
        hunk.push_back("-" + iFrom[f++]);
      } else {
        hunk.push_back("+" + iTo[t++]);
      }
    }
    if (shown < iMaxShown) {
      lines.push_back("@@ -" + Range(fromStart, f - fromStart) + " +" +
                      Range(toStart, t - toStart) + " @@");
    }
    for (const std::string& line : hunk) {
      if (shown < iMaxShown) {
        lines.push_back(line);
        ++shown;
      } else if (line[0] != ' ') {
        ++untold;
      }
    }
    e = end;
    from = f;
    to = t;
  }
  if (untold) lines.push_back("(and " + std::to_string(untold) + " more differing line(s))");
  return lines;
}
