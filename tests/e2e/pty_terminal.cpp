/*
 * Runs a program on a pseudo-terminal and keeps a decoded picture of its screen, so that a test
 * can type at it and look at what it drew. Pump does all the reading: it appends the raw bytes to
 * the output log and feeds the same bytes to libvterm, whose screen the cell, row and text queries
 * read. Nothing reads in the background, so the picture moves on only while a waiting call or a
 * held-up Send runs Pump. WaitExit keeps the status it collects, and the destructor relies on that
 * to reap the child just once.
 */
#include "e2e/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace kelmo::test {
namespace {

using Clock = std::chrono::steady_clock;

// Picks the UTF-8 length by range, then six bits go into each continuation byte: U+2554 gives E2
// 95 94.
std::string Utf8(uint32_t c) {
  std::string s;
  if (c < 0x80)
    s += static_cast<char>(c);
  else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The default test comes first because libvterm marks a default colour with a flag beside its
// ordinary type. A direct RGB colour gives -2.
int ColourIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

int OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<PtyTerminal*>(user)->cursorVisible = value->boolean;
  return 1;
}

VTermScreenCallbacks Callbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = OnSetTermProp;
  return callbacks;
}
// libvterm keeps a pointer to this table, not a copy, so it has to outlive each terminal.
const VTermScreenCallbacks ScreenCallbacks = Callbacks();

}  // namespace

PtyTerminal::PtyTerminal(int rowCount, int columnCount, const std::vector<std::string>& argv,
                         const std::string& directory, const std::map<std::string, std::string>& environment)
    : rows(rowCount), columns(columnCount) {
  vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  screen = vterm_obtain_screen(vt);
  vterm_screen_set_callbacks(screen, &ScreenCallbacks, this);
  // Without this libvterm ignores a switch to the alternate screen, and the earlier screen could
  // not come back.
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtyTerminal::~PtyTerminal() {
  // WaitExit(0) polls once. Only a child still running is killed, then reaped so that no zombie
  // stays.
  if (WaitExit(0) == -1) {
    ::kill(pid, SIGKILL);
    int ignored = 0;
    ::waitpid(pid, &ignored, 0);
  }
  ::close(master);
  vterm_free(vt);
}

// The master does not block, so a write may take part of the bytes or none. Pumping in between
// drains the program's output, which lets it go on and read its input.
void PtyTerminal::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(master, bytes.data() + done, bytes.size() - done);
    if (wrote > 0)
      done += static_cast<std::size_t>(wrote);
    else
      Pump(10);
  }
}

// Waits at most timeoutMs for the first bytes, then reads until nothing is left; the loop ends
// only because the master is non-blocking.
void PtyTerminal::Pump(int timeoutMs) {
  pollfd fd{master, POLLIN, 0};
  if (::poll(&fd, 1, timeoutMs) <= 0) return;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
    vterm_input_write(vt, buffer, static_cast<std::size_t>(got));
  }
  vterm_screen_flush_damage(screen);
}

bool PtyTerminal::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Reading before the test, and testing before the clock, gives the condition one look at fresh
    // output even with a timeout of 0.
    Pump(0);
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    Pump(20);
  }
}

bool PtyTerminal::WaitForText(const std::string& utf8, int timeoutMs) {
  return WaitUntil([&] { return ScreenText().find(utf8) != std::string::npos; }, timeoutMs);
}

void PtyTerminal::Settle(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) Pump(10);
}

ScreenCell PtyTerminal::Cell(int row, int column) const {
  VTermScreenCell cell{};
  // Callers count from 1, libvterm from 0. An empty cell reads as a blank, which keeps the columns
  // of a row in place.
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell out{cell.chars[0] ? Utf8(cell.chars[0]) : " ", ColourIndex(cell.fg, true), ColourIndex(cell.bg, false)};
  if (cell.attrs.reverse) std::swap(out.foreground, out.background);
  return out;
}

std::string PtyTerminal::Row(int row) const {
  std::string text;
  for (int c = 1; c <= columns; ++c) text += Cell(row, c).text;
  return text;
}

std::string PtyTerminal::ScreenText() const {
  std::string text;
  // The newline after each row keeps a search from matching text that runs over from one row to
  // the next.
  for (int r = 1; r <= rows; ++r) text += Row(r) + "\n";
  return text;
}

std::pair<int, int> PtyTerminal::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  return {pos.row + 1, pos.col + 1};
}

void PtyTerminal::Resize(int rowCount, int columnCount) {
  rows = rowCount;
  columns = columnCount;
  vterm_set_size(vt, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master, TIOCSWINSZ, &size);
}

void PtyTerminal::Signal(int signal) { ::kill(pid, signal); }

int PtyTerminal::WaitExit(int timeoutMs) {
  if (status != -1) return status;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int s = 0;
    if (::waitpid(pid, &s, WNOHANG) == pid) {
      status = s;
      // Takes in what the program wrote just before it ended, so the last output can be checked.
      Pump(0);
      return status;
    }
    if (Clock::now() >= deadline) return -1;
    // Keeps reading while it waits: a program blocked on a full terminal would never reach its
    // exit.
    Pump(10);
  }
}

termios PtyTerminal::Settings() const {
  termios settings{};
  ::tcgetattr(master, &settings);
  return settings;
}

}  // namespace kelmo::test
