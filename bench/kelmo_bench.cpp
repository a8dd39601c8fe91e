// Whole runs of the program over generated databases: on the headless backend, loading,
// the pass and the whole run; in tmux at 80x24, the journey a sysop
// waits through, from Enter to the result line on the screen, its peak memory, and the
// longest wait for Ctrl-C to bring back the menu. Each journey stands beside its floor:
// reading the two files, writing the same report bytes, and the same journey on a board
// of two users (what the terminal and the program's start of a run cost whatever the
// board). Then Google Benchmark figures for the inner pieces.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "control/batch.h"
#include "control/startup.h"
#include "platform/batch/batch_backend.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/system.h"
#include "search/find_duplicates.h"
#include "state/request.h"
#include "state/run.h"
#include "text/fold.h"
#include "text/phones.h"
#include "userdb/loading.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long long benchUsers = 0;  // the users of the board being measured

struct Figures {
  double load = 0, pass = 0, whole = 0, floor = 0, allPairs = -1;
  long peakKiB = 0;
  long long reportBytes = 0;
};

// The program in a pseudo-terminal: its journey and what it held at most.
struct Journey {
  double seconds = -1;  // from Enter to the result line; -1: it never came
  long peakKiB = 0;
  // The most of its own memory seen during the journey (anonymous pages and page tables): the
  // peak above also counts the pages of the board's files it sees in place, which are the
  // system's page cache, there before the run and after it.
  long privateKiB = 0;
  long long reportBytes = 0;
};

// The program the terminal runs: the one built beside this benchmark, or KELMO_BENCH_BINARY.
std::string ProgramPath() {
  const char* other = std::getenv("KELMO_BENCH_BINARY");
  return other != nullptr ? other : KELMO_BINARY;
}

long ProcessKiB(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return 0;
}

// The program in a tmux of its own at 80x24, as a sysop sees it; the screen read back by
// capturing the pane.
class Tmux {
 public:
  Tmux(const fs::path& dir, const std::string& program) : socket("kelmo-bench-" + std::to_string(::getpid())) {
    Command("new-session -d -s run -x 80 -y 24 -c '" + dir.string() + "' 'exec " + program + "'");
    pid = std::atol(Output("display-message -p -t run '#{pane_pid}'").c_str());
  }
  ~Tmux() { Command("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  void Type(const std::string& text) { Command("send-keys -t run -l '" + text + "'"); }
  void Key(const std::string& name) { Command("send-keys -t run " + name); }
  std::string Screen() { return Output("capture-pane -p -t run"); }
  // Reads the screen until it holds what `holds` looks for, for at most `seconds`; false
  // at once when the program has ended (its pane is gone).
  template <typename Holds>
  bool WaitFor(Holds holds, double seconds = 600) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      const std::string screen = Screen();
      if (holds(screen)) return true;
      if (screen.empty() || Clock::now() > deadline) return false;
    }
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, 20);
  }
  pid_t Pid() const { return pid; }

 private:
  void Command(const std::string& arguments) {
    [[maybe_unused]] const int status =
        std::system(("tmux -L " + socket + " " + arguments + " >/dev/null 2>&1").c_str());
  }
  std::string Output(const std::string& arguments) {
    std::string text;
    if (std::FILE* pipe = ::popen(("tmux -L " + socket + " " + arguments + " 2>/dev/null").c_str(), "r")) {
      char buffer[4096];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
      ::pclose(pipe);
    }
    return text;
  }
  std::string socket;
  pid_t pid = 0;
};

bool ShowsResult(const std::string& screen) {
  return screen.find("Found - Display") != std::string::npos || screen.find("No Records Found") != std::string::npos;
}

bool ShowsMenuAgain(const std::string& screen) {
  return screen.find("Choice:") != std::string::npos && screen.find("Loading Record") == std::string::npos &&
         screen.find("On Record") == std::string::npos;
}

// Past the warning, the field and the kind chosen (and the pattern typed): all but the
// last Enter.
void UpToTheLastEnter(Tmux& terminal, const std::string& field, const std::string& kind, const std::string& pattern) {
  terminal.WaitForText("Continue? (y/n)");
  terminal.Type("y");
  terminal.WaitForText("Choice:");
  terminal.Type(field);
  terminal.Key("Enter");
  terminal.WaitForText("[A]bort?");
  if (kind == "S") {
    terminal.Type("s");
    terminal.Key("Enter");
    terminal.WaitForText("Search");
    if (!pattern.empty()) terminal.Type(pattern);
  } else {
    terminal.Type("d");
  }
  ::usleep(150000);  // the keys echoed: what follows is the run alone
}

