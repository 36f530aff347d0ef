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

#endif
