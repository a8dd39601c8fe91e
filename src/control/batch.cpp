#include "control/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "console/file_presence.h"
#include "control/startup.h"
#include "control/watch_run.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/system.h"
#include "report/report.h"
#include "report/report_lines.h"
#include "search/callers/likely_same.h"
#include "search/callers/likely_same_report.h"
#include "search/pattern.h"
#include "search/run_search.h"
#include "state/request.h"
#include "state/run.h"
#include "state/session.h"
#include "text/fold.h"
#include "text/message_text.h"
#include "text/utf8.h"
#include "userdb/board_check.h"
#include "userdb/board_format.h"
#include "userdb/fields.h"
#include "userdb/loading.h"

namespace kelmo {
namespace {

constexpr std::size_t PatternCells = 30;
constexpr const char* TooLongPattern = "the pattern is longer than 30 characters";

std::string Utf8(std::string_view cp437) { return platform::Cp437StringToUtf8(cp437); }

// What a batch run has said on standard error so far.
struct Said {
  std::int64_t progressAtMs = 0;  // when the progress line was last written (monotonic)
  bool progress = false;          // the progress line is there to be cleared
  bool waiting = false;           // the run said that it waits for the report
} said;

// The progress line on standard error, rewritten in place at most ten times a second.
struct ProgressOnTerminal {
  static void Show(std::string_view label, std::int64_t number, std::int64_t lastIndex) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::CoarseClock::now().time_since_epoch()).count();
    const bool indexing = label.rfind("Indexing", 0) == 0;  // said once, whenever it comes
    if (!indexing && said.progress && now - said.progressAtMs < 100) return;
    said.progressAtMs = now;
    said.progress = true;
    const std::int64_t total = lastIndex + 1;
    if (indexing) {
      std::fprintf(stderr, "\rkelmo: building the index of %lld records\033[K", static_cast<long long>(total));
      std::fflush(stderr);
      return;
    }
    const char* phase = label.rfind("Loading", 0) == 0 ? "loading" : "searching";
    std::fprintf(stderr, "\rkelmo: %s record %lld of %lld (%lld%%)\033[K", phase, static_cast<long long>(number + 1),
                 static_cast<long long>(total), static_cast<long long>(total > 0 ? (number + 1) * 100 / total : 100));
    std::fflush(stderr);
  }
  static void Clear() {
    if (said.progress) std::fputs("\r\033[K", stderr);
    said.progress = false;
  }
};

// A long step of a batch run looks at the signals that end it.
void PulseOfBatch() { platform::ActiveBackend().PollInput(); }

// The likely-same-caller search tells no record it is on: its line says what it does and
// for how long, rewritten each second.
struct SuspectsProgress {
  static inline bool shown = false;  // on a terminal, without --quiet
  static inline const char* doing = "looking for likely same callers among";
  static inline const char* against = "";
  static inline std::int64_t startMs = 0, lastSecond = -1;
  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(platform::CoarseClock::now().time_since_epoch())
        .count();
  }
  static void Pulse() {
    PulseOfBatch();
    if (!shown) return;
    const std::int64_t second = (NowMs() - startMs) / 1000;
    if (second == lastSecond) return;
    lastSecond = second;
    said.progress = true;
    std::fprintf(stderr, "\rkelmo: %s %lld users (%llds)\033[K", doing, static_cast<long long>(Run.LastRecordIndex) + 1,
                 static_cast<long long>(second));
    std::fflush(stderr);
  }
};

// Nothing to ask: the pattern came with the command line.
void PatternHandedIn() {}

// Why the report may not be this file: one of the board's files, or taken for one by the
// next run. Null when it may be.
const char* BoardFileReason(const std::string& path) {
  if (NamedAsDatabaseFile(path)) return NotTheReportBecause(path.substr(path.find_last_of('/') + 1));
  for (const char* name : {"USERS.BBS", "USERSXI.BBS", "CONFIG.RA"})
    if (const auto found = platform::ResolveDosName(name); found && platform::IsSameFile(path, *found))
      return NotTheReportBecause(name);
  return nullptr;
}

// The report is the very file standard output or standard error writes to: the block and
// the lines would overwrite each other. What is not a regular file is refused when opened.
const char* StandardStreamOf(const std::string& path) {
  struct stat report {};
  if (::stat(path.c_str(), &report) != 0 || !S_ISREG(report.st_mode)) return nullptr;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (::fstat(fd, &stream) == 0 && stream.st_dev == report.st_dev && stream.st_ino == report.st_ino)
      return fd == STDOUT_FILENO ? "standard output" : "standard error";
  }
  return nullptr;
}

