// The thirteen type names the table stores as one-character codes, with
// their codes, in the table's order.
//
// The test-only copy of a list the library keeps private: tests, the
// benchmark and the fuzzer take the names from here, and the record tests
// check through the table that it stores and expands exactly these.
#ifndef KnownTypes_h
#define KnownTypes_h

#include <cstddef>

struct KnownTypeCode {
  const char* name_;
  const char* code_;
};

inline constexpr KnownTypeCode kKnownTypes[] = {
    {"ArvexReference", "1"},
    {"ArvexRoot", "2"},
    {"ArvexInstance", "3"},
    {"ArvexAR", "4"},
    {"ArvexGCO", "5"},
    {"ArvexConnectionInstance", "6"},
    {"ArvexConnectorInstance", "7"},
    {"ArvexConnectionReference", "8"},
    {"ArvexConnectorReference", "9"},
    {"ArvexConnectionRoot", "A"},
    {"ArvexSpecInstance", "B"},
    {"ArvexTempoInstance", "C"},
    {"PUBLICATION_", "D"},
};
inline constexpr std::size_t kKnownTypeCount = sizeof kKnownTypes / sizeof kKnownTypes[0];

#endif
