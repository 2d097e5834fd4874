// What the exit status must still say after the run itself ended: data that
// could not be written (status 1 in every mode) and a --screen file that
// could not be written (a usage error, status 2).
#pragma once

void NoteDataLost();
bool DataLost();
void NoteScreenFileFailed();
// The status the program exits with, given the status the run ended with.
int FinalExitStatus(int runStatus);
void OutcomeResetForTest();
