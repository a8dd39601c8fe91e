#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelmo {

// What the command line asks for. Nothing here touches a file or the terminal.
struct CommandLine {
  enum class Mode { Interactive, Help, Version, Find, Duplicates, Suspects, Check, Clear, Wrong };
  Mode mode = Mode::Interactive;
  std::string dir;                        // --dir as given; empty for the current directory
  std::string report;                     // --report as given; empty for KELMO.LST in the directory
  std::string field;                      // SearchField: "1" to "5"
  std::string pattern;                    // --find's pattern as given (UTF-8); "-" reads it from standard input
  bool quiet = false;                     // --quiet: no progress, no summary line; the status alone tells
  double minScore = -1;                   // --min-score; below 0: the default
  std::string format = "text";            // --format: text, utf8 or json
  std::string newSince;                   // --new-since STATE as given: only users new or changed since STATE
  std::string cleared;                    // --cleared FILE as given: pairs the sysop has cleared
  std::string newSinceFile, clearedFile;  // the same as opened (set by the caller: relative to the start)
  std::int32_t clearFirst = -1, clearSecond = -1;  // --clear I J: the records of the pair to clear
  std::int32_t user = -1;                          // --user N: that record against every user
  std::string userName;                            // --user-name NAME as given (UTF-8)
  bool userNameGiven = false;
  std::string error;  // for Mode::Wrong: what is wrong
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage lines, for errors; the whole help text for --help.
extern const char* const UsageText;
extern const char* const HelpText;

}  // namespace kelmo
