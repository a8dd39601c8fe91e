#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "state/value_array.h"

namespace kelmo::callers {

// How many users hold a user's value of a field (0 for none), by field.
// Surname: the surname with the given name's first letter; BirthName: the birthdate with
// the surname's phonetic code and the given name's first letter (Board::User::BirthWith).
enum class Held : std::uint8_t { Name, Handle, Birth, Password, Location, DataPhone, HomePhone, Surname, BirthName };
constexpr std::size_t HeldFields = 9;

// A phone counts as evidence from this many digits on: shorter ones are extensions, area
// codes or typing accidents, shared by strangers.
constexpr std::size_t PhoneDigits = 7;
// Towns are told apart by their first bytes, in upper case.
constexpr std::size_t LocationKeyBytes = 32;
// A birthdate as held: its first bytes ("MM-DD-YY").
constexpr std::size_t BirthBytes = 8;

// The password as compared, hashed (0: none): its text, or on a board that keeps it as a
// checksum that checksum (from the text where the text is stored, so that two users pair
// however each keeps it).
std::uint64_t PasswordKeyOfText(std::string_view text);
std::uint64_t PasswordKeyOfChecksum(std::uint32_t checksum);
// One of the passwords most often chosen anywhere ("PASSWORD", "123456"...), in any
// letter case or as its checksum: strangers share it however few hold it on the board.
bool IsCommonPassword(std::uint64_t key);

// One user's fields as stored, as the board takes them.
struct CallerFields {
  std::string_view name, handle, dataPhone, homePhone, birthDate, location;
  std::uint64_t password = 0;  // PasswordKeyOfText or PasswordKeyOfChecksum
  bool deleted = false;
};

// A birthdate as text again, from its bytes.
struct BirthText {
  explicit BirthText(std::uint64_t bytes);
  std::string_view View() const { return {text, length}; }

 private:
  char text[BirthBytes];
  std::size_t length = 0;
};

// Everything a comparison reads of the users, in plain arrays: the texts it needs in
// memory, and per user its keys and counts. The texts only the evidence shows (phones as
// typed, birthdates, locations) are not kept: the evidence reads them again.
struct Board {
  // What scoring a pair reads of each user, together: the hashes its keys and comparisons
  // start from (0: none), and the counts blocking writes.
  struct User {
    std::uint64_t sorted, handle, phone[2], password, location;  // phone: data, home
    std::uint64_t birth;    // the birthdate's bytes, those after its end 0 (0: none)
    std::uint64_t surname;  // SurnameKeyHash of the name
    // What bounds the names' likeness before comparing them (wordBits, soundsKey,
    // sortedLength, words): WordBits, SoundsKey, the length of the sorted words (at most
    // 255) and how many words. The fields stand so that none needs padding.
    std::uint64_t wordBits;
    std::array<std::uint32_t, HeldFields> held;
    std::uint32_t soundsKey;
    // The surname's phonetic code, hashed (0: none), and the given name's first letter,
    // that of the name a short form stands for ("R" for Bob).
    std::uint16_t surnameSound;
    char givenInitial;
    std::uint8_t sortedLength, words;
    bool deleted : 1;
    bool commonPassword : 1;  // one of the passwords most often chosen anywhere
    // Of the phones (bit 0 the data phone, 1 the home phone): typed longer than the field
    // holds and cut at its end, keyed by their first digits (PhoneStartHash).
    std::uint8_t cut : 2;
    // The surname's word alone, hashed (0: a name of one word): what a household shares.
    std::uint16_t surnameWord;
    std::uint32_t Holding(Held field) const { return held[static_cast<std::size_t>(field)]; }
    std::uint32_t& Holding(Held field) { return held[static_cast<std::size_t>(field)]; }
    // The birthdate with the surname's code and the given name's letter: 0 where one is missing.
    std::uint64_t BirthWith() const;
    bool operator==(const User&) const = default;
  };

  std::int32_t users = 0;
  ValueArray name, handle, dataPhone, homePhone;  // the phones' digits
  std::vector<User> user;
  static_assert(sizeof(User) == 120);
  std::size_t handles = 0, secondPhones = 0;  // users with a handle; with a home phone not their data phone
  // How many characters a phone field holds (0: not known): a phone that fills it was most
  // likely typed longer ("(503) 555-1234" in 12) and lost its last digits.
  std::size_t phoneRoom = 0;
  std::size_t cutPhones = 0;  // users with a phone cut so

  // Room for `count` users whose names and handles take at most `longestName` bytes, and
  // phones `longestPhone` (longer ones still fit, at a cost).
  void Create(std::int32_t count, int longestName, int longestPhone);
  // The next user, with no counts yet.
  void Add(const CallerFields& fields);

  // Everything but the names given back: for the groups, which show them alone.
  void KeepOnlyNames();

  const User& operator[](std::int32_t k) const { return user[static_cast<std::size_t>(k)]; }
  // Asks for user k's keys and counts: every cache line of them (a user's 120 bytes lie
  // across two lines or three, and the comparison reads them all).
  void PrefetchUser(std::int32_t k) const {
    const auto* first = reinterpret_cast<const char*>(&user[static_cast<std::size_t>(k)]);
    __builtin_prefetch(first);
    __builtin_prefetch(first + 64);
    __builtin_prefetch(first + sizeof(User) - 1);
  }
  // Asks for what a comparison reads of user k: where its texts are, or (then) the texts.
  void Prefetch(std::int32_t k, bool texts) const {
    for (const ValueArray* values : {&name, &handle, &dataPhone, &homePhone})
      texts ? values->PrefetchValue(k) : values->Prefetch(k);
    if (!texts) PrefetchUser(k);
  }
};

// Users a and b alike in everything a comparison reads of them: a pair with one in the
// place of the other scores the same.
bool AlikeToCompare(const Board& board, std::int32_t a, std::int32_t b);

// The hash of a phone's last PhoneDigits digits, 0 for a phone of fewer.
std::uint64_t PhoneKeyHash(std::string_view phone);
// Two phones' digits are one number where one ends the other and holds PhoneDigits or
// more: the same, or one without its area or country code.
bool DigitsOverlap(std::string_view a, std::string_view b);
// The hash of a phone's first PhoneDigits digits, 0 for a phone of fewer: the key of a
// phone cut at the field's end, and of the whole numbers it may be the start of.
std::uint64_t PhoneStartHash(std::string_view digits);
// The digits of a phone cut at the field's end begin the other's (of an area code at
// least: StartDigitsAtLeast), or the two, both cut, begin alike as far as the shorter goes.
constexpr std::size_t StartDigitsAtLeast = 10;
bool DigitsBegin(std::string_view cut, std::string_view other, bool otherCut);

}  // namespace kelmo::callers
