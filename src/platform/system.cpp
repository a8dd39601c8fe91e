#include "platform/system.h"

#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>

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

void PreferBigPages(void* start, std::size_t bytes) {
  constexpr std::uintptr_t Big = 2 * 1024 * 1024;
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + Big - 1) & ~(Big - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(Big - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace kelmo::platform
