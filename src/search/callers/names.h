#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmo {

// A name as words: upper-cased (the accented letters too), everything but letters and
// digits a break between words. "WILSON, John A." is WILSON JOHN A.
std::vector<std::string> NameWords(std::string_view name);
// The words sorted and joined by one space: the same for any order of the same words.
std::string SortedWords(const std::vector<std::string>& words);
// The words of two letters or more, sorted, each as its phonetic code (Soundex), joined.
std::string SoundsLike(const std::vector<std::string>& words);
std::string Soundex(std::string_view word);
// A key's hash: 0 for nothing, never 0 for something.
std::uint64_t NameKeyHash(std::string_view text);
// NameKeyHash(SortedWords(NameWords(name))), without a copy on the heap for the names of
// real boards (at most 16 words, 64 bytes).
std::uint64_t SortedWordsHash(std::string_view name);
// Jaro-Winkler similarity, 0 (nothing alike) to 1 (the same).
double JaroWinkler(std::string_view a, std::string_view b);
// One letter typed wrong, left out, added or two swapped.
bool OneTypingError(std::string_view a, std::string_view b);

// How alike two names are, the closest that holds, strongest first.
enum class NameLikeness {
  Same,        // the same words in the same order
  SameWords,   // the same words in any order, initials standing for names and middle initials aside
  Typo,        // one typing error, or Jaro-Winkler 0.93 or more
  SoundsLike,  // the same phonetic codes
  OneWord,     // a word of two letters or more in common
  Unlike,
};
NameLikeness CompareNames(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace kelmo
