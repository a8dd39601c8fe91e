#include "search/callers/board_files.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "search/callers/likely_same.h"
#include "search/kit/pacer.h"
#include "state/run.h"
#include "userdb/board_format.h"
#include "userdb/fields.h"
#include "userdb/layout.h"
#include "userdb/loading.h"

namespace kelmo {

bool OpenSuspectBoard(void (*pulse)()) {
  if (!CountUserRecords()) return false;
  OpenExtensionFile(false);
  ExtensionPairing(pulse);  // the links are read before any record is
  return true;
}

namespace callers {

namespace {

// Records read between two pulses.
constexpr std::size_t RecordsBetweenPulses = 4096;

// The fields of a user as stored, from its records.
struct StoredFields {
  std::string_view user, ext;
  const BoardFormat& format;
  std::string_view operator()(UserField field) const {
    const FieldPlace& place = format.Place(field);
    return FieldOf(place.file == UsersFile ? user : ext, place.layout);
  }
};

StoredFields ReadUser(std::int32_t k, const BoardFormat& format) {
  // The extension record first: each peek holds its own file's buffer.
  std::string_view ext;
  if (format.ExtensionFileUsed()) ext = PeekRecord(UsersExtFile, ExtensionRecordOf(k), format.extRecordSize);
  return {PeekRecord(UsersFile, k, format.userRecordSize), ext, format};
}

// Its text where the board keeps it; else its checksum, from the text where it is stored.
std::uint64_t PasswordKey(std::string_view record, const BoardFormat& format) {
  const std::string_view text = FieldOf(record, format.Place(UserField::Password).layout);
  if (format.passwordCrcOffset < 0) return PasswordKeyOfText(text);
  return PasswordKeyOfChecksum(text.empty() ? LittleEndianAt(record, format.passwordCrcOffset, 4)
                                            : PasswordChecksum(text));
}

}  // namespace

void ReadBoard(Board& board, void (*pulse)()) {
  const BoardFormat& format = RunFormat();
  const std::int32_t users = Run.LastRecordIndex + 1;
  const int longestName =
      std::max(format.Place(UserField::Name).layout.capacity, format.Place(UserField::Handle).layout.capacity);
  board.Create(users, longestName + 1, format.Place(UserField::DataPhone).layout.capacity + 1);
  Pacer pacer(pulse, RecordsBetweenPulses);
  for (std::int32_t k = 0; k < users; ++k) {
    pacer.Did();
    const StoredFields stored = ReadUser(k, format);
    CallerFields fields;
    fields.name = stored(UserField::Name);
    fields.handle = stored(UserField::Handle);
    fields.dataPhone = stored(UserField::DataPhone);
    fields.homePhone = stored(UserField::HomePhone);
    fields.birthDate = stored(UserField::BirthDate);
    fields.location = stored(UserField::Location);
    fields.password = PasswordKey(stored.user, format);
    const auto attribute = static_cast<std::size_t>(format.attributeOffset);
    fields.deleted = stored.user.size() > attribute && (static_cast<unsigned char>(stored.user[attribute]) & 1) != 0;
    board.Add(fields);
  }
}

std::vector<std::pair<std::int32_t, Shown>> ReadShown(const std::vector<std::int32_t>& users, void (*pulse)()) {
  const BoardFormat& format = RunFormat();
  std::vector<std::pair<std::int32_t, Shown>> shown;
  shown.reserve(users.size());
  Pacer pacer(pulse, RecordsBetweenPulses / 4);  // each a few texts copied as well
  for (const std::int32_t k : users) {
    pacer.Did();
    const StoredFields stored = ReadUser(k, format);
    shown.push_back({k,
                     {{std::string(stored(UserField::DataPhone)), std::string(stored(UserField::HomePhone))},
                      std::string(stored(UserField::BirthDate)),
                      std::string(stored(UserField::Location))}});
  }
  return shown;
}

}  // namespace callers
}  // namespace kelmo
