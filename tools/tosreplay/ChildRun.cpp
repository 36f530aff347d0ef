/*
 * Runs a program as a forked child whose output goes to two files, then waits and turns its wait
 * status and those files into a RunOutcome. A caller can ask Available first: on Windows Run
 * starts nothing and returns a default outcome. SelfProgram gives the path to pass to Run when the
 * tool is to start itself again.
 */
#include "ChildRun.h"

#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

bool ChildRun::Available() { return false; }

std::string ChildRun::SelfProgram(const char* iArgv0) { return iArgv0; }

RunOutcome ChildRun::Run(const std::string&, const std::vector<std::string>&, const std::string&,
                         const std::string&, unsigned, const volatile std::sig_atomic_t*) {
  return RunOutcome();
}

#else

namespace {
std::string FileText(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

bool ChildRun::Available() { return true; }

std::string ChildRun::SelfProgram(const char* iArgv0) {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length. Without
  // a readable /proc the caller's argv[0] is used.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return iArgv0;
  return std::string(path, static_cast<std::size_t>(n));
}

RunOutcome ChildRun::Run(const std::string& iProgram, const std::vector<std::string>& iArgs,
                         const std::string& iOutFile, const std::string& iErrFile,
                         unsigned iSeconds, const volatile std::sig_atomic_t* iStop) {
  RunOutcome outcome;
  std::vector<std::string> args{iProgram};
  args.insert(args.end(), iArgs.begin(), iArgs.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until execv.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    outcome.err_ = "cannot start a child process";
    return outcome;
  }
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(iOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(iErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 127 also reports a failed execv. _exit, unlike exit, does not flush stdio buffers copied
    // from the parent.
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The time limit: SIGALRM survives exec and ends the child.
    alarm(iSeconds);
    execv(iProgram.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  bool killed = false;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
    if (iStop && *iStop && !killed) {
      // The loop then waits again, so that the killed child is still reaped.
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  outcome.interrupted_ = killed || (iStop && *iStop);
  if (WIFSIGNALED(status)) {
    outcome.signal_ = WTERMSIG(status);
    outcome.timedOut_ = outcome.signal_ == SIGALRM;
  } else if (WIFEXITED(status)) {
    outcome.exitStatus_ = WEXITSTATUS(status);
  }
  outcome.out_ = FileText(iOutFile);
  outcome.err_ = FileText(iErrFile);
  return outcome;
}

#endif
