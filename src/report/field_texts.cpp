/*
 * Maps the digit of a search field to its titles and labels, string literals that outlive the
 * call.
 */
#include "report/field_texts.h"

namespace kelmo {

FieldTexts TextsFor(const std::string& searchField) {
  if (searchField == "1") return {"Username Search", "Usernames...", "  Username ", "Home Phone"};
  if (searchField == "2") return {"Handle Search", "Handles...", "  Handle ", "Handle"};
  if (searchField == "3") return {"Password Search", "Passwords...", "  Password ", "Password"};
  if (searchField == "4") return {"Phone Number Search", "Phone Numbers...", "  Phone Number ", "Home Phone"};
  // Any value other than "1" to "4" ends here.
  return {"Birthdate Search", "Birthdates...", "  Birthdates ", "Birthdate"};
}

}  // namespace kelmo
