#include "control/main_loop.h"

#include <new>

#include "console/field_editor.h"
#include "console/program_state.h"
#include "console/services.h"
#include "control/interruption.h"
#include "control/request.h"
#include "control/startup.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "search/run_search.h"
#include "userdb/values.h"

namespace kelmo {

KeyCode ExitKey = 0;

namespace {

void UserFileCheck() {
  if (FileExists("USERS.BBS")) return;
  platform::ClearScreen();
  platform::StandardBeep();
  platform::StandardBeep();
  platform::PrintLine("USERS.BBS file not found!");
  EndProgram(false);
}

void ShowMenu() {
  platform::MakeBox(5, 25, 14, 30, ColourTable[Yellow], ColourTable[Black], 2, 0, 0, -1, -1);
  platform::BoxTitle(2, " KELMO ", -1, -1);
  platform::BoxTitle(6, " v" + ProgramVersion + " ", -1, -1);
  platform::PrintAt(7, 27, "SEARCH ON:");
  platform::PrintAt(9, 30, "1 - User Name");
  platform::PrintAt(10, 30, "2 - Handle");
  platform::PrintAt(11, 30, "3 - Password");
  platform::PrintAt(12, 30, "4 - Phone Numbers");
  platform::PrintAt(13, 30, "5 - BirthDate");
  platform::PrintAt(15, 30, "X - eXit");
  platform::PrintLine("");
  platform::PrintAt(17, 35, "Choice: ");
}

void AskKind() {
  platform::MakeBox(21, 13, 3, 54, ColourTable[Yellow], ColourTable[Black], 2, 0, 0, -1, -1);
  platform::PrintAt(22, 15, "Search for: [S]pecific, [D]uplicates, [A]bort? ");
  SearchKind.clear();
  do {
    EditField(1, 2, "AaDdSs", 22, 63, 0x70, ExitOnEscOrEnter, SearchKind, ExitKey);
  } while (SearchKind.empty());
  SearchKind = FoldToUpper(SearchKind);
  platform::RemoveBox();
}

void Dispatch() {
  if (SearchField == "1" || SearchField == "3" || FileExists("USERSXI.BBS")) {
    RunSearch();
    return;
  }
  platform::StandardBeep();
  platform::ClearScreen();
  platform::PrintAt(22, 26, "USERSXI.BBS File not Found!");
  platform::WaitSeconds(2);
  // No run took place: the result line must not repeat an earlier run's count.
  MatchCount = 0;
}

void PrintResultLine() {
  platform::ClearScreen();
  platform::Locate(22, 19);
  if (MatchCount > 0 && SearchKind == "S")
    platform::Print(" Matches Found - Display file KELMO.LST  ");
  else if (MatchCount > 0)
    platform::Print("Duplicates Found - Display file KELMO.LST");
  else
    platform::Print("             No Records Found             ");
}

// Steps 2 to 11; returns when the loop must go back to its first step.
void MenuPasses() {
  for (;;) {
    platform::SetColours(ColourTable[Yellow], ColourTable[Black]);
    ShowMenu();
    SearchField.clear();
    do {
      EditField(1, 2, "Xx12345", 17, 43, 0x70, ExitOnEnter, SearchField, ExitKey);
    } while (SearchField.empty());
    AbortRequested = 0;
    platform::PrintAt(22, 1, std::string(80, ' '));
    if (FoldToUpper(SearchField) == "X") {
      platform::RemoveBox();
      platform::ClearScreen();
      EndProgram();
    }
    AskKind();
    if (SearchKind == "A" || ExitKey == KeyEsc) {
      platform::RemoveBox();
      return;
    }
    platform::RemoveBox();
    Dispatch();
    PrintResultLine();
  }
}

std::string FailureMessage(const platform::FileFault& fault) {
  const char* prefix = fault.fileNumber == 1   ? "Cannot read USERS.BBS: "
                       : fault.fileNumber == 2 ? "Cannot read USERSXI.BBS: "
                                               : "Cannot write KELMO.LST: ";
  return prefix + std::string(fault.what());
}

void ShowRunFailure(const std::string& message) {
  CleanUpSearch();
  while (platform::OpenWindowCount() > 0) platform::RemoveBox();
  platform::ClearScreen();
  platform::StandardBeep();
  platform::PrintLine(message);
  platform::WaitSeconds(2);
  platform::ClearScreen();
}

}  // namespace

void MainLoop() {
  platform::EnableKeyTraps(true);
  for (;;) {
    UserFileCheck();
    try {
      MenuPasses();
    } catch (const RunAbandoned&) {
      // The run cleaned up after itself; back to the user-file check.
    } catch (const RunFailed& failure) {
      ShowRunFailure(failure.message);
    } catch (const platform::FileFault& fault) {
      ShowRunFailure(FailureMessage(fault));
    } catch (const std::bad_alloc&) {
      ShowRunFailure(OutOfMemoryFor(static_cast<std::int64_t>(LastRecordIndex) + 1).message);
    }
  }
}

}  // namespace kelmo
