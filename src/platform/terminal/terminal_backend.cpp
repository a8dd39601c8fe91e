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

namespace kelmo::platform {
namespace {

constexpr auto FrameInterval = std::chrono::milliseconds(33);
constexpr int BeepMs = 440;  // 8 clock ticks

// Each code page 437 byte as the wide character ncurses draws.
const std::array<wchar_t, 256> WideTable = [] {
  std::array<wchar_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const std::string_view utf8 = Cp437ToUtf8(static_cast<std::uint8_t>(b));
    const auto u = [&](std::size_t i) { return static_cast<wchar_t>(static_cast<unsigned char>(utf8[i])); };
    wchar_t wc = u(0);
    if (utf8.size() == 2) wc = ((u(0) & 0x1F) << 6) | (u(1) & 0x3F);
    if (utf8.size() == 3) wc = ((u(0) & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
    table[static_cast<std::size_t>(b)] = wc;
  }
  return table;
}();

// CGA colour index to ANSI: the red and blue bits swap places.
short AnsiColour(int cga) { return static_cast<short>((cga & 0x0A) | ((cga & 1) << 2) | ((cga & 4) >> 2)); }

std::string CapabilityText(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

void WriteToTerminal(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // the terminal is gone: nothing to restore on it
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& error) {
  std::unique_ptr<TerminalBackend> backend(new TerminalBackend());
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
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
    error = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  const char* term = std::getenv("TERM");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    error = std::string("cannot use the terminal type '") + (term ? term : "") + "'";
    return false;
  }
  screenHandle = screen;
  if (CapabilityText("cup").empty()) {
    endwin();
    delscreen(screen);
    screenHandle = nullptr;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    error = std::string("the terminal type '") + (term ? term : "") +
            "' cannot place the cursor; a full-screen terminal is needed";
    return false;
  }
  signals::Install();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  typeahead(-1);
  escapeDelayMs = EscapeDelayMs(std::getenv("ESCDELAY"));
  linuxConsole = term && std::strcmp(term, "linux") == 0;
  for (const char* family : {"xterm", "tmux", "screen", "rxvt", "alacritty", "foot", "kitty", "wezterm"})
    if (term && std::strncmp(term, family, std::strlen(family)) == 0) cursorShapes = true;
  if (has_colors()) start_color();
  colour = has_colors() && COLORS >= 8;
  if (colour) {
    sixteenColours = COLORS >= 16 && COLOR_PAIRS >= 129;
    for (int fg = 0; fg < (sixteenColours ? 16 : 8); ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        const int pair = 1 + fg * 8 + bg;
        if (pair < COLOR_PAIRS) init_pair(static_cast<short>(pair), AnsiColour(fg), AnsiColour(bg));
      }
  }
  std::string emergency =
      CapabilityText("sgr0") + CapabilityText("cnorm") + CapabilityText("rmkx") + CapabilityText("rmcup");
  signals::SetEmergencyRestore(emergency, saved);
  Resize();
  return true;
}

TerminalBackend::~TerminalBackend() { Restore(false); }

void TerminalBackend::Restore(bool keepScreen) {
  if (restored || screenHandle == nullptr) return;
  restored = true;
  std::string keep;
  if (keepScreen) {
    int last = 0;
    for (int r = 1; r <= ScreenRows; ++r)
      if (RowText(r).find_first_not_of(' ') != std::string::npos) last = r;
    for (int r = 1; r <= last; ++r) {
      std::string row = RowText(r);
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

void TerminalBackend::ReadAvailable() {
  char buffer[512];
  for (;;) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&fd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      if (!(fd.revents & POLLIN)) throw TerminateSignal{SIGHUP};
    }
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) throw TerminateSignal{SIGHUP};  // the terminal is gone
    if (pendingInput.empty()) pendingSince = Clock::now();
    pendingInput.append(buffer, static_cast<std::size_t>(got));
    if (got < static_cast<ssize_t>(sizeof buffer)) break;
  }
  const bool timedOut =
      !pendingInput.empty() && Clock::now() - pendingSince >= std::chrono::milliseconds(escapeDelayMs);
  const std::size_t before = pendingInput.size();
  const std::vector<std::string> keys = DecodeKeys(pendingInput, timedOut);
  // What is left is a new partial sequence: its wait starts now.
  if (pendingInput.size() != before) pendingSince = Clock::now();
  for (const std::string& key : keys) {
    if (key == "\x1A") {
      Suspend();  // Ctrl-Z, as in other full-screen programs
      continue;
    }
    KeyArrived(key);
  }
}

void TerminalBackend::HandleSignals() {
  signals::DrainWake();
  if (signals::terminateSignal != 0) throw TerminateSignal{static_cast<int>(signals::terminateSignal)};
  while (signals::interrupts > 0) {
    signals::interrupts = signals::interrupts - 1;
    KeyArrived("\x03");
  }
  if (signals::stopRequested) Suspend();
  if (signals::continued) {
    signals::continued = 0;
    fullRedraw = true;
  }
  if (signals::resized) Resize();
}

void TerminalBackend::PollInput() {
  HandleSignals();
  ReadAvailable();
}

bool TerminalBackend::WaitReadable(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
  const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
  if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN))
    throw TerminateSignal{SIGHUP};
  return ready > 0;
}

void TerminalBackend::WaitForInput(int timeoutMs) {
  Present();
  // A partial sequence only waits for the rest of its bytes.
  if (!pendingInput.empty()) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pendingSince).count();
    timeoutMs = static_cast<int>(std::clamp<long long>(escapeDelayMs - waited, 1, escapeDelayMs + 1));
  }
  WaitReadable(timeoutMs);
  HandleSignals();
}

