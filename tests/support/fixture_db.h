#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelmo::test {

// One user as the fixture database stores it: the bytes of every field as written.
struct FixtureUser {
  std::string name, location, password, dataPhone, homePhone, handle, birthDate;
};

std::string UserRecordBytes(const FixtureUser& user);
std::string ExtRecordBytes(const FixtureUser& user);
// A 2.x USERS.BBS record as the board writes it: the password upper-cased as text, unless
// only its checksum is kept.
std::string Ra2UserRecordBytes(const FixtureUser& user, bool passwordAsText = true);
void PutLittleEndian(std::string& record, int offset, std::uint32_t value, int bytes);
std::string UsersBytes(const std::vector<FixtureUser>& users);
std::string ExtBytes(const std::vector<FixtureUser>& users);
// USERS.BBS and (unless told not to) USERSXI.BBS in the current directory.
void WriteDatabase(const std::vector<FixtureUser>& users, bool withExtension = true);
// The same in a new directory below the current one.
void WriteDatabaseIn(const std::filesystem::path& dir, const std::vector<FixtureUser>& users);

// Forty strangers, then one caller's three accounts (#40-#42, a chain: the second shares the
// phone of the first, the third the birthdate, password and handle of the second) and a pair
// (#43, #44).
std::vector<FixtureUser> CallersBoard();

// A large sparse database of empty users with a pair of same-named users every
// `spacing` records: slow enough to interrupt, with whole groups to check.
void WriteLargeBoard(std::int64_t users, std::int64_t spacing);

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);

// Files of this process cannot grow past `bytes` while it lives: writes fail as on a full
// disk (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(long long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  long long previousCurrent, previousMaximum;
  void (*previousHandler)(int);
};

// A fresh temporary directory that is the current directory while it lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path; }

 private:
  std::filesystem::path path;
  std::filesystem::path previous;
};

}  // namespace kelmo::test
