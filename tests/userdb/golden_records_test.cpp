// Golden records: each written byte by byte at the offsets of a public description of the
// format, the rest of the record filled with a byte that reads as nothing sensible, then
// read back through the reader. A field the reader looks for elsewhere fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "state/request.h"
#include "state/run.h"
#include "support/fixture_db.h"
#include "support/program_harness.h"
#include "userdb/board_format.h"
#include "userdb/loading.h"
#include "userdb/stored_user.h"

namespace kelmo::test {
namespace {

constexpr char Filler = '\xEE';  // as a length byte: beyond every capacity

// A Pascal string at `offset`: its length byte, then its characters.
void PutString(std::string& record, std::size_t offset, const std::string& value) {
  record[offset] = static_cast<char>(value.size());
  record.replace(offset + 1, value.size(), value);
}

void PutWord(std::string& record, std::size_t offset, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) record[offset + static_cast<std::size_t>(k)] = static_cast<char>(value >> (8 * k));
}

struct GoldenField {
  const char* name;
  UserField field;
  std::size_t offset;
  std::string value;
};

// Opens the board in the current directory as a run does, then reads user k through the view.
StoredUser ReadBack(std::int32_t k) {
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  Request = {};
  kelmo::Run = {};
  Request.SearchField = "2";
  Request.SearchKind = "D";
  EXPECT_TRUE(CountUserRecords());
  PrepareRun();
  return ReadStoredUser(k);
}

// RemoteAccess 2.00 USERSrecord (1016 bytes), as given in golded-plus/golded-plus,
// goldlib/gcfg/gs_ra2.h (from the RemoteAccess 2.00 structures): Name String[35] at 0,
// Location String[25] at 36, Handle String[35] at 266, PasswordCRC LongInt at 383, DataPhone
// and VoicePhone String[15] at 387 and 403, Attribute at 434 (bit 0: deleted), BirthDate
// String[8] at 896, FreeSpace from 968 (zeros).
TEST(GoldenRecords, RemoteAccess2UsersRecord) {
  const GoldenField fields[] = {
      {"Name", UserField::Name, 0, "Joe Sysop"},
      {"Location", UserField::Location, 36, "Fairbanks, AK"},
      {"Handle", UserField::Handle, 266, "The Boss"},
      {"DataPhone", UserField::DataPhone, 387, "907-555-0101"},
      {"VoicePhone", UserField::HomePhone, 403, "907 555 0199"},
      {"BirthDate", UserField::BirthDate, 896, "04-01-61"},
  };
  TempDir dir;
  std::string users;
  for (int k = 0; k < 2; ++k) {
    std::string record(1016, Filler);
    record.replace(968, 48, std::string(48, '\0'));
    for (const GoldenField& f : fields) PutString(record, f.offset, f.value);
    PutWord(record, 383, 0x5F2EB635u, 4);  // the checksum of PEPSI
    record[434] = k == 0 ? '\x01' : '\x00';
    users += record;
  }
  WriteBytes("USERS.BBS", users);
  const StoredUser stored = ReadBack(0);
  EXPECT_EQ(kelmo::Run.BoardVersion, 2);
  for (const GoldenField& f : fields) EXPECT_EQ(stored(f.field), f.value) << f.name;
  EXPECT_TRUE(stored.Deleted());
  EXPECT_TRUE(stored.Password().OnlyChecksum());
  EXPECT_EQ(stored.Password().checksum, 0x5F2EB635u);
  EXPECT_FALSE(ReadStoredUser(1).Deleted());
  CleanUpSearch();
}

// RemoteAccess 1.x USERSrecord (158 bytes) and USERSXIrecord (253 bytes), as given in
// k5jat/ProBoard-2.16, CPP/PB/CONVERT/RA1.HPP (RA1_UsersBBS, RA1_UsersXiBBS): Name
// String[35] at 0, Location String[25] at 36, Password String[15] at 62, DataPhone and
// VoicePhone String[12] at 78 and 91, Attribute at 119 (bit 0: deleted), XIrecord (the
// user's USERSXI.BBS record, a little-endian word) at 153; in USERSXI.BBS, Handle
// String[35] at 0 and BirthDate String[8] at 151.
TEST(GoldenRecords, RemoteAccess1UsersAndExtensionRecords) {
  const GoldenField fields[] = {
      {"Name", UserField::Name, 0, "Joe Sysop"},
      {"Location", UserField::Location, 36, "Fairbanks, AK"},
      {"Password", UserField::Password, 62, "PEPSI"},
      {"DataPhone", UserField::DataPhone, 78, "907-555-010"},
      {"VoicePhone", UserField::HomePhone, 91, "907 555 019"},
  };
  const GoldenField extFields[] = {
      {"Handle", UserField::Handle, 0, "The Boss"},
      {"BirthDate", UserField::BirthDate, 151, "04-01-61"},
  };
  TempDir dir;
  // Two users, each linked to the other's position: the link is what pairs them.
  std::string users, ext;
  for (std::uint32_t k = 0; k < 2; ++k) {
    std::string record(158, Filler);
    for (const GoldenField& f : fields) PutString(record, f.offset, f.value + std::to_string(k));
    record[119] = k == 0 ? '\x01' : '\x00';
    PutWord(record, 153, 1 - k, 2);
    users += record;
    std::string extension(253, Filler);
    for (const GoldenField& f : extFields) PutString(extension, f.offset, f.value.substr(0, 7) + std::to_string(1 - k));
    ext += extension;
  }
  WriteBytes("USERS.BBS", users);
  WriteBytes("USERSXI.BBS", ext);
  for (const std::int32_t k : {0, 1}) {
    const StoredUser stored = ReadBack(k);
    EXPECT_EQ(kelmo::Run.BoardVersion, 1);
    for (const GoldenField& f : fields) EXPECT_EQ(stored(f.field), f.value + std::to_string(k)) << f.name;
    for (const GoldenField& f : extFields)
      EXPECT_EQ(stored(f.field), f.value.substr(0, 7) + std::to_string(k)) << f.name << " of user " << k;
    EXPECT_EQ(stored.Deleted(), k == 0);
    EXPECT_EQ(stored.Password().text, "PEPSI" + std::to_string(k));
    CleanUpSearch();
  }
}

}  // namespace
}  // namespace kelmo::test
