#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "platform/kept_files.h"
#include "search/callers/likely_same.h"
#include "search/watch/cleared.h"
#include "search/watch/watch_state.h"

namespace kelmo {

// What a --suspects run keeps beside the search: the state it watches from, the pairs
// cleared, and the users new or changed since the state was written.
struct Watch {
  std::string where;      // the board's directory, as messages name it
  bool watching = false;  // --new-since
  platform::KeptFile stateFile;
  bool first = false;  // no state yet: a plain run, and the state written
  WatchState before;
  std::vector<WatchIdentity> now;  // every user's, sorted
  std::int64_t boardUsers = 0;
  std::vector<bool> fresh;  // by record: new or changed
  std::int64_t freshCount = 0;
  bool clearing = false;  // a cleared file is read
  ClearedPairs cleared;
  std::int64_t clearedLeftOut = 0;

  Watch() = default;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  // A state this run made and never wrote is taken away, however the run ends.
  ~Watch() { platform::AbandonKeptFile(stateFile); }
};

// --clear I J: the pair added to the cleared file. The exit status.
int RunClear(const CommandLine& line);

// Before the search: the cleared file read, the state opened under its lock and the board's
// users weighed against it. A status to end with (the message said), or none to go on.
// `reportFile` is the report's path ("-" for standard output).
std::optional<int> StartWatch(const CommandLine& line, const std::string& reportFile, Watch& watch, void (*pulse)());
// --user N or --user-name NAME: the records asked for, ascending, into `users`. A status to
// end with (the message said, a line on `summary`), or none to go on.
std::optional<int> WantedUsers(const CommandLine& line, std::vector<std::int32_t>& users, std::FILE* summary,
                               void (*pulse)());
// The search a --suspects run makes: the plain one, or from the users new or changed, or
// of the users asked for against everyone; cleared pairs left out before grouping, and
// with a state only the groups with a new or changed user shown, each whole. Each group
// is told to `tell` as it is made whole, then `told` once, the board's files still open;
// `watch.clearedLeftOut` is set before the first.
void WatchedSearch(Watch& watch, const std::vector<std::int32_t>& wanted, bool wantedGiven, double minScore,
                   const SuspectTeller& tell, const std::function<void()>& told, void (*pulse)());
// Once the report is written whole: the state replaced by what the board holds now.
void KeepWatch(Watch& watch);
// The summary line of a run with a state, without "kelmo: " and the line end.
std::string WatchSummary(const CommandLine& line, const Watch& watch, std::int64_t groups, std::int64_t users,
                         const std::string& target);
// Why a run with a state ends before the search: nobody new. Empty when it goes on.
std::string NothingNew(const Watch& watch);

}  // namespace kelmo
