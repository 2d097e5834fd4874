// Signal handlers. They run between any two instructions of the program, so
// they only set flags, except where the program must stop or end at once;
// then they give the terminal back first.
#include "platform/signals.h"

#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/terminal.h"

volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gInterrupt = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;

namespace {

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read must see the signal
  sigaction(sig, &sa, nullptr);
}

void OnEndSignal(int sig, siginfo_t* info, void*) {
  // A write past the file-size limit sends SIGXFSZ from this very process;
  // the write then fails with EFBIG, which is reported as a write error.
  if (sig == SIGXFSZ && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
  if (gEndSignal) {  // a second one: the program did not get round to ending
    TerminalRestore();
    _exit(128 + sig);
  }
  gEndSignal = sig;
}

void OnInterrupt(int) { gInterrupt = 1; }
void OnResize(int) { gResized = 1; }
void OnContinue(int) { gContinued = 1; }

// Stops for real: the terminal is given back, the default action stops the
// process, and SIGCONT lets the main line take the terminal again.
void OnStop(int) {
  int saved = errno;
  TerminalRestore();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  Install(SIGTSTP, OnStop);
  gContinued = 1;
  errno = saved;
}

// The program cannot go on (a fault in the program itself): the terminal is
// given back and the default action ends the process.
void OnFatal(int sig) {
  TerminalRestore();
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallEnd(int sig) {
  struct sigaction sa = {};
  sa.sa_sigaction = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallSignalHandlers(bool terminal) {
  // The fatal handlers run on a stack of their own, so that even a stack
  // overflow gives the terminal back.
  static char altStack[1 << 16];
  stack_t ss = {};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a closed reader or printer command is a write error
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT})
    InstallEnd(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) InstallEnd(sig);
  Install(SIGINT, OnInterrupt);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    struct sigaction sa = {};
    sa.sa_handler = OnFatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    sigaction(sig, &sa, nullptr);
  }
  if (terminal) {
    Install(SIGWINCH, OnResize);
    Install(SIGCONT, OnContinue);
    Install(SIGTSTP, OnStop);
  }
}