// The journey: Enter at the last prompt to the result line on the screen.
Journey TerminalJourney(const fs::path& dir, const std::string& field, const std::string& kind,
                        const std::string& pattern) {
  fs::remove(dir / "KELMO.LST");
  Journey journey;
  Tmux terminal(dir, ProgramPath());
  UpToTheLastEnter(terminal, field, kind, pattern);
  // Its own memory looked at every fraction of a millisecond, beside the terminal: the
  // run's arrays each stay for milliseconds at least.
  std::atomic<bool> ended{false};
  std::thread sampler([&] {
    while (!ended) {
      journey.privateKiB =
          std::max(journey.privateKiB, ProcessKiB(terminal.Pid(), "RssAnon") + ProcessKiB(terminal.Pid(), "VmPTE"));
      ::usleep(200);
    }
  });
  const auto start = Clock::now();
  terminal.Key("Enter");
  if (terminal.WaitFor(ShowsResult)) journey.seconds = Seconds(Clock::now() - start);
  ended = true;
  sampler.join();
  journey.peakKiB = ProcessKiB(terminal.Pid(), "VmHWM");
  journey.reportBytes = fs::exists(dir / "KELMO.LST") ? static_cast<long long>(fs::file_size(dir / "KELMO.LST")) : 0;
  return journey;
}

// Ctrl-C `after` seconds into the journey: how long until the menu is back, or -1 when
// the run had ended first.
double CtrlCAfter(const fs::path& dir, const std::string& field, const std::string& kind, const std::string& pattern,
                  double after) {
  fs::remove(dir / "KELMO.LST");
  Tmux terminal(dir, ProgramPath());
  UpToTheLastEnter(terminal, field, kind, pattern);
  terminal.Key("Enter");
  ::usleep(static_cast<useconds_t>(after * 1e6));
  if (ShowsResult(terminal.Screen())) return -1;
  const auto sent = Clock::now();
  terminal.Key("C-c");
  return terminal.WaitFor(ShowsMenuAgain, 60) ? Seconds(Clock::now() - sent) : -1;
}

// Reading both files whole and writing `bytes` to a new file: what the run cannot beat.
double Floor(long long bytes) {
  const auto start = Clock::now();
  // Page-aligned, as the program's read buffer is: the system copies into it fastest.
  alignas(4096) static char buffer[1 << 20];
  for (const char* name : {"USERS.BBS", "USERSXI.BBS"}) {
    std::FILE* f = std::fopen(name, "rb");
    while (std::fread(buffer, 1, sizeof buffer, f) > 0) {
    }
    std::fclose(f);
  }
  std::FILE* out = std::fopen("FLOOR.TMP", "wb");
  for (long long left = bytes; left > 0; left -= static_cast<long long>(sizeof buffer))
    std::fwrite(buffer, 1, static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(sizeof buffer))),
                out);
  std::fclose(out);
  fs::remove("FLOOR.TMP");
  return Seconds(Clock::now() - start);
}

// The plain comparison of every pair, for the figure beside the indexed pass.
double AllPairs() {
  const auto start = Clock::now();
  long long pairs = 0;
  const std::int32_t n = kelmo::Run.FieldValues.Size();
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = i + 1; j < n; ++j) pairs += kelmo::IsDuplicate(i, j) ? 1 : 0;
  benchmark::DoNotOptimize(pairs);
  return Seconds(Clock::now() - start);
}

