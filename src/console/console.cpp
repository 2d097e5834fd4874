#include "console/console.h"

#include "core/driver.h"
#include "core/output.h"
#include "core/state.h"
#include "macros/macros.h"
#include "platform/console.h"
#include "platform/frontend.h"

namespace {
const char kPromptMenu[] =
    "Captur  LoadM   LoadV   SaveM   SaveV   Os Cmd  Browse                  Quit   ";

void PutMenuText(int& col, std::string_view text, int fg, int bg) {
  const uint8_t attr = static_cast<uint8_t>((bg & 15) * 16 + (fg & 15));
  const int row = ConCursorRow();
  for (char ch : text) {
    if (col > kScreenCols) break;
    ConPutCell(row, col++, static_cast<unsigned char>(ch), attr);
  }
}
}  // namespace

void ShowFKeyMenu(const std::string& menu) {
  // Drawn into the screen cells directly: the menu is not part of the transcript.
  const int fg = ConForeground() & 15, bg = ConBackground() & 15;
  int col = ConCursorCol();
  for (int k = 1; k <= 10; k++) {
    std::string slot = menu.size() >= static_cast<size_t>(8 * k - 7)
                           ? menu.substr(8 * k - 8, 6) : std::string();
    slot.resize(6, ' ');
    if (slot == "      ") {
      PutMenuText(col, "       ", fg, bg);
      continue;
    }
    std::string label = k == 1 ? "" : " ";
    label.push_back(static_cast<char>('0' + k % 10));
    PutMenuText(col, label, fg, bg);
    PutMenuText(col, slot, bg, fg);
  }
  ConSetCursor(ConCursorRow(), col > kScreenCols ? kScreenCols : col);
}

void ShowBanner() {
  ConSetWindow(1, 1, kScreenRows, kScreenCols);
  ConClearWindow();
  OutText("Qz Ruze Inter-active Qzpression Interpreter 0.4b");
  OutLineEnd();
  OutText("Type a line and press Enter to run it; F10 quits.");
  OutLineEnd();
}

int ConsoleLoop() {
  for (;;) {
    if (macros.current != 0) HandBackRunningText();
    macros.current = 0;
    if (ConCursorCol() != 1) OutLineEnd();
    if (ConCursorRow() == kScreenRows) {
      OutLineEnd();
      ConSetCursor(kScreenRows - 1, 1);
    }
    OutText("->");
    const int row = ConCursorRow(), col = ConCursorCol();
    const int fg = ConForeground(), bg = ConBackground();
    ConSetCursor(kScreenRows, 1);
    ConSetColors(7, 0);
    ShowFKeyMenu(kPromptMenu);
    ConSetCursor(row, col);
    ConSetColors(fg & 31, bg & 7);
    FrontEndFlush();
    int key = KeyWait();
    if (key <= 127) {
      // clear row 25, keeping the cursor
      for (int c = 1; c <= kScreenCols; c++) ConPutCell(kScreenRows, c, ' ', ConAttribute());
      std::string line = ConLineInput();
      if (ConCursorCol() != 1) OutLineEnd();
      if (line.empty()) continue;
      TransferKind how = RunTypedLine(line);
      if (how == TransferKind::ProgramEnd) return 0;
      continue;
    }
    KeyFlush();
    if (key == 196) return 0;  // F10: Quit
  }
}
