/*
 * Holds the record layouts of both RemoteAccess versions and works out which of them the board in
 * the current directory uses. DetectBoardFormat goes from evidence to evidence, names, CONFIG.RA,
 * file sizes, and returns at the first that decides, adding to `why` on the way so that the
 * verdict explains itself. It does not change Run: the caller stores the version in
 * Run.BoardVersion, and from then on RunFormat gives the matching layout. PasswordChecksum stands
 * apart from this and needs only its table.
 */
#include "userdb/board_format.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "state/run.h"
#include "text/fold.h"

namespace kelmo {
namespace {

// The places must stay in the order of UserField, because Place uses the enum value as the index;
// two rows swapped would still compile and read the wrong field.
constexpr BoardFormat Ra1{1,
                          UserRecordSize,
                          UserExtRecordSize,
                          {{{UsersFile, UserNameField},
                            {UsersFile, LocationField},
                            {UsersFile, PasswordField},
                            {UsersFile, DataPhoneField},
                            {UsersFile, HomePhoneField},
                            {UsersExtFile, HandleField},
                            {UsersExtFile, BirthDateField}}},
                          AttributeOffset,
                          XiRecordOffset,
                          2,
                          -1};

// Here the handle and birthdate lie in USERS.BBS too, the extension link is 4 bytes wide instead
// of 2, and a password checksum is stored.
constexpr BoardFormat Ra2{2,
                          Ra2UserRecordSize,
                          Ra2UserExtRecordSize,
                          {{{UsersFile, Ra2UserNameField},
                            {UsersFile, Ra2LocationField},
                            {UsersFile, Ra2PasswordField},
                            {UsersFile, Ra2DataPhoneField},
                            {UsersFile, Ra2HomePhoneField},
                            {UsersFile, Ra2HandleField},
                            {UsersFile, Ra2BirthDateField}}},
                          Ra2AttributeOffset,
                          Ra2XiRecordOffset,
                          4,
                          Ra2PasswordCrcOffset};

// Entry n is what eight single-bit steps make of n, so that PasswordChecksum can take a byte at a
// time. For n = 128, seven shifts bring the bit down to 1 and the eighth gives EDB88320h.
constexpr std::array<std::uint32_t, 256> CrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

// One reading is clearly better than the other when this much more of its records hold names.
constexpr double ClearMargin = 0.25;

// A length of 0 fits any size, so an empty USERSXI.BBS speaks against neither version.
bool FitsRecords(std::int64_t length, int recordSize) { return length % recordSize == 0; }

std::string Bytes(std::int64_t n) { return std::to_string(n) + " bytes"; }

std::string Score(double score) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", score);
  return text;
}

}  // namespace

// Any number but 2 gives the 1.x layout.
const BoardFormat& FormatOfVersion(int version) { return version == 2 ? Ra2 : Ra1; }

const BoardFormat& RunFormat() { return FormatOfVersion(Run.BoardVersion); }

