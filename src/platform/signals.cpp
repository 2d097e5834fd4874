// Signal handlers. They run between any two instructions of the program, so
// they only set flags, except where the program must end at once; then they
// give the terminal back first.
#include "platform/signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <initializer_list>

#include "platform/terminal.h"

volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gInterrupt = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;

namespace {

void OnEndSignal(int sig) {
  if (gEndSignal) {  // a second one: the program did not get round to ending
    TerminalRestore();
    _exit(128 + sig);
  }
  gEndSignal = sig;
}
void OnInterrupt(int) { gInterrupt = 1; }
void OnResize(int) { gResized = 1; }
void OnContinue(int) { gContinued = 1; }
void OnStop(int) {
  int saved = errno;
  TerminalRestore();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  // Running again: the main line takes the terminal back at its next look.
  struct sigaction sa = {};
  sa.sa_handler = OnStop;
  sigaction(SIGTSTP, &sa, nullptr);
  gContinued = 1;
  errno = saved;
}
void OnFatal(int sig) {
  TerminalRestore();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read must see the signal
  sigaction(sig, &sa, nullptr);
}

void TerminateHandler() {
  TerminalRestore();
  std::abort();
}

}  // namespace

void InstallSignalHandlers(bool terminal) {
  std::set_terminate(TerminateHandler);
  Install(SIGTERM, OnEndSignal);
  Install(SIGHUP, OnEndSignal);
  Install(SIGINT, OnInterrupt);
  if (terminal) {
    Install(SIGWINCH, OnResize);
    Install(SIGCONT, OnContinue);
    Install(SIGTSTP, OnStop);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) Install(sig, OnFatal);
  }
}
