/*
 * Takes the terminal over for full-screen drawing and gives it back. Open builds a backend and
 * Start prepares it: settings are saved first, then curses, signal handling, colours and the crash
 * restore are set up, and Resize measures the window. Restore undoes this once, either when called
 * or from the destructor. Suspend gives the terminal up for a job-control stop and takes it again
 * afterwards, leaving the saved settings unchanged throughout.
 */
#include "platform/terminal/terminal_backend.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "platform/cp437.h"
#include "platform/input_decoder.h"
#include "platform/keyboard.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_io.h"

// The terminal's modes: taking it at start, giving it back, suspending and resizing.
namespace kelmo::platform {

using terminal_io::CapabilityText;
using terminal_io::WriteToTerminal;

namespace {

// CGA colour index to ANSI: the red and blue bits swap places.
short AnsiColour(int cga) { return static_cast<short>((cga & 0x0A) | ((cga & 1) << 2) | ((cga & 4) >> 2)); }

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& error) {
  std::unique_ptr<TerminalBackend> backend(new TerminalBackend());
  // A failed Start leaves screenHandle null, so destroying the backend here makes Restore return
  // at once.
  if (!backend->Start(error)) return nullptr;
  return backend;
}

bool TerminalBackend::Start(std::string& error) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  std::setlocale(LC_ALL, "");
  // The screen is drawn in Unicode; a locale without UTF-8 (LANG unset, say) would garble it.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Read before newterm changes the modes, because Restore, Suspend and the crash handler all go
  // back to this copy.
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
    error = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set: the terminal type is needed to draw the screen";
    return false;
  }
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    error = std::string("cannot use the terminal type '") + term + "'";
    return false;
  }
  screenHandle = screen;
  // By now newterm has already altered the terminal, so this failure must undo it, unlike the
  // earlier ones.
  if (CapabilityText("cup").empty()) {
    endwin();
    delscreen(screen);
    screenHandle = nullptr;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    error = std::string("the terminal type '") + term + "' cannot place the cursor; a full-screen terminal is needed";
    return false;
  }
  signals::Install();
  // Raw mode delivers Ctrl-C and Ctrl-Z as input bytes; the signal handlers see only signals sent
  // from elsewhere.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // Keeps curses from breaking off a screen update when typed input is waiting.
  typeahead(-1);
  escapeDelayMs = EscapeDelayMs(std::getenv("ESCDELAY"));
  linuxConsole = term && std::strcmp(term, "linux") == 0;
  for (const char* family : {"xterm", "tmux", "screen", "rxvt", "alacritty", "foot", "kitty", "wezterm"})
    if (term && std::strncmp(term, family, std::strlen(family)) == 0) xtermFamily = true;
  if (has_colors()) start_color();
  colour = has_colors() && COLORS >= 8;
  if (colour) {
    // Sixteen foregrounds by eight backgrounds need 128 pairs, plus pair 0, which curses reserves.
    sixteenColours = COLORS >= 16 && COLOR_PAIRS >= 129;
    for (int fg = 0; fg < (sixteenColours ? 16 : 8); ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        // Draw uses the same numbering: foreground 7 on background 1 is 1 + 56 + 1 = 58. With 64
        // pairs, white on white would be 64, which is out of range, so it is skipped here and Draw
        // falls back to pair 0.
        const int pair = 1 + fg * 8 + bg;
        if (pair < COLOR_PAIRS) init_pair(static_cast<short>(pair), AnsiColour(fg), AnsiColour(bg));
      }
  }
  // Built in advance because a crash handler cannot safely look up capabilities.
  emergencyRestore = CapabilityText("sgr0") + CapabilityText("cnorm") + CapabilityText("rmkx") +
                     CapabilityText("rmcup") + PasteModeSequence(false);
  signals::SetEmergencyRestore(emergencyRestore, saved);
  Resize();
  WriteToTerminal(PasteModeSequence(true));
  return true;
}

std::string TerminalBackend::PasteModeSequence(bool on) const {
  // Terminals that do not know the mode ignore it, so it is asked of every one, as readline
  // does; without it a pasted second line would reach the next prompt.
  std::string sequence = CapabilityText(on ? "BE" : "BD");
  if (!sequence.empty()) return sequence;
  return on ? "\033[?2004h" : "\033[?2004l";
}

TerminalBackend::~TerminalBackend() { Restore(false); }

void TerminalBackend::Restore(bool keepScreen) {
  // An explicit Restore followed by the destructor does the work only once.
  if (restored || screenHandle == nullptr) return;
  restored = true;
  // Collected now but printed at the very end, once the terminal is back on its normal screen with
  // its old settings.
  std::string keep;
  if (keepScreen) {
    int last = 0;
    for (int r = 1; r <= ScreenRows; ++r)
      if (RowText(r).find_first_not_of(' ') != std::string::npos) last = r;
    for (int r = 1; r <= last; ++r) {
      std::string row = RowText(r);
      // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
      // erased and an empty line remains.
      row.erase(row.find_last_not_of(' ') + 1);
      keep += Cp437StringToUtf8(row) + "\n";
    }
  }
  curs_set(1);
  endwin();
  // Without an alternate screen the last window would stay behind.
  if (CapabilityText("smcup").empty() && !CapabilityText("clear").empty()) {
    putp(CapabilityText("clear").c_str());  // putp, for the padding some terminals ask for
    std::fflush(stdout);
  }
  ResetCursorStyle();
  WriteToTerminal(PasteModeSequence(false));
  delscreen(static_cast<SCREEN*>(screenHandle));
  screenHandle = nullptr;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  signals::ClearEmergencyRestore();
  signals::Uninstall();
  if (!keep.empty()) {
    std::fwrite(keep.data(), 1, keep.size(), stdout);
    std::fflush(stdout);
  }
}

void TerminalBackend::Suspend() {
  signals::stopRequested = 0;
  // The shell gets the terminal while the process is stopped, so modes, cursor style and paste
  // mode must all be given back before StopSelf.
  endwin();
  ResetCursorStyle();
  WriteToTerminal(PasteModeSequence(false));
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  signals::StopSelf();
  // Continued: take the terminal again and draw everything.
  reset_prog_mode();
  keypad(stdscr, TRUE);
  WriteToTerminal(PasteModeSequence(true));
  // Matches no real mode, so the next Present sends the cursor shape again.
  cursorMode = -1;
  signals::resized = 1;
}

void TerminalBackend::Resize() {
  signals::resized = 0;
  winsize size{};
  // If the size cannot be read or is reported as zero, the previous rows and columns stand, 25 by
  // 80 at first.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
    resizeterm(rows, columns);
  }
  tooSmall = rows < ShownRows || columns < ScreenColumns;
  // Set even when the size is unchanged: Present then clears the terminal and Draw sends each cell
  // without comparing it to what was shown.
  fullRedraw = true;
}

}  // namespace kelmo::platform
