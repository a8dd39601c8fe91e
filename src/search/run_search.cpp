#include "search/run_search.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "console/progress.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "report/report.h"
#include "search/duplicates/equal_index.h"
#include "search/find_duplicates.h"
#include "search/pattern.h"
#include "state/run.h"
#include "userdb/fields.h"
#include "userdb/loading.h"
#include "userdb/stored_user.h"

namespace kelmo {

namespace {

// While the index is made, Ctrl-C and the signals are looked at as in the passes; the
// screen stays as loading left it.
void PulseWhileIndexing() {
  platform::ActiveBackend().PollInput();
  CheckAbort();
}

// An equal-value duplicate search's first step, taken as the values are loaded: made with
// the first of them, once loading has let go of what it no longer needs, whose pages then
// serve it.
std::optional<EqualValueIndex::Gathering>* gathering = nullptr;
void GatherLoaded(std::int32_t end) {
  if (!gathering->has_value()) gathering->emplace(Run.LastRecordIndex + 1);
  (*gathering)->Take(Run.FieldValues, end);
}

}  // namespace

void SearchPass() {
  const bool specific = Request.SearchKind == "S";
  const FieldRow& field = SearchedField();
  Request.MatchCount = 0;
  Request.UntestedCount = 0;
  Request.ChecksumUserCount = 0;
  platform::ClearScreen();
  platform::Locate(1, 1);
  platform::Print(specific ? "Searching for [" + Request.SearchPattern + "] on "
                           : std::string("Searching for Duplicates on "));
  platform::Print(field.label);
  platform::Print("  <CTRL-C> to Abort");
  Run.BlockStarted = false;

  // Report lines name their users: all made in one sweep ahead of the pass, not line by line.
  std::optional<DuplicateGroups> duplicates;
  // The report is written from the groups' lines where they lie: whatever way the pass ends,
  // what it holds of them goes to the disk before they are let go.
  struct WrittenBeforeTheLinesGo {
    ~WrittenBeforeTheLinesGo() {
      try {
        FinishReport();
      } catch (const platform::FileFault&) {
        // As at the close: a run that must know has flushed already.
      }
    }
  } writtenFirst;
  if (!specific) {
    LineMaker textLines{PutDuplicateLineOf, LongestDuplicateLineOf, PrefetchStoredUser};
    if (field.phones) {
      textLines.pack = PackDuplicateLineOf;
      textLines.putPacked = PutPackedDuplicateLine;
      textLines.packedMost = MostPackedDuplicateLine();
    }
    if (Run.Options.ProgressObserver) Run.Options.ProgressObserver("Indexing ", 0, Run.LastRecordIndex);
    duplicates.emplace(Run.FieldValues, field.phones ? &Run.HomePhoneValues : nullptr,
                       Run.Options.ReportForm == RunOptions::Form::Json ? RecordNumberLines() : textLines,
                       PhoneWay::Auto, PulseWhileIndexing,
                       gathering != nullptr && gathering->has_value() ? &**gathering : nullptr);
  }

  ProgressLine progress("On Record ", Run.LastRecordIndex);
  StoredUsersInOrder users;
  // Values seen in place lie a record apart: a specific search asks for the value a few
  // users on ahead of its turn.
  constexpr std::int32_t ValuesAhead = 16;
  // The turns of users without a group that neither show the screen nor reach the backend
  // are taken at once, up to the next user with one; the last user's turn is always its own.
  // A specific search's quiet turns are its users' tests and entries alone, one after another.
  const bool skipping = !specific && !Run.Options.ProgressObserver;
  const bool quietRuns = specific && !Run.Options.ProgressObserver;
  // An empty key is met by a value's length alone: its bytes are never read, and asking for
  // them would cost a walk of the page tables for each page the run has let go of.
  const bool valuesRead = !(field.phones ? Run.PhoneKey : Request.SearchKey).empty();
  const auto test = [&users, valuesRead](std::int32_t k) {
    if (valuesRead && k <= Run.LastRecordIndex - ValuesAhead) Run.FieldValues.PrefetchValue(k + ValuesAhead);
    if (RecordMatches(k)) ReportMatch(k, users.Of(k));
  };
  for (Run.RecordIndex = 0; Run.RecordIndex <= Run.LastRecordIndex; ++Run.RecordIndex) {
    if (quietRuns) {
      const int quiet =
          static_cast<int>(std::min<std::int64_t>(Run.LastRecordIndex - Run.RecordIndex, platform::QuietTurnsAhead()));
      for (int k = 0; k < quiet; ++k, ++Run.RecordIndex) {
        test(Run.RecordIndex);
        progress.Next();
      }
      platform::PassQuietTurns(quiet);
    }
    if (skipping) {
      const int quiet = static_cast<int>(
          std::min<std::int64_t>({std::int64_t{duplicates->NextWithGroup(Run.RecordIndex)} - Run.RecordIndex,
                                  Run.LastRecordIndex - Run.RecordIndex, platform::QuietTurnsAhead()}));
      for (int k = 0; k < quiet; ++k) progress.Next();
      platform::PassQuietTurns(quiet);
      Run.RecordIndex += quiet;
    }
    CheckAbort();
    progress.Show(3, 5);
    progress.Next();
    if (!specific)
      FindDuplicates(*duplicates, Run.RecordIndex);
    else
      test(Run.RecordIndex);
    // The count after this user's hits (nobody sees the screen between two of them), drawn
    // for the turns whose screen is shown.
    if (Request.MatchCount > 0 && platform::FrameDue())
      PrintNumberLine(5, 5, specific ? "Matches Found: " : "Duplicates Found: ", Request.MatchCount);
    platform::Pulse();
  }
  // JSON says what a password search could test; the report of the menu stays as it is, and
  // untouched by a run that finds nothing.
  if (const std::string note = ChecksumUsersNote(); !note.empty() && Run.Options.ReportForm == RunOptions::Form::Json &&
                                                    (Run.BlockStarted || Run.Options.ReportTarget == "-"))
    ReportNote(note);
  FinishReport();
  CleanUpSearch();
}

void RunSearch(void (*givePattern)(), const RunOptions& options) {
  // Last out, however the run ends: by then its arrays are freed.
  struct GiveBackAtTheEnd {
    ~GiveBackAtTheEnd() { platform::GiveBackFreedMemory(); }
  } giveBack;
  platform::ClearScreen();
  Run.Options = options;
  if (!CountUserRecords()) return;
  PrepareRun();
  if (Request.SearchKind == "S") {
    givePattern();
    ParseSearchPattern();
  }
  std::optional<EqualValueIndex::Gathering> gathered;
  struct Gone {
    ~Gone() { gathering = nullptr; }
  } gone;
  if (Request.SearchKind == "D" && !SearchedField().phones) gathering = &gathered;
  LoadFieldValues(gathering != nullptr ? GatherLoaded : nullptr);
  SearchPass();
}

}  // namespace kelmo
