#include "search/callers/board_files.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "search/callers/likely_same.h"
#include "search/kit/pacer.h"
#include "state/run.h"
#include "userdb/board_format.h"
#include "userdb/fields.h"
#include "userdb/layout.h"
#include "userdb/loading.h"
#include "userdb/stored_user.h"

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
// Records read between two givings back of the pages read: a few megabytes of them when
// read in order, and when scattered over the board (a page or two each).
constexpr std::int32_t RecordsBetweenForgetting = 16384;
constexpr std::size_t ScatteredBetweenForgetting = 64;

// The password as compared: its text on a board that keeps passwords as text, else its
// checksum (which StoredUser gives from the text where the text is stored).
std::uint64_t PasswordKey(const StoredUser& stored) {
  const StoredPassword password = stored.Password();
  if (stored.format->passwordCrcOffset < 0) return PasswordKeyOfText(password.text);
  return PasswordKeyOfChecksum(password.checksum);
}

}  // namespace

void ReadBoard(Board& board, void (*pulse)()) {
  const BoardFormat& format = RunFormat();
  const std::int32_t users = Run.LastRecordIndex + 1;
  const int longestName =
      std::max(format.Place(UserField::Name).layout.capacity, format.Place(UserField::Handle).layout.capacity);
  board.Create(users, longestName + 1, format.Place(UserField::DataPhone).layout.capacity + 1);
  board.phoneRoom = static_cast<std::size_t>(format.Place(UserField::DataPhone).layout.capacity);
  Pacer pacer(pulse, RecordsBetweenPulses);
  // The records are read once here, in order: the pages read are given back as the read
  // goes on (the few records read again later are mapped again).
  std::int32_t forgotten = 0;
  for (std::int32_t k = 0; k < users; ++k) {
    pacer.Did();
    if (k - forgotten == RecordsBetweenForgetting) {
      ForgetStoredUsers(forgotten, k);
      forgotten = k;
    }
    const StoredUser stored = ReadStoredUser(k);
    CallerFields fields;
    fields.name = stored(UserField::Name);
    fields.handle = stored(UserField::Handle);
    fields.dataPhone = stored(UserField::DataPhone);
    fields.homePhone = stored(UserField::HomePhone);
    fields.birthDate = stored(UserField::BirthDate);
    fields.location = stored(UserField::Location);
    fields.password = PasswordKey(stored);
    fields.deleted = stored.Deleted();
    board.Add(fields);
  }
  ForgetStoredUsers(forgotten, users);
}

ShownTexts ReadShown(const std::vector<std::int32_t>& users, void (*pulse)()) {
  ShownTexts shown;
  Pacer pacer(pulse, RecordsBetweenPulses / 4);  // each a few texts copied as well
  // Each giving back reaches to where the one before began: a read maps the pages around
  // its own, behind it too.
  std::size_t forgotten = 0, before = 0;
  for (std::size_t n = 0; n < users.size(); ++n) {
    const std::int32_t k = users[n];
    pacer.Did();
    if (n - forgotten == ScatteredBetweenForgetting) {
      ForgetStoredUsers(users[before], k);
      before = forgotten;
      forgotten = n;
    }
    const StoredUser stored = ReadStoredUser(k);
    shown.Add(k, {{stored(UserField::DataPhone), stored(UserField::HomePhone)},
                  stored(UserField::BirthDate),
                  stored(UserField::Location)});
  }
  if (!users.empty()) ForgetStoredUsers(users[before], users.back() + 1);
  return shown;
}

}  // namespace callers
}  // namespace kelmo
