#include "platform/batch/batch_backend.h"

#include <csignal>
#include <stdexcept>

#include "platform/system.h"

namespace kelmo::platform {
namespace {

volatile std::sig_atomic_t endingSignal = 0;
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Must be async-signal-safe: only the flag.
void OnEndingSignal(int signal) {
  if (endingSignal == 0) endingSignal = signal;
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

BatchBackend::BatchBackend() {
  endingSignal = 0;
  for (int signal : EndingSignals) HandleSignalUnlessIgnored(signal, OnEndingSignal);
  // A closed pipe or a file-size limit is a write error, not a death.
  Handle(SIGPIPE, SIG_IGN);
  Handle(SIGXFSZ, SIG_IGN);
}

BatchBackend::~BatchBackend() {
  for (int signal : EndingSignals) HandleSignalUnlessIgnored(signal, SIG_DFL);
  Handle(SIGPIPE, SIG_DFL);
  Handle(SIGXFSZ, SIG_DFL);
}

void BatchBackend::WaitForInput(int) { throw std::logic_error("a batch run waited for a key"); }

void BatchBackend::Pulse() {
  if (endingSignal == 0) return;
  LeaveMemoryToTheExit();  // the run ends of the signal: nothing of it is freed on the way out
  throw TerminateSignal{static_cast<int>(endingSignal)};
}

}  // namespace kelmo::platform