// Said once, when another run has held the report for a second.
void SayWhenWaiting(std::int64_t waitedMs) {
  if (waitedMs < 1000 || said.waiting) return;
  said.waiting = true;
  ProgressOnTerminal::Clear();
  std::fputs("kelmo: waiting for another run of kelmo to finish with the report\n", stderr);
}

// What standard input may hold of one line of the pattern: 30 characters of UTF-8 and a
// CR LF, with room to spare. A line that does not end within it is too long.
constexpr std::size_t PatternLineBytes = 256;

// One line of the pattern from standard input, without its line end.
enum class PatternLine { Read, None, TooLong };
PatternLine ReadPatternLine(std::string& pattern) {
  pattern = platform::ReadStandardInputUntil('\n', PatternLineBytes);
  const bool ended = !pattern.empty() && pattern.back() == '\n';
  if (!ended && pattern.size() >= PatternLineBytes) return PatternLine::TooLong;
  if (pattern.empty()) return PatternLine::None;
  if (ended) pattern.pop_back();
  if (!pattern.empty() && pattern.back() == '\r') pattern.pop_back();
  return PatternLine::Read;
}

// The users of the board in the current directory, from the length of USERS.BBS.
std::int64_t UsersOfBoard() {
  const std::optional<std::int64_t> length = platform::DosFileLength("USERS.BBS");
  if (!length) return 0;
  return LastIndexForLength(*length, FormatOfVersion(DetectBoardFormat().version).userRecordSize) + 1;
}

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int Fail(const std::string& message) {
  ProgressOnTerminal::Clear();
  std::fprintf(stderr, "kelmo: %s\n", ShownInMessage(message).c_str());
  return 3;
}

}  // namespace

BatchPattern PatternFromCommandLine(const std::string& utf8) {
  BatchPattern pattern;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const int length = Utf8SequenceLength(std::string_view(utf8).substr(at));
    if (length <= 0) return {{}, "the pattern is not UTF-8 text", {}};
    const std::string character = utf8.substr(at, static_cast<std::size_t>(length));
    const int byte = platform::TypedCp437(character);
    if (byte < 0 || Session.PatternChars.find(static_cast<char>(byte)) == std::string::npos)
      return {{}, "the pattern cannot hold '" + ShownInMessage(character) + "'", {}};
    pattern.text += static_cast<char>(byte);
    at += static_cast<std::size_t>(length);
    ++characters;
  }
  if (characters > PatternCells) return {{}, TooLongPattern, {}};
  pattern.typed = std::string(TrimSpaces(pattern.text));
  pattern.text = FoldToUpper(pattern.typed);
  return pattern;
}

int RunCheck(const CommandLine& line) {
  StartSession();
  if (!FileExists("USERS.BBS"))
    return Fail("USERS.BBS file not found in " + (line.dir.empty() ? std::string("the current directory") : line.dir));
  std::vector<std::string> lines;
  try {
    lines = CheckBoard();
  } catch (const platform::FileFault& fault) {
    CleanUpSearch();
    return Fail(FileFailureMessage(fault));
  } catch (const RunFailed& failure) {
    return Fail(failure.message);
  } catch (const std::bad_alloc&) {
    CleanUpSearch();
    return Fail("Not enough memory to check the board");
  }
  std::printf("board: %s\n", ShownInMessage(line.dir.empty() ? "the current directory" : line.dir).c_str());
  for (const std::string& text : lines) std::printf("%s\n", ControlsShown(text).c_str());
  if (std::fflush(stdout) == 0) return 0;
  return Fail(std::string("cannot write standard output: ") + std::strerror(errno));
}

