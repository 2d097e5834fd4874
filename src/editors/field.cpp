/*
 * Turns positions within an editing field into screen cells, and keeps the transcript quiet while
 * an editor draws. FieldPlace does the arithmetic that the other field functions build on, and
 * characters go straight into cells in the current colours. A TranscriptPause switches the
 * transcript off when it is made and gives the earlier setting back at Finish or, failing that,
 * when it is destroyed.
 */
#include "editors/field.h"

#include "platform/console.h"
#include "platform/frontend.h"

FieldOrigin FieldAtCursor() { return FieldOrigin{ConCursorRow(), ConCursorCol()}; }

// On an 80-column screen, origin column 79 and p = 3 give offset 80, which is column 1 of the row
// below the origin.
void FieldPlace(FieldOrigin origin, int p, int& row, int& col) {
  const long offset = static_cast<long>(origin.col - 1) + (p - 1);
  row = origin.row + static_cast<int>(offset / kScreenCols);
  col = static_cast<int>(offset % kScreenCols) + 1;
}

void FieldPut(FieldOrigin origin, int p, unsigned char ch) {
  int row, col;
  FieldPlace(origin, p, row, col);
  ConPutCell(row, col, ch, ConAttribute());
}

void FieldCursor(FieldOrigin origin, int p) {
  int row, col;
  FieldPlace(origin, p, row, col);
  ConSetCursor(row, col);
}

void FieldCursorAfter(FieldOrigin origin, int length, unsigned char last) {
  int row, col;
  FieldPlace(origin, length + 1, row, col);
  if (length > 0 && col == 1) {
    // The last character ends a row: write it again so that the wrap is
    // pending there, instead of the cursor jumping to a row below.
    FieldPlace(origin, length, row, col);
    // The field ended below the screen, so the cursor rests in the bottom right corner.
    if (row > kScreenRows) return ConSetCursor(kScreenRows, kScreenCols);
    const bool was = ConTranscriptOn();
    // Writing the last character again must not add it to the transcript a second time.
    ConSetTranscript(false);
    int top, left, bottom, right;
    ConGetWindow(top, left, bottom, right);
    ConSetCursor(row, col);
    if (col == right) ConWriteChar(last);
    ConSetTranscript(was);
    return;
  }
  ConSetCursor(row, col);
}

void ClearCells(int row, int from, int to) {
  for (int c = from; c <= to; ++c) ConPutCell(row, c, ' ', ConAttribute());
}

void PutText(int row, int col, std::string_view text) {
  for (char ch : text) ConPutCell(row, col++, static_cast<unsigned char>(ch), ConAttribute());
}

std::string RowText(int row, int from, int to) {
  std::string text;
  for (int c = from; c <= to && c <= kScreenCols; ++c)
    text.push_back(static_cast<char>(ConReadCell(row, c) & 0xFF));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TranscriptPause::TranscriptPause() : was_(ConTranscriptOn()) { ConSetTranscript(false); }

TranscriptPause::~TranscriptPause() {
  if (!finished_) ConSetTranscript(was_);
}

void TranscriptPause::Finish(std::string_view shown) {
  finished_ = true;
  ConSetTranscript(was_);
  ConTranscriptText(shown);
}

void TranscriptPause::Line(std::string_view text) {
  // Nothing is recorded if the transcript was already off when the pause began.
  if (!was_ || finished_) return;
  ConSetTranscript(true);
  ConTranscriptText(text);
  ConTranscriptText("\r");
  ConSetTranscript(false);
}
