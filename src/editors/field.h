// What the line editor and the calculator share: the screen places of a
// field that starts at the cursor and runs on along the rows, drawing into
// the cells (not the transcript), and the transcript switch kept off while
// an editor runs.
#pragma once
#include <string>
#include <string_view>

struct FieldOrigin {
  int row = 1, col = 1;
};
FieldOrigin FieldAtCursor();
// Screen row and column of position p (1-based); rows below the screen
// have row numbers above 25.
void FieldPlace(FieldOrigin origin, int p, int& row, int& col);
// Draws one position (nothing when it lies below the screen).
void FieldPut(FieldOrigin origin, int p, unsigned char ch);
// Puts the cursor on position p (on the last row when p lies below it).
void FieldCursor(FieldOrigin origin, int p);
// Puts the cursor after `length` positions drawn from the origin, as an
// echo of them leaves it (with the wrap pending after a full row).
void FieldCursorAfter(FieldOrigin origin, int length, unsigned char last);
// Blanks columns from..to of a row in the current colours.
void ClearCells(int row, int from, int to);
// Writes text at (row, col) into the cells, in the current colours.
void PutText(int row, int col, std::string_view text);
// The characters of columns from..to of a row, trailing blanks removed.
std::string RowText(int row, int from, int to);

// Keeps the stream-mode transcript off while an editor draws; the text the
// editor leaves on the screen goes to the transcript once, at its end. The
// switch is given back however the editor ends (the keys may run out).
class TranscriptPause {
 public:
  TranscriptPause();
  ~TranscriptPause();
  // Ends the pause and writes `shown` to the transcript.
  void Finish(std::string_view shown);
  // A row the editor is about to clear (a prompt answered, a message shown)
  // goes to the transcript as a line of its own.
  void Line(std::string_view text);
  TranscriptPause(const TranscriptPause&) = delete;
  TranscriptPause& operator=(const TranscriptPause&) = delete;

 private:
  bool was_;
  bool finished_ = false;
};
