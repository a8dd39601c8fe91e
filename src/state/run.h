#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "state/request.h"
#include "state/value_array.h"

namespace kelmo {

// What the caller of a run asks of it beyond the screen (a batch run's; the menu's are
// the defaults).
struct RunOptions {
  // Where the report goes: empty for KELMO.LST in the current directory, "-" for the
  // block alone on standard output, else a path.
  std::string ReportTarget;
  // Told of every progress line shown, when set.
  void (*ProgressObserver)(std::string_view label, std::int64_t number, std::int64_t last) = nullptr;
  // Told about every 50 ms while another process holds the report, when set.
  void (*ReportWaitObserver)(std::int64_t waitedMs) = nullptr;
  // How hits are written: the report's text (code page 437, CR LF), the same in UTF-8 with
  // LF, or JSON Lines (one object a hit, UTF-8).
  enum class Form { Text, Utf8, Json } ReportForm = Form::Text;
};

// The longest duplicate line of a value's users, worked out once while the value's length
// stays the same (0: not yet).
struct LongestLineCache {
  std::size_t valueLength = 0, lineLength = 0;
};

// One search run, from counting the users to CleanUpSearch: everything here is the
// run's memory, released by resetting it.
struct RunState {
  RunOptions Options;
  LongestLineCache LongestLine;
  std::int64_t FileLength = 0;
  std::int32_t LastRecordIndex = 0;
  std::int32_t RecordIndex = 0;
  ValueArray FieldValues;
  ValueArray HomePhoneValues;
  bool BlockStarted = false;
  std::string PhoneKey;           // NormalisePhone(SearchKey), derived once per run
  std::int16_t BoardVersion = 1;  // the RemoteAccess version of the files: 1 or 2
  // Each user's USERSXI.BBS record (-1: none), where the links of USERS.BBS say so; empty
  // when the files pair by position. Found when first needed, with the users whose link is
  // bad (the first few said in words) and those who read no extension record.
  bool ExtensionLinksKnown = false;
  std::vector<std::int32_t> ExtensionLinks;
  std::int64_t ExtensionRecords = 0;  // in USERSXI.BBS, a partial last one counted
  std::string ExtensionPairingReason;
  std::vector<std::string> BadLinksSaid;
  std::int64_t BadLinkCount = 0;
  std::int64_t UsersWithoutExtension = 0;
  // A password search of a board that may keep only checksums: each user's checksum where
  // no text is stored (0 otherwise), and the pattern's own when it has no wildcard.
  std::vector<std::uint32_t> PasswordChecksums;
  std::uint32_t PatternChecksum = 0;
};

extern RunState Run;

// The files of a run, by number.
constexpr int UsersFile = 1;
constexpr int UsersExtFile = 2;
constexpr int ReportFile = 3;

// The run is abandoned; MainLoop resumes at its first step.
struct RunAbandoned {};

// The run cannot go on (a file that cannot be read or written, no memory):
// MainLoop shows the message with a beep for 2 seconds, then resumes at its first step.
struct RunFailed {
  std::string message;
};

RunFailed OutOfMemoryFor(std::int64_t users);
// "Cannot read USERS.BBS: ...", "Cannot read USERSXI.BBS: ..." or "Cannot write KELMO.LST: ..."
// (the report by the name it has on disk, Request.ReportName);
// "Cannot use kelmo.lst: ..." for a file that was refused unopened.
std::string FileFailureMessage(const platform::FileFault& fault);

// Closes files 1 to 3 and releases everything the run holds.
void CleanUpSearch();
// Stops the run at the operator's Ctrl-C: whole pieces reach the report, then CleanUpSearch.
[[noreturn]] void AbortSearch();
// Ends the current run when the operator asked for it: the check at the top of every turn.
inline void CheckAbort() {
  if (Request.AbortRequested == 1) AbortSearch();
}

}  // namespace kelmo
