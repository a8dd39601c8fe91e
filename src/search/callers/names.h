#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/callers/spelling.h"

namespace kelmo {

// A name as words: upper-cased (the accented letters too), everything but letters and
// digits a break between words. "WILSON, John A." is WILSON JOHN A. Kept in place, with no
// copy on the heap: any counted string of a record fits; a longer text is cut at Room bytes.
class NameWords {
 public:
  static constexpr std::size_t Room = 256;
  explicit NameWords(std::string_view name);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](std::size_t k) const { return {text_ + start_[k], length_[k]}; }
  bool operator==(const NameWords& other) const;
  std::vector<std::string> List() const;
  // Where the surname and the given name stand: "WILSON, John" has its surname first,
  // other names last. A name of one word has no given name (Given() == size()).
  std::size_t Surname() const { return surnameFirst_ || count_ < 2 ? 0 : count_ - 1; }
  std::size_t Given() const { return count_ < 2 ? count_ : surnameFirst_ ? 1 : 0; }

 private:
  char text_[Room];  // the words' bytes, one after another
  std::uint8_t start_[Room / 2], length_[Room / 2];
  std::size_t count_ = 0;
  bool surnameFirst_ = false;  // a comma after the first word
};

// The words sorted and joined by one space, into `room` of at least SortedRoom bytes: the
// same for any order of the same words.
constexpr std::size_t SortedRoom = NameWords::Room * 2;
std::string_view SortedWords(const NameWords& words, char* room);
std::string SortedWords(const NameWords& words);
// The phonetic code (Soundex) of a word: its letter and three digits.
std::string Soundex(std::string_view word);
// A key's hash: 0 for nothing, never 0 for something.
std::uint64_t NameKeyHash(std::string_view text);
// NameKeyHash(SortedWords(NameWords(name))).
std::uint64_t SortedWordsHash(std::string_view name);
// Two given names of which one is a common short form of the other, in upper case: its
// first letters ("DAN", "DANIEL") or a form of its own ("BOB", "ROBERT").
bool IsNickname(std::string_view a, std::string_view b);
// A given name's first letter, or that of the name its short form stands for ('R' for BOB).
char GivenInitial(std::string_view given);
// A word's phonetic code hashed into 16 bits (0 for a word of fewer than two letters).
std::uint16_t SoundHash(std::string_view word);
// The hash of a name's surname and its given name's first letter (0 for a name of one word).
std::uint64_t SurnameKeyHash(const NameWords& words);
// What tells cheaply that two names cannot be alike in most ways: a bit for each word of
// two letters or more (two names with a word in common share a bit), and a hash of their
// sorted phonetic codes (the same for names that sound alike; 0 for none).
std::uint64_t WordBits(const NameWords& words);
std::uint32_t SoundsKey(const NameWords& words);

// How alike two names are, the closest that holds, strongest first.
enum class NameLikeness : std::uint8_t {
  Same,        // the same words in the same order
  SameWords,   // the same words in any order, initials standing for names and middle initials aside
  Typo,        // the same but for one word, one typing error or Jaro-Winkler AlikeAtLeast from it
  Nickname,    // the same but for the given name, one the short form of the other
  SoundsLike,  // the same phonetic codes
  OneWord,     // a word of two letters or more in common
  OtherGiven,  // the same surname (or all but one word the same), another given name
  Unlike,
};
// The two names have the same given name and no other word of two letters or more in
// common: one person's given name under another surname, which no household shares alone.
bool OnlyTheGivenNameInCommon(const NameWords& a, const NameWords& b);
// `soundsMayMatch` false: the caller knows the phonetic codes differ (their SoundsKey).
NameLikeness CompareNames(const NameWords& a, const NameWords& b, bool soundsMayMatch = true);

}  // namespace kelmo
