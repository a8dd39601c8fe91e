#include "report/json.h"

#include <cstdio>

#include "platform/cp437.h"
#include "state/run.h"
#include "userdb/board_format.h"
#include "userdb/layout.h"
#include "userdb/loading.h"

namespace kelmo {

std::string JsonString(std::string_view cp437) {
  std::string out = "\"";
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else if (byte < 0x80) {
      out += c;
    } else {
      out += platform::Cp437ToUtf8(byte);
    }
  }
  return out + "\"";
}

std::string UserJson(std::int32_t i) {
  const BoardFormat& format = RunFormat();
  // The extension record first: finding it may read USERS.BBS.
  const std::int32_t extension = format.ExtensionFileUsed() ? ExtensionRecordOf(i) : 0;
  const std::string user(PeekRecord(UsersFile, i, format.userRecordSize));
  const std::string ext =
      format.ExtensionFileUsed() ? std::string(PeekRecord(UsersExtFile, extension, format.extRecordSize)) : user;
  const auto stored = [&](UserField field) {
    const FieldPlace& place = format.Place(field);
    return JsonString(FieldOf(place.file == UsersFile ? user : ext, place.layout));
  };
  const bool deleted = user.size() > static_cast<std::size_t>(format.attributeOffset) &&
                       (static_cast<unsigned char>(user[static_cast<std::size_t>(format.attributeOffset)]) & 1) != 0;
  return "{\"record\": " + std::to_string(i) + ", \"name\": " + stored(UserField::Name) +
         ", \"handle\": " + stored(UserField::Handle) + ", \"location\": " + stored(UserField::Location) +
         ", \"data_phone\": " + stored(UserField::DataPhone) + ", \"home_phone\": " + stored(UserField::HomePhone) +
         ", \"birthdate\": " + stored(UserField::BirthDate) + ", \"deleted\": " + (deleted ? "true" : "false") + "}";
}

}  // namespace kelmo
