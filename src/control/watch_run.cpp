/*
 * Prepares, runs and records a suspect search that can leave out cleared pairs and can show just
 * what is new since an earlier run; it also adds pairs to the cleared file. StartWatch fills a
 * Watch with the cleared pairs, the old state and the flags of new users; WatchedSearch reads it
 * to choose a search, and KeepWatch writes the new state, so they must be called in that order.
 * NothingNew and WatchSummary word the outcome from the same Watch. Where a function returns an
 * optional status, none means go on and a number is the status to end with.
 */
#include "control/watch_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "console/file_presence.h"
#include "control/startup.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/system.h"
#include "report/report.h"
#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"
#include "search/watch/around.h"
#include "state/run.h"
#include "text/fold.h"
#include "text/message_text.h"
#include "userdb/loading.h"
#include "userdb/stored_user.h"

namespace kelmo {
namespace {

constexpr const char* DefaultClearedName = "KELMO.CLR";

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void Note(const std::string& text) { std::fprintf(stderr, "kelmo: %s\n", ShownInMessage(text).c_str()); }

// Status 2 is for a request that cannot be met as given; Failed gives 3 for trouble with files or
// memory. Both return it so that a caller can report and leave in one statement.
int Wrong(const std::string& text) {
  Note(text);
  return 2;
}

int Failed(const std::string& text) {
  Note(text);
  return 3;
}

// DIR as the prefix of a file in it, for messages: "" for the current directory.
std::string InDir(const std::string& dir) {
  if (dir.empty()) return "";
  // Trailing slashes are dropped before one is added: "db//" gives "db/". For "/" no other
  // character is found, npos + 1 is 0 and the text is empty, which is why the root is put back
  // below.
  const std::string trimmed = dir.substr(0, dir.find_last_not_of('/') + 1);
  return trimmed.empty() ? "/" : trimmed + "/";
}

std::string Where(const CommandLine& line) { return line.dir.empty() ? "the current directory" : line.dir; }

// Where a path leads, so that two names of one file are told apart also before it exists
// (a run would wait on its own lock): its directory as the system finds it, and for a link
// (followed to its one target) the target.
std::string WhereItLeads(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code failed;
  fs::path leads = fs::absolute(path, failed);
  if (failed) return path;
  if (fs::is_symlink(fs::symlink_status(leads, failed))) {
    const fs::path target = fs::read_symlink(leads, failed);
    // A relative target counts from the link's own directory: /a/x pointing to ../b/y leads to
    // /a/../b/y, which becomes /b/y below.
    if (!failed) leads = target.is_absolute() ? target : leads.parent_path() / target;
  }
  // The directory alone is resolved, and weakly_canonical accepts one that does not exist yet. The
  // file name is joined on again unresolved, which lets a file not yet made be compared.
  const fs::path dir = fs::weakly_canonical(leads.parent_path(), failed);
  return (failed ? leads : dir / leads.filename()).lexically_normal().string();
}

// Why a kept file may not be this path: a file of the board (or named as one, so the
// next run would read it as one), the report or KELMO.LST, or `other` (the other kept
// file). Null when it may be.
const char* ConflictOf(const std::string& path, const std::string& reportFile, const std::string& other,
                       const char* otherIs) {
  // The last part of the path in capitals: "db/users.bbs" gives USERS.BBS. Without a slash, npos +
  // 1 is 0 and the whole path is taken.
  const std::string base = FoldToUpper(path.substr(path.find_last_of('/') + 1));
  if (NamedAsDatabaseFile(path)) return NotTheReportBecause(base);
  // A link to such a name, made by this run where it is not yet: the board's file all the same.
  const std::string leads = WhereItLeads(path);
  const std::string leadsBase = FoldToUpper(leads.substr(leads.find_last_of('/') + 1));
  if (NamedAsDatabaseFile(leads)) return NotTheReportBecause(leadsBase);
  // The tests above go by name; this one finds a file of the board reached under a different name,
  // such as a hard link.
  for (const char* name : {"USERS.BBS", "USERSXI.BBS", "CONFIG.RA"})
    if (const auto found = platform::ResolveDosName(name); found && platform::IsSameFile(path, *found))
      return NotTheReportBecause(name);
  if (base == "KELMO.LST" || leadsBase == "KELMO.LST") return "it would be taken for the report";
  // "-" and the empty text name no file to compare. The paths are compared as well as the files,
  // because either file may not exist yet.
  if (reportFile != "-" && !reportFile.empty() &&
      (leads == WhereItLeads(reportFile) || platform::IsSameFile(path, reportFile)))
    return "it is the report";
  if (!other.empty() && (leads == WhereItLeads(other) || platform::IsSameFile(path, other))) return otherIs;
  return nullptr;
}

// State for a callback that is a plain function pointer and can carry nothing with it. Set name
// before a file is opened with WhileLocked; said is not reset, so the note appears once per
// process.
struct Waiting {
  static inline std::string name;
  static inline bool said = false;
  static void WhileLocked(std::int64_t waitedMs) {
    platform::ActiveBackend().PollInput();  // a signal ends the wait
    if (waitedMs < 1000 || said) return;
    said = true;
    Note("waiting for another run of kelmo to finish with " + name);
  }
};

// The cleared pairs, from the file named or KELMO.CLR in DIR. A status to end with, or none.
std::optional<int> ReadCleared(const CommandLine& line, const std::string& reportFile, Watch& watch) {
  std::string path = line.clearedFile, shown = line.cleared;
  if (path.empty()) {
    const std::optional<std::string> found = platform::ResolveDosName(DefaultClearedName);
    if (!found) return std::nullopt;
    path = *found;
    shown = InDir(line.dir) + *found;
  }
  if (const char* conflict = ConflictOf(path, reportFile, line.newSinceFile, "it is the state file"))
    return Wrong("the cleared file " + shown + " cannot be used: " + conflict);
  std::optional<platform::ReadFileResult> read;
  try {
    read = platform::ReadWholeFile(path);
  } catch (const platform::FileFault& fault) {
    // KELMO.CLR is only read when it is the sysop's: one planted by another account is passed over.
    if (line.clearedFile.empty() && !fault.unusable.empty()) {
      if (!line.quiet) Note(shown + " is not read: " + fault.what());
      return std::nullopt;
    }
    return Failed("Cannot use " + shown + ": " + fault.what());
  }
  if (!read) return std::nullopt;
  // A file named with --cleared skips this test, as it was chosen on purpose; the default one is
  // picked up just because it is there.
  if (line.clearedFile.empty() && !platform::OwnedByUsOrRoot(read->owner)) {
    if (!line.quiet)
      Note(shown + " is not read: it belongs to another account (uid " + std::to_string(read->owner) +
           "); the board's own account must not be able to hide suspects");
    return std::nullopt;
  }
  watch.clearing = true;
  watch.cleared = ParseClearedPairs(read->bytes);
  if (!watch.cleared.wrongLines.empty() && !line.quiet) {
    std::string lines;
    for (const std::size_t number : watch.cleared.wrongLines)
      lines += (lines.empty() ? "" : ", ") + std::to_string(number);
    Note(Plural(static_cast<std::int64_t>(watch.cleared.wrongLines.size()), "line", "lines") + " of " + shown + " (" +
         lines + ") " + (watch.cleared.wrongLines.size() == 1 ? "is" : "are") +
         " not a pair (name, birthdate, name, birthdate separated by TABs): passed over");
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> StartWatch(const CommandLine& line, const std::string& reportFile, Watch& watch, void (*pulse)()) {
  watch.where = Where(line);
  if (const std::optional<int> status = ReadCleared(line, reportFile, watch)) return status;
  if (line.newSinceFile.empty()) return std::nullopt;
  watch.watching = true;
  if (const char* conflict = ConflictOf(line.newSinceFile, reportFile, line.clearedFile, "it is the cleared file"))
    return Wrong("the state file " + line.newSince + " cannot be used: " + conflict);
  Waiting::name = line.newSince;
  try {
    watch.stateFile = platform::OpenKeptFile(line.newSinceFile, line.quiet ? nullptr : Waiting::WhileLocked);
  } catch (const platform::FileFault& fault) {
    return Failed("Cannot use " + line.newSince + ": " + fault.what());
  }
  watch.first = watch.stateFile.bytes.empty();
  if (!watch.first) {
    ReadWatchState read = ParseWatchState(watch.stateFile.bytes);
    if (!read.error.empty()) return Failed(line.newSince + " is not a state file of kelmo: " + read.error);
    watch.before = std::move(read.state);
    // Swapping with a temporary gives the memory back; clear() could keep it.
    std::string().swap(watch.stateFile.bytes);
  } else {
    // The key goes into BoardIdentities and, through KeepWatch, into the next state. Old and new
    // identities are compared with each other, so a later run must use the stored key and not a
    // new one.
    watch.before.key = NewWatchKey();
  }
  // The options are put back after the board has been opened and cleaned up, so the search that
  // follows still has them.
  const RunOptions options = Run.Options;
  if (OpenSuspectBoard(pulse)) watch.now = BoardIdentities(watch.before.key, pulse);
  CleanUpSearch();
  Run.Options = options;
  watch.fresh.assign(watch.now.size(), false);
  std::vector<WatchIdentity> sorted;
  for (const std::int32_t k :
       NewOrChanged(watch.now, watch.first ? std::vector<WatchIdentity>() : watch.before.users, &sorted, pulse))
    watch.fresh[static_cast<std::size_t>(k)] = true;
  std::vector<WatchIdentity>().swap(watch.before.users);  // the search needs the room more
  watch.boardUsers = static_cast<std::int64_t>(sorted.size());
  // From here on fresh and now no longer run in parallel: fresh keeps the order in which the
  // identities were read, now is sorted. Do not use one index for both.
  watch.now = std::move(sorted);  // sorted, as the next state holds them
  watch.freshCount = std::count(watch.fresh.begin(), watch.fresh.end(), true);
  return std::nullopt;
}

std::optional<int> WantedUsers(const CommandLine& line, std::vector<std::int32_t>& users, std::FILE* summary,
                               void (*pulse)()) {
  users.clear();
  // An empty list with no status here means that no user was asked for; a name that matches nobody
  // ends below with 1.
  if (line.user < 0 && !line.userNameGiven) return std::nullopt;
  const RunOptions options = Run.Options;
  const bool any = OpenSuspectBoard(pulse);
  // This is -1 for a board without users, so that even record 0 lies beyond it and the message can
  // say why.
  const std::int32_t last = any ? Run.LastRecordIndex : -1;
  std::string name;
  // A name that Cp437FromUtf8 turns down leaves the list empty and so counts as a name nobody has.
  if (any && line.userNameGiven && Cp437FromUtf8(line.userName, name)) users = UsersNamed(name, pulse);
  CleanUpSearch();
  Run.Options = options;
  if (line.user >= 0) {
    if (line.user > last)
      return Wrong("there is no record #" + std::to_string(line.user) + " in " + Where(line) +
                   (last < 0 ? ": it has no users" : ": its records are #0 to #" + std::to_string(last)));
    users.push_back(line.user);
  }
  if (users.empty()) {
    if (!line.quiet) std::fprintf(summary, "kelmo: no user named %s\n", ShownInMessage(line.userName).c_str());
    return 1;
  }
  return std::nullopt;
}

void WatchedSearch(Watch& watch, const std::vector<std::int32_t>& wanted, bool wantedGiven, double minScore,
                   const SuspectTeller& tell, const std::function<void()>& told, void (*pulse)()) {
  SuspectsChoice choice;
  // Declared outside the if so that it stays alive through the search, along with the choice it
  // was used to set up.
  std::optional<ClearedSides> sides;
  if (watch.clearing && !watch.cleared.pairs.empty()) {
    sides.emplace(watch.cleared);
    LeaveOutCleared(*sides, choice);
  }
  // A first watch has no earlier state, so its groups are not narrowed to new users.
  const bool around = watch.watching && !watch.first;
  if (around) choice.shownWith = &watch.fresh;
  // The count is the run's before its first group is told.
  const SuspectTeller telling = [&](const SuspectFindings& findings, const SuspectGroup& group) {
    watch.clearedLeftOut = choice.leftOutShown;
    tell(findings, group);
  };
  // The count is copied again at the end, as a run that tells no group does not reach the copy
  // above. told may be empty.
  const std::function<void()> done = [&] {
    watch.clearedLeftOut = choice.leftOutShown;
    if (told) told();
  };
  if (wantedGiven) return FindSuspectsOf(wanted, minScore, choice, telling, done, pulse);
  // Following the pairs out pays while the new users are few; past that the plain search
  // is quicker, and shows the same groups.
  if (around && watch.freshCount * 20 <= watch.boardUsers)
    return FindSuspectsAround(watch.fresh, minScore, choice, telling, done, pulse);
  FindSuspects(minScore, choice, telling, done, pulse);
}

// Call it after the search and once, as it moves watch.now away. A run that fails before it does
// not record its users, so the same ones count as new next time.
void KeepWatch(Watch& watch) {
  if (!watch.watching) return;
  WatchState state;
  state.key = watch.before.key;
  state.written = platform::CurrentDateTime();
  state.users = std::move(watch.now);
  try {
    platform::ReplaceKeptFile(watch.stateFile, WatchStateBytes(state));
  } catch (const platform::FileFault& fault) {
    throw RunFailed{"Cannot write " + watch.stateFile.path + ": " + fault.what()};
  }
}

// The result is empty when there is a search to make: no watch, a first watch, or at least one new
// user.
std::string NothingNew(const Watch& watch) {
  if (!watch.watching || watch.first || watch.freshCount > 0) return {};
  char since[32];
  const platform::DateTime& t = watch.before.written;
  std::snprintf(since, sizeof since, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return "no user new or changed in " + watch.where + " since " + since;
}

std::string WatchSummary(const CommandLine& line, const Watch& watch, std::int64_t groups, std::int64_t users,
                         const std::string& target) {
  std::string found = groups == 0 ? std::string("no suspects found")
                                  : Plural(groups, "suspect group", "suspect groups") + " of " +
                                        Plural(users, "user", "users") + ", appended to " + target;
  if (watch.clearedLeftOut > 0)
    found += "; " + Plural(watch.clearedLeftOut, "cleared pair", "cleared pairs") + " left out";
  // Tested before the date is used: a first watch has no earlier state to take it from.
  if (watch.first)
    return "first watch of " + watch.where + ": " + Plural(watch.boardUsers, "user", "users") + " kept in " +
           line.newSince + "; " + found;
  char since[32];
  const platform::DateTime& t = watch.before.written;
  std::snprintf(since, sizeof since, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return Plural(watch.freshCount, "user", "users") + " new or changed in " + watch.where + " since " + since + ": " +
         found;
}

int RunClear(const CommandLine& line) {
  // This resets the whole program state, so it must come before any file is opened.
  StartSession();
  const std::string where = Where(line);
  // Looked up by bare name, so the working directory must already be DIR; where serves the
  // messages.
  if (!FileExists("USERS.BBS")) return Failed("USERS.BBS file not found in " + where);
  struct Side {
    std::string name, birth;
  } sides[2];
  try {
    const bool any = OpenSuspectBoard(nullptr);
    const std::int32_t last = any ? Run.LastRecordIndex : -1;
    // Both numbers are tested before either record is read; last is -1 on an empty board, which
    // turns down record 0 too.
    for (const std::int32_t record : {line.clearFirst, line.clearSecond})
      if (record > last) {
        CleanUpSearch();
        return Wrong("there is no record #" + std::to_string(record) + " in " + where +
                     (last < 0 ? ": it has no users" : ": its records are #0 to #" + std::to_string(last)));
      }
    int k = 0;
    for (const std::int32_t record : {line.clearFirst, line.clearSecond}) {
      const StoredUser stored = ReadStoredUser(record);
      sides[k++] = {std::string(stored(UserField::Name)), std::string(stored(UserField::BirthDate))};
    }
    CleanUpSearch();
  } catch (const platform::FileFault& fault) {
    CleanUpSearch();
    return Failed(FileFailureMessage(fault));
  } catch (const RunFailed& failure) {
    CleanUpSearch();
    return Failed(failure.message);
  }
  std::string path = line.clearedFile, shown = line.cleared;
  if (path.empty()) {
    path = platform::ResolveDosName(DefaultClearedName).value_or(DefaultClearedName);
    shown = InDir(line.dir) + path;
    // Another account's KELMO.CLR is never read: a clearing there would be lost.
    const std::optional<std::uint32_t> owner = platform::OwnerOf(path);
    if (owner && !platform::OwnedByUsOrRoot(*owner))
      return Failed(shown + " belongs to another account (uid " + std::to_string(*owner) +
                    ") and is not read: name a file of your own with --cleared");
  }
  const std::string report = platform::ResolveDosName("KELMO.LST").value_or("KELMO.LST");
  if (const char* conflict = ConflictOf(path, report, "", ""))
    return Wrong("the cleared file " + shown + " cannot be used: " + conflict);
  Waiting::name = shown;
  try {
    const platform::AppendStart start =
        platform::OpenForAppending(ReportFile, path,
                                   {{{"USERS.BBS", NotTheReportBecause("USERS.BBS")},
                                     {"USERSXI.BBS", NotTheReportBecause("USERSXI.BBS")},
                                     {"CONFIG.RA", NotTheReportBecause("CONFIG.RA")}},
                                    Waiting::WhileLocked});
    if (start.empty) platform::WriteFile(ReportFile, ClearedFileTitle);
    if (!start.endsWithNewline) platform::WriteFile(ReportFile, "\n");  // a line left without its end
    // Names and birthdates are handed over, not record numbers, so the pair can be known again
    // after records have moved.
    platform::WriteFile(ReportFile, ClearedLine(sides[0].name, sides[0].birth, sides[1].name, sides[1].birth));
    // The pair is reported as cleared after these three calls have gone through; a fault in one of
    // them ends with 3 instead.
    platform::CommitPiece(ReportFile);
    platform::FlushFile(ReportFile);
    platform::CloseFile(ReportFile);
  } catch (const platform::FileFault& fault) {
    platform::CloseFile(ReportFile);
    return Failed((fault.unusable.empty() ? "Cannot write " : "Cannot use ") + shown + ": " + fault.what());
  }
  const auto name = [](const std::string& stored) {
    return platform::Cp437StringToUtf8(ControlsShown(TrimSpaces(stored)));
  };
  std::printf("kelmo: cleared #%d %s ~ #%d %s in %s\n", line.clearFirst, name(sides[0].name).c_str(), line.clearSecond,
              name(sides[1].name).c_str(), ShownInMessage(shown).c_str());
  // A message that cannot be written gives 3, though the pair is already in the file.
  return std::fflush(stdout) == 0 ? 0 : 3;
}

}  // namespace kelmo
