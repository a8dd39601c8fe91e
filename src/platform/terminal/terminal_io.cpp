/*
 * Looks up terminfo strings and writes raw bytes straight to standard output, past any buffer
 * curses keeps.
 */
#include "platform/terminal/terminal_io.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>

namespace kelmo::platform::terminal_io {

std::string CapabilityText(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  // tigetstr gives -1 for a name that is no string capability, null for one the terminal lacks.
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

}  // namespace kelmo::platform::terminal_io