std::uint32_t PasswordChecksum(std::string_view password) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : password) {
    // Only a to z change, so "Abc" and "ABC" have one checksum and bytes from 80h up count as they
    // are. An empty password skips the loop and gives FFFFFFFFh, one of the two values
    // IsEmptyChecksum accepts.
    const auto byte = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    crc = CrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

double NameScore(const std::string& usersName, int recordSize, int samples) {
  const std::int64_t length = platform::DosFileLength(usersName).value_or(0);
  const std::int64_t records = length / recordSize;
  if (records <= 0) return -1;
  const std::int64_t taken = std::min<std::int64_t>(records, samples);
  std::vector<std::int64_t> offsets;
  // Multiplying before dividing spreads the samples over the whole file, and the division yields a
  // whole record number before it becomes an offset. Of 10000 records with 1024 samples, k = 1
  // takes record 9, at byte 1422 for 158-byte records; with no more records than samples, each is
  // taken once.
  for (std::int64_t k = 0; k < taken; ++k) offsets.push_back(k * records / taken * recordSize);
  int good = 0;
  // The 1.x name field serves for both sizes, since both versions keep the name at offset 0 with
  // capacity 35.
  for (const std::string& piece : platform::ReadDosFilePieces(usersName, offsets, UserNameField.capacity + 1)) {
    const std::size_t stated = piece.empty() ? 0 : static_cast<unsigned char>(piece[0]);
    const std::string_view name = ReadCountedString(piece, UserNameField.capacity);
    // ReadCountedString cuts the name to the capacity and to the bytes present, so a stated length
    // of 60 comes back as 35 at most and fails the comparison.
    bool fine = stated >= 1 && name.size() == stated;
    for (const char c : name) fine = fine && !IsControlByte(static_cast<unsigned char>(c));
    good += fine ? 1 : 0;
  }
  return static_cast<double>(good) / static_cast<double>(taken);
}

namespace {

std::optional<int> ConfigVersion(std::string& said) {
  const std::vector<std::string> config = platform::ReadDosFilePieces("CONFIG.RA", {0}, 2);
  if (config.empty() || config[0].size() < 2) {
    said = "no CONFIG.RA";
    return std::nullopt;
  }
  // The low byte comes first: 50h 02h make 0250h, which is at least 200h and so means 2.x.
  const unsigned versionId = static_cast<unsigned char>(config[0][0]) | static_cast<unsigned char>(config[0][1]) << 8;
  char id[16];
  std::snprintf(id, sizeof id, "%04Xh", versionId);
  said = std::string("CONFIG.RA version ") + id;
  return versionId >= 0x200 ? 2 : 1;
}

const char* VersionName(int version) { return version == 2 ? "2.x" : "1.x"; }

}  // namespace

FormatVerdict DetectBoardFormat() {
  const std::int64_t users = platform::DosFileLength("USERS.BBS").value_or(0);
  const std::optional<std::int64_t> ext = platform::DosFileLength("USERSXI.BBS");
  if (users == 0) return {1, 4, "USERS.BBS empty: read as 1.x"};
  std::string why = "USERS.BBS " + Bytes(users) + (ext ? ", USERSXI.BBS " + Bytes(*ext) : ", no USERSXI.BBS") + "; ";
  const double score1 = NameScore("USERS.BBS", UserRecordSize), score2 = NameScore("USERS.BBS", Ra2UserRecordSize);
  if (score1 >= 0 && score2 >= 0) {
    why += "names read as 1.x " + Score(score1) + ", as 2.x " + Score(score2);
    // A lead of 0.25 is needed: 0.90 against 0.60 decides, 0.80 against 0.60 passes the question
    // on to CONFIG.RA.
    if (score2 >= score1 + ClearMargin) return {2, 1, why + ": the names decide, 2.x reads clearly better"};
    if (score1 >= score2 + ClearMargin) return {1, 1, why + ": the names decide, 1.x reads clearly better"};
    why += ", no clear lead; ";
  } else {
    why += "only 1.x can read USERS.BBS (no whole record of " + std::to_string(Ra2UserRecordSize) + " bytes); ";
  }
  std::string config;
  if (const std::optional<int> version = ConfigVersion(config))
    return {*version, 2, why + config + " decides: " + VersionName(*version)};
  why += config + "; ";
  // A missing USERSXI.BBS sets no condition. USERS.BBS alone may fit both: 80264 bytes are 508
  // records of 158 or 79 of 1016, and then only the size of USERSXI.BBS can tell the versions
  // apart.
  const bool fits1 = FitsRecords(users, UserRecordSize) && (!ext || FitsRecords(*ext, UserExtRecordSize));
  const bool fits2 = FitsRecords(users, Ra2UserRecordSize) && (!ext || FitsRecords(*ext, Ra2UserExtRecordSize));
  if (fits1 != fits2)
    return {fits2 ? 2 : 1, 3,
            why + "the sizes decide: whole records of " + (fits2 ? "2.x only (1016 and 200" : "1.x only (158 and 253") +
                " bytes)"};
  return {1, 4, why + "the sizes fit " + (fits1 ? "both versions" : "neither version") + ": read as 1.x"};
}

}  // namespace kelmo
