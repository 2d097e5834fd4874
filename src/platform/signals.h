// The program's signal handlers; platform only. The handlers only set these
// flags (or give the terminal back and end at once when the program cannot
// go on); the front end acts on the flags when it looks at the keyboard.
#pragma once
#include <signal.h>

// A signal whose default would end the process (SIGTERM, SIGHUP, SIGUSR1,
// SIGXCPU, ...): the program ends, flushing everything, with 128 + it.
extern volatile sig_atomic_t gEndSignal;
extern volatile sig_atomic_t gInterrupt;  // SIGINT: a Ctrl-C is waiting
extern volatile sig_atomic_t gResized;    // SIGWINCH
extern volatile sig_atomic_t gContinued;  // SIGCONT: take the terminal again

// Installs every handler; the terminal ones only in terminal mode.
void InstallSignalHandlers(bool terminal);
