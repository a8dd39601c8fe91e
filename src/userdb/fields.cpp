/*
 * Keeps the table of searchable fields and picks the row for a search digit. FieldFor uses the
 * digit as an index, so the rows must stay in the order of the digits, with the birthdate last as
 * the row for everything else.
 */
#include "userdb/fields.h"

#include <array>

#include "console/file_presence.h"
#include "state/request.h"
#include "state/run.h"

namespace kelmo {
namespace {

// clang-format off
const std::array<FieldRow, 5> Rows = {{
    {"Username Search", "Usernames...", "  Username ", "Home Phone",
     UserField::Name, false, true, false, false},
    {"Handle Search", "Handles...", "  Handle ", "Handle",
     UserField::Handle, true, false, false, false},
    {"Password Search", "Passwords...", "  Password ", "Password",
     UserField::Password, false, false, false, true},
    {"Phone Number Search", "Phone Numbers...", "  Phone Number ", "Home Phone",
     UserField::DataPhone, true, false, true, false},
    {"Birthdate Search", "Birthdates...", "  Birthdates ", "Birthdate",
     UserField::BirthDate, true, false, false, false},
}};
// clang-format on

}  // namespace

const FieldRow& FieldFor(std::string_view searchField) {
  // The size is tested first, so an empty string is never indexed; "3" gives row 2, the passwords.
  if (searchField.size() == 1 && searchField[0] >= '1' && searchField[0] <= '4')
    return Rows[static_cast<std::size_t>(searchField[0] - '1')];
  return Rows[4];
}

const FieldRow& SearchedField() { return FieldFor(Request.SearchField); }

bool ExtensionFileMissing(const FieldRow& row) {
  // The cheap tests stand first, since DetectBoardFormat reads samples from the board's files.
  return row.needsExtension && !FileExists("USERSXI.BBS") && DetectBoardFormat().version == 1;
}

}  // namespace kelmo
