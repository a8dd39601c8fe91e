/*
 * Turns signals into flags that ordinary code reads later, and wakes a sleeping wait through a
 * non-blocking pipe that WakeFd exposes and DrainWake empties. Install clears the flags and sets
 * the handlers; Uninstall puts default actions back. Crashes take another path: OnCrash writes the
 * bytes and terminal settings stored beforehand by SetEmergencyRestore, then lets the signal kill
 * the process.
 */
#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/system.h"

namespace kelmo::platform::signals {

volatile std::sig_atomic_t terminateSignal = 0;
volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;

namespace {

int wakePipe[2] = {-1, -1};
// A fixed buffer, since a crash handler must not allocate or touch a std::string.
char emergencyBytes[256];
std::size_t emergencyLength = 0;
termios emergencyTermios{};
volatile std::sig_atomic_t emergencyArmed = 0;

constexpr std::array<int, 5> CrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void Wake() {
  // The handler may interrupt code about to read errno, and the write could change it.
  const int saved = errno;
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakePipe[1], &byte, 1);
  }
  errno = saved;
}

// Must be async-signal-safe: only flags and a write to the wake pipe.
void OnSignal(int signal) {
  switch (signal) {
    case SIGINT: interrupts = interrupts + 1; break;
    case SIGTSTP: stopRequested = 1; break;
    case SIGCONT: continued = 1; break;
    case SIGWINCH: resized = 1; break;
    default:
      // The first terminating signal wins: SIGTERM followed by SIGHUP still reads as SIGTERM.
      if (terminateSignal == 0) terminateSignal = signal;
      break;
  }
  Wake();
}

// Must be async-signal-safe: give the terminal back, then die of the same signal.
void OnCrash(int signal) {
  if (emergencyArmed) {
    // Disarmed before the write, so a second crash signal during it does not restore again.
    emergencyArmed = 0;
    [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, emergencyBytes, emergencyLength);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &emergencyTermios);
  }
  // The signal is blocked while its handler runs, so the raised one takes effect on return.
  std::signal(signal, SIG_DFL);
  ::raise(signal);
}

void Handle(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void Install() {
  // The pipe is made once and outlives Uninstall. If that fails, both ends stay -1 and Wake writes
  // nothing.
  if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  // Cleared before the handlers go in, so a signal arriving just after is not lost.
  terminateSignal = 0;
  interrupts = 0;
  stopRequested = 0;
  continued = 0;
  resized = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) HandleSignalUnlessIgnored(signal, OnSignal);
  for (int signal : {SIGTSTP, SIGCONT, SIGWINCH}) Handle(signal, OnSignal, 0);
  Handle(SIGPIPE, SIG_IGN, 0);
  Handle(SIGXFSZ, SIG_IGN, 0);  // a file-size limit is a write error ("File too large"), not a death
  for (int signal : CrashSignals) Handle(signal, OnCrash, static_cast<int>(SA_RESETHAND));
}

void Uninstall() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) HandleSignalUnlessIgnored(signal, SIG_DFL);
  for (int signal : {SIGTSTP, SIGCONT, SIGWINCH}) Handle(signal, SIG_DFL, 0);
  for (int signal : CrashSignals) Handle(signal, SIG_DFL, 0);
}

int WakeFd() { return wakePipe[0]; }

void DrainWake() {
  char buffer[64];
  // An empty pipe makes read fail instead of blocking, which ends the loop.
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

void SetEmergencyRestore(const std::string& bytes, const termios& saved) {
  emergencyLength = std::min(bytes.size(), sizeof emergencyBytes);
  std::memcpy(emergencyBytes, bytes.data(), emergencyLength);
  emergencyTermios = saved;
  emergencyArmed = 1;
}

void ClearEmergencyRestore() { emergencyArmed = 0; }

void StopSelf() {
  // Only the default action really stops the process; OnSignal would just set the flag again.
  Handle(SIGTSTP, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  Handle(SIGTSTP, OnSignal, 0);
  stopRequested = 0;
}

}  // namespace kelmo::platform::signals
