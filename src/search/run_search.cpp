#include "search/run_search.h"

#include <new>

#include "control/interruption.h"
#include "control/request.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "report/field_texts.h"
#include "report/report.h"
#include "search/duplicates.h"
#include "search/pattern.h"
#include "userdb/loading.h"
#include "userdb/name_cache.h"
#include "userdb/values.h"

namespace kelmo {

namespace {

struct ActiveIndexScope {
  explicit ActiveIndexScope(DuplicateIndex* index) { ActiveDuplicateIndex = index; }
  ~ActiveIndexScope() { ActiveDuplicateIndex = nullptr; }
};

}  // namespace

void SearchPass() {
  const bool specific = SearchKind == "S";
  MatchCount = 0;
  platform::ClearScreen();
  platform::Locate(1, 1);
  platform::Print(specific ? "Searching for [" + SearchPattern + "] on " : std::string("Searching for Duplicates on "));
  platform::Print(TextsFor(SearchField).label);
  platform::Print("  <CTRL-C> to Abort");
  BlockStarted = false;

  DuplicateIndex index;
  if (!specific) {
    try {
      index.Build();
      // Report lines name their users; read those names in one sweep, not line by line.
      if (SearchField != "1") PreloadUserNames(index.UsersWithDuplicates());
    } catch (const std::bad_alloc&) {
      CleanUpSearch();
      throw OutOfMemoryFor(static_cast<std::int64_t>(LastRecordIndex) + 1);
    }
  }
  ActiveIndexScope scope(&index);

  ProgressLine progress("On Record ", LastRecordIndex);
  for (RecordIndex = 0; RecordIndex <= LastRecordIndex; ++RecordIndex) {
    CheckAbort();
    progress.Show(3, 5);
    progress.Next();
    if (!specific)
      FindDuplicates(RecordIndex);
    else if (RecordMatches(RecordIndex))
      ReportMatch(RecordIndex);
    platform::Pulse();
  }
  FinishReport();
  CleanUpSearch();
}

void RunSearch() {
  platform::ClearScreen();
  if (!CountUserRecords()) return;
  PrepareRun();
  if (SearchKind == "S") {
    AskSearchPattern();
    ParseSearchPattern();
  }
  LoadFieldValues();
  SearchPass();
}

}  // namespace kelmo
