#pragma once

#include <string_view>

#include "userdb/layout.h"

namespace kelmo {

// Everything that depends on the searched field, one row per field. Nothing else tells
// the fields apart.
struct FieldRow {
  const char* windowTitle;      // the pattern window
  const char* label;            // pass header and specific report header
  const char* duplicatesTitle;  // duplicate report header, before "Duplicates"
  const char* valueTitle;       // duplicate report column at 47
  int file;                     // where the value lies: USERS.BBS or USERSXI.BBS
  int recordSize;
  FieldLayout layout;
  bool needsExtension;  // the run cannot go without USERSXI.BBS
  bool userName;        // the value is the user name itself
  bool phones;          // the data phone with the home phone, both normalised
  bool secret;          // never written out: one asterisk per character
};

// The row of a SearchField digit; anything but "1" to "4" is the birthdate, as the menu
// lets nothing else through.
const FieldRow& FieldFor(std::string_view searchField);
// The row of the current request.
const FieldRow& SearchedField();

}  // namespace kelmo
