// NearMiss: the declared name a mistyped word most likely meant.
//
// Used for the hints of malformed lines ("did you mean locate?"). A word is a
// near miss of a name when the two differ, ignoring case, by at most one edit
// when the shorter has three or four characters and at most two when it has
// more (an edit: a character added, dropped, changed, or two neighbours
// swapped); names or words of one or two characters have no near misses.
#ifndef NearMiss_h
#define NearMiss_h

#include <string>
#include <vector>

// The name of iNames closest to iWord, the first of equals winning; empty
// when none is a near miss.
std::string NearestName(const std::string& iWord, const std::vector<std::string>& iNames);

// "; did you mean <iPrefix><name>?" for the nearest name, or nothing.
std::string DidYouMean(const std::string& iWord, const std::vector<std::string>& iNames,
                       const std::string& iPrefix = "");

#endif
