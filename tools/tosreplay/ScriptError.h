// ScriptError: what is wrong with a script line.
//
// Raised while a script is read, before anything runs; the reader adds the
// file and line. Nothing raised after the script has been read is a
// ScriptError.
#ifndef ScriptError_h
#define ScriptError_h

#include <stdexcept>
#include <string>

class ScriptError : public std::runtime_error {
 public:
  explicit ScriptError(const std::string& iWhat) : std::runtime_error(iWhat) {}
};

// RefusedCall: a call that the tool refuses when the script runs, because
// carrying it out would leave the session in a state the tool can no longer
// vouch for (a reference count taken below where it started). The line
// prints "-> refused: <why>", nothing is done, and the session goes on; the
// run ends with exit status 1.
class RefusedCall : public std::runtime_error {
 public:
  explicit RefusedCall(const std::string& iWhat) : std::runtime_error(iWhat) {}
};

#endif
