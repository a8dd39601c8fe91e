#include "platform/terminal/terminal_backend.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_io.h"

// Drawing: the screen array to the terminal, throttled, and the cursor with its style.
namespace kelmo::platform {

using terminal_io::CapabilityText;
using terminal_io::WriteToTerminal;

namespace {

// Each code page 437 byte as the wide character ncurses draws.
const std::array<wchar_t, 256> WideTable = [] {
  std::array<wchar_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[static_cast<std::size_t>(b)] = static_cast<wchar_t>(Cp437ToCodePoint(static_cast<std::uint8_t>(b)));
  return table;
}();

}  // namespace

void TerminalBackend::Draw() {
  const ScreenState& s = Screen();
  for (int r = 0; r < std::min(rows, ScreenRows); ++r) {
    for (int c = 0; c < ScreenColumns; ++c) {
      const Cell cell = s.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (!fullRedraw && cell == shown[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) continue;
      shown[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = cell;
      const int fg = cell.attribute & 0x0F;
      const int bg = (cell.attribute >> 4) & 0x07;
      attr_t attributes = (cell.attribute & 0x80) ? A_BLINK : A_NORMAL;
      short pair = 0;
      if (colour) {
        const int index = (sixteenColours ? fg : fg & 7) * 8 + bg;
        pair = static_cast<short>(1 + index < COLOR_PAIRS ? 1 + index : 0);
        if (!sixteenColours && (fg & 8)) attributes |= A_BOLD;
      } else {
        if (bg != 0) attributes |= A_REVERSE;
        if (fg & 8) attributes |= A_BOLD;
      }
      const wchar_t text[2] = {WideTable[cell.character], L'\0'};
      cchar_t wide{};
      setcchar(&wide, text, attributes, pair, nullptr);
      mvadd_wch(r, c, &wide);
    }
  }
}

void TerminalBackend::Present() {
  frames.Shown();
  if (restored) return;
  if (tooSmall) {
    if (fullRedraw) {
      erase();
      mvaddstr(0, 0, "KELMO needs a terminal of at least 80x24.");
      mvprintw(1, 0, "This one is %dx%d: please make it larger.", columns, rows);
      curs_set(0);
      cursorMode = 0;
      refresh();
      fullRedraw = false;
    }
    return;
  }
  if (fullRedraw) {
    clearok(curscr, TRUE);
    erase();
  }
  Draw();
  fullRedraw = false;
  const ScreenState& s = Screen();
  int mode = 0;
  if (CursorShown()) {
    mode = s.cursorStartLine == 0 ? 2 : 1;
    move(s.cursorRow - 1, s.cursorColumn - 1);
  }
  const bool shapeChanged = mode != cursorMode;
  // Without DECSCUSR the block is the terminal's "very visible" cursor (cvvis), as curses
  // gives it: the Linux console has that and no cursor styles.
  const std::string shape = CapabilityText("Ss");
  const bool styles = !shape.empty() || xtermFamily;
  if (shapeChanged) curs_set(mode == 0 ? 0 : (mode == 2 && !styles ? 2 : 1));
  cursorMode = mode;
  refresh();
  if (shapeChanged && mode != 0 && styles) {
    // Written after ncurses has sent its own output, so that nothing overtakes it.
    const std::string style = !shape.empty() ? std::string(tiparm(shape.c_str(), mode == 2 ? 2 : 4))
                                             : std::string(mode == 2 ? "\033[2 q" : "\033[4 q");
    WriteToTerminal(style);
    if (!cursorStyleSet) signals::SetEmergencyRestore(emergencyRestore + "\033[0 q", saved);
    cursorStyleSet = true;
  }
}

void TerminalBackend::ResetCursorStyle() {
  // DECSCUSR 0: the terminal's own default shape, whatever the user had chosen (terminfo's
  // Se names one fixed shape, which would overwrite that choice).
  if (cursorStyleSet) WriteToTerminal("\033[0 q");
  cursorStyleSet = false;
}

void TerminalBackend::Pulse() {
  if (!frames.TakeDue()) return;
  PollInput();
  Present();
}

}  // namespace kelmo::platform
