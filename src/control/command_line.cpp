/*
 * Turns the program's arguments into a CommandLine, or into one of mode Wrong that carries the
 * message. ParseCommandLine goes through the arguments once, each option taking its values by
 * moving the index on, while FieldDigit, ScoreOf and RecordNumber turn a value's text into a
 * checked one. Rules about a single option are applied as it is met; most rules about which
 * options go together wait until the loop is over, so that options can come in any order. The
 * first broken rule ends the parse.
 */
#include "control/command_line.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "text/fold.h"

namespace kelmo {

// RunBatch prints this straight after its own message and adds nothing, so the last line needs its
// line end. HelpText opens with a separate copy of the same lines: a change to the options belongs
// in both.
const char* const UsageText =
    "Usage: kelmo [--dir DIR]\n"
    "       kelmo [--dir DIR] [--report FILE] [--quiet] [--format F] --find FIELD PATTERN\n"
    "       kelmo [--dir DIR] [--report FILE] [--quiet] [--format F] --duplicates FIELD\n"
    "       kelmo [--dir DIR] [--report FILE] [--quiet] [--format F] --suspects [--min-score S]\n"
    "             [--new-since STATE | --user N | --user-name NAME] [--cleared FILE]\n"
    "       kelmo [--dir DIR] [--cleared FILE] --clear I J\n"
    "       kelmo [--dir DIR] --check\n"
    "       kelmo --help | --version\n";

// Written out by hand, so its figures must follow the code: the pattern's 30 characters are
// PatternCells in batch.cpp, the default score is DefaultMinScore, and the exit statuses are what
// RunBatch and RunCheck return.
const char* const HelpText =
    "Usage: kelmo [--dir DIR]\n"
    "       kelmo [--dir DIR] [--report FILE] [--quiet] [--format F] --find FIELD PATTERN\n"
    "       kelmo [--dir DIR] [--report FILE] [--quiet] [--format F] --duplicates FIELD\n"
    "       kelmo [--dir DIR] [--report FILE] [--quiet] [--format F] --suspects [--min-score S]\n"
    "             [--new-since STATE | --user N | --user-name NAME] [--cleared FILE]\n"
    "       kelmo [--dir DIR] [--cleared FILE] --clear I J\n"
    "       kelmo [--dir DIR] --check\n"
    "       kelmo --help | --version\n"
    "\n"
    "Finds users in a RemoteAccess user database (USERS.BBS and USERSXI.BBS, a copy\n"
    "of them) by name, handle, password, phone numbers or birthdate, or finds\n"
    "duplicate users, and appends every hit to the report KELMO.LST. The database\n"
    "files are only read, never written.\n"
    "\n"
    "Without --find, --duplicates, --suspects or --check, kelmo is the full-screen\n"
    "program, started in DIR (default: the current directory). A search runs without\n"
    "a terminal and prints one line about it:\n"
    "  --find FIELD PATTERN  users whose FIELD matches PATTERN: at most 30 characters;\n"
    "                        '*' first or last is any text; case does not matter;\n"
    "                        '-' reads it as one line from standard input (a\n"
    "                        password pattern stays out of the process list)\n"
    "  --duplicates FIELD    users who share a value of FIELD\n"
    "  --dir DIR             the directory that holds the database\n"
    "  --report FILE         append to FILE instead of KELMO.LST in DIR ('-': the\n"
    "                        block alone on standard output)\n"
    "  --quiet               no progress and no summary line: only the status tells\n"
    "  --suspects            users likely to be one caller under several accounts,\n"
    "                        weighed over names (written other ways, typing errors,\n"
    "                        short forms, sounding alike), handles, phones (their\n"
    "                        digits; a 1.x phone cut at the field's end by its\n"
    "                        first ones), birthdates, passwords and towns, by how\n"
    "                        rare each agreement is; a pair of one surname weighed\n"
    "                        against a household too; grouped, strongest first,\n"
    "                        each user with its phones, birthdate and town, each pair\n"
    "                        with its evidence for and against, weights in bits; two\n"
    "                        users linked to a third are one caller through it too\n"
    "                        (\"through #N\", its two links the evidence)\n"
    "  --min-score S         report pairs scoring S or more as shown (default 7.5):\n"
    "                        the evidence less log2 of the users, in bits; at 7.5 a\n"
    "                        board of N users shows about N/360 pairs of strangers,\n"
    "                        and about 3 in 100 households' pairs at most\n"
    "  --new-since STATE     only pairs with a user new or changed since the run that\n"
    "                        wrote STATE (each group then whole); STATE is written\n"
    "                        anew (first made when missing: a plain run)\n"
    "  --cleared FILE        leave out the pairs FILE lists (by default KELMO.CLR in\n"
    "                        DIR, read when it is yours or root's)\n"
    "  --clear I J           add the users of records I and J to the cleared pairs\n"
    "  --user N              the user of record N against every user of the board\n"
    "  --user-name NAME      the same for each user of that name (any case)\n"
    "  --format F            text (the report's own, the default), utf8 (the same in\n"
    "                        UTF-8 with LF line ends) or json (JSON Lines, one object\n"
    "                        a hit); utf8 and json go to standard output unless --report\n"
    "                        names another file, and never into KELMO.LST\n"
    "  --check               no search: what kelmo sees in the board (its RemoteAccess\n"
    "                        version and why, users, deleted users, how the two\n"
    "                        files are paired, damaged records, how passwords are kept)\n"
    "FIELD is name, handle, password, phone or birthdate (or 1 to 5, as in the menu).\n"
    "Boards of RemoteAccess 1.x and 2.x are both read; the version is found from the\n"
    "files themselves.\n"
    "\n"
    "Exit status: 0 something was found, 1 nothing was found, 2 a wrong command line,\n"
    "3 the database or the report could not be used. A run waits while another run\n"
    "of kelmo writes to the same report, and says so on standard error after a second.\n"
    "\n"
    "A nightly duplicate check from cron:\n"
    "  30 4 * * * kelmo --dir /srv/bbs/copy --duplicates name >/dev/null\n"
    "Every night, only the accounts new or changed since the night before:\n"
    "  45 4 * * * kelmo --dir /srv/bbs/copy --suspects --new-since /var/lib/kelmo/watch\n";

namespace {

// "1" to "5" for a field's name or menu digit, empty when it is neither.
std::string FieldDigit(const std::string& field) {
  const std::string folded = FoldToUpper(field);
  // The order is the numbering: the place in this array plus one is the digit that RunBatch puts
  // into Request.SearchField, so "phone" at place 3 gives "4". A name moved here would search
  // another field.
  const char* const names[] = {"NAME", "HANDLE", "PASSWORD", "PHONE", "BIRTHDATE"};
  for (int k = 0; k < 5; ++k)
    if (folded == names[k] || folded == std::string(1, static_cast<char>('1' + k))) return std::string(1, '1' + k);
  return {};
}

// --min-score's number: DIGITS[.DIGITS], as a sysop writes a score, and nothing else
// (no sign, blank, exponent or hexadecimal); below 0 when it is not one.
double ScoreOf(const std::string& text) {
  // For "7.5" point is 1, so the digits looked at are those from 0 to 1 and from 2 to 3. For "7"
  // it is npos, and the min below brings it back to the length.
  const std::size_t point = text.find('.');
  const auto digits = [&text](std::size_t from, std::size_t to) {
    // An empty run is no number, which refuses "", ".5" and "7.".
    if (from >= to) return false;
    for (std::size_t k = from; k < to; ++k)
      if (text[k] < '0' || text[k] > '9') return false;
    return true;
  };
  // The second part runs to the end of the text, so another point, as in "1.2.3", is met there as
  // a character that is no digit.
  if (!digits(0, std::min(point, text.size())) || (point != std::string::npos && !digits(point + 1, text.size())))
    return -1;
  double value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A row of digits too large for a double passes the check above and is refused here, by the
  // error that from_chars returns.
  return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

// A record number: digits only, within what a board can hold; -1 when it is not one.
std::int32_t RecordNumber(const std::string& text) {
  // At most ten digits keep std::stoll from throwing, since 9999999999 fits a long long. Leading
  // zeros count as well: eleven digits are refused whatever their value.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const long long value = std::stoll(text);
  // 2147483647 is the last number accepted; 2147483648 also has ten digits but would not fit the
  // int32_t.
  return value > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(value);
}

// Starts from a fresh CommandLine, so that none of the options parsed before the error reach the
// caller.
CommandLine Wrong(const std::string& error) {
  CommandLine line;
  line.mode = CommandLine::Mode::Wrong;
  line.error = error;
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool reportGiven = false;
  std::set<std::string> given;  // the options so far: each may come once
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    // Bound to the option itself, not to the place k: it still names the option after ++k has gone
    // on to the value.
    const std::string& a = arguments[k];
    // How many arguments follow this one: with --find name SMITH and k at 0 it is 2, just enough.
    // Testing it first keeps arguments[k + 1] and arguments[k + 2] within the vector.
    const std::size_t left = arguments.size() - k - 1;
    // Values are stepped over by their own option and do not come here, so a pattern "--quiet" is
    // not a second --quiet. --help and --version are let through when repeated, to get the message
    // that they stand alone.
    if (a.rfind("--", 0) == 0 && !given.insert(a).second && a != "--help" && a != "--version")
      return Wrong(a + " given twice");
    if (a == "--help" || a == "--version") {
      if (arguments.size() != 1) return Wrong(a + " stands alone");
      line.mode = a == "--help" ? CommandLine::Mode::Help : CommandLine::Mode::Version;
    } else if (a == "--dir" || a == "--report") {
      // The value is taken as it stands, "-" or a leading "--" included. An empty one is refused
      // because RunBatch reads an empty dir or report as an option that was not given.
      if (left < 1 || arguments[k + 1].empty()) return Wrong(a + " needs a " + (a == "--dir" ? "directory" : "file"));
      (a == "--dir" ? line.dir : line.report) = arguments[++k];
      reportGiven = reportGiven || a == "--report";
    } else if (a == "--new-since" || a == "--cleared") {
      if (left < 1 || arguments[k + 1].empty()) return Wrong(a + " needs a file");
      std::string& path = a == "--new-since" ? line.newSince : line.cleared;
      path = arguments[++k];
    } else if (a == "--user" || a == "--user-name") {
      // Since user is below 0 until a number has been accepted, this test works whichever of the
      // two options comes first.
      if (line.user >= 0 || line.userNameGiven) return Wrong("--user and --user-name go one at a time");
      if (left < 1) return Wrong(a == "--user" ? "--user needs a record number" : "--user-name needs a NAME");
      const std::string& value = arguments[++k];
      if (a == "--user-name") {
        line.userName = value;
        // An empty name is let through, so the flag, not the name, tells that the option came.
        line.userNameGiven = true;
      } else if ((line.user = RecordNumber(value)) < 0) {
        return Wrong("--user takes a record number, not '" + value + "'");
      }
    } else if (a == "--clear") {
      // Interactive here means that no option has chosen a mode yet. The other mode options make
      // the same test, so a second mode is refused instead of replacing the first.
      if (line.mode != CommandLine::Mode::Interactive) return Wrong("--clear goes alone, without a search");
      if (left < 2) return Wrong("--clear needs two record numbers");
      // Both are read before either is judged, as the message quotes both. Whether they differ is
      // asked after the loop.
      line.clearFirst = RecordNumber(arguments[k + 1]);
      line.clearSecond = RecordNumber(arguments[k + 2]);
      if (line.clearFirst < 0 || line.clearSecond < 0)
        return Wrong("--clear takes two record numbers, not '" + arguments[k + 1] + "' '" + arguments[k + 2] + "'");
      line.mode = CommandLine::Mode::Clear;
      k += 2;
    } else if (a == "--quiet") {
      line.quiet = true;
    } else if (a == "--min-score") {
      if (left < 1) return Wrong("--min-score needs a number");
      const std::string& value = arguments[++k];
      // A text that is no number comes back as -1 and fails the range test below. RunBatch relies
      // on that: it takes a score below 0 as not given and uses DefaultMinScore.
      line.minScore = ScoreOf(value);
      if (!(line.minScore >= 0) || line.minScore > 1000)
        return Wrong("--min-score takes a number from 0 to 1000, not '" + value + "'");
    } else if (a == "--format") {
      if (left < 1) return Wrong("--format needs text, utf8 or json");
      line.format = arguments[++k];
      // Compared in exact case, so "JSON" is refused. The check matters because RunBatch treats a
      // word it does not know as the text form.
      if (line.format != "text" && line.format != "utf8" && line.format != "json")
        return Wrong("--format takes text, utf8 or json, not '" + line.format + "'");
    } else if (a == "--suspects") {
      // The next test would refuse this too; coming first, this one gives the message that names
      // --clear.
      if (line.mode == CommandLine::Mode::Clear) return Wrong("--clear goes alone, without a search");
      if (line.mode != CommandLine::Mode::Interactive) return Wrong("--suspects goes alone, without another search");
      line.mode = CommandLine::Mode::Suspects;
    } else if (a == "--check") {
      if (line.mode != CommandLine::Mode::Interactive) return Wrong("--check goes alone, without a search");
      line.mode = CommandLine::Mode::Check;
    } else if (a == "--find" || a == "--duplicates") {
      // This test and the next only choose the message: the third refuses every mode but
      // Interactive.
      if (line.mode == CommandLine::Mode::Check) return Wrong("--check goes alone, without a search");
      if (line.mode == CommandLine::Mode::Clear) return Wrong("--clear goes alone, without a search");
      if (line.mode != CommandLine::Mode::Interactive) return Wrong("--find and --duplicates go one at a time");
      const std::size_t needs = a == "--find" ? 2 : 1;
      if (left < needs)
        return Wrong(a == "--find" ? "--find needs a FIELD and a PATTERN" : "--duplicates needs a FIELD");
      line.field = FieldDigit(arguments[k + 1]);
      if (line.field.empty())
        return Wrong("unknown field '" + arguments[k + 1] + "' (name, handle, password, phone, birthdate or 1 to 5)");
      // The pattern is not judged here: RunBatch reads a line from standard input for "-" and has
      // PatternFromCommandLine check length and characters.
      if (a == "--find") line.pattern = arguments[k + 2];
      line.mode = a == "--find" ? CommandLine::Mode::Find : CommandLine::Mode::Duplicates;
      // For --find name SMITH this moves k on to SMITH, and the loop's own ++k then reaches the
      // next option.
      k += needs;
    } else {
      return Wrong("unknown argument '" + a + "'");
    }
  }
  // From here on the mode is final. Asked inside the loop, these questions would refuse
  // --min-score 8 --suspects, where the mode comes after the option that needs it.
  const bool search = line.mode == CommandLine::Mode::Find || line.mode == CommandLine::Mode::Duplicates ||
                      line.mode == CommandLine::Mode::Suspects;
  const bool suspects = line.mode == CommandLine::Mode::Suspects;
  // A path that is not empty stands for a given option, which holds because the loop refuses empty
  // ones.
  if (!line.newSince.empty() && !suspects) return Wrong("--new-since goes with --suspects");
  if (!line.cleared.empty() && !suspects && line.mode != CommandLine::Mode::Clear)
    return Wrong("--cleared goes with --suspects or --clear");
  if ((line.user >= 0 || line.userNameGiven) && !suspects) return Wrong("--user and --user-name go with --suspects");
  if ((line.user >= 0 || line.userNameGiven) && !line.newSince.empty())
    return Wrong("--user and --user-name go without --new-since");
  // The loop has already refused numbers below 0, so equal values mean one record named twice,
  // which is no pair.
  if (line.mode == CommandLine::Mode::Clear && line.clearFirst == line.clearSecond)
    return Wrong("--clear needs two different records");
  if (line.minScore >= 0 && line.mode != CommandLine::Mode::Suspects) return Wrong("--min-score goes with --suspects");
  if (line.format != "text" && !search) return Wrong("--format goes with --find, --duplicates or --suspects");
  // Only the last part of the path is compared, without regard to case: in "out/kelmo.lst" the
  // slash is at 3 and the text from 4 on matches. Without a slash npos + 1 is 0, which takes the
  // whole path. RunBatch asks again by file identity, for other names of the same file.
  if (line.format != "text" && FoldToUpper(line.report.substr(line.report.find_last_of('/') + 1)) == "KELMO.LST")
    return Wrong("--format " + line.format + " never goes into KELMO.LST: name another --report file");
  if (reportGiven && !search) return Wrong("--report goes with --find, --duplicates or --suspects");
  if (line.quiet && !search) return Wrong("--quiet goes with --find, --duplicates or --suspects");
  return line;
}

}  // namespace kelmo
