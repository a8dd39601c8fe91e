/*
 * Builds user databases as raw bytes and sets up the surroundings in which tests use them. A
 * FixtureUser becomes one fixed-size record per file; UsersBytes and ExtBytes join the records in
 * the same order, so record k of USERS.BBS and record k of USERSXI.BBS describe the same user.
 * WriteDatabase and WriteLargeBoard write to relative names, so what they touch depends on the
 * current directory, which TempDir switches for as long as it lives. FileSizeLimit and TempDir
 * change state of the whole process and put it back in their destructors.
 */
#include "support/fixture_db.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "userdb/board_format.h"
#include "userdb/layout.h"

namespace kelmo::test {

FileSizeLimit::FileSizeLimit(long long bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  previousCurrent = static_cast<long long>(limit.rlim_cur);
  previousMaximum = static_cast<long long>(limit.rlim_max);
  // With the signal at its default action, a write past the limit would end the process; ignored,
  // the write returns an error that can be tested.
  previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops. The hard limit stays as it was, because an unprivileged process
  // could not raise it again in the destructor.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("cannot limit the file size");
}

FileSizeLimit::~FileSizeLimit() {
  const rlimit limit{static_cast<rlim_t>(previousCurrent), static_cast<rlim_t>(previousMaximum)};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousHandler);
}

std::string UserRecordBytes(const FixtureUser& user) {
  // The record starts as zeros at its full size, so the bytes that no field below covers are the
  // same in every run.
  std::string record(UserRecordSize, '\0');
  PutCountedString(record.data(), UserNameField, user.name);
  PutCountedString(record.data(), LocationField, user.location);
  PutCountedString(record.data(), PasswordField, user.password);
  PutCountedString(record.data(), DataPhoneField, user.dataPhone);
  PutCountedString(record.data(), HomePhoneField, user.homePhone);
  return record;
}

std::string ExtRecordBytes(const FixtureUser& user) {
  std::string record(UserExtRecordSize, '\0');
  PutCountedString(record.data(), HandleField, user.handle);
  PutCountedString(record.data(), BirthDateField, user.birthDate);
  return record;
}

void PutLittleEndian(std::string& record, int offset, std::uint32_t value, int bytes) {
  // Lowest byte first: 0x12345678 in 4 bytes is stored as 78 56 34 12. The record must already
  // reach offset + bytes, since nothing here makes it longer.
  for (int k = 0; k < bytes; ++k) record[static_cast<std::size_t>(offset + k)] = static_cast<char>(value >> (8 * k));
}

std::string Ra2UserRecordBytes(const FixtureUser& user, bool passwordAsText) {
  std::string record(Ra2UserRecordSize, '\0');
  PutCountedString(record.data(), Ra2UserNameField, user.name);
  PutCountedString(record.data(), Ra2LocationField, user.location);
  PutCountedString(record.data(), Ra2DataPhoneField, user.dataPhone);
  PutCountedString(record.data(), Ra2HomePhoneField, user.homePhone);
  PutCountedString(record.data(), Ra2HandleField, user.handle);
  PutCountedString(record.data(), Ra2BirthDateField, user.birthDate);
  std::string upper = user.password;
  // Only ASCII a to z change; accented bytes of a code page stay as they are.
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // An empty password stores 0 and is never passed to PasswordChecksum. The checksum is taken over
  // the upper-cased text, the same text that the password field gets.
  PutLittleEndian(record, Ra2PasswordCrcOffset, upper.empty() ? 0 : PasswordChecksum(upper), 4);
  if (passwordAsText) PutCountedString(record.data(), Ra2PasswordField, upper);
  return record;
}

std::string UsersBytes(const std::vector<FixtureUser>& users) {
  std::string bytes;
  for (const auto& user : users) bytes += UserRecordBytes(user);
  return bytes;
}

std::string ExtBytes(const std::vector<FixtureUser>& users) {
  std::string bytes;
  for (const auto& user : users) bytes += ExtRecordBytes(user);
  return bytes;
}

void WriteDatabase(const std::vector<FixtureUser>& users, bool withExtension) {
  WriteBytes("USERS.BBS", UsersBytes(users));
  if (withExtension) WriteBytes("USERSXI.BBS", ExtBytes(users));
}