int RunBatch(const CommandLine& line, const std::string& givenReport) {
  StartSession();
  said = {};
  RunOptions options;
  options.ReportForm = line.format == "json"   ? RunOptions::Form::Json
                       : line.format == "utf8" ? RunOptions::Form::Utf8
                                               : RunOptions::Form::Text;
  // UTF-8 and JSON are for reading and scripts: standard output unless a file is named.
  const std::string reportPath =
      options.ReportForm != RunOptions::Form::Text && line.report.empty() ? std::string("-") : givenReport;
  options.ReportTarget = reportPath;
  // The lines about the run stay out of the block or the objects on standard output.
  std::FILE* const summary = reportPath == "-" ? stderr : stdout;
  if (!line.quiet) options.ReportWaitObserver = SayWhenWaiting;
  if (!line.quiet && ::isatty(STDERR_FILENO)) options.ProgressObserver = ProgressOnTerminal::Show;
  const bool specific = line.mode == CommandLine::Mode::Find;
  const bool suspects = line.mode == CommandLine::Mode::Suspects;
  Request.SearchField = suspects ? "1" : line.field;
  Request.SearchKind = specific ? "S" : "D";
  if (specific) {
    std::string given = line.pattern;
    const bool fromInput = given == "-";
    const PatternLine read = fromInput ? ReadPatternLine(given) : PatternLine::Read;
    BatchPattern pattern;
    if (read == PatternLine::None) pattern.error = "no pattern on standard input";
    if (read == PatternLine::TooLong) pattern.error = TooLongPattern;
    if (read == PatternLine::Read) pattern = PatternFromCommandLine(given);
    if (fromInput && pattern.error == TooLongPattern)
      pattern.error = "the pattern on standard input is longer than 30 characters";
    if (!pattern.error.empty()) {
      std::fprintf(stderr, "kelmo: %s\n%s", pattern.error.c_str(), UsageText);
      return 2;
    }
    Request.SearchPattern = pattern.text;
    Request.TypedPattern = pattern.typed;
  }
  const std::string where = line.dir.empty() ? "the current directory" : line.dir;
  const FieldRow& field = SearchedField();
  if (!FileExists("USERS.BBS")) return Fail("USERS.BBS file not found in " + where);
  try {
    if (ExtensionFileMissing(field)) return Fail("USERSXI.BBS file not found in " + where);
  } catch (const platform::FileFault& fault) {
    return Fail(FileFailureMessage(fault));  // a board file that cannot be used
  }
  if (!line.quiet)
    for (const std::string& note : CaseTwinNotes()) std::fprintf(stderr, "kelmo: %s\n", ControlsShown(note).c_str());
  // The report as the sysop knows it: the path given, or the file in DIR by its name on disk.
  const std::string dir = line.dir.substr(0, line.dir.find_last_not_of('/') + 1);
  const std::string inDir = line.dir.empty() ? "" : (dir.empty() ? "/" : dir + "/");
  const auto targetName = [&] {
    if (reportPath == "-") return std::string("standard output");
    if (!line.report.empty()) return line.report;
    return inDir + (Request.ReportName.empty() ? platform::ResolveDosName("KELMO.LST").value_or("KELMO.LST")
                                               : Request.ReportName);
  };
  const std::string reportFile =
      reportPath.empty() ? platform::ResolveDosName("KELMO.LST").value_or("KELMO.LST") : reportPath;
  const auto reportFailure = [&](const platform::FileFault& fault) {
    return Fail((fault.unusable.empty() ? "Cannot write " : "Cannot use ") + targetName() + ": " + fault.what());
  };
  if (reportPath != "-") {
    if (const char* reason = BoardFileReason(reportFile)) return Fail("Cannot write " + targetName() + ": " + reason);
    // What the report is refused for as it stands is said before the search, not after it.
    try {
      platform::LookBeforeAppending(ReportFile, reportFile);
    } catch (const platform::FileFault& fault) {
      return reportFailure(fault);
    }
    if (const char* stream = StandardStreamOf(reportFile)) {
      std::fprintf(stderr, "kelmo: the report %s is %s: use --report - for the block on standard output\n%s",
                   ShownInMessage(targetName()).c_str(), stream, UsageText);
      return 2;
    }
    // Another name for KELMO.LST takes no other form either.
    const std::optional<std::string> listing = platform::ResolveDosName("KELMO.LST");
    if (options.ReportForm != RunOptions::Form::Text && listing && platform::IsSameFile(reportFile, *listing)) {
      std::fprintf(stderr, "kelmo: --format %s never goes into KELMO.LST: name another --report file\n%s",
                   line.format.c_str(), UsageText);
      return 2;
    }
  }

  std::int64_t suspectUsers = 0;
  Watch watch;
  try {
    if (!suspects) {
      RunSearch(PatternHandedIn, options);
    } else {
      Run.Options = options;
      SuspectsProgress::shown = options.ProgressObserver != nullptr;
      SuspectsProgress::startMs = SuspectsProgress::NowMs();
      SuspectsProgress::lastSecond = -1;
      SuspectsProgress::doing = "weighing";
      SuspectsProgress::against = " against the state";
      const std::optional<int> status = StartWatch(line, reportFile, watch, SuspectsProgress::Pulse);
      ProgressOnTerminal::Clear();
      if (status) return *status;
      SuspectsProgress::doing = "looking for likely same callers among";
      SuspectsProgress::against = "";
      SuspectsProgress::lastSecond = -1;
      if (const std::string nothing = NothingNew(watch); !nothing.empty()) {
        KeepWatch(watch);
        if (!line.quiet) std::fprintf(summary, "kelmo: %s\n", ShownInMessage(nothing).c_str());
        return 1;
      }
      std::vector<std::int32_t> wanted;
      if (const std::optional<int> none = WantedUsers(line, wanted, summary, SuspectsProgress::Pulse)) {
        ProgressOnTerminal::Clear();
        return *none;
      }
      const bool wantedGiven = line.user >= 0 || line.userNameGiven;
      const double minScore = line.minScore >= 0 ? line.minScore : DefaultMinScore;
      // Each group written as soon as it is whole, so that the pairs' evidence is never
      // all held at once.
      SuspectReport report;
      WatchedSearch(
          watch, wanted, wantedGiven, minScore,
          [&report](const SuspectFindings& one, const SuspectGroup& group) { report.Group(one, group); },
          [&report] { report.Done(); }, SuspectsProgress::Pulse);
      suspectUsers = report.Users();
      Run.Options = options;
      CleanUpSearch();
      KeepWatch(watch);
      // The report is written and closed: what the search holds goes with the process.
      platform::LeaveMemoryToTheExit();
    }
  } catch (const RunFailed& failure) {
    CleanUpSearch();
    return Fail(failure.message);
  } catch (const platform::FileFault& fault) {
    CleanUpSearch();
    if (fault.fileNumber != ReportFile) return Fail(FileFailureMessage(fault));
    // Standard output closed early (a pager quit): nothing to say, the status tells; the
    // progress line goes all the same.
    if (reportPath == "-" && std::string(fault.what()) == "Broken pipe") {
      ProgressOnTerminal::Clear();
      return 3;
    }
    return reportFailure(fault);
  } catch (const std::bad_alloc&) {
    // The search of suspects has let go of its run, count and all, on its way out.
    const std::int64_t users = suspects ? UsersOfBoard() : static_cast<std::int64_t>(Run.LastRecordIndex) + 1;
    CleanUpSearch();
    return Fail(OutOfMemoryFor(users).message);
  } catch (...) {
    ProgressOnTerminal::Clear();
    platform::CloseAllFiles();
    throw;
  }
  ProgressOnTerminal::Clear();

  const std::int64_t found = Request.MatchCount;
  const bool readsExtension = suspects || field.value == UserField::Handle || field.value == UserField::BirthDate;
  if (readsExtension && Request.BadLinkCount > 0 && !line.quiet)
    std::fprintf(stderr, "kelmo: %s a bad link to USERSXI.BBS (kelmo --check lists them)\n",
                 Plural(Request.BadLinkCount, "user has", "users have").c_str());
  if (const std::string note = ChecksumUsersNote(); !note.empty() && !line.quiet)
    std::fprintf(stderr, "kelmo: %s\n", note.c_str());
  if (line.quiet) return found > 0 ? 0 : 1;
  if (suspects && watch.watching) {
    const std::string text = WatchSummary(line, watch, found, suspectUsers, targetName());
    std::fprintf(summary, "kelmo: %s\n", ShownInMessage(text).c_str());
    if (std::fflush(summary) == 0) return found > 0 ? 0 : 1;
    return Fail(std::string("cannot write the summary: ") + std::strerror(errno));
  }
  const std::string leftOut = watch.clearedLeftOut > 0
                                  ? "; " + Plural(watch.clearedLeftOut, "cleared pair", "cleared pairs") + " left out"
                                  : "";
  if (found <= 0) {
    std::fputs(suspects ? ("kelmo: no suspects found" + leftOut + "\n").c_str() : "kelmo: no records found\n", summary);
    return std::fflush(summary) == 0 ? 1 : Fail(std::string("cannot write the summary: ") + std::strerror(errno));
  }
  std::string label = field.label;
  label.erase(label.find_last_not_of('.') + 1);
  const std::string pattern = field.secret ? Masked(Request.SearchPattern) : Request.SearchPattern;
  const std::string what = specific ? Plural(found, "match", "matches") + " for [" + Utf8(pattern) + "]"
                                    : Plural(found, "duplicate pair", "duplicate pairs");
  const std::string target = targetName();
  if (suspects)
    std::fprintf(summary, "kelmo: %s of %s in %s, appended to %s%s\n",
                 Plural(found, "suspect group", "suspect groups").c_str(),
                 Plural(suspectUsers, "user", "users").c_str(), ShownInMessage(where).c_str(),
                 ShownInMessage(target).c_str(), leftOut.c_str());
  else
    std::fprintf(summary, "kelmo: %s in %s, appended to %s\n", what.c_str(), label.c_str(),
                 ShownInMessage(target).c_str());
  if (std::fflush(summary) == 0) return 0;
  const int error = errno;
  return Fail("the block was appended to " + target +
              ", but the summary could not be written: " + std::strerror(error));
}

}  // namespace kelmo