Figures RunOnce(const std::string& field, const std::string& kind, const std::string& pattern, bool withAllPairs) {
  Figures figures;
  fs::remove("KELMO.LST");
  kelmo::platform::HeadlessBackend backend;
  backend.framesLikeATerminal = true;  // the screen drawn as often as a terminal shows it
  kelmo::platform::SetActiveBackend(&backend);
  const long long users = benchUsers;
  Clock::time_point passStart{};
  Clock::time_point loadStart{};
  backend.onKey = [&](const std::string&) { loadStart = Clock::now(); };
  backend.onPulse = [&](long long pulse) {
    // The first turn of the pass that reaches the backend: within a few turns of its start.
    if (pulse > users && passStart == Clock::time_point{}) passStart = Clock::now();
  };
  backend.Type("y" + field + "\r" + kind + "\r");
  if (kind == "S") backend.Type(pattern + "\r");
  try {
    kelmo::RunProgram();
  } catch (const kelmo::platform::ScriptExhausted&) {
  }
  const auto end = Clock::now();
  figures.load = Seconds(passStart - loadStart);
  figures.pass = Seconds(end - passStart);
  figures.whole = Seconds(end - loadStart);
  figures.reportBytes = fs::exists("KELMO.LST") ? static_cast<long long>(fs::file_size("KELMO.LST")) : 0;
  figures.floor = Floor(figures.reportBytes);
  if (withAllPairs) {
    // Load the field again, without the pass, to time the all-pairs loop on it.
    kelmo::Request.SearchField = field;
    backend.onPulse = nullptr;
    kelmo::CountUserRecords();
    kelmo::PrepareRun();
    kelmo::LoadFieldValues();
    figures.allPairs = AllPairs();
    kelmo::platform::CloseAllFiles();
  }
  kelmo::platform::SetActiveBackend(nullptr);
  return figures;
}

// The same search from the command line: no screen, the pattern handed in.
Figures RunBatchOnce(const std::string& field, const std::string& kind, const std::string& pattern) {
  Figures figures;
  fs::remove("KELMO.LST");
  const int null = ::open("/dev/null", O_WRONLY);  // for the summary line
  ::dup2(null, STDOUT_FILENO);
  kelmo::platform::BatchBackend backend;
  kelmo::platform::SetActiveBackend(&backend);
  kelmo::CommandLine line;
  line.mode = kind == "S"   ? kelmo::CommandLine::Mode::Find
              : kind == "L" ? kelmo::CommandLine::Mode::Suspects
                            : kelmo::CommandLine::Mode::Duplicates;
  line.field = field;
  line.pattern = pattern;
  if (kind == "W") {
    // The nightly watch: a state of the board before its last 100 users signed up.
    line.mode = kelmo::CommandLine::Mode::Suspects;
    line.newSince = line.newSinceFile = "watch.st";
    fs::copy_file("watch.base", "watch.st", fs::copy_options::overwrite_existing);
  }
  const auto start = Clock::now();
  kelmo::RunBatch(line, "");
  figures.whole = Seconds(Clock::now() - start);
  figures.reportBytes = fs::exists("KELMO.LST") ? static_cast<long long>(fs::file_size("KELMO.LST")) : 0;
  figures.floor = Floor(figures.reportBytes);
  kelmo::platform::SetActiveBackend(nullptr);
  return figures;
}

// The watch's state of the board in the current directory as it was before its last 100
// users came (their USERS.BBS records cut off; USERSXI.BBS as it is, so every link stays).
void MakeWatchBase(int version) {
  const std::uintmax_t record = version == 2 ? 1016 : 158;
  const std::string users = "USERS.BBS", kept = "USERS.BBS.whole";
  fs::rename(users, kept);
  fs::copy_file(kept, users);
  fs::resize_file(users, fs::file_size(kept) - 100 * record);
  fs::remove("watch.base");
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    kelmo::platform::BatchBackend backend;
    kelmo::platform::SetActiveBackend(&backend);
    kelmo::CommandLine line;
    line.mode = kelmo::CommandLine::Mode::Suspects;
    line.newSince = line.newSinceFile = "watch.base";
    line.report = "watch.lst";
    ::_exit(kelmo::RunBatch(line, "watch.lst") <= 1 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::rename(kept, users);
  fs::remove("watch.lst");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// Each scenario in a child process of its own, so that its peak memory is its own.
Figures Scenario(const std::string& field, const std::string& kind, const std::string& pattern, bool withAllPairs,
                 bool batch) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) std::abort();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    Figures figures = batch ? RunBatchOnce(field, kind, pattern) : RunOnce(field, kind, pattern, withAllPairs);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    figures.peakKiB = usage.ru_maxrss;
    [[maybe_unused]] ssize_t ignored = ::write(pipeFds[1], &figures, sizeof figures);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  Figures figures;
  if (::read(pipeFds[0], &figures, sizeof figures) != sizeof figures) std::fprintf(stderr, "scenario failed\n");
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return figures;
}

