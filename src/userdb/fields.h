#pragma once

#include <string_view>

#include "userdb/board_format.h"

namespace kelmo {

// Everything that depends on the searched field, one row per field. Nothing else tells
// the fields apart.
struct FieldRow {
  const char* windowTitle;      // the pattern window
  const char* label;            // pass header and specific report header
  const char* duplicatesTitle;  // duplicate report header, before "Duplicates"
  const char* valueTitle;       // duplicate report column at 47
  UserField value;              // the field searched (for phones, the data phone)
  bool needsExtension;          // on a 1.x board the run cannot go without USERSXI.BBS
  bool userName;                // the value is the user name itself
  bool phones;                  // the data phone with the home phone, both normalised
  bool secret;                  // never written out: one asterisk per character
};

// The row of a SearchField digit; anything but "1" to "4" is the birthdate, as the menu
// lets nothing else through.
const FieldRow& FieldFor(std::string_view searchField);
// The row of the current request.
const FieldRow& SearchedField();
// Where the current run finds a field.
inline const FieldPlace& PlaceOf(UserField field) { return RunFormat().Place(field); }
// Whether a search of this field on the board in the current directory needs USERSXI.BBS
// and finds none. The board's format is looked at only when the file is missing: the run
// looks at it again as it starts.
bool ExtensionFileMissing(const FieldRow& row);

}  // namespace kelmo
