/*
 * Turns each caller's fields into fixed-size keys and digit strings, so that users can be matched
 * by comparing numbers before any text. Create sizes the arrays, then each Add appends one user to
 * all of them, which keeps one index valid throughout. A key of 0 means the user has nothing to
 * match by there. The totals Add keeps tell CountAndGather how much room its key lists need and
 * whether cut phones need a pass of their own. KeepOnlyNames ends that use and leaves the names.
 */
#include "search/callers/board.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "search/callers/names.h"
#include "search/kit/big_pages.h"
#include "text/fold.h"
#include "userdb/board_format.h"

namespace kelmo::callers {

std::uint64_t PasswordKeyOfText(std::string_view text) { return NameKeyHash(text); }

// The checksum's four bytes are hashed as they lie in memory. An empty checksum gives 0, so users
// without a password never share a key.
std::uint64_t PasswordKeyOfChecksum(std::uint32_t checksum) {
  if (IsEmptyChecksum(checksum)) return 0;
  return NameKeyHash(std::string_view(reinterpret_cast<const char*>(&checksum), sizeof checksum));
}

bool IsCommonPassword(std::uint64_t key) {
  // Built on the first call and sorted once for the binary search. Words of digits alone give the
  // same key in all three spellings, and such duplicates do no harm.
  static const std::vector<std::uint64_t> common = [] {
    constexpr std::string_view Words[] = {"password", "123456",   "12345678", "1234",   "12345",    "qwerty",
                                          "letmein",  "secret",   "dragon",   "monkey", "abc123",   "111111",
                                          "master",   "welcome",  "sunshine", "shadow", "football", "baseball",
                                          "iloveyou", "trustno1", "bbs",      "sysop",  "modem",    "computer",
                                          "pass",     "test",     "guest",    "hello"};
    std::vector<std::uint64_t> keys;
    for (const std::string_view word : Words) {
      std::string upper(word), capital(word);
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      capital[0] = upper[0];
      for (const std::string& text : {std::string(word), upper, capital}) keys.push_back(PasswordKeyOfText(text));
      keys.push_back(PasswordKeyOfChecksum(PasswordChecksum(upper)));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }();
  return key != 0 && std::binary_search(common.begin(), common.end(), key);
}

// Undoes BirthKey: the zero bytes that pad a short birthdate are trimmed from the end.
BirthText::BirthText(std::uint64_t bytes) {
  std::memcpy(text, &bytes, BirthBytes);
  length = BirthBytes;
  while (length > 0 && text[length - 1] == 0) --length;
}

std::uint64_t PhoneKeyHash(std::string_view phone) {
  char last[PhoneDigits];
  std::size_t found = 0;
  // Read from the end and filled from the back, so the digits keep their order and longer prefixes
  // do not change the key.
  for (std::size_t k = phone.size(); k-- > 0 && found < PhoneDigits;)
    if (phone[k] >= '0' && phone[k] <= '9') last[PhoneDigits - 1 - found++] = phone[k];
  return found < PhoneDigits ? 0 : NameKeyHash(std::string_view(last, PhoneDigits));
}

std::uint64_t Board::User::BirthWith() const {
  if (birth == 0 || surnameSound == 0 || givenInitial == 0) return 0;
  // Birthdate, two bytes of sound and one letter fill the key exactly, so no unset byte is hashed.
  char key[BirthBytes + 3];
  std::memcpy(key, &birth, BirthBytes);
  std::memcpy(key + BirthBytes, &surnameSound, sizeof surnameSound);
  key[BirthBytes + 2] = givenInitial;
  return NameKeyHash(std::string_view(key, sizeof key));
}

bool AlikeToCompare(const Board& board, std::int32_t a, std::int32_t b) {
  // Text is compared only once the records are equal, as equal hashes alone do not prove equal
  // text.
  return a == b || (board[a] == board[b] && board.name[a] == board.name[b] && board.handle[a] == board.handle[b] &&
                    board.dataPhone[a] == board.dataPhone[b] && board.homePhone[a] == board.homePhone[b]);
}

bool DigitsOverlap(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  return a.size() >= PhoneDigits && b.ends_with(a);
}

std::uint64_t PhoneStartHash(std::string_view digits) {
  if (digits.size() < PhoneDigits) return 0;
  // Kept apart from the keys of last digits, which hash the same bytes.
  char start[PhoneDigits + 1];
  start[0] = '<';
  std::memcpy(start + 1, digits.data(), PhoneDigits);
  return NameKeyHash(std::string_view(start, sizeof start));
}

bool DigitsBegin(std::string_view cut, std::string_view other, bool otherCut) {
  if (cut.size() < PhoneDigits || other.size() < PhoneDigits) return false;
  // Either of two cut phones may be the shorter, so the shorter must begin the longer.
  if (otherCut) return cut.size() <= other.size() ? other.starts_with(cut) : cut.starts_with(other);
  // "15035551234" becomes "5035551234", which the cut "50355512" begins. A number of just
  // StartDigitsAtLeast digits keeps its leading 1.
  if (other.size() > StartDigitsAtLeast && other[0] == '1') other.remove_prefix(1);  // a country code
  return other.size() >= StartDigitsAtLeast && other.size() > cut.size() && other.starts_with(cut);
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
  // Towns that differ only past LocationKeyBytes count as one.
  const std::size_t length = std::min(location.size(), sizeof town);
  for (std::size_t c = 0; c < length; ++c)
    town[c] = static_cast<char>(FoldByte(static_cast<unsigned char>(location[c])));
  return NameKeyHash(std::string_view(town, length));
}

}  // namespace

void Board::Create(std::int32_t count, int longestName, int longestPhone) {
  users = 0;
  handles = secondPhones = cutPhones = 0;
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
  u.cut = 0;
  ++users;
  name.Append(fields.name);
  handle.Append(fields.handle);
  const NameWords words(fields.name);
  char sortedRoom[SortedRoom];
  const std::string_view sorted = SortedWords(words, sortedRoom);
  u.sorted = NameKeyHash(sorted);
  u.wordBits = WordBits(words);
  u.soundsKey = SoundsKey(words);
  u.sortedLength = static_cast<std::uint8_t>(std::min<std::size_t>(sorted.size(), 255));
  u.words = static_cast<std::uint8_t>(std::min<std::size_t>(words.size(), 255));
  u.surname = SurnameKeyHash(words);
  u.surnameSound = words.size() < 2 ? 0 : SoundHash(words[words.Surname()]);
  // The hash's top 16 bits with the lowest set, so that a word never gives 0, which stands for no
  // surname: A2F0h is kept as A2F1h.
  u.surnameWord = words.size() < 2 ? 0 : static_cast<std::uint16_t>(NameKeyHash(words[words.Surname()]) >> 48 | 1);
  u.givenInitial = words.size() < 2 ? '\0' : GivenInitial(words[words.Given()]);
  // Hashed by sorted words as names are, since IsCandidate compares one user's handle with
  // another's name.
  u.handle = fields.handle.size() >= 2 ? SortedWordsHash(fields.handle) : 0;
  // Phones as their digits alone: "(503)555-1234", "503/555-1234" and "503.555.1234" are one.
  char room[256];  // more than a counted string holds
  const std::string_view phones[2] = {fields.dataPhone, fields.homePhone};
  ValueArray* digitsOf[2] = {&dataPhone, &homePhone};
  for (int p = 0; p < 2; ++p) {
    std::size_t length = 0;
    for (const char c : phones[p].substr(0, sizeof room))
      if (c >= '0' && c <= '9') room[length++] = c;
    std::string_view digits(room, length);
    // A phone that fills its field with fewer digits than a whole number with its area code
    // was cut: "(503) 555-12". One that fills it whole ("503-555-1234") was not.
    const bool cut =
        phoneRoom > 0 && phones[p].size() >= phoneRoom && length >= PhoneDigits && length < StartDigitsAtLeast;
    // A cut phone is compared by its first digits: those after a country code 1 typed first.
    if (cut) {
      // The min keeps substr within the text when no character but blanks is found.
      const std::string_view typed = phones[p].substr(std::min(phones[p].find_first_not_of(' '), phones[p].size()));
      if (typed.starts_with("+1") || typed.starts_with("1-") || typed.starts_with("1 ") || typed.starts_with("1("))
        digits.remove_prefix(1);
    }
    digitsOf[p]->Append(digits);
    // Dropping the country code can leave fewer than PhoneDigits digits; the key is then 0 though
    // the cut bit is set.
    u.phone[p] = cut ? PhoneStartHash(digits) : PhoneKeyHash(digits);
    // Bit 0 is the data phone, bit 1 the home phone: 3 when both are cut.
    u.cut = static_cast<std::uint8_t>(u.cut | (cut ? 1U << p : 0U));
  }
  cutPhones += u.cut != 0 ? 1 : 0;
  u.birth = BirthKey(fields.birthDate);
  u.password = fields.password;
  u.location = LocationKey(fields.location);
  u.held = {};
  u.deleted = fields.deleted;
  u.commonPassword = IsCommonPassword(u.password);
  handles += u.handle != 0 ? 1 : 0;
  // Must match the test by which CountAndGather adds a second phone entry, as it reserves room by
  // this total.
  secondPhones += u.phone[1] != u.phone[0] ? 1 : 0;
}

void Board::KeepOnlyNames() {
  // Swapped with an empty vector because clear would keep the memory. Users' keys and counts
  // cannot be read afterwards, though `users` keeps its value.
  std::vector<User>().swap(user);
  handle = ValueArray();
  dataPhone = ValueArray();
  homePhone = ValueArray();
}

}  // namespace kelmo::callers
