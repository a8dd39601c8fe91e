/*
 * Runs the menu until the program ends. Each pass of MenuPasses starts with a fresh Request, asks
 * for a field and a kind of search, runs the search and prints its result; the steps hand data on
 * through the shared Request, not through arguments. Errors travel as exceptions: MainLoop catches
 * what ends a single run, shows a failure if there was one, and starts again at the user-file
 * check. ProgramEnded is not caught here and so ends the loop.
 */
#include "control/main_loop.h"

#include <new>

#include "console/field_editor.h"
#include "console/file_presence.h"
#include "control/startup.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "search/pattern_window.h"
#include "search/run_search.h"
#include "state/request.h"
#include "state/run.h"
#include "state/session.h"
#include "text/fold.h"
#include "userdb/fields.h"

namespace kelmo {
namespace {

void UserFileCheck() {
  if (FileExists("USERS.BBS")) return;
  platform::ClearScreen();
  platform::StandardBeep();
  platform::StandardBeep();
  platform::PrintLine("USERS.BBS file not found!");
  // Passing false keeps the screen, so the message is still readable after the program has ended.
  EndProgram(false);
}

void ShowMenu() {
  platform::MakeBox(5, 25, 14, 30, Session.ColourTable[Yellow], Session.ColourTable[Black], 2, 0, 0, -1, -1);
  platform::BoxTitle(2, " KELMO ", -1, -1);
  platform::BoxTitle(6, " v" + Session.ProgramVersion + " ", -1, -1);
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
  platform::MakeBox(21, 13, 3, 54, Session.ColourTable[Yellow], Session.ColourTable[Black], 2, 0, 0, -1, -1);
  platform::PrintAt(22, 15, "Search for: [S]pecific, [D]uplicates, [A]bort? ");
  Request.SearchKind.clear();
  do {
    EditField(1, 2, "AaDdSs", 22, 63, 0x70, Session.ExitOnEscOrEnter, Request.SearchKind, Request.ExitKey);
  } while (Request.SearchKind.empty());
  // The field takes either case, so "d" becomes "D" here; the later tests compare with capitals.
  Request.SearchKind = FoldToUpper(Request.SearchKind);
  platform::RemoveBox();
}

void Dispatch() {
  if (!ExtensionFileMissing(SearchedField())) {
    RunSearch(AskSearchPattern);
    return;
  }
  platform::StandardBeep();
  platform::ClearScreen();
  platform::PrintAt(22, 26, "USERSXI.BBS File not Found!");
  platform::WaitSeconds(2);
  // No run took place: the result line must not repeat an earlier run's count.
  Request.MatchCount = 0;
}

void PrintResultLine() {
  platform::ClearScreen();
  platform::Locate(22, 19);
  if (Request.MatchCount > 0 && Request.SearchKind == "S")
    platform::Print(" Matches Found - Display file KELMO.LST  ");
  else if (Request.MatchCount > 0)
    platform::Print("Duplicates Found - Display file KELMO.LST");
  else
    platform::Print("             No Records Found             ");
}

// Steps 2 to 11; returns when the loop must go back to its first step.
void MenuPasses() {
  for (;;) {
    // The match count goes back to zero here, so the result line must be printed before the next
    // pass begins.
    Request = {};
    platform::SetColours(Session.ColourTable[Yellow], Session.ColourTable[Black]);
    ShowMenu();
    Request.SearchField.clear();
    do {
      EditField(1, 2, "Xx12345", 17, 43, 0x70, Session.ExitOnEnter, Request.SearchField, Request.ExitKey);
    } while (Request.SearchField.empty());
    Request.AbortRequested = 0;
    // Blanks the result line of the pass before, which stayed under the menu until a choice was
    // made.
    platform::PrintAt(22, 1, std::string(80, ' '));
    if (FoldToUpper(Request.SearchField) == "X") {
      platform::RemoveBox();
      platform::ClearScreen();
      EndProgram();
    }
    AskKind();
    if (Request.SearchKind == "A" || Request.ExitKey == KeyEsc) {
      platform::RemoveBox();
      // Back to MainLoop, which checks for USERS.BBS again; a finished search stays in this loop
      // instead.
      return;
    }
    platform::RemoveBox();
    Dispatch();
    PrintResultLine();
  }
}

void ShowRunFailure(const std::string& message) {
  // The run may have stopped with files and boxes still open; both go before the message is shown.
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
      ShowRunFailure(FileFailureMessage(fault));
    } catch (const std::bad_alloc&) {
      // The index counts from 0, so 499 stands for 500 users. It is widened before 1 is added, to
      // keep the sum from overflowing.
      ShowRunFailure(OutOfMemoryFor(static_cast<std::int64_t>(Run.LastRecordIndex) + 1).message);
    }
  }
}

}  // namespace kelmo
