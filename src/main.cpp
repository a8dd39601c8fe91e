// kelmo: finds users in a RemoteAccess user database and lists them in KELMO.LST.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "control/batch.h"
#include "control/command_line.h"
#include "control/startup.h"
#include "control/watch_run.h"
#include "platform/backend.h"
#include "platform/batch/batch_backend.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/terminal/terminal_backend.h"
#include "text/message_text.h"

// What the program frees goes back to the allocator, until the process is about to end
// (LeaveMemoryToTheExit): then it stays for the system to take back at exit, at once.
// Sanitizers keep their own allocator and find leaks at exit: left to them. GCC tells of
// them by macros, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELMO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KELMO_SANITIZED 1
#endif
#endif
#ifndef KELMO_SANITIZED
void operator delete(void* p) noexcept {
  if (!kelmo::platform::LeavingMemoryToTheExit()) std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
#endif

namespace {

// The process ends of the signal it got, so that its exit status tells the truth.
[[noreturn]] void EndBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

int Interactive() {
  std::string error;
  auto backend = kelmo::platform::TerminalBackend::Open(error);
  if (!backend) {
    std::fprintf(stderr, "kelmo: %s\n", kelmo::ShownInMessage(error).c_str());  // TERM as the environment has it
    return 1;
  }
  kelmo::platform::SetActiveBackend(backend.get());
  int endedBySignal = 0;
  bool keepScreen = false;
  try {
    keepScreen = kelmo::RunProgram();
  } catch (const kelmo::platform::TerminateSignal& terminate) {
    endedBySignal = terminate.signal;
  } catch (const std::exception& failure) {
    backend->Restore(false);
    std::fprintf(stderr, "kelmo: %s\n", kelmo::ShownInMessage(failure.what()).c_str());
    return 1;
  }
  backend->Restore(keepScreen);
  kelmo::platform::SetActiveBackend(nullptr);
  if (endedBySignal != 0) EndBySignal(endedBySignal);
  return 0;
}

int Batch(const kelmo::CommandLine& line, const std::string& reportPath) {
  kelmo::platform::BatchBackend backend;
  kelmo::platform::SetActiveBackend(&backend);
  try {
    return kelmo::RunBatch(line, reportPath);
  } catch (const kelmo::platform::TerminateSignal& terminate) {
    kelmo::platform::CloseAllFiles();  // the whole pieces reach the file
    EndBySignal(terminate.signal);
  } catch (const std::exception& failure) {
    kelmo::platform::CloseAllFiles();
    std::fprintf(stderr, "kelmo: %s\n", kelmo::ShownInMessage(failure.what()).c_str());
    return 3;
  }
}

// Started with standard input, output or error closed (some daemons start jobs so), the
// next file opened would take its number: the report would get the messages meant for
// standard error. Each closed one is held on /dev/null instead.
void HoldStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// Standard output written as GNU tools do: a write that failed is a failure.
int Written(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "kelmo: cannot write standard output: %s\n", std::strerror(errno));
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  using kelmo::CommandLine;
  using kelmo::ShownInMessage;
  HoldStandardDescriptors();
  kelmo::platform::KeepFreedMemoryForTheRun();
  const CommandLine line = kelmo::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.mode) {
    case CommandLine::Mode::Help: std::fputs(kelmo::HelpText, stdout); return Written(0);
    case CommandLine::Mode::Version: std::printf("kelmo 1.01 (build %s)\n", KELMO_BUILD_VERSION); return Written(0);
    case CommandLine::Mode::Wrong:
      std::fprintf(stderr, "kelmo: %s\n%s", ShownInMessage(line.error).c_str(), kelmo::UsageText);
      return 2;
    default: break;
  }
  // Relative files of the command line are taken from where it was started, before moving to DIR.
  std::error_code failed;
  const std::filesystem::path started = std::filesystem::current_path(failed);
  const auto placed = [&](std::string& path, const char* option) {
    if (path.empty() || (path == "-" && std::string(option) == "--report") || path.front() == '/') return true;
    if (failed) {
      std::fprintf(stderr,
                   "kelmo: cannot place %s%s: the directory kelmo was started in is gone (%s); give %s an absolute "
                   "path\n",
                   std::string(option) == "--report" ? "the report " : "", ShownInMessage(path).c_str(),
                   failed.message().c_str(), option);
      return false;
    }
    path = (started / path).string();
    return true;
  };
  std::string reportPath = line.report;
  CommandLine placedLine = line;
  placedLine.newSinceFile = line.newSince;
  placedLine.clearedFile = line.cleared;
  if (!placed(reportPath, "--report") || !placed(placedLine.newSinceFile, "--new-since") ||
      !placed(placedLine.clearedFile, "--cleared"))
    return 2;
  if (!line.dir.empty() && ::chdir(line.dir.c_str()) != 0) {
    std::fprintf(stderr, "kelmo: cannot open %s: %s\n", ShownInMessage(line.dir).c_str(), std::strerror(errno));
    return 3;
  }
  if (line.mode == CommandLine::Mode::Interactive) return Interactive();
  if (line.mode == CommandLine::Mode::Clear) {
    kelmo::platform::BatchBackend backend;
    kelmo::platform::SetActiveBackend(&backend);
    return kelmo::RunClear(placedLine);
  }
  if (line.mode == CommandLine::Mode::Check) {
    kelmo::platform::BatchBackend backend;
    kelmo::platform::SetActiveBackend(&backend);
    return kelmo::RunCheck(line);
  }
  return Batch(placedLine, reportPath);
}
