#include "search/pattern_window.h"

#include "console/field_editor.h"
#include "platform/screen.h"
#include "state/run.h"
#include "state/session.h"
#include "text/fold.h"
#include "userdb/fields.h"

namespace kelmo {

void AskSearchPattern() {
  const int yellow = Session.ColourTable[Yellow];
  const int black = Session.ColourTable[Black];
  platform::MakeBox(10, 12, 10, 56, yellow, black, 2, 0, 0, -1, -1);
  platform::BoxTitle(2, SearchedField().windowTitle, -1, -1);
  platform::SetColours(yellow, black);
  platform::PrintAt(13, 14, "Accepts '*' Wildcard");
  platform::PrintAt(14, 14, "  eg:  XXX* - search for strings beginning with XXX");
  platform::PrintAt(15, 14, "      *XXX* - search for strings containing XXX");
  platform::PrintAt(16, 14, "       XXX  - search for strings containing XXX");
  platform::PrintAt(17, 14, "      *XXX  - search for strings ending with XXX");
  platform::PrintAt(11, 14, "Search for: ");
  platform::BoxTitle(5, " <ESC> to abort / Blank for ALL Records ", -1, -1);
  Request.SearchPattern.clear();
  KeyCode exitKey = 0;
  EditField(30, 31, Session.PatternChars, 11, 26, 0x70, Session.ExitOnEscOrEnter, Request.SearchPattern, exitKey);
  platform::RemoveBox();
  if (exitKey == KeyEsc) {
    CleanUpSearch();
    throw RunAbandoned{};
  }
  Request.TypedPattern = std::string(TrimSpaces(Request.SearchPattern));
  Request.SearchPattern = FoldToUpper(Request.TypedPattern);
}

}  // namespace kelmo
