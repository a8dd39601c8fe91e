#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/run.h"
#include "userdb/layout.h"

namespace kelmo {

// The fields the program reads, wherever a version of the board keeps them.
enum class UserField { Name, Location, Password, DataPhone, HomePhone, Handle, BirthDate };

// A field's file (UsersFile or UsersExtFile) and its place in that file's records.
struct FieldPlace {
  int file;
  FieldLayout layout;
};

// One version of the board's files.
struct BoardFormat {
  int version;  // 1 or 2
  int userRecordSize, extRecordSize;
  std::array<FieldPlace, 7> places;  // by UserField
  int attributeOffset;               // bit 0: the user is deleted
  int xiRecordOffset, xiRecordBytes;
  int passwordCrcOffset;  // -1 where the password is only stored as text (1.x)
  const FieldPlace& Place(UserField field) const { return places[static_cast<std::size_t>(field)]; }
  int RecordSizeOf(int file) const { return file == UsersExtFile ? extRecordSize : userRecordSize; }
  // Whether handles and birthdates come from USERSXI.BBS.
  bool ExtensionFileUsed() const { return version == 1; }
};

const BoardFormat& FormatOfVersion(int version);
// The format the current run reads (Run.BoardVersion).
const BoardFormat& RunFormat();

// The board's password checksum: CRC-32 (reflected polynomial EDB88320h, initial value
// FFFFFFFFh) of the password with ASCII letters upper-cased, without the final inversion.
std::uint32_t PasswordChecksum(std::string_view password);
// Writers store an empty password as 0 or as FFFFFFFFh (the checksum of nothing).
constexpr bool IsEmptyChecksum(std::uint32_t checksum) { return checksum == 0 || checksum == 0xFFFFFFFFu; }

// Which version the board in the current directory is, which step decided it, and why.
struct FormatVerdict {
  int version = 1;
  int step = 4;
  std::string why;
};
// In this order: (1) where both versions can read USERS.BBS (at least one whole record of
// each), the names, when one reading holds clearly more of them; (2) CONFIG.RA's version;
// (3) the sizes, when the files are whole records of one version only; (4) 1.x.
FormatVerdict DetectBoardFormat();
// The share (0 to 1) of up to `samples` records, spread over the file, whose name is not
// empty, within its capacity and free of control bytes, were the records this size.
// -1 when the file has no whole record of that size.
double NameScore(const std::string& usersName, int recordSize, int samples = 1024);

}  // namespace kelmo
