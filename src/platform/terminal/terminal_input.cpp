#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/input_decoder.h"
#include "platform/keyboard.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_backend.h"

// Input: bytes from the terminal decoded into keys, waits that never spin, and the
// signals that the handlers left as flags.
namespace kelmo::platform {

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
  const std::vector<std::string> keys = DecodeKeys(pendingInput, timedOut, paste);
  // What is left is a new partial sequence: its wait starts now.
  if (pendingInput.size() != before) pendingSince = Clock::now();
  for (const std::string& key : keys) {
    if (key == "\x1A") {
      Suspend();  // Ctrl-Z, as in other full-screen programs
      continue;
    }
    // Nothing typed at the size notice is acted on unseen; Ctrl-C keeps its meaning.
    if (tooSmall && key != "\x03") continue;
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

}  // namespace kelmo::platform
