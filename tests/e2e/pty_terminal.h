#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace kelmo::test {

struct ScreenCell {
  std::string text;  // UTF-8
  int foreground;    // ANSI index, -1 for the default colour
  int background;
};

// A real program on a pseudo-terminal, its output decoded by libvterm.
class PtyTerminal {
 public:
  PtyTerminal(int rows, int columns, const std::vector<std::string>& argv, const std::string& directory,
              const std::map<std::string, std::string>& environment = {});
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  void Send(const std::string& bytes);
  // Reads output until the condition holds or the time runs out.
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
  bool WaitForText(const std::string& utf8, int timeoutMs = 5000);
  // Reads output for a while, to let the program settle.
  void Settle(int ms = 200);
  std::string Row(int row) const;  // 1-based, UTF-8, trailing blanks kept
  std::string ScreenText() const;
  ScreenCell Cell(int row, int column) const;
  std::pair<int, int> Cursor() const;
  bool CursorVisible() const { return cursorVisible; }
  void Resize(int rows, int columns);
  void Signal(int signal);
  // The exit status as waitpid gives it, or -1 when the program is still running.
  int WaitExit(int timeoutMs = 5000);
  termios Settings() const;
  pid_t Pid() const { return pid; }
  const std::string& Output() const { return output; }

 private:
  void Pump(int timeoutMs);
  int master = -1;
  pid_t pid = -1;
  int status = -1;
  int rows, columns;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string output;

 public:
  bool cursorVisible = true;
};

}  // namespace kelmo::test