// KELMO_BENCH_ONLY: parts of run names, separated by commas.
bool Picked(const std::string& name, const std::string& only) {
  for (std::size_t at = 0; at <= only.size();) {
    const std::size_t comma = std::min(only.find(',', at), only.size());
    if (comma > at && name.find(only.substr(at, comma - at)) != std::string::npos) return true;
    at = comma + 1;
  }
  return false;
}

// The best of `runs` journeys (and the peak of them all).
Journey BestJourney(const fs::path& dir, const std::string& field, const std::string& kind, const std::string& pattern,
                    int runs) {
  Journey best = TerminalJourney(dir, field, kind, pattern);
  for (int again = 1; again < runs; ++again) {
    const Journey next = TerminalJourney(dir, field, kind, pattern);
    const long peak = std::max(best.peakKiB, next.peakKiB), own = std::max(best.privateKiB, next.privateKiB);
    if (next.seconds >= 0 && (best.seconds < 0 || next.seconds < best.seconds)) best = next;
    best.peakKiB = peak;
    best.privateKiB = own;
  }
  return best;
}

void Table(long long users, int version) {
  benchUsers = users;
  // The sample board, and (for the rows marked so) a realistic one with a second account
  // planted for every fiftieth user; a board of two users for the terminal's own share.
  const auto board = [&](const std::string& name, const std::string& options, long long count) {
    // Named for this process too: benchmarks run at once on one machine keep apart.
    const fs::path dir = fs::temp_directory_path() / ("kelmo-bench-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(users) + "-v" + std::to_string(version) + name);
    fs::create_directories(dir);
    const std::string command = std::string(SAMPLE_DB_BINARY) + " --users " + std::to_string(count) + " --version " +
                                std::to_string(version) + options + " --dir " + dir.string() + " >/dev/null";
    const auto made = Clock::now();
    if (std::system(command.c_str()) != 0) std::abort();
    fs::current_path(dir);
    Floor(0);  // the new files into the page cache first, as they are for every run after
    return std::pair{dir, Seconds(Clock::now() - made)};
  };
  const fs::path twoUsers = board("-two", "", 2).first;
  const auto [dir, madeIn] = board("", "", users);
  std::printf("\n%lld users, RemoteAccess %d.x (sample database written in %.2f s, %.0f MB)\n", users, version, madeIn,
              static_cast<double>(fs::file_size(dir / "USERS.BBS") + fs::file_size(dir / "USERSXI.BBS")) / 1e6);
  std::printf(
      "  headless: load, pass, whole; terminal: Enter to the result line at 80x24; floor: the files read,\n"
      "  the report's bytes written, and the same journey on two users; ctrl-c: the longest wait for the menu\n");
  fs::path plantedDir;
  std::printf(
      "  peak MB: the most the process held, the board's pages it sees in place too; own MB: the most of its\n"
      "  own memory seen (anonymous pages and page tables), sampled every fraction of a millisecond\n");
  std::printf("%-22s %8s %8s %8s %9s %8s %6s %7s %9s %8s %7s %10s\n", "run", "load s", "pass s", "whole s", "terminal",
              "floor s", "ratio", "ctrl-c", "all-pairs", "peak MB", "own MB", "report MB");
  struct Row {
    const char* name;
    const char* field;
    const char* kind;
    const char* pattern;
    bool batch = false;
    bool planted = false;     // on the realistic board with planted second accounts
    long long mostUsers = 0;  // measured up to this many users (0: any)
  } rows[] = {
      {"specific, no hits", "1", "S", "NOBODY AT ALL"},
      {"specific, every user", "3", "S", ""},
      {"duplicates 1 name", "1", "D", ""},
      {"duplicates 2 handle", "2", "D", ""},
      {"duplicates 3 password", "3", "D", ""},
      {"duplicates 4 phones", "4", "D", ""},
      // Four million birthdates make a report of over 20 GB.
      {"duplicates 5 birthdate", "5", "D", "", false, false, 1000000},
      {"batch, every user", "3", "S", "", true},
      {"batch, duplicates name", "1", "D", "", true},
      {"batch, suspects", "1", "L", "", true},
      {"batch, suspects planted", "1", "L", "", true, true},
      {"batch, watch 100 new", "1", "W", "", true, true},
  };
  const char* only = std::getenv("KELMO_BENCH_ONLY");
  const int runs = std::getenv("KELMO_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("KELMO_BENCH_RUNS"))) : 3;
  for (const Row& row : rows) {
    if (only && !Picked(row.name, only)) continue;
    if (row.mostUsers != 0 && users > row.mostUsers) continue;
    if (row.planted && plantedDir.empty() && users >= 50)
      plantedDir = board("-planted", " --alts " + std::to_string(users / 50), users).first;
    if (row.planted && plantedDir.empty()) continue;
    const fs::path rowDir = row.planted ? plantedDir : dir;
    fs::current_path(rowDir);
    if (row.kind[0] == 'W') MakeWatchBase(version);
    const bool allPairs = row.kind[0] == 'D' && users <= 40000;
    // The fastest of a few runs: a shared machine only ever adds time.
    Figures f = Scenario(row.field, row.kind, row.pattern, allPairs && !row.batch, row.batch);
    for (int again = 1; again < runs; ++again) {
      const Figures next = Scenario(row.field, row.kind, row.pattern, false, row.batch);
      const double floor = std::min(f.floor, next.floor);
      if (next.whole < f.whole)
        f = Figures{next.load,       next.pass, next.whole, floor, f.allPairs, std::max(f.peakKiB, next.peakKiB),
                    next.reportBytes};
      f.floor = floor;
    }
    double journey = -1, floor = f.floor, ratio = 0, ctrlC = -1;
    long peakKiB = f.peakKiB, ownKiB = -1;
    if (row.batch) {
      ratio = f.whole / f.floor;  // no terminal: the files and the report alone
    } else {
      const Journey best = BestJourney(rowDir, row.field, row.kind, row.pattern, runs);
      const Journey two = BestJourney(twoUsers, row.field, row.kind, row.pattern, runs);
      journey = best.seconds;
      peakKiB = best.peakKiB;
      ownKiB = best.privateKiB;
      fs::current_path(rowDir);
      floor = f.floor + two.seconds;
      ratio = journey / floor;
      // Ctrl-C early, midway and late in the run.
      for (const double part : {0.1, 0.45, 0.8})
        if (journey > 0) ctrlC = std::max(ctrlC, CtrlCAfter(rowDir, row.field, row.kind, row.pattern, journey * part));
    }
    fs::current_path(rowDir);
    const auto ms = [](double seconds) {
      return seconds < 0 ? std::string("-") : std::to_string(static_cast<int>(seconds * 1000 + 0.5)) + " ms";
    };
    const std::string own = ownKiB < 0 ? "-" : std::to_string(static_cast<double>(ownKiB) / 1024).substr(0, 5);
    std::printf("%-22s %8.3f %8.3f %8.3f %9s %8.3f %6.2f %7s %9s %8.1f %7s %10.1f\n", row.name, f.load, f.pass, f.whole,
                journey < 0 ? "-" : (std::to_string(journey).substr(0, 6)).c_str(), floor, ratio, ms(ctrlC).c_str(),
                f.allPairs < 0 ? "-" : std::to_string(f.allPairs).substr(0, 7).c_str(),
                static_cast<double>(peakKiB) / 1024, own.c_str(), static_cast<double>(f.reportBytes) / 1e6);
    std::fflush(stdout);
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  fs::remove_all(twoUsers);
  if (!plantedDir.empty()) fs::remove_all(plantedDir);
}

void BM_FoldToUpper(benchmark::State& state) {
  const std::string name =
      "J\x81rgen B. Schr\x94"
      "der";
  for (auto _ : state) benchmark::DoNotOptimize(kelmo::FoldToUpper(name));
}
BENCHMARK(BM_FoldToUpper);

void BM_NormalisePhone(benchmark::State& state) {
  const std::string phone = "(555) 123-4567";
  for (auto _ : state) benchmark::DoNotOptimize(kelmo::NormalisePhone(phone));
}
BENCHMARK(BM_NormalisePhone);

}  // namespace

int main(int argc, char** argv) {
  kelmo::platform::KeepFreedMemoryForTheRun();  // as the program does
  std::vector<long long> sizes = {32767, 1000000, 4000000};
  if (const char* only = std::getenv("KELMO_BENCH_USERS")) sizes = {std::atoll(only)};
  // KELMO_BENCH_VERSIONS: 1, 2 or "1,2" (both, the default).
  const std::string versions = std::getenv("KELMO_BENCH_VERSIONS") ? std::getenv("KELMO_BENCH_VERSIONS") : "1,2";
  for (long long users : sizes)
    for (const int version : {1, 2})
      if (versions.find(static_cast<char>('0' + version)) != std::string::npos) Table(users, version);
  std::printf("\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
