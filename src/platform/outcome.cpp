/*
 * Remembers output failures noted during the run and folds them into the exit status at its end.
 */
#include "platform/outcome.h"

#include "platform/signals.h"

namespace {
struct Outcome {
  bool dataLost = false;
  bool screenFileFailed = false;
};
Outcome outcome;
}  // namespace

void NoteDataLost() { outcome.dataLost = true; }
bool DataLost() { return outcome.dataLost; }
void NoteScreenFileFailed() { outcome.screenFileFailed = true; }

int FinalExitStatus(int runStatus) {
  if (runStatus > 2) return runStatus;  // a signal's status says more
  if (gEndSignal) return 128 + gEndSignal;  // the run ended otherwise while ending
  // This replaces a status of 0, 1 or 2, while lost data only turns 0 into 1.
  if (outcome.screenFileFailed) return 2;
  if (outcome.dataLost && runStatus == 0) return 1;
  return runStatus;
}

void OutcomeResetForTest() { outcome = Outcome{}; }
