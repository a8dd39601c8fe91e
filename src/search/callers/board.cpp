#include "search/callers/board.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "search/callers/names.h"
#include "search/kit/big_pages.h"
#include "text/fold.h"
#include "text/phones.h"
#include "userdb/board_format.h"

namespace kelmo::callers {

std::uint64_t PasswordKeyOfText(std::string_view text) { return NameKeyHash(text); }

std::uint64_t PasswordKeyOfChecksum(std::uint32_t checksum) {
  if (IsEmptyChecksum(checksum)) return 0;
  return NameKeyHash(std::string_view(reinterpret_cast<const char*>(&checksum), sizeof checksum));
}

BirthText::BirthText(std::uint64_t bytes) {
  std::memcpy(text, &bytes, BirthBytes);
  length = BirthBytes;
  while (length > 0 && text[length - 1] == 0) --length;
}

std::uint64_t PhoneKeyHash(std::string_view phone) {
  char last[PhoneDigits];
  std::size_t found = 0;
  for (std::size_t k = phone.size(); k-- > 0 && found < PhoneDigits;)
    if (phone[k] >= '0' && phone[k] <= '9') last[PhoneDigits - 1 - found++] = phone[k];
  return found < PhoneDigits ? 0 : NameKeyHash(std::string_view(last, PhoneDigits));
}

namespace {

std::uint64_t BirthKey(std::string_view birth) {
  std::uint64_t bytes = 0;
  // An empty birthdate may have no bytes at all to copy from.
  if (!birth.empty()) std::memcpy(&bytes, birth.data(), std::min(birth.size(), BirthBytes));
  return bytes;
}

std::uint64_t LocationKey(std::string_view location) {
  char town[LocationKeyBytes];
  const std::size_t length = std::min(location.size(), sizeof town);
  for (std::size_t c = 0; c < length; ++c)
    town[c] = static_cast<char>(FoldByte(static_cast<unsigned char>(location[c])));
  return NameKeyHash(std::string_view(town, length));
}

}  // namespace

void Board::Create(std::int32_t count, int longestName, int longestPhone) {
  users = 0;
  handles = secondPhones = 0;
  name.Create(count, longestName);
  handle.Create(count, longestName);
  dataPhone.Create(count, longestPhone);
  homePhone.Create(count, longestPhone);
  // Touched user by user as they are added, in big pages: a run that ends gives them back
  // to the system at once.
  user.clear();
  ReserveOnBigPages(user, static_cast<std::size_t>(count));
}

void Board::Add(const CallerFields& fields) {
  User& u = user.emplace_back();
  ++users;
  name.Append(fields.name);
  handle.Append(fields.handle);
  u.sorted = SortedWordsHash(fields.name);
  u.handle = fields.handle.size() >= 2 ? SortedWordsHash(fields.handle) : 0;
  char room[256];  // more than a counted string holds
  std::string longer;
  const std::string_view phones[2] = {fields.dataPhone, fields.homePhone};
  ValueArray* normalised[2] = {&dataPhone, &homePhone};
  for (int p = 0; p < 2; ++p) {
    char* into = room;
    if (phones[p].size() + PhoneRoom > sizeof room) {
      longer.resize(phones[p].size() + PhoneRoom);
      into = longer.data();
    }
    const std::string_view phone = NormalisePhoneInto(phones[p], into);
    normalised[p]->Append(phone);
    u.phone[p] = PhoneKeyHash(phone);
  }
  u.birth = BirthKey(fields.birthDate);
  u.password = fields.password;
  u.location = LocationKey(fields.location);
  u.held = {};
  u.deleted = fields.deleted;
  handles += u.handle != 0 ? 1 : 0;
  secondPhones += u.phone[1] != u.phone[0] ? 1 : 0;
}

}  // namespace kelmo::callers
