/*
 * Sets up the program's state, asks for consent and brings the program to its end. RunProgram is
 * the outer frame: StartUp calls StartSession, then ConfirmWarning, then MainLoop, which does not
 * return. The way out is therefore an exception: EndProgram closes the files and throws
 * ProgramEnded, which tells RunProgram whether the last screen must stay.
 */
#include "control/startup.h"

#include "console/key_codes.h"
#include "control/main_loop.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/request.h"
#include "state/run.h"
#include "state/session.h"
#include "text/fold.h"

namespace kelmo {

namespace {

constexpr std::array<std::int16_t, 16> ColourColumn = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
// Both tables are read by the same index: 2 gives 1 in colour and 7 in monochrome. Indexes 2 to 14
// all become 7 here, so colours that differ on one display can look alike on the other.
constexpr std::array<std::int16_t, 16> MonochromeColumn = {0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 15};

constexpr int IdleWaitMs = 1000;

// Everything a run of the program may have changed, back to its state at program start.
void ResetProgramState() {
  platform::CloseAllFiles();
  platform::ResetScreen();
  platform::ResetKeyboard();
  Session = {};
  Request = {};
  Run = {};
}

}  // namespace

void StartSession() {
  // This comes first, as it empties Session; anything set earlier would be lost.
  ResetProgramState();
  SessionState& s = Session;
  s.ProgramVersion = "1.01";
  s.VideoMode = static_cast<std::int16_t>(platform::DetectVideo());
  // The key codes are constants: nothing to initialise.
  for (int shiftState : {0x04, 0x24, 0x44, 0x64}) platform::DefineKeyTrap(shiftState, 46, OnCtrlC);
  // The traps are defined but off; MainLoop turns them on after the warning has been answered.
  platform::EnableKeyTraps(false);
  s.ColourTable = s.VideoMode == 7 ? MonochromeColumn : ColourColumn;
  s.UpperLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  s.LowerLetters = "abcdefghijklmnopqrstuvwxyz";
  s.DigitChars = "0123456789";
  s.PunctuationChars = std::string("!@#$%^&*()_ +=-\\ / ., ? >< []{};:'~`") + " " + "'";
  s.PrintableChars = s.UpperLetters + s.LowerLetters + s.DigitChars + s.PunctuationChars;
  // The seven accented letters in both cases: a, o, u umlaut, e acute, n tilde, a ring, c cedilla.
  s.PatternChars = s.PrintableChars + "\x84\x8E\x94\x99\x81\x9A\x82\x90\xA4\xA5\x86\x8F\x87\x80";
  s.ExitOnEnter = std::string(1, static_cast<char>(KeyEnter));
  s.ExitOnEscOrEnter = std::string(1, static_cast<char>(KeyEsc)) + static_cast<char>(KeyEnter);
}

void StartUp() {
  StartSession();
  platform::ClearScreen();
  if (!ConfirmWarning()) EndProgram();
  MainLoop();
}

bool ConfirmWarning() {
  const int red = Session.ColourTable[Red];
  const int white = Session.ColourTable[White];
  platform::MakeBox(5, 10, 11, 60, red, white, 2, 0, 0, -1, -1);
  platform::BoxTitle(2, " WARNING ", -1, -1);
  platform::SetColours(red, white);
  platform::PrintAt(7, 12, "This program directly accesses your RA User Database ! ");
  platform::PrintAt(9, 12, " PRESENTLY, WE CANNOT GUARANTEE SAFE FILE INTEGRITY !! ");
  platform::PrintAt(11, 12, " Use this program on a COPY of your RA User Database ! ");
  platform::PrintAt(13, 12, "** PRACTICE SAFE SEX: PROTECT YOURSELF & BACKUP DATA **");
  platform::SetColours(Session.ColourTable[White], Session.ColourTable[Black]);
  platform::BoxTitle(5, " Continue? (y/n) ", Session.ColourTable[LightGreen], -1);
  for (;;) {
    const std::string key = platform::ReadKeyString();
    if (key.empty()) {
      // Nothing typed yet: waiting here keeps the loop from spinning.
      platform::WaitForKey(IdleWaitMs);
      continue;
    }
    const std::string upper = FoldToUpper(key);
    // Other keys are ignored and the question stands.
    if (upper == "N" || upper == "Y") {
      platform::RemoveBox();
      return upper == "Y";
    }
  }
}

void EndProgram(bool clearScreen) {
  if (clearScreen) platform::ClearScreen();
  platform::CloseAllFiles();
  // The flag turns round: clearing the screen means not keeping it.
  throw ProgramEnded{!clearScreen};
}

bool RunProgram() {
  try {
    StartUp();
  } catch (const ProgramEnded& end) {
    return end.keepScreen;
  } catch (...) {
    // Any other exception goes on to the caller, but not with files left open.
    platform::CloseAllFiles();
    throw;
  }
  return false;
}

}  // namespace kelmo
