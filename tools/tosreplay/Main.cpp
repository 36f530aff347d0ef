// tosreplay: runs a scripted session against tables of objects in session
// (see Tool.h). This file is the process: the standard streams, and whether
// the progress line is shown.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Tool.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The progress line is for someone watching standard error while the
// transcript goes elsewhere: on a terminal that also shows the transcript,
// the transcript's own lines tell the progress and would be broken by it.
bool ProgressShown() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) && !_isatty(_fileno(stdout));
#else
  return isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunTosreplay(args, std::cout, std::cerr, ProgressShown());
}
