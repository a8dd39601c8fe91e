#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

constexpr int UserRecordSize = 158;
constexpr int UserExtRecordSize = 253;

// A CountedString field: its offset in the record and its capacity N (N + 1 bytes).
struct FieldLayout {
  int offset;
  int capacity;
};

constexpr FieldLayout UserNameField{0, 35};
constexpr FieldLayout LocationField{36, 25};
constexpr FieldLayout PasswordField{62, 15};
constexpr FieldLayout DataPhoneField{78, 12};
constexpr FieldLayout HomePhoneField{91, 12};
constexpr FieldLayout HandleField{0, 35};
constexpr FieldLayout BirthDateField{151, 8};

// Where a user's other bytes lie in a RemoteAccess 1.x record: the attribute byte (bit 0:
// deleted) and the 16-bit little-endian link to the user's USERSXI.BBS record.
constexpr int AttributeOffset = 119;
constexpr int XiRecordOffset = 153;

// RemoteAccess 2.x: every field the program reads lies in one 1016-byte USERS.BBS record;
// USERSXI.BBS (200-byte records) holds none of them.
constexpr int Ra2UserRecordSize = 1016;
constexpr int Ra2UserExtRecordSize = 200;
constexpr FieldLayout Ra2UserNameField{0, 35};
constexpr FieldLayout Ra2LocationField{36, 25};
constexpr FieldLayout Ra2HandleField{266, 35};
constexpr FieldLayout Ra2DataPhoneField{387, 15};
constexpr FieldLayout Ra2HomePhoneField{403, 15};
constexpr FieldLayout Ra2BirthDateField{896, 8};
// Plain text, upper case, where the board saves passwords (2.50 and later); zeros otherwise.
constexpr FieldLayout Ra2PasswordField{969, 15};
constexpr int Ra2PasswordCrcOffset = 383;  // 32-bit little-endian, always written
constexpr int Ra2AttributeOffset = 434;
constexpr int Ra2XiRecordOffset = 962;

// The board writes a user's extension record at the user's own record number; where the
// links of USERS.BBS say otherwise, ExtensionRecordOf (loading.h) follows them.
constexpr std::int32_t ExtensionIndex(std::int32_t k) { return k; }

// The one reader of counted strings: the value held by a length byte and the area bytes
// read behind it (maybe cut short by the end of the file). Read for every field of every
// user: inline, without the checks a substring makes.
inline std::string_view ReadCountedString(std::string_view lengthAndArea, int capacity) {
  if (lengthAndArea.empty()) return {};
  const std::size_t length = static_cast<unsigned char>(lengthAndArea[0]);
  const std::size_t present = lengthAndArea.size() - 1;
  return {lengthAndArea.data() + 1, std::min({length, static_cast<std::size_t>(capacity), present})};
}

// A whole record as far as the file holds it, seen in place and valid until the next read
// of that file; and one field of such a record.
std::string_view PeekRecord(int fileNumber, std::int32_t record, int recordSize);
inline std::string_view FieldOf(std::string_view record, FieldLayout field) {
  const auto offset = static_cast<std::size_t>(field.offset);
  if (record.size() <= offset) return {};
  return ReadCountedString(
      {record.data() + offset, std::min(record.size() - offset, static_cast<std::size_t>(field.capacity) + 1)},
      field.capacity);
}

// Writes a value into a record as the board stores it: the length byte, then at most
// `capacity` bytes. For the sample database tool and test fixtures; the program never writes one.
void PutCountedString(char* record, FieldLayout field, std::string_view value);

// A little-endian number of `bytes` bytes at `offset` of a record; 0 where the record is short.
std::uint32_t LittleEndianAt(std::string_view record, int offset, int bytes);

}  // namespace kelmo
