#include "platform/system.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>

#include "platform/files.h"

namespace kelmo::platform {
namespace {
Backend* active = nullptr;
}

CoarseClock::time_point CoarseClock::now() noexcept {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

DateTime LocalTimeNow() {
  const auto now = std::chrono::system_clock::now() + std::chrono::milliseconds(500);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void HandleSignalUnlessIgnored(int signal, void (*handler)(int), int flags) {
  // What the process was started with, seen before the first handler of ours replaced it.
  static bool seen[NSIG] = {}, ignored[NSIG] = {};
  if (signal <= 0 || signal >= NSIG) return;
  if (!seen[signal]) {
    struct sigaction start {};
    ignored[signal] = ::sigaction(signal, nullptr, &start) == 0 && start.sa_handler == SIG_IGN;
    seen[signal] = true;
  }
  struct sigaction action {};
  action.sa_handler = ignored[signal] ? SIG_IGN : handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal, &action, nullptr);
}

std::string ReadStandardInputUntil(char end, std::size_t most) {
  // The signals that end a wait are held back but while the wait itself lets them in
  // (ppoll), so that one that comes just before it still ends it, not slept through.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  struct Unblock {
    const sigset_t& mask;
    ~Unblock() { ::sigprocmask(SIG_SETMASK, &mask, nullptr); }
  } unblock{before};
  std::string text;
  while (text.size() < most) {
    active->PollInput();
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::ppoll(&input, 1, nullptr, &before);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (input.revents & POLLNVAL) != 0) break;
    char byte = 0;
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);  // one at a time: what follows the line stays unread
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    text += byte;
    if (byte == end) break;
  }
  return text;
}

Backend& ActiveBackend() { return *active; }
void SetActiveBackend(Backend* backend) {
  active = backend;
  detail::quietTurns = 1;
  detail::turns = 0;
}

void Tone(int frequency, int milliseconds) { active->Tone(frequency, milliseconds); }
void StandardBeep() { active->Beep(); }
void WaitSeconds(int seconds) { active->Sleep(seconds * 1000); }
DateTime CurrentDateTime() { return active->Now(); }

namespace detail {
int quietTurns = 1;
long long turns = 0;
bool AskFrameDue() { return active->FrameDue(); }
void PulseNow() {
  active->Pulse();
  FlushFilesIfDue();
  quietTurns = active->QuietTurns();
}
}  // namespace detail

void ShowThisTurn() {
  detail::quietTurns = 1;
  active->ShowThisTurn();
}

void KeepFreedMemoryForTheRun() {
  // Fixed limits (by default the allocator moves them as it goes): large arrays come from
  // the heap and are not trimmed when freed.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

void GiveBackFreedMemory() { ::malloc_trim(0); }

namespace {
bool leavingMemory = false;
}  // namespace

void LeaveMemoryToTheExit() { leavingMemory = true; }
bool LeavingMemoryToTheExit() { return leavingMemory; }

void PreferBigPages(void* start, std::size_t bytes) {
  constexpr std::uintptr_t Big = 2 * 1024 * 1024;
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + Big - 1) & ~(Big - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(Big - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace kelmo::platform