void WriteDatabaseIn(const std::filesystem::path& dir, const std::vector<FixtureUser>& users) {
  std::filesystem::create_directories(dir);
  WriteBytes(dir / "USERS.BBS", UsersBytes(users));
  WriteBytes(dir / "USERSXI.BBS", ExtBytes(users));
}

void WriteLargeBoard(std::int64_t users, std::int64_t spacing) {
  // The sizes are the record lengths of the two files, so both hold the same number of records.
  for (const auto& [name, size] : {std::pair{"USERS.BBS", 158}, std::pair{"USERSXI.BBS", 253}}) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Growing the file with ftruncate leaves holes that read as zeros, so a large board costs
    // little disk space or time.
    bool written = fd >= 0 && ::ftruncate(fd, users * size) == 0;
    // Pairs go only into USERS.BBS, and k + 1 < users keeps the second of a pair inside the file.
    // With 10 users and a spacing of 4 they fill records 0/1, 4/5 and 8/9. The spacing must be at
    // least 2: with 1 each pair would overwrite half of the one before, and with 0 the loop would
    // not advance.
    for (std::int64_t k = 0; written && size == 158 && k + 1 < users; k += spacing) {
      FixtureUser pair;
      pair.name = "Pair " + std::to_string(k);
      const std::string record = UserRecordBytes(pair);
      written = ::pwrite(fd, record.data(), record.size(), k * 158) == 158 &&
                ::pwrite(fd, record.data(), record.size(), (k + 1) * 158) == 158;
    }
    // Closed before the throw below, so a failed write does not leak the descriptor.
    if (fd >= 0) ::close(fd);
    if (!written) throw std::runtime_error(std::string("cannot write ") + name);
  }
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened adds nothing here, so a missing file and an empty one both give
  // an empty string.
  content << in.rdbuf();
  return content.str();
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelmo-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so pattern holds the real name only after this
  // call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
  previous = std::filesystem::current_path();
  std::filesystem::current_path(path);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The old directory comes back before the removal, so the process does not stand in a deleted
  // one. The error_code overloads keep failures from throwing out of a destructor.
  std::filesystem::current_path(previous, ignored);
  // A test may have taken rights away from the directory; without them its entries could not be
  // removed.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path, ignored);
}

std::vector<FixtureUser> CallersBoard() {
  std::vector<FixtureUser> board;
  const char* const first[] = {"Alan", "Brenda", "Cedric", "Dolores", "Edgar"};
  const char* const last[] = {"Abbott", "Barlow", "Cortez", "Dunham", "Ellison", "Fairbanks", "Garrison", "Holloway"};
  for (int k = 0; k < 40; ++k) {
    char phone[32], birth[32];
    std::snprintf(phone, sizeof phone, "%03d-%04d", 200 + k, 1000 + 7 * k);
    std::snprintf(birth, sizeof birth, "%02d-%02d-%02d", 1 + k % 12, 1 + k % 28, 40 + k);
    // Five first names times eight last names give 40 different full names. For k = 7 this is
    // Cedric Barlow of Town 0 with password pw217, phone 207-1049 and handle H7.
    board.push_back({std::string(first[k % 5]) + " " + last[k / 5], "Town " + std::to_string(k % 7),
                     "pw" + std::to_string(k * 31), phone, "", "H" + std::to_string(k), birth});
  }
  board.push_back({"Wilbur Q. Pennington", "Salem", "zebra77", "503-555-1234", "", "Penny", "03-25-78"});
  // Without dashes the first account's phone is 5035551234, which contains this home phone,
  // 5551234. The two names differ in word order and case.
  board.push_back({"PENNINGTON, WILBUR", "Salem", "tiger", "", "5551234", "Wib", "25-03-78"});
  board.push_back({"Will Penington", "Salem", "tiger", "", "", "Wib", "25-03-78"});
  board.push_back({"Ingrid Solberg", "Bergen", "fjord", "47-2233-4455", "", "Ice", "11-30-81"});
  // Matches the record before it crosswise: the home phone is her data phone and the handle is her
  // name.
  board.push_back({"Nils Hauge", "Oslo", "fjord", "", "47-2233-4455", "Ingrid Solberg", "11-30-81"});
  return board;
}

}  // namespace kelmo::test
