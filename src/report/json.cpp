/*
 * Turns code page 437 text and user records into JSON. Both forms of UserJson end in the one that
 * takes the fields as read, which passes each text through JsonString, so a quote in a name cannot
 * end its string early.
 */
#include "report/json.h"

#include <cstdio>

#include "platform/cp437.h"
#include "state/run.h"
#include "text/fold.h"
#include "userdb/stored_user.h"

namespace kelmo {

std::string JsonString(std::string_view cp437) {
  std::string out = "\"";
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (IsControlByte(byte)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else if (byte < 0x80) {
      out += c;
    } else {
      // One byte may become several: 0x82, an e with an acute accent, becomes C3 A9.
      out += platform::Cp437ToUtf8(byte);
    }
  }
  return out + "\"";
}

std::string UserJson(std::int32_t i) { return UserJson(i, ReadStoredUser(i)); }

std::string UserJson(std::int32_t i, const StoredUser& stored) {
  const auto field = [&stored](UserField f) { return JsonString(stored(f)); };
  return "{\"record\": " + std::to_string(i) + ", \"name\": " + field(UserField::Name) +
         ", \"handle\": " + field(UserField::Handle) + ", \"location\": " + field(UserField::Location) +
         ", \"data_phone\": " + field(UserField::DataPhone) + ", \"home_phone\": " + field(UserField::HomePhone) +
         ", \"birthdate\": " + field(UserField::BirthDate) + ", \"deleted\": " + (stored.Deleted() ? "true" : "false") +
         "}";
}

}  // namespace kelmo