void TerminalBackend::Pulse() {
  const Clock::time_point now = Clock::now();
  if (now - lastPresent < FrameInterval) return;
  PollInput();
  Present();
}

void TerminalBackend::Suspend() {
  signals::stopRequested = 0;
  endwin();
  ResetCursorStyle();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  signals::StopSelf();
  // Continued: take the terminal again and draw everything.
  reset_prog_mode();
  keypad(stdscr, TRUE);
  cursorMode = -1;
  signals::resized = 1;
}

void TerminalBackend::Resize() {
  signals::resized = 0;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
    resizeterm(rows, columns);
  }
  tooSmall = rows < ScreenRows || columns < ScreenColumns;
  fullRedraw = true;
}

void TerminalBackend::Draw() {
  const ScreenState& s = Screen();
  for (int r = 0; r < ScreenRows; ++r) {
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
  lastPresent = Clock::now();
  if (restored) return;
  if (tooSmall) {
    if (fullRedraw) {
      erase();
      mvaddstr(0, 0, "KELMO needs a terminal of at least 80x25.");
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
  if (shapeChanged) curs_set(mode == 0 ? 0 : 1);
  cursorMode = mode;
  refresh();
  if (shapeChanged && mode != 0) {
    // Written after ncurses has sent its own output, so that nothing overtakes it.
    const std::string shape = CapabilityText("Ss");
    std::string style;
    if (!shape.empty())
      style = tiparm(shape.c_str(), mode == 2 ? 2 : 4);
    else if (cursorShapes)  // the xterm family takes the style even where terminfo omits it
      style = mode == 2 ? "\033[2 q" : "\033[4 q";
    WriteToTerminal(style);
    cursorStyleSet = cursorStyleSet || !style.empty();
  }
}

void TerminalBackend::ResetCursorStyle() {
  // DECSCUSR 0: the terminal's own default shape, whatever the user had chosen (terminfo's
  // Se names one fixed shape, which would overwrite that choice).
  if (cursorStyleSet) WriteToTerminal("\033[0 q");
  cursorStyleSet = false;
}

void TerminalBackend::Ring() {
  const Clock::time_point now = Clock::now();
  if (now - lastBell < std::chrono::milliseconds(100)) return;
  lastBell = now;
  beep();
}

void TerminalBackend::Tone(int frequency, int milliseconds) {
  Present();
  if (linuxConsole) {
    // The Linux console can sound the bell at a given pitch and length.
    char sequence[64];
    std::snprintf(sequence, sizeof sequence, "\033[10;%d]\033[11;%d]\a\033[10]\033[11]", frequency, milliseconds);
    WriteToTerminal(sequence);
  } else {
    Ring();
  }
  Sleep(milliseconds);
}

void TerminalBackend::Beep() {
  Present();
  lastBell = {};
  Ring();
  Sleep(BeepMs);
}

void TerminalBackend::Sleep(int milliseconds) {
  Present();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (WaitReadable(static_cast<int>(left))) PollInput();
    HandleSignals();
    if (fullRedraw) Present();
  }
}

DateTime TerminalBackend::Now() {
  const auto now = std::chrono::system_clock::now() + std::chrono::milliseconds(500);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace kelmo::platform
