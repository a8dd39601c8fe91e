/*
 * Reads the board in the current directory and describes it in lines of plain text. CheckBoard
 * settles the format first, then opens the files, stores their extent in Run, and lets
 * CountRecords go through the users once for the tallies. The order matters, because RunFormat and
 * CountRecords take the version and the last record index from Run, not from arguments.
 * CleanUpSearch is called before the work, at its end and before the throw for too many users.
 */
#include "userdb/board_check.h"

#include <limits>

#include "console/file_presence.h"
#include "platform/files.h"
#include "state/run.h"
#include "text/fold.h"
#include "userdb/board_format.h"
#include "userdb/loading.h"
#include "userdb/stored_user.h"

namespace kelmo {
namespace {

// A stored length byte above its field's capacity.
bool LengthBeyondCapacity(std::string_view record, FieldLayout field) {
  // Looks at the raw length byte, because ReadCountedString cuts a value to its capacity and so
  // hides the damage: for a name (capacity 35) a byte of 36 counts, 35 does not. A field that
  // starts past the end of a short record is not counted.
  return record.size() > static_cast<std::size_t>(field.offset) &&
         static_cast<unsigned char>(record[static_cast<std::size_t>(field.offset)]) > field.capacity;
}

bool HasControlByte(std::string_view value) {
  for (const char c : value)
    if (IsControlByte(static_cast<unsigned char>(c))) return true;
  return false;
}

// Each tally rises by at most one per user, so these are numbers of records and not of damaged
// fields.
struct Counts {
  std::int64_t deleted = 0, beyondCapacity = 0, extBeyondCapacity = 0, controlNames = 0;
  std::int64_t passwordsAsText = 0, checksumsOnly = 0, emptyPasswords = 0;
};

// Tests just the fields that the format places in `file`: on a 1.x board the handle and birthdate
// belong to the USERSXI.BBS record and the other five to USERS.BBS. It stops at the first bad
// length.
bool AnyBeyondCapacity(std::string_view record, const BoardFormat& format, int file) {
  for (const UserField field : {UserField::Name, UserField::Location, UserField::Password, UserField::DataPhone,
                                UserField::HomePhone, UserField::Handle, UserField::BirthDate})
    if (format.Place(field).file == file && LengthBeyondCapacity(record, format.Place(field).layout)) return true;
  return false;
}

Counts CountRecords(const BoardFormat& format) {
  Counts counts;
  // With no users the last index is -1 and the loop does not run, which leaves every tally at 0.
  for (std::int32_t k = 0; k <= Run.LastRecordIndex; ++k) {
    const StoredUser stored = ReadStoredUser(k);
    counts.deleted += stored.Deleted() ? 1 : 0;
    counts.beyondCapacity += AnyBeyondCapacity(stored.user, format, UsersFile) ? 1 : 0;
    if (format.ExtensionFileUsed())
      counts.extBeyondCapacity += AnyBeyondCapacity(stored.ext, format, UsersExtFile) ? 1 : 0;
    counts.controlNames += HasControlByte(stored(UserField::Name)) ? 1 : 0;
    const StoredPassword password = stored.Password();
    counts.passwordsAsText += password.text.empty() ? 0 : 1;
    counts.checksumsOnly += password.OnlyChecksum() ? 1 : 0;
    counts.emptyPasswords += password.Empty() ? 1 : 0;
  }
  return counts;
}

// Joins a number to its wording: 1 takes `one`, and any other number, 0 included, takes `many`.
std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> CaseTwinNotes() {
  std::vector<std::string> notes;
  for (const char* name : {"USERS.BBS", "USERSXI.BBS"}) {
    const std::vector<std::string> found = platform::DosNameCandidates(name);
    // A file found under one name, or not found, needs no note.
    if (found.size() < 2) continue;
    std::string all;
    for (const std::string& one : found) all += (all.empty() ? "" : ", ") + one;
    notes.push_back(std::to_string(found.size()) + " files are " + name + " in some case (" + all +
                    "): " + found.front() + " is read");
  }
  return notes;
}

std::vector<std::string> CheckBoard() {
  CleanUpSearch();
  std::vector<std::string> lines;
  for (const std::string& note : CaseTwinNotes()) lines.push_back("files: " + note);
  const FormatVerdict verdict = DetectBoardFormat();
  // Must be stored before RunFormat is called, which picks the layout by Run.BoardVersion;
  // otherwise the sizes and offsets below would belong to whatever version Run held before.
  Run.BoardVersion = static_cast<std::int16_t>(verdict.version);
  const BoardFormat& format = RunFormat();
  lines.push_back(std::string("version: RemoteAccess ") + (verdict.version == 2 ? "2.x" : "1.x") + " (" + verdict.why +
                  ")");
  platform::OpenForReading(UsersFile, "USERS.BBS");
  Run.FileLength = platform::FileLengthOf(UsersFile);
  const std::int64_t last = LastIndexForLength(Run.FileLength, format.userRecordSize);
  // Compared in 64 bits, before the cast below could cut the index. The largest 32-bit value is
  // refused as well, since the loop in CountRecords has to step its counter one past the last
  // index.
  if (last >= std::numeric_limits<std::int32_t>::max()) {
    CleanUpSearch();
    throw RunFailed{"USERS.BBS holds more users than the program can count"};
  }
  Run.LastRecordIndex = static_cast<std::int32_t>(std::max<std::int64_t>(last, -1));
  // A missing USERSXI.BBS does not end the check: the file just stays closed, and the "damaged"
  // line below asks IsOpen whether to speak of it.
  if (format.ExtensionFileUsed() && FileExists("USERSXI.BBS")) platform::OpenForReading(UsersExtFile, "USERSXI.BBS");
  const std::int64_t users = static_cast<std::int64_t>(Run.LastRecordIndex) + 1;
  lines.push_back("users: " + std::to_string(users) + " (records of " + std::to_string(format.userRecordSize) +
                  " bytes)");
  // LastIndexForLength has already settled whether the trailing piece is a user; this works the
  // answer back from the total. With 158-byte records a file of 416 bytes leaves 100 over: 3 users
  // would fill 474 bytes, more than the file has, so the piece was counted, while 2 users fill 316
  // and it was not.
  const std::int64_t partial = Run.FileLength % format.userRecordSize;
  lines.push_back(partial == 0 ? std::string("partial record: none")
                               : "partial record: the last " + std::to_string(partial) + " bytes, " +
                                     (users * format.userRecordSize > Run.FileLength ? "counted as a user"
                                                                                     : "not counted (less than half)"));
  const Counts counts = CountRecords(format);
  lines.push_back("deleted: " + Count(counts.deleted, "user is", "users are") + " marked deleted");
  const std::string beyond = format.ExtensionFileUsed() && platform::IsOpen(UsersExtFile)
                                 ? Count(counts.beyondCapacity, "record", "records") + " of USERS.BBS and " +
                                       std::to_string(counts.extBeyondCapacity) + " of USERSXI.BBS have"
                                 : Count(counts.beyondCapacity, "record has", "records have");
  lines.push_back("damaged: " + beyond + " a length byte beyond its field's capacity, " +
                  Count(counts.controlNames, "name holds", "names hold") + " control bytes");
  if (format.ExtensionFileUsed()) {
    std::string pairing = "extension records: " + ExtensionPairing();
    if (Run.BadLinkCount > 0) pairing += ", " + Count(Run.BadLinkCount, "user has a bad link", "users have a bad link");
    if (Run.UsersWithoutExtension > 0)
      pairing +=
          ", " + Count(Run.UsersWithoutExtension, "user reads no extension record", "users read no extension record");
    lines.push_back(pairing);
    for (const std::string& said : Run.BadLinksSaid) lines.push_back("bad link: " + said);
    // The count may exceed the links described one by one: 12 bad links with 10 described end in
    // "bad links: 2 more".
    const std::int64_t unsaid = Run.BadLinkCount - static_cast<std::int64_t>(Run.BadLinksSaid.size());
    if (unsaid > 0) lines.push_back("bad links: " + std::to_string(unsaid) + " more");
  } else
    lines.push_back("extension records: none needed (every field is in USERS.BBS)");
  std::string passwords = "passwords: " + Count(counts.passwordsAsText, "stored as text", "stored as text") + ", ";
  // The offset is -1 on a 1.x board, which stores no checksum, so that part of the line is left
  // out there.
  if (format.passwordCrcOffset >= 0)
    passwords += Count(counts.checksumsOnly, "only as a checksum", "only as checksums") + ", ";
  lines.push_back(passwords + std::to_string(counts.emptyPasswords) + " empty");
  CleanUpSearch();
  return lines;
}

}  // namespace kelmo
